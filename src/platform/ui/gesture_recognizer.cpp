#include "platform/ui/gesture_recognizer.h"

#include "platform/ui/animator.h"
#include "platform/ui/view.h"

#include <cmath>

namespace ui {

namespace {
double distance(Point a, Point b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}
} // namespace

GestureRecognizer::GestureRecognizer(Action action)
{
    if (action) {
        actions_.push_back(std::move(action));
    }
}

Point GestureRecognizer::location(const View* in) const
{
    return touch_.location(in);
}

void GestureRecognizer::touchBegan(const Touch& touch)
{
    touch_ = touch;
    start_ = touch.screenLocation;
}

void GestureRecognizer::touchMoved(const Touch& touch)
{
    touch_ = touch;
}

void GestureRecognizer::touchEnded(const Touch& touch)
{
    touch_ = touch;
}

void GestureRecognizer::touchCancelled(const Touch& touch)
{
    touch_ = touch;
    if (isActive()) {
        setState(GestureState::Cancelled);
    } else {
        setState(GestureState::Failed);
    }
}

bool GestureRecognizer::wheel(const WheelEvent&)
{
    return false;
}

void GestureRecognizer::reset()
{
    state_ = GestureState::Possible;
}

bool GestureRecognizer::allowedToBegin()
{
    if (!enabled_ || (shouldBegin && !shouldBegin(*this))) {
        state_ = GestureState::Failed;
        return false;
    }
    return true;
}

void GestureRecognizer::setState(GestureState state)
{
    state_ = state;
    if (state == GestureState::Failed || state == GestureState::Possible) {
        return;
    }
    // An action may remove this recognizer; copy what it needs first.
    const auto actions = actions_;
    for (const auto& action : actions) {
        action(*this);
    }
}

void TapGestureRecognizer::touchMoved(const Touch& touch)
{
    GestureRecognizer::touchMoved(touch);
    if (state() == GestureState::Possible && distance(touch.screenLocation, start_) > AllowableMovement) {
        setState(GestureState::Failed);
    }
}

void TapGestureRecognizer::touchEnded(const Touch& touch)
{
    GestureRecognizer::touchEnded(touch);
    if (state() == GestureState::Possible && allowedToBegin()) {
        setState(GestureState::Ended);
    }
}

void LongPressGestureRecognizer::touchBegan(const Touch& touch)
{
    GestureRecognizer::touchBegan(touch);
    timer_ = platform::Timer::after(minimumPressDuration, [this] {
        if (state() == GestureState::Possible && allowedToBegin()) {
            setState(GestureState::Began);
        }
    });
}

void LongPressGestureRecognizer::touchMoved(const Touch& touch)
{
    GestureRecognizer::touchMoved(touch);
    if (state() == GestureState::Possible && distance(touch.screenLocation, start_) > AllowableMovement) {
        timer_.cancel();
        setState(GestureState::Failed);
    } else if (isActive()) {
        setState(GestureState::Changed);
    }
}

void LongPressGestureRecognizer::touchEnded(const Touch& touch)
{
    GestureRecognizer::touchEnded(touch);
    timer_.cancel();
    if (isActive()) {
        setState(GestureState::Ended);
    } else {
        setState(GestureState::Failed);
    }
}

void LongPressGestureRecognizer::touchCancelled(const Touch& touch)
{
    timer_.cancel();
    GestureRecognizer::touchCancelled(touch);
}

void LongPressGestureRecognizer::reset()
{
    timer_.cancel();
    GestureRecognizer::reset();
}

Point PanGestureRecognizer::translation(const View* in) const
{
    const Point now = touch_.screenLocation;
    if (!in) {
        return now - origin_;
    }
    return in->convertPointFrom(now, nullptr) - in->convertPointFrom(origin_, nullptr);
}

void PanGestureRecognizer::setTranslation(Point translation, const View* in)
{
    (void)in;
    origin_ = touch_.screenLocation - translation;
}

void PanGestureRecognizer::touchBegan(const Touch& touch)
{
    GestureRecognizer::touchBegan(touch);
    origin_ = touch.screenLocation;
    velocity_ = {};
    lastTime_ = touch.timestamp;
}

void PanGestureRecognizer::touchMoved(const Touch& touch)
{
    const Point previous = touch_.screenLocation;
    const double dt = touch.timestamp - lastTime_;
    GestureRecognizer::touchMoved(touch);
    if (dt > 0) {
        const Point v{(touch.screenLocation.x - previous.x) / dt, (touch.screenLocation.y - previous.y) / dt};
        velocity_ = {velocity_.x * 0.2 + v.x * 0.8, velocity_.y * 0.2 + v.y * 0.8};
        lastTime_ = touch.timestamp;
    }
    if (state() == GestureState::Possible) {
        if (distance(touch.screenLocation, start_) > Threshold && allowedToBegin()) {
            origin_ = touch.screenLocation; // the pan counts from where it began
            setState(GestureState::Began);
        }
    } else if (isActive()) {
        setState(GestureState::Changed);
    }
}

void PanGestureRecognizer::touchEnded(const Touch& touch)
{
    // A finger that rests before lifting throws nothing.
    if (touch.timestamp - lastTime_ > 0.1) {
        velocity_ = {};
    }
    GestureRecognizer::touchEnded(touch);
    if (isActive()) {
        setState(GestureState::Ended);
    } else {
        setState(GestureState::Failed);
    }
}

void PanGestureRecognizer::touchCancelled(const Touch& touch)
{
    velocity_ = {};
    GestureRecognizer::touchCancelled(touch);
}

void PanGestureRecognizer::reset()
{
    velocity_ = {};
    GestureRecognizer::reset();
}

bool PinchGestureRecognizer::wheel(const WheelEvent& event)
{
    if (!event.control || event.delta.y == 0) {
        return false;
    }
    touch_.screenLocation = event.screenLocation;
    // The wheel turned away from the user (content moving down) spreads the fingers: bigger.
    const double factor = std::pow(StepFactor, -event.delta.y / 40.0); // 40 points per notch
    if (!isActive()) {
        if (!allowedToBegin()) {
            GestureRecognizer::reset();
            return false;
        }
        scale_ *= factor;
        setState(GestureState::Began);
    } else {
        scale_ *= factor;
        setState(GestureState::Changed);
    }
    endTimer_ = platform::Timer::after(EndDelay, [this] {
        setState(GestureState::Ended);
        reset();
    });
    return true;
}

void PinchGestureRecognizer::reset()
{
    endTimer_.cancel();
    scale_ = 1;
    GestureRecognizer::reset();
}

// ---- Touch ------------------------------------------------------------------------------------------------------

Point Touch::location(const View* in) const
{
    return in ? in->convertPointFrom(screenLocation, nullptr) : screenLocation;
}

Point Touch::previousLocation(const View* in) const
{
    return in ? in->convertPointFrom(previousScreenLocation, nullptr) : previousScreenLocation;
}

} // namespace ui
