#include "screens/common/view_additions.h"

#include "platform/ui/animation.h"
#include "platform/ui/button.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/screen.h"
#include "platform/ui/scroll_view.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

constexpr double ShakeAngle = 0.03;
constexpr double ShakeSeconds = 0.13;
const QString ShakeKey = QStringLiteral("shakeAnimation");
constexpr double MeasureBox = 600;

struct Hsv {
    double hue = -1;
    double saturation = 0;
    double value = 0;
};

Hsv toHsv(const ui::Color& c)
{
    const double largest = std::max({c.red, c.green, c.blue});
    const double smallest = std::min({c.red, c.green, c.blue});
    Hsv hsv;
    hsv.value = largest;
    if (largest == 0) {
        return hsv;
    }
    const double delta = largest - smallest;
    hsv.saturation = delta / largest;
    if (delta == 0) {
        hsv.hue = 0;
        return hsv;
    }
    double h = 0;
    if (c.red == largest) {
        h = (c.green - c.blue) / delta;
    } else if (c.green == largest) {
        h = 2 + (c.blue - c.red) / delta;
    } else {
        h = 4 + (c.red - c.green) / delta;
    }
    h *= 60;
    if (h < 0) {
        h += 360;
    }
    hsv.hue = h;
    return hsv;
}

void setFrame(ui::View* view, double x, double y, double w, double h)
{
    if (view != nullptr) {
        view->setFrame(ui::Rect(x, y, w, h));
    }
}

ui::Rect frameOf(const ui::View* view)
{
    return view ? view->frame() : ui::Rect();
}

ui::ViewController* topOf(const ui::NavigationController& navigation)
{
    return navigation.topViewController();
}

} // namespace

double left(const ui::View* view)
{
    return frameOf(view).x();
}
double top(const ui::View* view)
{
    return frameOf(view).y();
}
double width(const ui::View* view)
{
    return frameOf(view).width();
}
double height(const ui::View* view)
{
    return frameOf(view).height();
}
double right(const ui::View* view)
{
    return frameOf(view).maxX();
}
double bottom(const ui::View* view)
{
    return frameOf(view).maxY();
}
double centerX(const ui::View* view)
{
    return view ? view->center().x : 0;
}
double centerY(const ui::View* view)
{
    return view ? view->center().y : 0;
}
ui::Point origin(const ui::View* view)
{
    return frameOf(view).origin;
}
ui::Size size(const ui::View* view)
{
    return frameOf(view).size;
}

void setLeft(ui::View* view, double x)
{
    setFrame(view, x, top(view), width(view), height(view));
}
void setTop(ui::View* view, double y)
{
    setFrame(view, left(view), y, width(view), height(view));
}
void setWidth(ui::View* view, double w)
{
    setFrame(view, left(view), top(view), w, height(view));
}
void setHeight(ui::View* view, double h)
{
    setFrame(view, left(view), top(view), width(view), h);
}
void setRight(ui::View* view, double r)
{
    setLeft(view, r - width(view));
}
void setBottom(ui::View* view, double b)
{
    setTop(view, b - height(view));
}

void setCenterX(ui::View* view, double x)
{
    if (view != nullptr) {
        view->setCenter({x, view->center().y});
    }
}

void setCenterY(ui::View* view, double y)
{
    if (view != nullptr) {
        view->setCenter({view->center().x, y});
    }
}

void setOrigin(ui::View* view, ui::Point o)
{
    setFrame(view, o.x, o.y, width(view), height(view));
}
void setSize(ui::View* view, ui::Size s)
{
    setFrame(view, left(view), top(view), s.width, s.height);
}

double absoluteX(const ui::View* view)
{
    double x = 0;
    for (auto* v = view; v != nullptr; v = v->superview()) {
        x += left(v);
    }
    return x;
}

double absoluteY(const ui::View* view)
{
    double y = 0;
    for (auto* v = view; v != nullptr; v = v->superview()) {
        y += top(v);
    }
    return y;
}

double screenViewX(const ui::View* view)
{
    double x = 0;
    for (auto* v = view; v != nullptr; v = v->superview()) {
        x += left(v);
        if (auto* scroll = dynamic_cast<const ui::ScrollView*>(v)) {
            x -= scroll->contentOffset().x;
        }
    }
    return x;
}

double screenViewY(const ui::View* view)
{
    double y = 0;
    for (auto* v = view; v != nullptr; v = v->superview()) {
        y += top(v);
        if (auto* scroll = dynamic_cast<const ui::ScrollView*>(v)) {
            y -= scroll->contentOffset().y;
        }
    }
    return y;
}

ui::Rect screenFrame(const ui::View* view)
{
    return {screenViewX(view), screenViewY(view), width(view), height(view)};
}

ui::Point offsetFromView(const ui::View* view, const ui::View* ancestor)
{
    ui::Point offset;
    for (auto* v = view; v != nullptr && v != ancestor; v = v->superview()) {
        offset.x += left(v);
        offset.y += top(v);
    }
    return offset;
}

void removeAllSubviews(ui::View* view)
{
    while (view != nullptr && !view->subviews().empty()) {
        view->subviews().back()->removeFromSuperview();
    }
}

void shakeStatus(ui::View* view, bool shake)
{
    if (view == nullptr) {
        return;
    }
    if (!shake) {
        view->removeAnimation(ShakeKey);
        return;
    }
    ui::BasicAnimation animation(QStringLiteral("transform"));
    animation.from = view->transform().rotated(-ShakeAngle);
    animation.to = view->transform().rotated(ShakeAngle);
    animation.duration = ShakeSeconds;
    animation.autoreverses = true;
    animation.repeatCount = FLT_MAX;
    animation.removedOnCompletion = false;
    view->addAnimation(animation, ShakeKey);
}

double colorComponentFrom(const QString& text, int start, int length)
{
    QString part = text.mid(start, length);
    if (length == 1) {
        part += part;
    }
    // Reads hex digits up to the first character that is none.
    int value = 0;
    for (const QChar c : part) {
        const int digit = QStringLiteral("0123456789ABCDEF").indexOf(c.toUpper());
        if (digit < 0) {
            break;
        }
        value = value * 16 + digit;
    }
    return value / 255.0;
}

std::optional<ui::Color> colorWithHexString(const QString& text)
{
    const QString digits = QString(text).remove(QLatin1Char('#')).toUpper();
    auto at = [&](int start, int length) { return colorComponentFrom(digits, start, length); };
    switch (digits.size()) {
    case 3:
        return ui::Color{at(0, 1), at(1, 1), at(2, 1), 1.0};
    case 4:
        return ui::Color{at(1, 1), at(2, 1), at(3, 1), at(0, 1)};
    case 6:
        return ui::Color{at(0, 2), at(2, 2), at(4, 2), 1.0};
    case 8:
        return ui::Color{at(2, 2), at(4, 2), at(6, 2), at(0, 2)};
    default:
        return std::nullopt;
    }
}

ui::Color colorWithHue(double h, double s, double v, double alpha)
{
    if (s == 0) {
        return {v, v, v, alpha};
    }
    const double sector = h / 60;
    const int i = int(std::floor(sector));
    const double f = sector - i;
    const double p = v * (1 - s);
    const double q = v * (1 - s * f);
    const double t = v * (1 - s * (1 - f));
    switch (i) {
    case 0:
        return {v, t, p, alpha};
    case 1:
        return {q, v, p, alpha};
    case 2:
        return {p, v, t, alpha};
    case 3:
        return {p, q, v, alpha};
    case 4:
        return {t, p, v, alpha};
    default:
        return {v, p, q, alpha};
    }
}

namespace {

/// Arithmetic may leave the ranges: the hue wraps round the circle, saturation and value stay within 0 and 1.
ui::Color fromClampedHsv(double h, double s, double v, double alpha)
{
    h = std::fmod(h, 360);
    if (h < 0) {
        h += 360;
    }
    return colorWithHue(h, std::clamp(s, 0.0, 1.0), std::clamp(v, 0.0, 1.0), alpha);
}

} // namespace

ui::Color multiplyHue(const ui::Color& color, double h, double s, double v)
{
    const Hsv hsv = toHsv(color);
    return fromClampedHsv(std::max(hsv.hue, 0.0) * h, hsv.saturation * s, hsv.value * v, color.alpha);
}

ui::Color addHue(const ui::Color& color, double h, double s, double v)
{
    const Hsv hsv = toHsv(color);
    return fromClampedHsv(std::max(hsv.hue, 0.0) + h, hsv.saturation + s, hsv.value + v, color.alpha);
}

ui::Color copyWithAlpha(const ui::Color& color, double alpha)
{
    return color.withAlpha(alpha);
}
ui::Color highlight(const ui::Color& color)
{
    return multiplyHue(color, 1, 0.4, 1.2);
}
ui::Color shadow(const ui::Color& color)
{
    return multiplyHue(color, 1, 0.6, 0.6);
}
double hue(const ui::Color& color)
{
    return toHsv(color).hue;
}
double saturation(const ui::Color& color)
{
    return toHsv(color).saturation;
}
double value(const ui::Color& color)
{
    return toHsv(color).value;
}

ui::Image createImageWithColor(const ui::Color& color)
{
    QImage pixels(1, 1, QImage::Format_ARGB32_Premultiplied);
    pixels.fill(color.toQColor());
    return ui::Image(pixels, 1.0);
}

double fullLineHeight(const ui::Font& font)
{
    const QFontMetricsF metrics(font.toQFont());
    return metrics.ascent() + metrics.descent() + 1;
}

ui::Font fontWithNameAdaptive(const QString& name, double size)
{
    if (!name.isEmpty() && QFontDatabase::families().contains(name, Qt::CaseInsensitive)) {
        return ui::Font{name, size, false};
    }
    return fontWithSize(size);
}

ui::Font fontWithSize(double size)
{
    return ui::Font::system(size);
}

ui::Image imageFromColor(const ui::Color& color, ui::Size size)
{
    return ui::Image::filled(size, color);
}

LabelSize sizeWidth(const QString& text, double width, const ui::Font& font)
{
    LabelSize result;
    if (text.isEmpty() || width <= 0) {
        return result;
    }
    const double measured = std::min(font.measure(text, {0, 0}, ui::LineBreak::Clip).width, MeasureBox);
    result.lines = int(std::ceil(measured / width));
    result.width = float(std::min(measured, width));
    result.height = float(font.lineHeight() * result.lines);
    return result;
}

std::unique_ptr<ui::Button> buttonWithImage(const ui::Image& image, const ui::Image& highlightedImage)
{
    auto button = std::make_unique<ui::Button>();
    if (image.isNull()) {
        return button;
    }
    button->setImage(image, ui::StateNormal);
    if (!highlightedImage.isNull()) {
        button->setImage(highlightedImage, ui::StateHighlighted);
    }
    button->setFrame(ui::Rect(ui::Point{0, 0}, image.size()));
    return button;
}

bool shouldAutorotate(const ui::NavigationController& navigation)
{
    auto* top = topOf(navigation);
    if (top == nullptr) {
        return false;
    }
    auto* answers = dynamic_cast<const InterfaceOrientationAnswers*>(top);
    return answers ? answers->shouldAutorotate() : InterfaceOrientationAnswers().shouldAutorotate();
}

unsigned supportedInterfaceOrientations(const ui::NavigationController& navigation)
{
    auto* top = topOf(navigation);
    if (top == nullptr) {
        return 0;
    }
    auto* answers = dynamic_cast<const InterfaceOrientationAnswers*>(top);
    return answers ? answers->supportedInterfaceOrientations()
                   : InterfaceOrientationAnswers().supportedInterfaceOrientations();
}

int preferredInterfaceOrientationForPresentation(const ui::NavigationController& navigation)
{
    auto* answers = dynamic_cast<const InterfaceOrientationAnswers*>(topOf(navigation));
    const int preferred = answers ? answers->preferredInterfaceOrientationForPresentation() : 0;
    return preferred == 0 ? InterfaceOrientationPortrait : preferred;
}
