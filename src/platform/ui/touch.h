#pragma once
/// One finger (the mouse) on the screen, and the wheel, as views receive them.

#include "platform/ui/geometry.h"

#include <cstdint>

namespace ui {

class View;
class Window;

enum class TouchPhase : int { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Cancelled = 4 };

struct Touch {
    TouchPhase phase = TouchPhase::Began;
    Point screenLocation; // in the screen's points
    Point previousScreenLocation;
    int tapCount = 1;
    double timestamp = 0; // seconds on the platform clock
    View* view = nullptr; // the view the touch began in
    Window* window = nullptr;

    /// The location in `in`'s coordinates (the screen when null).
    Point location(const View* in) const;
    Point previousLocation(const View* in) const;
};

struct WheelEvent {
    Point screenLocation;
    Point delta;          // points to scroll by: positive y moves the content up, as a finger dragging up does
    bool control = false; // with Ctrl held the wheel pinches
    double timestamp = 0;
};

} // namespace ui
