#pragma once
/// The strip at the top of the screen with the time, in a light or dark style, which a screen may hide.

#include "platform/ui/view.h"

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
    /// The small spinner at the bar's left that tells of network activity.
    void setNetworkActivityIndicatorVisible(bool visible);
    bool isNetworkActivityIndicatorVisible() const;
    /// Replaces what a tap does: by default the one list of the key window with scrollsToTop goes to its top.
    std::function<void()> onTap;

    void touchesEnded(const Touch& touch) override;

protected:
    bool hasCustomDrawing() const override { return true; }
    void draw(QPainter& painter, const Rect& rect) override;

private:
    Color ink() const;

    StatusBarStyle style_ = StatusBarStyle::Default;
    ActivityIndicator* networkActivity_ = nullptr;
};

} // namespace ui
