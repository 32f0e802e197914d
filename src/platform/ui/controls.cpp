#include "platform/ui/controls.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace ui {

namespace {
constexpr int Spokes = 12;
constexpr auto SpinnerStep = std::chrono::milliseconds(1000 / Spokes); // one turn a second
constexpr double DotSize = 7;
constexpr double DotGap = 9;
} // namespace

// ---- Switch -------------------------------------------------------------------------------------------------------

Switch::Switch(Point origin) : Control(Rect{origin, DefaultSize})
{
    contentDidChange();
}

void Switch::setOn(bool on, bool animated)
{
    (void)animated;
    on_ = on;
    setNeedsDisplay();
}

void Switch::setOnTintColor(const Color& color)
{
    onTint_ = color;
    setNeedsDisplay();
}

void Switch::touchesEnded(const Touch& touch)
{
    const bool inside = bounds().insetBy(-TouchSlop, -TouchSlop).contains(touch.location(this));
    if (isEnabled() && inside) {
        on_ = !on_;
        setNeedsDisplay();
    }
    Control::touchesEnded(touch);
    if (isEnabled() && inside) {
        sendActions(ControlEvent::ValueChanged);
    }
}

void Switch::draw(QPainter& painter, const Rect& rect)
{
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) {
        painter.setOpacity(0.5);
    }
    const QRectF track(rect.x() + 1, rect.y() + 1, rect.width() - 2, rect.height() - 2);
    const double radius = track.height() / 2;
    if (on_) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(onTint_.toQColor());
    } else {
        // Off, the track is an outline that lets the row show through, light on dark rows and dark.
        painter.setPen(QPen(QColor(0xe5, 0xe5, 0xea), 2));
        painter.setBrush(Qt::NoBrush);
    }
    painter.drawRoundedRect(track, radius, radius);
    const double knob = track.height() - 4;
    const double x = on_ ? track.right() - knob - 2 : track.left() + 2;
    painter.setPen(QPen(QColor(0, 0, 0, 40), 0.5));
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
}

// ---- ActivityIndicator --------------------------------------------------------------------------------------------

ActivityIndicator::ActivityIndicator(SpinnerStyle style)
    : View(
          Rect{0, 0, style == SpinnerStyle::WhiteLarge ? 37.0 : 20.0, style == SpinnerStyle::WhiteLarge ? 37.0 : 20.0}),
      color_(style == SpinnerStyle::Gray ? Color::hex(QStringLiteral("#8e8e93")) : Color::white())
{
    setHidden(true);
    contentDidChange();
}

void ActivityIndicator::startAnimating()
{
    animating_ = true;
    setHidden(false);
    run();
}

void ActivityIndicator::stopAnimating()
{
    animating_ = false;
    timer_.cancel();
    if (hidesWhenStopped_) {
        setHidden(true);
    }
}

void ActivityIndicator::setHidesWhenStopped(bool hides)
{
    hidesWhenStopped_ = hides;
    if (!animating_) {
        setHidden(hides);
    }
}

void ActivityIndicator::setColor(const Color& color)
{
    color_ = color;
    setNeedsDisplay();
}

void ActivityIndicator::didMoveToWindow()
{
    run();
}

void ActivityIndicator::run()
{
    // Off screen a spinner draws nothing and wakes nobody.
    if (!animating_ || !window()) {
        timer_.cancel();
        return;
    }
    if (!timer_.isActive()) {
        timer_ = platform::Timer::every(SpinnerStep, [this] {
            step_ = (step_ + 1) % Spokes;
            setNeedsDisplay();
        });
    }
}

void ActivityIndicator::draw(QPainter& painter, const Rect& rect)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const double r = std::min(rect.width(), rect.height()) / 2;
    painter.translate(rect.midX(), rect.midY());
    for (int i = 0; i < Spokes; ++i) {
        QColor c = color_.toQColor();
        const int age = (step_ - i + Spokes) % Spokes;
        c.setAlphaF(float(color_.alpha * (1.0 - age * 0.07)));
        painter.setPen(QPen(c, std::max(2.0, r / 6), Qt::SolidLine, Qt::RoundCap));
        const double a = i * 2 * M_PI / Spokes;
        painter.drawLine(QPointF(std::sin(a) * r * 0.45, -std::cos(a) * r * 0.45),
                         QPointF(std::sin(a) * r * 0.9, -std::cos(a) * r * 0.9));
    }
}

// ---- PageControl --------------------------------------------------------------------------------------------------

void PageControl::setNumberOfPages(int pages)
{
    pages_ = std::max(0, pages);
    current_ = std::clamp(current_, 0, std::max(0, pages_ - 1));
    setHidden(hidesForSinglePage_ && pages_ <= 1);
    contentDidChange();
}

void PageControl::setCurrentPage(int page)
{
    current_ = std::clamp(page, 0, std::max(0, pages_ - 1));
    setNeedsDisplay();
}

void PageControl::setHidesForSinglePage(bool hides)
{
    hidesForSinglePage_ = hides;
    setHidden(hides && pages_ <= 1);
}

void PageControl::setColors(const Color& page, const Color& current)
{
    pageColor_ = page;
    currentColor_ = current;
    setNeedsDisplay();
}

Size PageControl::sizeForPages(int pages) const
{
    return {pages > 0 ? pages * DotSize + (pages - 1) * DotGap : 0, 37};
}

void PageControl::touchesEnded(const Touch& touch)
{
    const Point p = touch.location(this);
    Control::touchesEnded(touch);
    if (!isEnabled() || pages_ == 0) {
        return;
    }
    const int next = p.x < bounds().midX() ? current_ - 1 : current_ + 1;
    if (next >= 0 && next < pages_) {
        setCurrentPage(next);
        sendActions(ControlEvent::ValueChanged);
    }
}

void PageControl::draw(QPainter& painter, const Rect& rect)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double width = sizeForPages(pages_).width;
    double x = rect.midX() - width / 2;
    for (int i = 0; i < pages_; ++i) {
        painter.setBrush((i == current_ ? currentColor_ : pageColor_).toQColor());
        painter.drawEllipse(QRectF(x, rect.midY() - DotSize / 2, DotSize, DotSize));
        x += DotSize + DotGap;
    }
}

// ---- CircularProgressView -----------------------------------------------------------------------------------------

CircularProgressView::CircularProgressView(const Rect& frame) : View(frame)
{
    contentDidChange();
}

void CircularProgressView::setProgress(double progress)
{
    progress_ = std::clamp(progress, 0.0, 1.0);
    setNeedsDisplay();
}

void CircularProgressView::setColors(const Color& track, const Color& progress)
{
    track_ = track;
    fill_ = progress;
    setNeedsDisplay();
}

void CircularProgressView::setLineWidth(double width)
{
    lineWidth_ = width;
    setNeedsDisplay();
}

void CircularProgressView::draw(QPainter& painter, const Rect& rect)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(rect.width(), rect.height()) - lineWidth_;
    const QRectF ring(rect.midX() - side / 2, rect.midY() - side / 2, side, side);
    painter.setPen(QPen(track_.toQColor(), lineWidth_));
    painter.drawEllipse(ring);
    painter.setPen(QPen(fill_.toQColor(), lineWidth_, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(ring, 90 * 16, -int(std::lround(progress_ * 360 * 16)));
}

} // namespace ui
