#pragma once
/// The strip at the top of the screen with the time, in a light or dark style, which a screen may hide.

#include "platform/ui/view.h"

namespace ui {

enum class StatusBarStyle : int { Default = 0, Light = 1 };

class StatusBar final : public View {
public:
    static constexpr double Height = 20;

    StatusBar();

    StatusBarStyle style() const { return style_; }
    void setStyle(StatusBarStyle style);
    void setStatusHidden(bool hidden);
    bool isStatusHidden() const { return isHidden(); }
    /// Replaces what a tap does: by default the one list of the key window with scrollsToTop goes to its top.
    std::function<void()> onTap;

    void touchesEnded(const Touch& touch) override;

protected:
    bool hasCustomDrawing() const override { return true; }
    void draw(QPainter& painter, const Rect& rect) override;

private:
    StatusBarStyle style_ = StatusBarStyle::Default;
};

} // namespace ui
