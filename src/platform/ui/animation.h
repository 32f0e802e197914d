#pragma once
/// Animations on the platform clock: block animations of view properties and keyed layer animations.

#include "platform/ui/geometry.h"

#include <QString>

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace ui {

enum class Timing : int { Default = 0, Linear = 1, EaseIn = 2, EaseOut = 3, EaseInEaseOut = 4 };

/// The curve value at `t` in [0, 1].
double timingValue(Timing timing, double t);

// ---- Block animations -------------------------------------------------------------------------------------------

struct AnimationOptions {
    double duration = 0.25; // seconds
    double delay = 0;
    Timing curve = Timing::EaseInEaseOut;
    bool allowUserInteraction = false; // without it, views being animated take no touches
};

/// Changes made inside `changes` to frames, bounds, centres, alpha and transforms move there over the duration;
/// the model values take their end at once. The completion always runs later, after the end, even when nothing
/// changed; it receives false when an animation it waited for was interrupted. It does not run once every
/// view it animated is gone.
void animate(double duration, const std::function<void()>& changes, std::function<void(bool finished)> completion = {});
void animate(const AnimationOptions& options, const std::function<void()>& changes,
             std::function<void(bool finished)> completion = {});
/// Runs `changes` with no animation, also inside an animation block.
void performWithoutAnimation(const std::function<void()>& changes);

// ---- Layer animations ------------------------------------------------------------------------------------------

/// Key paths: "opacity", "position", "transform", "transform.rotation.z", "transform.scale", "transform.scale.x",
/// "transform.scale.y", "transform.translation.x", "transform.translation.y".
using AnimationValue = std::variant<double, Point, Transform>;

enum class FillMode : int { Removed = 0, Forwards = 1, Backwards = 2, Both = 3 };

/// What a layer shows, as animations change it.
struct LayerValues {
    Point position;
    double opacity = 1;
    Transform transform;
    double rotation = 0;
    double scaleX = 1;
    double scaleY = 1;
    double translationX = 0;
    double translationY = 0;

    /// The full transform shown: the model transform with the animated parts applied.
    Transform shownTransform() const;
};

class Animation {
public:
    static constexpr double RepeatForever = std::numeric_limits<double>::infinity();

    virtual ~Animation() = default;
    virtual std::unique_ptr<Animation> clone() const = 0;

    double duration = 0.25;
    double repeatCount = 0; // 0 and 1 both run once; RepeatForever never ends
    bool autoreverses = false;
    double speed = 1;
    double timeOffset = 0;
    double beginTime = 0; // a delay, in seconds after adding
    FillMode fillMode = FillMode::Removed;
    bool removedOnCompletion = true;
    Timing timing = Timing::Default;
    QString name; // a free label for the owner's bookkeeping

    std::function<void()> onStart;
    std::function<void(bool finished)> onStop; // finished is false when the animation was removed or replaced

    /// Seconds from start to end, repeats and reversal included; infinite for endless ones.
    double totalDuration() const;
    /// Applies the animation at `localTime` seconds after its begin, before the fill rules.
    void applyAt(double localTime, LayerValues& values) const;

protected:
    /// Applies the effect at `progress` in [0, 1] of one cycle, after the timing curve.
    virtual void apply(double progress, LayerValues& values) const = 0;
};

class BasicAnimation final : public Animation {
public:
    explicit BasicAnimation(QString keyPath = {}) : keyPath(std::move(keyPath)) {}
    std::unique_ptr<Animation> clone() const override { return std::make_unique<BasicAnimation>(*this); }

    QString keyPath;
    std::optional<AnimationValue> from; // absent: the current value
    std::optional<AnimationValue> to;   // absent: the current value (plus `by`)
    std::optional<AnimationValue> by;

protected:
    void apply(double progress, LayerValues& values) const override;
};

class KeyframeAnimation final : public Animation {
public:
    enum class Calculation : int { Linear = 0, Discrete = 1 };

    explicit KeyframeAnimation(QString keyPath = {}) : keyPath(std::move(keyPath)) {}
    std::unique_ptr<Animation> clone() const override { return std::make_unique<KeyframeAnimation>(*this); }

    QString keyPath;
    std::vector<AnimationValue> values;
    std::vector<double> keyTimes; // empty: evenly spaced
    std::vector<Point> path;      // for "position": a polyline walked at even speed, in place of values
    Calculation calculation = Calculation::Linear;

protected:
    void apply(double progress, LayerValues& values) const override;
};

class AnimationGroup final : public Animation {
public:
    AnimationGroup() = default;
    AnimationGroup(const AnimationGroup& other);
    AnimationGroup& operator=(const AnimationGroup&) = delete;
    std::unique_ptr<Animation> clone() const override { return std::make_unique<AnimationGroup>(*this); }

    /// Members run on the group's timeline with their own timing, repeats and fill.
    std::vector<std::unique_ptr<Animation>> animations;
    AnimationGroup& add(const Animation& member)
    {
        animations.push_back(member.clone());
        return *this;
    }

protected:
    void apply(double progress, LayerValues& values) const override;
};

} // namespace ui
