#include "platform/ui/control.h"

#include <algorithm>

namespace ui {

void Control::setEnabled(bool enabled)
{
    if (enabled_ != enabled) {
        enabled_ = enabled;
        stateDidChange();
    }
}

void Control::setSelected(bool selected)
{
    if (selected_ != selected) {
        selected_ = selected;
        stateDidChange();
    }
}

void Control::setHighlighted(bool highlighted)
{
    if (highlighted_ != highlighted) {
        highlighted_ = highlighted;
        stateDidChange();
    }
}

unsigned Control::state() const
{
    unsigned s = StateNormal;
    if (highlighted_) {
        s |= StateHighlighted;
    }
    if (!enabled_) {
        s |= StateDisabled;
    }
    if (selected_) {
        s |= StateSelected;
    }
    return s;
}

void Control::setContentHorizontalAlignment(HorizontalAlignment alignment)
{
    alignment_ = alignment;
    setNeedsLayout();
    setNeedsDisplay();
}

void Control::addAction(ControlEvent event, Action action, const void* owner, std::string_view key)
{
    const auto sameTarget = [&](const Target& t) { return t.owner == owner && t.event == event && t.key == key; };
    if (owner && std::any_of(targets_.begin(), targets_.end(), sameTarget)) {
        return;
    }
    targets_.push_back(Target{event, std::move(action), owner, std::string(key)});
}

void Control::removeActions(const void* owner)
{
    std::erase_if(targets_, [&](const Target& t) { return t.owner == owner; });
}

bool Control::hasActions(ControlEvent event) const
{
    return std::any_of(targets_.begin(), targets_.end(), [&](const Target& t) { return t.event == event; });
}

void Control::sendActions(ControlEvent event)
{
    // An action may destroy this control (a screen that closes itself); run copies, and stop if it went.
    std::vector<Action> actions;
    for (const Target& t : targets_) {
        if (t.event == event) {
            actions.push_back(t.action);
        }
    }
    const std::weak_ptr<void> alive = lifetimeToken();
    for (auto& action : actions) {
        if (alive.expired()) {
            return;
        }
        action(*this);
    }
}

bool Control::isTouchInside(const Touch& touch) const
{
    const Point p = touch.location(this);
    return bounds().insetBy(-TouchSlop, -TouchSlop).contains(p);
}

void Control::touchesBegan(const Touch&)
{
    if (!enabled_) {
        return;
    }
    tracking_ = true;
    setHighlighted(true);
    sendActions(ControlEvent::TouchDown);
}

void Control::touchesMoved(const Touch& touch)
{
    if (tracking_) {
        setHighlighted(isTouchInside(touch));
    }
}

void Control::touchesEnded(const Touch& touch)
{
    if (!tracking_) {
        return;
    }
    tracking_ = false;
    const bool inside = isTouchInside(touch);
    setHighlighted(false);
    sendActions(inside ? ControlEvent::TouchUpInside : ControlEvent::TouchUpOutside);
}

void Control::touchesCancelled(const Touch&)
{
    if (!tracking_) {
        return;
    }
    tracking_ = false;
    setHighlighted(false);
    sendActions(ControlEvent::TouchCancel);
}

} // namespace ui
