#include "platform/ui/status_bar.h"

#include "platform/net/http_client.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/notification_center.h"
#include "platform/ui/controls.h"
#include "platform/ui/font.h"
#include "platform/ui/screen.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/window.h"

#include <QDateTime>
#include <QFont>
#include <QPainter>

namespace ui {

StatusBar::StatusBar()
{
    setUserInteractionEnabled(true);
    networkActivity_ = add<ActivityIndicator>(SpinnerStyle::White);
    networkActivity_->setFrame({6, 3, 14, 14});
    networkActivity_->setUserInteractionEnabled(false);
    networkActivity_->setColor(ink());
    // The HTTP client tells when its requests that show the indicator begin and end reading.
    httpActivity_ = platform::NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(platform::HttpActivityChangedNotification), [this](const platform::Notification& change) {
            setNetworkActivityIndicatorVisible(change.userInfo.value(QStringLiteral("active")).toBool());
        });
    showCurrentTime();
    contentDidChange();
}

void StatusBar::showCurrentTime()
{
    using namespace std::chrono;
    const qint64 now = duration_cast<milliseconds>(platform::clock().wallNow().time_since_epoch()).count();
    const QString shown = QDateTime::fromMSecsSinceEpoch(now).toString(QStringLiteral("HH:mm"));
    if (shown != shownTime_) {
        shownTime_ = shown;
        setNeedsDisplay();
    }
    // Every zone's offset is whole minutes, so the local minute turns when the one since 1970 does.
    constexpr qint64 Minute = duration_cast<milliseconds>(minutes(1)).count();
    const auto untilNextMinute = milliseconds(Minute - now % Minute);
    minuteTimer_ = platform::Timer::after(untilNextMinute, [this] { showCurrentTime(); });
}

Color StatusBar::ink() const
{
    return style_ == StatusBarStyle::Light ? Color::white() : Color::black();
}

void StatusBar::setStyle(StatusBarStyle style)
{
    style_ = style;
    networkActivity_->setColor(ink());
    setNeedsDisplay();
}

void StatusBar::setNetworkActivityIndicatorVisible(bool visible)
{
    if (visible == networkActivity_->isAnimating()) {
        return;
    }
    if (visible) {
        networkActivity_->startAnimating();
    } else {
        networkActivity_->stopAnimating();
    }
}

bool StatusBar::isNetworkActivityIndicatorVisible() const
{
    return networkActivity_->isAnimating();
}

void StatusBar::setStatusHidden(bool hidden)
{
    setHidden(hidden);
}

namespace {

void collectScrollers(View* view, std::vector<ScrollView*>& found)
{
    if (view->isHidden() || view->alpha() < 0.01) {
        return;
    }
    if (auto* scroller = dynamic_cast<ScrollView*>(view); scroller && scroller->scrollsToTop()) {
        found.push_back(scroller);
    }
    for (View* child : view->subviews()) {
        collectScrollers(child, found);
    }
}

} // namespace

void StatusBar::touchesEnded(const Touch&)
{
    if (onTap) {
        onTap();
        return;
    }
    // As on the phone: the one list of the key window that scrolls to its top does so; with several, none.
    Screen* screen = Screen::main();
    Window* key = screen ? screen->keyWindow() : nullptr;
    if (!key) {
        return;
    }
    std::vector<ScrollView*> found;
    collectScrollers(key, found);
    if (found.size() == 1) {
        found.front()->scrollToTop(true);
    }
}

void StatusBar::draw(QPainter& painter, const Rect& rect)
{
    const QColor ink = this->ink().toQColor();
    painter.setPen(ink);
    painter.setFont(Font::boldSystem(12).toQFont());
    painter.drawText(QRectF(rect.x(), rect.y(), rect.width(), rect.height()), Qt::AlignCenter, shownTime_);
    // The battery: an outline with a full charge.
    const QRectF battery(rect.maxX() - 32, rect.midY() - 4.5, 22, 9);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(battery, 2, 2);
    painter.fillRect(battery.adjusted(2, 2, -2, -2), ink);
    painter.fillRect(QRectF(battery.right() + 1, battery.top() + 3, 1.5, 3), ink);
}

} // namespace ui
