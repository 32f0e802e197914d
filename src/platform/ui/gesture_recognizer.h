#pragma once
/// Gestures made from touches (and the wheel): tap, long press, pan and pinch, each calling its actions.

#include "platform/runtime/timer.h"
#include "platform/ui/geometry.h"
#include "platform/ui/touch.h"

#include <functional>
#include <vector>

namespace ui {

class View;

enum class GestureState : int { Possible = 0, Began = 1, Changed = 2, Ended = 3, Cancelled = 4, Failed = 5 };

class GestureRecognizer {
public:
    using Action = std::function<void(GestureRecognizer&)>;

    explicit GestureRecognizer(Action action = {});
    virtual ~GestureRecognizer() = default;
    GestureRecognizer(const GestureRecognizer&) = delete;
    GestureRecognizer& operator=(const GestureRecognizer&) = delete;

    void addAction(Action action) { actions_.push_back(std::move(action)); }
    GestureState state() const { return state_; }
    View* view() const { return view_; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    /// Once recognised, the view under the finger gets touchesCancelled (on by default).
    bool cancelsTouchesInView() const { return cancelsTouches_; }
    void setCancelsTouchesInView(bool on) { cancelsTouches_ = on; }
    /// Asked before the gesture begins; false makes it fail.
    std::function<bool(GestureRecognizer&)> shouldBegin;

    /// Where the finger is, in `in`'s coordinates (the screen when null).
    Point location(const View* in) const;
    /// Where the finger went down, in screen points.
    Point startLocation() const { return start_; }
    /// 2 for the second tap of a double tap.
    int tapCount() const { return touch_.tapCount; }

    // Driven by the screen, in the order the touches come.
    virtual void touchBegan(const Touch& touch);
    virtual void touchMoved(const Touch& touch);
    virtual void touchEnded(const Touch& touch);
    virtual void touchCancelled(const Touch& touch);
    /// Returns whether the wheel was used.
    virtual bool wheel(const WheelEvent& event);
    /// Back to Possible for the next gesture.
    virtual void reset();

    bool isActive() const { return state_ == GestureState::Began || state_ == GestureState::Changed; }
    bool hasRecognized() const { return state_ != GestureState::Possible && state_ != GestureState::Failed; }

protected:
    /// Moves to `state` and calls the actions for Began, Changed, Ended and Cancelled.
    void setState(GestureState state);
    bool allowedToBegin();

    Touch touch_;
    Point start_;

private:
    friend class View;

    View* view_ = nullptr;
    std::vector<Action> actions_;
    GestureState state_ = GestureState::Possible;
    bool enabled_ = true;
    bool cancelsTouches_ = true;
};

class TapGestureRecognizer final : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    static constexpr double AllowableMovement = 10; // points

    void touchMoved(const Touch& touch) override;
    void touchEnded(const Touch& touch) override;
};

class LongPressGestureRecognizer final : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    static constexpr double AllowableMovement = 10;

    std::chrono::milliseconds minimumPressDuration{500};

    void touchBegan(const Touch& touch) override;
    void touchMoved(const Touch& touch) override;
    void touchEnded(const Touch& touch) override;
    void touchCancelled(const Touch& touch) override;
    void reset() override;

private:
    platform::Timer timer_;
};

class PanGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    static constexpr double Threshold = 10; // points the finger moves before a pan begins

    /// Movement since the pan began, in `in`'s coordinates.
    Point translation(const View* in) const;
    void setTranslation(Point translation, const View* in);
    /// Points per second, in the screen's axes.
    Point velocity() const { return velocity_; }

    void touchBegan(const Touch& touch) override;
    void touchMoved(const Touch& touch) override;
    void touchEnded(const Touch& touch) override;
    void touchCancelled(const Touch& touch) override;
    void reset() override;

private:
    Point origin_;
    Point velocity_;
    double lastTime_ = 0;
};

/// Two fingers apart or together; on the desktop Ctrl and the wheel pinch.
class PinchGestureRecognizer final : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    static constexpr double StepFactor = 1.1; // one wheel notch
    static constexpr std::chrono::milliseconds EndDelay{200};

    double scale() const { return scale_; }
    void setScale(double scale) { scale_ = scale; }

    bool wheel(const WheelEvent& event) override;
    void reset() override;

private:
    double scale_ = 1;
    platform::Timer endTimer_;
};

} // namespace ui
