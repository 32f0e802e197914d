#include "screens/common/view_animation_factory.h"

#include "platform/ui/view.h"

#include <cfloat>
#include <numbers>

namespace {

constexpr double BounceOvershoot = 10;
constexpr double TinyScale = 0.01;
// The phone kept these as single-precision values.
constexpr double BounceSeconds = double(0.6f);
constexpr double PulseSeconds = double(0.4f);
constexpr double WiggleSeconds = 0.16;
constexpr double WiggleUpDownSeconds = 0.08;
constexpr double WiggleDegrees = 2;
constexpr double WiggleTranslation = 2;
constexpr double TwoPi = 2 * std::numbers::pi;

/// The stop callback of every factory animation; its serial tells it apart from a later one under the same key.
struct FactoryStop {
    std::uint64_t serial = 0;
    std::function<void(bool)> body;
    void operator()(bool finished) const { body(finished); }
};

std::uint64_t nextSerial()
{
    static std::uint64_t serial = 0;
    return ++serial;
}

ui::Point centerOf(ui::View* view)
{
    return view ? view->center() : ui::Point{};
}

std::unique_ptr<ui::BasicAnimation> basic(const char* keyPath, ui::AnimationValue from, ui::AnimationValue to,
                                          double duration, ui::Timing timing)
{
    auto animation = std::make_unique<ui::BasicAnimation>(QString::fromLatin1(keyPath));
    animation->from = from;
    animation->to = to;
    animation->duration = duration;
    animation->timing = timing;
    animation->removedOnCompletion = false;
    animation->fillMode = ui::FillMode::Both;
    return animation;
}

ui::Rect boundsOf(ui::View* view)
{
    return view ? view->bounds() : ui::Rect();
}

void put(ui::View* view, std::unique_ptr<ui::Animation> animation)
{
    if (view != nullptr && animation) {
        const QString key = animation->name;
        view->addAnimation(*animation, key);
    }
}

} // namespace

ViewAnimationFactory& ViewAnimationFactory::sharedInstance()
{
    static ViewAnimationFactory factory; // made once, thread-safe
    return factory;
}

ui::Timing ViewAnimationFactory::transFromTimingStyle(int style)
{
    return style >= 0 && style <= 4 ? ui::Timing::EaseOut : ui::Timing::EaseInEaseOut;
}

ui::Point ViewAnimationFactory::outOfBoundsCenterForView(ui::View* view, int direction, const ui::Rect& r)
{
    const ui::Size s = view ? view->bounds().size : ui::Size{};
    const ui::Point c = centerOf(view);
    const double w = s.width / 2;
    const double h = s.height / 2;
    switch (direction) {
    case DirectionTop:
        return {c.x, r.minY() - h};
    case DirectionRight:
        return {r.maxX() + w, c.y};
    case DirectionBottom:
        return {c.x, r.maxY() + h};
    case DirectionLeft:
        return {r.minX() - w, c.y};
    case DirectionTopLeft:
        return {r.minX() - w, r.minY() - h};
    case DirectionTopRight:
        return {r.maxX() + w, r.minY() - h};
    case DirectionBottomLeft:
        return {r.minX() - w, r.maxY() + h};
    case DirectionBottomRight:
        return {r.maxX() + w, r.maxY() + h};
    default:
        return {0, 0};
    }
}

ui::Point ViewAnimationFactory::bounceCenterForView(ui::View* view, int direction)
{
    const ui::Point c = centerOf(view);
    const double d = BounceOvershoot;
    switch (direction) {
    case DirectionTop:
        return {c.x, c.y + d};
    case DirectionRight:
        return {c.x - d, c.y};
    case DirectionBottom:
        return {c.x, c.y - d};
    case DirectionLeft:
        return {c.x + d, c.y};
    case DirectionTopLeft:
        return {c.x + d, c.y + d};
    case DirectionTopRight:
        return {c.x - d, c.y + d};
    case DirectionBottomLeft:
        return {c.x + d, c.y - d};
    case DirectionBottomRight:
        return {c.x - d, c.y - d};
    default:
        return {0, 0};
    }
}

void ViewAnimationFactory::attach(ui::Animation& animation, ui::View* view, const QString& name, ViewAnimationType type,
                                  ViewAnimationDelegate delegate)
{
    animation.name = name;
    ui::Weak<ui::View> target(view);
    const bool hasDelegate = delegate.delegate.get() != nullptr;
    auto caller = std::make_shared<ViewAnimationDelegate>(std::move(delegate));
    auto callerAlive = [caller, hasDelegate] { return hasDelegate && caller->delegate.get() != nullptr; };
    // The callbacks get the animation as it was built; the layer runs a copy of it.
    auto built = std::shared_ptr<const ui::Animation>(animation.clone());

    animation.onStart = [target, type, caller, callerAlive, built] {
        ui::View* v = target.get();
        if (type == ViewAnimationType::In && v != nullptr) {
            v->setHidden(false);
        }
        if (callerAlive() && caller->startSelector) {
            caller->startSelector(*built, v);
        }
    };
    const std::uint64_t serial = nextSerial();
    FactoryStop stop;
    stop.serial = serial;
    stop.body = [target, type, caller, callerAlive, built, name, serial](bool finished) {
        ui::View* v = target.get();
        if (type == ViewAnimationType::Out && v != nullptr) {
            v->setHidden(true);
        }
        // Only this same animation leaves the layer: one that replaced it under the key stays.
        if (finished && v != nullptr) {
            const ui::Animation* current = v->animationForKey(name);
            const auto* own = current ? current->onStop.target<FactoryStop>() : nullptr;
            if (own != nullptr && own->serial == serial) {
                v->removeAnimation(name);
            }
        }
        if (callerAlive() && caller->stopSelector) {
            caller->stopSelector(*built, v);
        }
    };
    animation.onStop = stop;
}

ViewAnimationFactory::AnimationPtr ViewAnimationFactory::fadeIn(ui::View* view, double duration,
                                                                ViewAnimationDelegate delegate)
{
    auto animation = basic("opacity", 0.0, 1.0, duration, ui::Timing::Linear);
    attach(*animation, view, QString::fromLatin1(ViewAnimationName::FadeIn), ViewAnimationType::In,
           std::move(delegate));
    return animation;
}

ViewAnimationFactory::AnimationPtr ViewAnimationFactory::fadeOut(ui::View* view, double duration,
                                                                 ViewAnimationDelegate delegate)
{
    auto animation = basic("opacity", 1.0, 0.0, duration, ui::Timing::Linear);
    animation->fillMode = ui::FillMode::Forwards;
    attach(*animation, view, QString::fromLatin1(ViewAnimationName::FadeOut), ViewAnimationType::Out,
           std::move(delegate));
    return animation;
}

ViewAnimationFactory::AnimationPtr ViewAnimationFactory::dropIn(ui::View* view, double duration,
                                                                ViewAnimationDelegate delegate)
{
    auto fade = basic("opacity", 0.0, 1.0, duration, ui::Timing::Linear);
    auto grow = basic("transform.scale", TinyScale, 1.0, duration, ui::Timing::Default);
    return groupWithAnimations({fade.get(), grow.get()}, duration, view, QString::fromLatin1(ViewAnimationName::DropIn),
                               ViewAnimationType::In, std::move(delegate));
}

ViewAnimationFactory::AnimationPtr ViewAnimationFactory::dropOut(ui::View* view, double duration,
                                                                 ViewAnimationDelegate delegate)
{
    auto fade = basic("opacity", 1.0, 0.0, duration, ui::Timing::Linear);
    fade->fillMode = ui::FillMode::Forwards;
    auto shrink = basic("transform.scale", 1.0, TinyScale, duration, ui::Timing::Default);
    return groupWithAnimations({fade.get(), shrink.get()}, duration, view,
                               QString::fromLatin1(ViewAnimationName::DropOut), ViewAnimationType::Out,
                               std::move(delegate));
}

ViewAnimationFactory::AnimationPtr ViewAnimationFactory::swirlIn(ui::View* view, double duration,
                                                                 ViewAnimationDelegate delegate)
{
    auto turn = rotate(view, duration);
    auto grow = basic("transform.scale", TinyScale, 1.0, duration, ui::Timing::Default);
    return groupWithAnimations({turn.get(), grow.get()}, duration, view,
                               QString::fromLatin1(ViewAnimationName::SwirlIn), ViewAnimationType::In,
                               std::move(delegate));
}

ViewAnimationFactory::AnimationPtr ViewAnimationFactory::swirlOut(ui::View* view, double duration,
                                                                  ViewAnimationDelegate delegate)
{
    auto turn = rotate(view, duration);
    auto shrink = basic("transform.scale", 1.0, TinyScale, duration, ui::Timing::Default);
    return groupWithAnimations({turn.get(), shrink.get()}, duration, view,
                               QString::fromLatin1(ViewAnimationName::SwirlOut), ViewAnimationType::Out,
                               std::move(delegate));
}

ViewAnimationFactory::AnimationPtr ViewAnimationFactory::slideIn(ui::View* view, int direction, ui::View* boundaryView,
                                                                 double duration, int timingStyle,
                                                                 ViewAnimationDelegate delegate)
{
    auto animation = basic("position", outOfBoundsCenterForView(view, direction, boundsOf(boundaryView)),
                           centerOf(view), duration, transFromTimingStyle(timingStyle));
    attach(*animation, view, QString::fromLatin1(ViewAnimationName::SlideIn), ViewAnimationType::In,
           std::move(delegate));
    return animation;
}

ViewAnimationFactory::AnimationPtr ViewAnimationFactory::slideOut(ui::View* view, int direction, ui::View* boundaryView,
                                                                  double duration, int timingStyle,
                                                                  ViewAnimationDelegate delegate)
{
    auto animation =
        basic("position", centerOf(view), outOfBoundsCenterForView(view, direction, boundsOf(boundaryView)), duration,
              transFromTimingStyle(timingStyle));
    attach(*animation, view, QString::fromLatin1(ViewAnimationName::SlideOut), ViewAnimationType::Out,
           std::move(delegate));
    return animation;
}

namespace {

std::unique_ptr<ui::KeyframeAnimation> path(std::vector<ui::Point> points, double duration)
{
    auto animation = std::make_unique<ui::KeyframeAnimation>(QStringLiteral("position"));
    animation->path = std::move(points);
    animation->duration = duration;
    animation->timing = ui::Timing::EaseInEaseOut;
    animation->removedOnCompletion = false;
    animation->fillMode = ui::FillMode::Both;
    return animation;
}

} // namespace

ViewAnimationFactory::AnimationPtr ViewAnimationFactory::bounceIn(ui::View* view, int direction, ui::View* boundaryView,
                                                                  double duration, ViewAnimationDelegate delegate)
{
    auto animation = path({outOfBoundsCenterForView(view, direction, boundsOf(boundaryView)),
                           bounceCenterForView(view, direction), centerOf(view)},
                          duration);
    attach(*animation, view, QString::fromLatin1(ViewAnimationName::BounceIn), ViewAnimationType::In,
           std::move(delegate));
    return animation;
}

ViewAnimationFactory::AnimationPtr ViewAnimationFactory::bounceOut(ui::View* view, int direction,
                                                                   ui::View* boundaryView, double duration,
                                                                   ViewAnimationDelegate delegate)
{
    auto animation = path({centerOf(view), bounceCenterForView(view, direction),
                           outOfBoundsCenterForView(view, direction, boundsOf(boundaryView))},
                          duration);
    attach(*animation, view, QString::fromLatin1(ViewAnimationName::BounceOut), ViewAnimationType::Out,
           std::move(delegate));
    return animation;
}

ViewAnimationFactory::AnimationPtr ViewAnimationFactory::rotate(ui::View* view, int spinDirection, double timePerSpin)
{
    auto animation =
        basic("transform.rotation.z", 0.0, spinDirection == 0 ? TwoPi : -TwoPi, timePerSpin, ui::Timing::Linear);
    animation->repeatCount = ui::Animation::RepeatForever;
    attach(*animation, view, QString::fromLatin1(ViewAnimationName::Rotate), ViewAnimationType::Active, {});
    return animation;
}

ViewAnimationFactory::AnimationPtr ViewAnimationFactory::rotate(ui::View* view, double duration)
{
    auto animation = basic("transform.rotation.z", 0.0, TwoPi, duration, ui::Timing::Default);
    attach(*animation, view, QString::fromLatin1(ViewAnimationName::Rotate), ViewAnimationType::Active, {});
    return animation;
}

ViewAnimationFactory::AnimationPtr ViewAnimationFactory::bounce(ui::View* view, double height)
{
    const ui::Point c = centerOf(view);
    auto animation = basic("position", c, ui::Point{c.x, c.y - height}, BounceSeconds, ui::Timing::Default);
    animation->autoreverses = true;
    animation->repeatCount = ui::Animation::RepeatForever;
    attach(*animation, view, QString::fromLatin1(ViewAnimationName::Bounce), ViewAnimationType::Active, {});
    return animation;
}

ViewAnimationFactory::AnimationPtr ViewAnimationFactory::pulse(ui::View* view, double minScale, double maxScale)
{
    auto animation = basic("transform.scale", minScale, maxScale, PulseSeconds, ui::Timing::Linear);
    animation->autoreverses = true;
    animation->repeatCount = ui::Animation::RepeatForever;
    attach(*animation, view, QString::fromLatin1(ViewAnimationName::Pulse), ViewAnimationType::Active, {});
    return animation;
}

ViewAnimationFactory::AnimationPtr ViewAnimationFactory::scale(ui::View* view, double fromScale, double toScale,
                                                               double duration)
{
    auto animation = basic("transform.scale", fromScale, toScale, duration, ui::Timing::Default);
    attach(*animation, view, QString::fromLatin1(ViewAnimationName::Scale), ViewAnimationType::Active, {});
    return animation;
}

ViewAnimationFactory::AnimationPtr ViewAnimationFactory::wiggle(ui::View* view, double maxDegrees,
                                                                double maxTranslation)
{
    const double angle = double(float(maxDegrees * std::numbers::pi / 180));
    auto turn = basic("transform.rotation.z", -angle, angle, WiggleSeconds, ui::Timing::Linear);
    turn->autoreverses = true;
    turn->repeatCount = ui::Animation::RepeatForever;
    turn->name = QStringLiteral("rotateLeftRight");
    auto upDown =
        basic("transform.translation.y", -maxTranslation, maxTranslation, WiggleUpDownSeconds, ui::Timing::Default);
    upDown->autoreverses = true;
    upDown->repeatCount = ui::Animation::RepeatForever;
    upDown->name = QStringLiteral("upDown");
    auto group = groupWithAnimations({turn.get(), upDown.get()}, WiggleSeconds, view,
                                     QString::fromLatin1(ViewAnimationName::Wiggle), ViewAnimationType::Active);
    group->autoreverses = true;
    group->repeatCount = ui::Animation::RepeatForever;
    return group;
}

ViewAnimationFactory::AnimationPtr ViewAnimationFactory::move(ui::View* view, ui::Point target, double duration)
{
    auto animation = basic("position", centerOf(view), target, duration, ui::Timing::Linear);
    animation->fillMode = ui::FillMode::Forwards;
    attach(*animation, view, QString::fromLatin1(ViewAnimationName::MoveTo), ViewAnimationType::Active, {});
    return animation;
}

ViewAnimationFactory::AnimationPtr ViewAnimationFactory::moveFrom(ui::Point, ui::Point, double)
{
    return nullptr;
}

ViewAnimationFactory::AnimationPtr ViewAnimationFactory::moveAlongPath(const std::vector<ui::Point>&, double)
{
    return nullptr;
}

std::unique_ptr<ui::AnimationGroup>
ViewAnimationFactory::groupWithAnimations(const std::vector<const ui::Animation*>& animations, double duration,
                                          ui::View* view, const QString& name, ViewAnimationType type,
                                          ViewAnimationDelegate delegate)
{
    auto group = std::make_unique<ui::AnimationGroup>();
    for (const ui::Animation* member : animations) {
        if (member != nullptr) {
            auto copy = member->clone();
            // Members report nothing of their own: the group does the bookkeeping.
            copy->onStart = nullptr;
            copy->onStop = nullptr;
            group->animations.push_back(std::move(copy));
        }
    }
    group->duration = duration;
    group->removedOnCompletion = false;
    group->timing = ui::Timing::EaseInEaseOut;
    group->fillMode = ui::FillMode::Both;
    attach(*group, view, name, type, std::move(delegate));
    return group;
}

// ---- On a view's own layer ---------------------------------------------------------------------------------

namespace {
ViewAnimationFactory& factory()
{
    return ViewAnimationFactory::sharedInstance();
}
} // namespace

void animationFadeInWithDuration(ui::View* view, double duration, ViewAnimationDelegate delegate)
{
    put(view, factory().fadeIn(view, duration, std::move(delegate)));
}

void animationFadeOutWithDuration(ui::View* view, double duration, ViewAnimationDelegate delegate)
{
    put(view, factory().fadeOut(view, duration, std::move(delegate)));
}

void animationDropInWithDuration(ui::View* view, double duration, ViewAnimationDelegate delegate)
{
    put(view, factory().dropIn(view, duration, std::move(delegate)));
}

void animationDropOutWithDuration(ui::View* view, double duration, ViewAnimationDelegate delegate)
{
    put(view, factory().dropOut(view, duration, std::move(delegate)));
}

void animationSwirlInWithDuration(ui::View* view, double duration, ViewAnimationDelegate delegate)
{
    put(view, factory().swirlIn(view, duration, std::move(delegate)));
}

void animationSwirlOutWithDuration(ui::View* view, double duration, ViewAnimationDelegate delegate)
{
    put(view, factory().swirlOut(view, duration, std::move(delegate)));
}

void animationSlideInWithDirection(ui::View* view, int direction, ui::View* boundaryView, double duration,
                                   int functionStyle, ViewAnimationDelegate delegate)
{
    put(view, factory().slideIn(view, direction, boundaryView, duration, functionStyle, std::move(delegate)));
}

void animationSlideOutWithDirection(ui::View* view, int direction, ui::View* boundaryView, double duration,
                                    int functionStyle, ViewAnimationDelegate delegate)
{
    put(view, factory().slideOut(view, direction, boundaryView, duration, functionStyle, std::move(delegate)));
}

void animationBounceInWithDirection(ui::View* view, int direction, ui::View* boundaryView, double duration,
                                    ViewAnimationDelegate delegate)
{
    put(view, factory().bounceIn(view, direction, boundaryView, duration, std::move(delegate)));
}

void animationBounceOutWithDirection(ui::View* view, int direction, ui::View* boundaryView, double duration,
                                     ViewAnimationDelegate delegate)
{
    put(view, factory().bounceOut(view, direction, boundaryView, duration, std::move(delegate)));
}

void animationStartPulseWithMinScale(ui::View* view, double minScale, double maxScale)
{
    put(view, factory().pulse(view, minScale, maxScale));
}

void animationStopPulse(ui::View* view)
{
    if (view != nullptr) {
        view->removeAnimation(QString::fromLatin1(ViewAnimationName::Pulse));
    }
}

void animationStartBounceWithHeight(ui::View* view, double height)
{
    put(view, factory().bounce(view, height));
}

void animationStopBounce(ui::View* view)
{
    if (view != nullptr) {
        view->removeAnimation(QString::fromLatin1(ViewAnimationName::Bounce));
    }
}

void animationStartRotateWithTimePerSpin(ui::View* view, double timePerSpin, int spinDirection)
{
    put(view, factory().rotate(view, spinDirection, timePerSpin));
}

void animationStopRotate(ui::View* view)
{
    if (view != nullptr) {
        view->removeAnimation(QString::fromLatin1(ViewAnimationName::Rotate));
    }
}

void animationStartWiggle(ui::View* view)
{
    put(view, factory().wiggle(view, WiggleDegrees, WiggleTranslation));
}

void animationStopWiggle(ui::View* view)
{
    if (view != nullptr) {
        view->removeAnimation(QString::fromLatin1(ViewAnimationName::Wiggle));
    }
}

void moveTo(ui::View* view, ui::Point point, double duration)
{
    put(view, factory().move(view, point, duration));
}
