#pragma once
/// A one-time hint in a violet bubble whose arrow points at a control; the first press anywhere closes it and
/// still reaches what lies under it.

#include "platform/ui/view.h"

namespace ui {
class Label;
}

class GuideBubbleView final : public ui::View {
public:
    /// Covers a host of `hostSize`, so that any press closes it; the arrow tip at `arrowTip` in the host.
    GuideBubbleView(const QString& text, ui::Point arrowTip, ui::Size hostSize);
    /// Removes the bubble; it is destroyed on a later turn.
    void dismiss();
    bool isDismissed() const { return dismissed_; }

    ui::View* hitTest(ui::Point point) override;
    void draw(QPainter& painter, const ui::Rect& rect) override;

protected:
    bool hasCustomDrawing() const override { return true; }

private:
    ui::Point arrow_;
    ui::Rect bubble_;
    ui::Label* label_ = nullptr;
    bool dismissed_ = false;
};
