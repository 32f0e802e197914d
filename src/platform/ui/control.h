#pragma once
/// A view that tracks a touch and sends events to its actions: the base of buttons, switches and pickers.

#include "platform/ui/view.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

enum ControlState : unsigned { StateNormal = 0, StateHighlighted = 1, StateDisabled = 2, StateSelected = 4 };

enum class ControlEvent : int {
    TouchDown = 0,
    TouchUpInside = 6,
    TouchUpOutside = 7,
    TouchCancel = 8,
    ValueChanged = 12,
};

enum class HorizontalAlignment : int { Center = 0, Left = 1, Right = 2, Fill = 3 };

class Control : public View {
public:
    using Action = std::function<void(Control&)>;

    using View::View;

    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);
    unsigned state() const;

    HorizontalAlignment contentHorizontalAlignment() const { return alignment_; }
    void setContentHorizontalAlignment(HorizontalAlignment alignment);

    /// Adds an action for the event. An `owner` ties the action to it, and removeActions(owner) takes them away.
    /// The `key` names the action within its owner: adding the same owner, event and key again does nothing,
    /// while a different key adds a second action.
    void addAction(ControlEvent event, Action action, const void* owner = nullptr, std::string_view key = {});
    void removeActions(const void* owner);
    bool hasActions(ControlEvent event) const;
    /// Runs the actions of one event, as a touch would.
    void sendActions(ControlEvent event);

    void touchesBegan(const Touch& touch) override;
    void touchesMoved(const Touch& touch) override;
    void touchesEnded(const Touch& touch) override;
    void touchesCancelled(const Touch& touch) override;

protected:
    virtual void stateDidChange() { setNeedsDisplay(); }
    /// The area around the control within which a release still counts as inside.
    static constexpr double TouchSlop = 70;

private:
    struct Target {
        ControlEvent event;
        Action action;
        const void* owner;
        std::string key;
    };
    bool isTouchInside(const Touch& touch) const;

    std::vector<Target> targets_;
    bool enabled_ = true;
    bool selected_ = false;
    bool highlighted_ = false;
    bool tracking_ = false;
    HorizontalAlignment alignment_ = HorizontalAlignment::Center;
};

} // namespace ui
