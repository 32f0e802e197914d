#pragma once
/// An image that spins without end while it is meant to; the spinner of the loading views and list footers.

#include "platform/ui/view.h"

namespace ui {
class ImageView;
}

class RotationView final : public ui::View {
public:
    static constexpr double SecondsPerTurn = 0.8;
    static inline const char* const SpinKey = "rotation";

    explicit RotationView(const ui::Rect& frame = {});

    void startAnimating();
    /// Ends the spin; every animation of the image leaves it.
    void stopAnimating();
    bool isAnimating() const { return animating_; }
    /// Hiding stops the spin, showing starts it.
    void setHidden(bool hidden);
    /// The caller sets the image on it.
    ui::ImageView* imageView() const { return imageView_; }

    void animationDidStart() {}
    /// A spin taken off from outside while meant to run is put back at once.
    void animationDidStop(bool finished);

private:
    void addSpin();

    bool animating_ = false;
    ui::ImageView* imageView_ = nullptr;
};
