#pragma once
/// Ready-made layer animations for any view (fades, drops, swirls, slides, bounces and endless effects) and the
/// bookkeeping they need: an entrance shows its view, an exit hides it, a finished effect leaves the layer.

#include "platform/ui/animation.h"
#include "platform/ui/geometry.h"
#include "platform/ui/weak.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace ui {
class View;
}

/// A caller's start and stop callbacks, each optional; none runs once the delegate is gone.
struct ViewAnimationDelegate {
    using Callback = std::function<void(const ui::Animation& animation, ui::View* view)>;
    ui::Weak<ui::Referable> delegate;
    Callback startSelector;
    Callback stopSelector;
};

/// Whether an effect brings its view in, takes it out, or neither.
enum class ViewAnimationType : int { In = 0, Out = 1, Active = 2 };

/// Directions of slides and bounces: the edge or corner the view comes from or goes to.
enum ViewAnimationDirection : int {
    DirectionTop = 0,
    DirectionRight = 1,
    DirectionBottom = 2,
    DirectionLeft = 3,
    DirectionTopLeft = 4,
    DirectionTopRight = 5,
    DirectionBottomLeft = 6,
    DirectionBottomRight = 7,
};

namespace ViewAnimationName {
inline const char* const FadeIn = "kViewAnimationFadeIn";
inline const char* const FadeOut = "kViewAnimationFadeOut";
inline const char* const DropIn = "kViewAnimationDropIn";
inline const char* const DropOut = "kViewAnimationDropOut";
inline const char* const SwirlIn = "kViewAnimationSwirlIn";
inline const char* const SwirlOut = "kViewAnimationSwirlOut";
inline const char* const SlideIn = "kViewAnimationSlideIn";
inline const char* const SlideOut = "kViewAnimationSlideOut";
inline const char* const BounceIn = "kViewAnimationBounceIn";
inline const char* const BounceOut = "kViewAnimationBounceOut";
inline const char* const Rotate = "kViewAnimationRotate";
inline const char* const Bounce = "kViewAnimationBounce";
inline const char* const Pulse = "kViewAnimationPulse";
inline const char* const Scale = "kViewAnimationScale";
inline const char* const Wiggle = "kViewAnimationWiggle";
inline const char* const MoveTo = "kViewAnimationMoveTo";
} // namespace ViewAnimationName

class ViewAnimationFactory {
public:
    using AnimationPtr = std::unique_ptr<ui::Animation>;

    static ViewAnimationFactory& sharedInstance();

    AnimationPtr fadeIn(ui::View* view, double duration, ViewAnimationDelegate delegate = {});
    AnimationPtr fadeOut(ui::View* view, double duration, ViewAnimationDelegate delegate = {});
    AnimationPtr dropIn(ui::View* view, double duration, ViewAnimationDelegate delegate = {});
    AnimationPtr dropOut(ui::View* view, double duration, ViewAnimationDelegate delegate = {});
    AnimationPtr swirlIn(ui::View* view, double duration, ViewAnimationDelegate delegate = {});
    AnimationPtr swirlOut(ui::View* view, double duration, ViewAnimationDelegate delegate = {});
    AnimationPtr slideIn(ui::View* view, int direction, ui::View* boundaryView, double duration, int timingStyle,
                         ViewAnimationDelegate delegate = {});
    AnimationPtr slideOut(ui::View* view, int direction, ui::View* boundaryView, double duration, int timingStyle,
                          ViewAnimationDelegate delegate = {});
    AnimationPtr bounceIn(ui::View* view, int direction, ui::View* boundaryView, double duration,
                          ViewAnimationDelegate delegate = {});
    AnimationPtr bounceOut(ui::View* view, int direction, ui::View* boundaryView, double duration,
                           ViewAnimationDelegate delegate = {});
    /// Endless spin: +2π a turn for direction 0, −2π for any other.
    AnimationPtr rotate(ui::View* view, int spinDirection, double timePerSpin);
    /// One turn.
    AnimationPtr rotate(ui::View* view, double duration);
    AnimationPtr bounce(ui::View* view, double height);
    AnimationPtr pulse(ui::View* view, double minScale, double maxScale);
    AnimationPtr scale(ui::View* view, double fromScale, double toScale, double duration);
    AnimationPtr wiggle(ui::View* view, double maxDegrees, double maxTranslation);
    AnimationPtr move(ui::View* view, ui::Point target, double duration);
    /// Not built on this kit's layers: both give no animation.
    AnimationPtr moveFrom(ui::Point from, ui::Point to, double duration);
    AnimationPtr moveAlongPath(const std::vector<ui::Point>& path, double duration);
    std::unique_ptr<ui::AnimationGroup> groupWithAnimations(const std::vector<const ui::Animation*>& animations,
                                                            double duration, ui::View* view, const QString& name,
                                                            ViewAnimationType type,
                                                            ViewAnimationDelegate delegate = {});

    /// The overshoot 10 points past the centre, away from the edge the direction names; (0, 0) for others.
    static ui::Point bounceCenterForView(ui::View* view, int direction);
    /// Where the view's centre lies just outside `boundary`; (0, 0) for an unknown direction.
    static ui::Point outOfBoundsCenterForView(ui::View* view, int direction, const ui::Rect& boundary);
    /// Styles 0 to 4 ease out; every other value eases in and out.
    static ui::Timing transFromTimingStyle(int style);

private:
    /// Names the animation and ties its start and stop to the bookkeeping.
    void attach(ui::Animation& animation, ui::View* view, const QString& name, ViewAnimationType type,
                ViewAnimationDelegate delegate);
};

// The effects on a view's own layer, each under the key that is its name; a later one under the same key
// replaces the running one.
void animationFadeInWithDuration(ui::View* view, double duration, ViewAnimationDelegate delegate = {});
void animationFadeOutWithDuration(ui::View* view, double duration, ViewAnimationDelegate delegate = {});
void animationDropInWithDuration(ui::View* view, double duration, ViewAnimationDelegate delegate = {});
void animationDropOutWithDuration(ui::View* view, double duration, ViewAnimationDelegate delegate = {});
void animationSwirlInWithDuration(ui::View* view, double duration, ViewAnimationDelegate delegate = {});
void animationSwirlOutWithDuration(ui::View* view, double duration, ViewAnimationDelegate delegate = {});
void animationSlideInWithDirection(ui::View* view, int direction, ui::View* boundaryView, double duration,
                                   int functionStyle, ViewAnimationDelegate delegate = {});
void animationSlideOutWithDirection(ui::View* view, int direction, ui::View* boundaryView, double duration,
                                    int functionStyle, ViewAnimationDelegate delegate = {});
void animationBounceInWithDirection(ui::View* view, int direction, ui::View* boundaryView, double duration,
                                    ViewAnimationDelegate delegate = {});
void animationBounceOutWithDirection(ui::View* view, int direction, ui::View* boundaryView, double duration,
                                     ViewAnimationDelegate delegate = {});
void animationStartPulseWithMinScale(ui::View* view, double minScale, double maxScale);
void animationStopPulse(ui::View* view);
void animationStartBounceWithHeight(ui::View* view, double height);
void animationStopBounce(ui::View* view);
void animationStartRotateWithTimePerSpin(ui::View* view, double timePerSpin, int spinDirection);
void animationStopRotate(ui::View* view);
void animationStartWiggle(ui::View* view);
void animationStopWiggle(ui::View* view);
void moveTo(ui::View* view, ui::Point point, double duration);
