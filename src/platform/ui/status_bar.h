#pragma once
/// The strip at the top of the screen with the time, in a light or dark style, which a screen may hide.

#include "platform/runtime/connection.h"
#include "platform/runtime/timer.h"
#include "platform/ui/view.h"

#include <QString>

namespace ui {

class ActivityIndicator;

enum class StatusBarStyle : int { Default = 0, Light = 1 };

class StatusBar final : public View {
public:
    static constexpr double Height = 20;

    StatusBar();

    StatusBarStyle style() const { return style_; }
    void setStyle(StatusBarStyle style);
    void setStatusHidden(bool hidden);
    bool isStatusHidden() const { return isHidden(); }
    /// The small spinner at the bar's left that tells of network activity: it spins while the HTTP client reads a
    /// request that does not hide it, and whenever a screen asks for it.
    void setNetworkActivityIndicatorVisible(bool visible);
    bool isNetworkActivityIndicatorVisible() const;
    /// The time the bar shows ("HH:mm"); it follows the platform clock, turning with each minute.
    QString timeText() const { return shownTime_; }
    /// Replaces what a tap does: by default the one list of the key window with scrollsToTop goes to its top.
    std::function<void()> onTap;

    void touchesEnded(const Touch& touch) override;

protected:
    bool hasCustomDrawing() const override { return true; }
    void draw(QPainter& painter, const Rect& rect) override;

private:
    Color ink() const;
    /// Shows the clock's time and wakes again at the start of the next minute.
    void showCurrentTime();

    StatusBarStyle style_ = StatusBarStyle::Default;
    ActivityIndicator* networkActivity_ = nullptr;
    QString shownTime_;
    platform::Timer minuteTimer_;
    platform::Connection httpActivity_;
};

} // namespace ui
