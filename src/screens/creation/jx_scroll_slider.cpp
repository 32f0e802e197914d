#include "screens/creation/jx_scroll_slider.h"

#include "platform/ui/image_view.h"

#include <algorithm>

JXScrollSlider::JXScrollSlider(const ui::Rect& frame) : Control(frame)
{
    auto thumb = std::make_unique<ui::ImageView>(ui::Rect(0, 0, frame.width(), frame.height()));
    thumb->setContentMode(ui::ContentMode::Center);
    thumb->setUserInteractionEnabled(false);
    thumb_ = addSubview(std::move(thumb));
}

void JXScrollSlider::setThumbImage(const ui::Image& image, unsigned state)
{
    if (state == ui::StateNormal) {
        thumb_->setImage(image);
    } else if (state == ui::StateHighlighted) {
        thumb_->setHighlightedImage(image);
    } else {
        return;
    }
    thumb_->setFrame(bounds());
    thumb_->setContentMode(ui::ContentMode::Center);
}

double JXScrollSlider::checkoutLocation(double y) const
{
    const double half = bounds().height() / 2;
    const double lower = padding + half;
    const double upper = track_.height() - padding - half;
    if (y < lower) {
        return lower;
    }
    if (y > upper) {
        return upper;
    }
    return y;
}

double JXScrollSlider::checkoutValue(double value) const
{
    return std::clamp(value, std::min(minimumValue, maximumValue), std::max(minimumValue, maximumValue));
}

double JXScrollSlider::locationForValue(double value) const
{
    const double range = maximumValue == minimumValue ? 1 : maximumValue - minimumValue;
    const double t = (value - minimumValue) / range;
    const double h = bounds().height();
    return track_.y() + checkoutLocation(padding + (track_.height() - 2 * padding - h) * t + h / 2);
}

double JXScrollSlider::valueForLocation(double y) const
{
    const double h = bounds().height();
    const double run = track_.height() - 2 * padding - h;
    const double along = run != 0 ? (checkoutLocation(y) - padding - h / 2) / run : 0;
    return checkoutValue(minimumValue + along * (maximumValue - minimumValue));
}

void JXScrollSlider::setValue(double value)
{
    value_ = checkoutValue(value);
    moveCenterTo(locationForValue(value_));
}

void JXScrollSlider::moveCenterTo(double y)
{
    setCenter({center().x, y});
}

void JXScrollSlider::touchesBegan(const ui::Touch& touch)
{
    thumbOn_ = thumb_->frame().contains(touch.location(this));
    thumb_->setHighlighted(thumbOn_);
}

void JXScrollSlider::touchesMoved(const ui::Touch& touch)
{
    if (!thumbOn_ || superview() == nullptr) {
        return;
    }
    const double y = touch.location(superview()).y - track_.y();
    const double place = checkoutLocation(y);
    setValue(valueForLocation(place));
    moveCenterTo(place + track_.y());
    setNeedsLayout();
    if (continuous_) {
        sendActions(ui::ControlEvent::ValueChanged);
    }
}

void JXScrollSlider::touchesEnded(const ui::Touch&)
{
    endTracking();
}

void JXScrollSlider::touchesCancelled(const ui::Touch&)
{
    endTracking();
}

void JXScrollSlider::endTracking()
{
    thumbOn_ = false;
    thumb_->setHighlighted(false);
    sendActions(ui::ControlEvent::ValueChanged);
}
