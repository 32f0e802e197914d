#include "platform/ui/animator.h"

#include "platform/runtime/clock.h"
#include "platform/runtime/registry.h"
#include "platform/ui/view.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace ui {

namespace {
constexpr auto FrameInterval = std::chrono::microseconds(16667); // one frame at 60 per second
} // namespace

Animator& Animator::shared()
{
    return platform::shared<Animator>();
}

double Animator::now()
{
    return std::chrono::duration<double>(platform::clock().now().time_since_epoch()).count();
}

void Animator::watch(View* view)
{
    const bool known = std::any_of(views_.begin(), views_.end(), [&](const Weak<View>& w) { return w.get() == view; });
    if (!known) {
        views_.emplace_back(view);
    }
    if (!timer_.isActive()) {
        timer_ = platform::Timer::every(FrameInterval, [this] { tick(); });
    }
}

void Animator::begin(const AnimationOptions& options, std::function<void(bool)> completion)
{
    auto group = std::make_shared<BlockGroup>();
    group->completion = std::move(completion);
    blocks_.push_back(Block{options, std::move(group)});
}

void Animator::beginWithoutAnimation()
{
    blocks_.push_back(Block{AnimationOptions{}, nullptr});
}

bool Animator::record(View* view, AnimatedProperty property, AnimationValue from, AnimationValue to)
{
    if (!isRecording()) {
        // A change outside a block ends a running animation of the same property.
        if (view->animations_) {
            auto& list = view->animations_->properties;
            for (auto it = list.begin(); it != list.end();) {
                if (it->property == property) {
                    auto group = it->group;
                    it = list.erase(it);
                    finishOne(group, false);
                } else {
                    ++it;
                }
            }
        }
        return false;
    }
    const Block& block = blocks_.back();
    if (!view->animations_) {
        view->animations_ = std::make_unique<ViewAnimationState>();
    }
    // Start from what is shown now, so an animation that replaces another does not jump.
    Point center;
    Size size;
    double alpha;
    Transform transform;
    view->presented(center, size, alpha, transform);
    switch (property) {
    case AnimatedProperty::Center:
        from = center;
        break;
    case AnimatedProperty::Size:
        from = Point{size.width, size.height};
        break;
    case AnimatedProperty::Alpha:
        from = alpha;
        break;
    case AnimatedProperty::Transform:
        from = view->transform_;
        break;
    }
    auto& list = view->animations_->properties;
    for (auto it = list.begin(); it != list.end();) {
        if (it->property == property) {
            auto group = it->group;
            it = list.erase(it);
            finishOne(group, false);
        } else {
            ++it;
        }
    }
    PropertyAnimation animation{
        property, from, to, now() + block.options.delay, block.options.duration, block.options.curve, block.group};
    list.push_back(std::move(animation));
    if (!block.options.allowUserInteraction) {
        view->animations_->blocksTouches = true;
    }
    ++block.group->pending;
    block.group->views.push_back(view->lifetimeToken());
    watch(view);
    return true;
}

void Animator::commit()
{
    if (blocks_.empty()) {
        return;
    }
    Block block = std::move(blocks_.back());
    blocks_.pop_back();
    if (!block.group || block.group->pending > 0) {
        return;
    }
    // Nothing changed: the completion still comes, after the duration.
    auto group = block.group;
    const auto wait = std::chrono::duration_cast<platform::Clock::Duration>(
        std::chrono::duration<double>(block.options.duration + block.options.delay));
    platform::Timer::after(wait, [group] {
        if (!group->ended) {
            group->ended = true;
            if (group->completion) {
                group->completion(true);
            }
        }
    }).detach();
}

void Animator::finishOne(const std::shared_ptr<BlockGroup>& group, bool finished)
{
    if (!group || group->ended) {
        return;
    }
    group->finished = group->finished && finished;
    if (--group->pending > 0) {
        return;
    }
    group->ended = true;
    const bool anyAlive = group->views.empty() || std::any_of(group->views.begin(), group->views.end(),
                                                              [](const auto& w) { return !w.expired(); });
    if (group->completion && anyAlive) {
        auto completion = std::move(group->completion);
        const bool result = group->finished;
        // Always later than the change that ended it.
        platform::mainQueue().async([completion, result] { completion(result); });
    }
}

void Animator::tick()
{
    const double time = now();
    std::vector<Weak<View>> views = views_;
    for (auto& weak : views) {
        if (View* view = weak.get()) {
            view->animationTick(time);
        }
    }
    std::erase_if(views_, [](const Weak<View>& w) { return !w.get() || !w.get()->isAnimating(); });
    if (views_.empty()) {
        timer_.cancel();
    }
}

// ---- The view's side ------------------------------------------------------------------------------------------

void View::animationTick(double now)
{
    if (!animations_) {
        return;
    }
    std::vector<std::function<void()>> callbacks;
    std::vector<std::shared_ptr<BlockGroup>> ended;
    auto& properties = animations_->properties;
    for (auto it = properties.begin(); it != properties.end();) {
        if (now >= it->start + it->duration) {
            ended.push_back(it->group);
            it = properties.erase(it);
        } else {
            ++it;
        }
    }
    if (properties.empty()) {
        animations_->blocksTouches = false;
    }
    bool layerEnded = false;
    auto& layer = animations_->layer;
    for (auto it = layer.begin(); it != layer.end();) {
        Animation& anim = *it->animation;
        const double local = (now - it->addedAt) * layerSpeed_ + layerTimeOffset_ - anim.beginTime;
        if (!it->started && layerSpeed_ != 0 && local >= 0) {
            it->started = true;
            if (anim.onStart) {
                callbacks.push_back(anim.onStart);
            }
        }
        if (!it->stopped && layerSpeed_ != 0 && local >= anim.totalDuration()) {
            it->stopped = true;
            layerEnded = true;
            if (anim.onStop) {
                auto stop = anim.onStop;
                callbacks.push_back([stop] { stop(true); });
            }
            if (anim.removedOnCompletion) {
                it = layer.erase(it);
                continue;
            }
        }
        ++it;
    }
    // Out of sight an animation moves nothing, so that a spinner left running there draws no frames; the scene
    // catches up when one ends, and when the view shows again.
    if (!ended.empty() || layerEnded || isOnShow()) {
        applyGeometry();
    }
    // Callbacks last: they may change or end this view's animations.
    for (auto& group : ended) {
        Animator::finishOne(group, true);
    }
    // A callback may destroy this view; the ones after it then belong to a dead view and are dropped.
    const std::weak_ptr<bool> alive = layoutGuard_;
    for (auto& callback : callbacks) {
        if (alive.expired()) {
            return;
        }
        callback();
    }
}

bool View::isAnimating() const
{
    if (!animations_) {
        return false;
    }
    if (!animations_->properties.empty()) {
        return true;
    }
    return layerSpeed_ != 0 && std::any_of(animations_->layer.begin(), animations_->layer.end(),
                                           [](const LayerEntry& e) { return !e.stopped; });
}

void View::addAnimation(const Animation& animation, const QString& key)
{
    if (!animations_) {
        animations_ = std::make_unique<ViewAnimationState>();
    }
    static int unnamed = 0;
    const QString name = key.isEmpty() ? QStringLiteral("animation-%1").arg(++unnamed) : key;
    removeAnimation(name); // a later animation under the same key replaces the running one
    LayerEntry entry;
    entry.key = name;
    entry.animation = animation.clone();
    entry.addedAt = Animator::now();
    animations_->layer.push_back(std::move(entry));
    Animator::shared().watch(this);
    applyGeometry();
}

void View::removeAnimation(const QString& key)
{
    if (!animations_) {
        return;
    }
    auto& layer = animations_->layer;
    auto it = std::find_if(layer.begin(), layer.end(), [&](const LayerEntry& e) { return e.key == key; });
    if (it == layer.end()) {
        return;
    }
    LayerEntry entry = std::move(*it);
    layer.erase(it);
    applyGeometry();
    if (!entry.stopped && entry.animation->onStop) {
        entry.animation->onStop(false);
    }
}

void View::removeAllAnimations()
{
    for (const QString& key : animationKeys()) {
        removeAnimation(key);
    }
}

QStringList View::animationKeys() const
{
    QStringList keys;
    if (animations_) {
        for (const auto& entry : animations_->layer) {
            keys << entry.key;
        }
    }
    return keys;
}

const Animation* View::animationForKey(const QString& key) const
{
    if (animations_) {
        for (const auto& entry : animations_->layer) {
            if (entry.key == key) {
                return entry.animation.get();
            }
        }
    }
    return nullptr;
}

void View::setLayerSpeed(double speed)
{
    layerSpeed_ = speed;
    applyGeometry();
    if (isAnimating()) {
        Animator::shared().watch(this);
    }
}

void View::setLayerTimeOffset(double seconds)
{
    layerTimeOffset_ = seconds;
    applyGeometry();
}

Point View::presentationCenter() const
{
    Point center;
    Size size;
    double alpha;
    Transform transform;
    presented(center, size, alpha, transform);
    return center;
}

double View::presentationAlpha() const
{
    Point center;
    Size size;
    double alpha;
    Transform transform;
    presented(center, size, alpha, transform);
    return alpha;
}

Transform View::presentationTransform() const
{
    Point center;
    Size size;
    double alpha;
    Transform transform;
    presented(center, size, alpha, transform);
    return transform;
}

} // namespace ui
