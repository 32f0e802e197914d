#pragma once
/// Internal: the ticking of every running animation on the platform clock, and the record of animation blocks.

#include "platform/runtime/timer.h"
#include "platform/ui/animation.h"
#include "platform/ui/weak.h"

#include <functional>
#include <memory>
#include <vector>

namespace ui {

class View;

/// One animation block: its completion runs when the last of its property animations has ended.
struct BlockGroup {
    std::function<void(bool)> completion;
    int pending = 0;
    bool finished = true;
    bool ended = false;
    std::vector<std::weak_ptr<void>> views;
    platform::Timer endTimer;
};

enum class AnimatedProperty : int { Center = 0, Size = 1, Alpha = 2, Transform = 3 };

struct PropertyAnimation {
    AnimatedProperty property;
    AnimationValue from;
    AnimationValue to;
    double start = 0;
    double duration = 0;
    Timing curve = Timing::EaseInEaseOut;
    std::shared_ptr<BlockGroup> group;
};

struct LayerEntry {
    QString key;
    std::unique_ptr<Animation> animation;
    double addedAt = 0;
    bool started = false;
    bool stopped = false;
};

struct ViewAnimationState {
    std::vector<PropertyAnimation> properties;
    std::vector<LayerEntry> layer;
    bool blocksTouches = false;
};

class Animator {
public:
    static Animator& shared();
    /// Seconds on the platform clock.
    static double now();

    void watch(View* view);

    /// Inside an animation block: records the change of a view property and answers true.
    bool record(View* view, AnimatedProperty property, AnimationValue from, AnimationValue to);
    bool isRecording() const { return !blocks_.empty() && blocks_.back().group; }

    void begin(const AnimationOptions& options, std::function<void(bool)> completion);
    void commit();
    void beginWithoutAnimation();

    static void finishOne(const std::shared_ptr<BlockGroup>& group, bool finished);

    /// Brings every running animation to the clock's now, as a frame would: what has run its time ends. A touch is
    /// judged by this, not by the last frame, which comes late on a busy main thread.
    void catchUp() { tick(); }

private:
    struct Block {
        AnimationOptions options;
        std::shared_ptr<BlockGroup> group; // null inside performWithoutAnimation
    };

    void tick();

    std::vector<Block> blocks_;
    std::vector<Weak<View>> views_;
    platform::Timer timer_;
};

} // namespace ui
