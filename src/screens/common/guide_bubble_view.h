#pragma once
/// A one-time guide bubble whose arrow points at a spot of the screen, in a window of its own that closes it at
/// the next press anywhere; that press still reaches what lies under it.

#include "platform/ui/view.h"
#include "platform/ui/window.h"

#include <QString>

#include <memory>

namespace ui {
class Label;
}

/// Posted (no object) when a press has closed a guide bubble.
inline constexpr const char* GuideBubbleViewDismissNotification = "GuideBubbleViewDismissNotification";

/// Closes its bubble at the next press, unless a popup tip is up.
class GuideBubbleWindow final : public ui::Window {
public:
    explicit GuideBubbleWindow(const ui::Rect& frame);
    /// Called on a press only, never on hover.
    ui::View* hitTest(ui::Point point) override;
};

class GuideBubbleView final : public ui::View {
public:
    static constexpr double MaxTextWidth = 212;

    /// The arrow's tip at `arrowPoint`, in screen points.
    GuideBubbleView(const QString& text, ui::Point arrowPoint);
    ~GuideBubbleView() override;

    void show();
    /// Whether the bubble is up in its window.
    bool isShowing() const;

    ui::Label* textLabel() const { return textLabel_; }
    GuideBubbleWindow* window() const { return window_.get(); }

private:
    ui::Label* textLabel_ = nullptr;
    std::unique_ptr<GuideBubbleWindow> window_;
};
