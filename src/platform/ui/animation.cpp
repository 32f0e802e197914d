#include "platform/ui/animation.h"

#include "platform/ui/animator.h"
#include "platform/ui/view.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

// Cubic Bézier easing through (0,0), (x1,y1), (x2,y2), (1,1), solved for x by bisection.
double bezier(double x1, double y1, double x2, double y2, double x)
{
    auto at = [](double a, double b, double t) {
        const double u = 1 - t;
        return 3 * u * u * t * a + 3 * u * t * t * b + t * t * t;
    };
    double lo = 0, hi = 1, t = x;
    for (int i = 0; i < 40; ++i) {
        t = (lo + hi) / 2;
        if (at(x1, x2, t) < x) {
            lo = t;
        } else {
            hi = t;
        }
    }
    return at(y1, y2, t);
}

double mix(double a, double b, double k)
{
    return a + (b - a) * k;
}

AnimationValue mixValues(const AnimationValue& a, const AnimationValue& b, double k)
{
    if (a.index() != b.index()) {
        return k < 1 ? a : b;
    }
    if (auto* x = std::get_if<double>(&a)) {
        return mix(*x, std::get<double>(b), k);
    }
    if (auto* p = std::get_if<Point>(&a)) {
        const Point& q = std::get<Point>(b);
        return Point{mix(p->x, q.x, k), mix(p->y, q.y, k)};
    }
    const Transform& s = std::get<Transform>(a);
    const Transform& t = std::get<Transform>(b);
    return Transform{mix(s.a, t.a, k), mix(s.b, t.b, k),   mix(s.c, t.c, k),
                     mix(s.d, t.d, k), mix(s.tx, t.tx, k), mix(s.ty, t.ty, k)};
}

AnimationValue addValues(const AnimationValue& a, const AnimationValue& b)
{
    if (a.index() != b.index()) {
        return a;
    }
    if (auto* x = std::get_if<double>(&a)) {
        return *x + std::get<double>(b);
    }
    if (auto* p = std::get_if<Point>(&a)) {
        return *p + std::get<Point>(b);
    }
    return std::get<Transform>(a).concat(std::get<Transform>(b));
}

AnimationValue current(const QString& keyPath, const LayerValues& v)
{
    if (keyPath == QLatin1String("opacity")) {
        return v.opacity;
    }
    if (keyPath == QLatin1String("position")) {
        return v.position;
    }
    if (keyPath == QLatin1String("transform")) {
        return v.transform;
    }
    if (keyPath == QLatin1String("transform.rotation.z") || keyPath == QLatin1String("transform.rotation")) {
        return v.rotation;
    }
    if (keyPath == QLatin1String("transform.scale") || keyPath == QLatin1String("transform.scale.x")) {
        return v.scaleX;
    }
    if (keyPath == QLatin1String("transform.scale.y")) {
        return v.scaleY;
    }
    if (keyPath == QLatin1String("transform.translation.x")) {
        return v.translationX;
    }
    if (keyPath == QLatin1String("transform.translation.y")) {
        return v.translationY;
    }
    return 0.0;
}

void store(const QString& keyPath, const AnimationValue& value, LayerValues& v)
{
    auto number = [&] { return std::holds_alternative<double>(value) ? std::get<double>(value) : 0.0; };
    if (keyPath == QLatin1String("opacity")) {
        v.opacity = number();
    } else if (keyPath == QLatin1String("position")) {
        if (auto* p = std::get_if<Point>(&value)) {
            v.position = *p;
        }
    } else if (keyPath == QLatin1String("transform")) {
        if (auto* t = std::get_if<Transform>(&value)) {
            v.transform = *t;
        }
    } else if (keyPath == QLatin1String("transform.rotation.z") || keyPath == QLatin1String("transform.rotation")) {
        v.rotation = number();
    } else if (keyPath == QLatin1String("transform.scale")) {
        v.scaleX = v.scaleY = number();
    } else if (keyPath == QLatin1String("transform.scale.x")) {
        v.scaleX = number();
    } else if (keyPath == QLatin1String("transform.scale.y")) {
        v.scaleY = number();
    } else if (keyPath == QLatin1String("transform.translation.x")) {
        v.translationX = number();
    } else if (keyPath == QLatin1String("transform.translation.y")) {
        v.translationY = number();
    }
}

} // namespace

double timingValue(Timing timing, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    switch (timing) {
    case Timing::Linear:
        return t;
    case Timing::EaseIn:
        return bezier(0.42, 0, 1, 1, t);
    case Timing::EaseOut:
        return bezier(0, 0, 0.58, 1, t);
    case Timing::EaseInEaseOut:
        return bezier(0.42, 0, 0.58, 1, t);
    case Timing::Default:
        break;
    }
    return bezier(0.25, 0.1, 0.25, 1, t);
}

Transform LayerValues::shownTransform() const
{
    // Scale, then rotate, then translate, then the model transform.
    return Transform::scale(scaleX, scaleY)
        .concat(Transform::rotation(rotation))
        .concat(Transform::translation(translationX, translationY))
        .concat(transform);
}

double Animation::totalDuration() const
{
    const double cycles = (autoreverses ? 2.0 : 1.0) * std::max(1.0, repeatCount);
    if (std::isinf(cycles)) {
        return cycles;
    }
    return duration * cycles / (speed > 0 ? speed : 1.0);
}

void Animation::applyAt(double localTime, LayerValues& values) const
{
    const double t = localTime * speed + timeOffset;
    if (duration <= 0) {
        apply(timingValue(timing, 1.0), values);
        return;
    }
    const double cycle = duration * (autoreverses ? 2 : 1);
    const double total = cycle * std::max(1.0, repeatCount);
    double progress;
    if (t >= total) {
        progress = autoreverses ? 0.0 : 1.0;
    } else {
        const double within = std::fmod(std::max(0.0, t), cycle);
        progress = within / duration;
        if (progress > 1) {
            progress = 2 - progress;
        }
    }
    apply(timingValue(timing, progress), values);
}

void BasicAnimation::apply(double progress, LayerValues& values) const
{
    const AnimationValue now = current(keyPath, values);
    AnimationValue start = from.value_or(now);
    AnimationValue end = to ? *to : (by ? addValues(start, *by) : now);
    store(keyPath, mixValues(start, end, progress), values);
}

void KeyframeAnimation::apply(double progress, LayerValues& values) const
{
    if (!path.empty() && keyPath == QLatin1String("position")) {
        // Even speed along the polyline.
        std::vector<double> lengths{0};
        for (std::size_t i = 1; i < path.size(); ++i) {
            const Point d = path[i] - path[i - 1];
            lengths.push_back(lengths.back() + std::hypot(d.x, d.y));
        }
        const double target = progress * lengths.back();
        for (std::size_t i = 1; i < path.size(); ++i) {
            if (target <= lengths[i] || i + 1 == path.size()) {
                const double span = lengths[i] - lengths[i - 1];
                const double k = span > 0 ? (target - lengths[i - 1]) / span : 1.0;
                values.position = {mix(path[i - 1].x, path[i].x, k), mix(path[i - 1].y, path[i].y, k)};
                return;
            }
        }
        values.position = path.front();
        return;
    }
    if (this->values.empty()) {
        return;
    }
    const std::size_t n = this->values.size();
    if (n == 1) {
        store(keyPath, this->values.front(), values);
        return;
    }
    auto timeOf = [&](std::size_t i) { return keyTimes.size() == n ? keyTimes[i] : double(i) / double(n - 1); };
    for (std::size_t i = 1; i < n; ++i) {
        if (progress <= timeOf(i) || i + 1 == n) {
            const double span = timeOf(i) - timeOf(i - 1);
            const double k = span > 0 ? std::clamp((progress - timeOf(i - 1)) / span, 0.0, 1.0) : 1.0;
            if (calculation == Calculation::Discrete) {
                store(keyPath, k < 1 ? this->values[i - 1] : this->values[i], values);
            } else {
                store(keyPath, mixValues(this->values[i - 1], this->values[i], k), values);
            }
            return;
        }
    }
}

AnimationGroup::AnimationGroup(const AnimationGroup& other) : Animation(other)
{
    for (const auto& member : other.animations) {
        animations.push_back(member->clone());
    }
}

void AnimationGroup::apply(double progress, LayerValues& values) const
{
    const double time = progress * duration;
    for (const auto& member : animations) {
        const double local = time - member->beginTime;
        const bool back = member->fillMode == FillMode::Backwards || member->fillMode == FillMode::Both;
        const bool forward = member->fillMode == FillMode::Forwards || member->fillMode == FillMode::Both;
        if ((local < 0 && !back) || (local >= member->totalDuration() && !forward)) {
            continue;
        }
        member->applyAt(std::max(0.0, local), values);
    }
}

// ---- Block animations -------------------------------------------------------------------------------------------

void animate(double duration, const std::function<void()>& changes, std::function<void(bool)> completion)
{
    AnimationOptions options;
    options.duration = duration;
    animate(options, changes, std::move(completion));
}

void animate(const AnimationOptions& options, const std::function<void()>& changes,
             std::function<void(bool)> completion)
{
    Animator& animator = Animator::shared();
    animator.begin(options, std::move(completion));
    if (changes) {
        changes();
    }
    animator.commit();
}

void performWithoutAnimation(const std::function<void()>& changes)
{
    Animator& animator = Animator::shared();
    animator.beginWithoutAnimation();
    if (changes) {
        changes();
    }
    animator.commit();
}

} // namespace ui
