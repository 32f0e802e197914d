#pragma once
/// The fast-scroll thumb on the right edge of a long list: it moves up and down its track and reports a value.

#include "platform/ui/control.h"
#include "platform/ui/image.h"

namespace ui {
class ImageView;
}

class JXScrollSlider final : public ui::Control {
public:
    explicit JXScrollSlider(const ui::Rect& frame);

    /// Normal and highlighted thumbs; other states are ignored. The thumb fills the control.
    void setThumbImage(const ui::Image& image, unsigned state);

    double value() const { return value_; }
    /// Clamps the value and moves the control's centre to its place on the track.
    void setValue(double value);
    double minimumValue = 0;
    double maximumValue = 1;
    /// Kept free at both ends of the track.
    double padding = 10;
    bool isContinuous() const { return continuous_; }
    void setContinuous(bool on) { continuous_ = on; }
    bool thumbOn() const { return thumbOn_; }

    /// The track in the superview's coordinates.
    ui::Rect sliderScrollRect() const { return track_; }
    void setSliderScrollRect(const ui::Rect& track) { track_ = track; }

    /// Track arithmetic: centre positions are measured from the track's top.
    double checkoutLocation(double y) const;
    double checkoutValue(double value) const;
    double locationForValue(double value) const;
    double valueForLocation(double y) const;

    void touchesBegan(const ui::Touch& touch) override;
    void touchesMoved(const ui::Touch& touch) override;
    void touchesEnded(const ui::Touch& touch) override;
    void touchesCancelled(const ui::Touch& touch) override;

private:
    void moveCenterTo(double y);
    void endTracking();

    ui::ImageView* thumb_ = nullptr;
    double value_ = 0.5;
    bool continuous_ = false;
    bool thumbOn_ = false;
    ui::Rect track_;
};
