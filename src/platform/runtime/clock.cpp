#include "platform/runtime/clock.h"

#include "platform/runtime/dispatch.h"
#include "platform/runtime/timer.h"

#include <atomic>

namespace platform {

namespace {

class SystemClock final : public Clock {
public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }
    WallTime wallNow() const override { return std::chrono::system_clock::now(); }
};

// Never destroyed: the timer thread runs until the process ends and may read the clock during exit.
Clock& systemClock()
{
    static Clock* instance = new SystemClock;
    return *instance;
}

std::atomic<Clock*> currentClock{nullptr}; // null: the system clock

} // namespace

Clock& clock()
{
    Clock* current = currentClock.load();
    return current ? *current : systemClock();
}

double secondsSince1970()
{
    using namespace std::chrono;
    return duration<double>(clock().wallNow().time_since_epoch()).count();
}

ManualClock::ManualClock(WallTime wallStart)
    : steady_(std::chrono::steady_clock::now()), wall_(wallStart), previous_(currentClock.exchange(this))
{}

ManualClock::~ManualClock()
{
    currentClock.store(previous_);
}

Clock::TimePoint ManualClock::now() const
{
    std::lock_guard lock(mutex_);
    return steady_;
}

Clock::WallTime ManualClock::wallNow() const
{
    std::lock_guard lock(mutex_);
    return wall_;
}

void ManualClock::setWallTime(WallTime wall)
{
    std::lock_guard lock(mutex_);
    wall_ = wall;
}

void ManualClock::moveTo(TimePoint point)
{
    std::lock_guard lock(mutex_);
    if (point > steady_) {
        wall_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(point - steady_);
        steady_ = point;
    }
}

void ManualClock::advance(Duration step)
{
    const auto target = now() + step;
    // Step from deadline to deadline, letting the main queue run in between, so that a timer armed by
    // another timer's callback within the step still fires in it.
    for (;;) {
        if (isMainThread()) {
            drainMainQueue();
        }
        TimePoint deadline;
        if (!detail::nextTimerDeadline(deadline) || deadline > target) {
            break;
        }
        moveTo(deadline);
        detail::fireTimersDueBy(deadline);
    }
    moveTo(target);
    if (isMainThread()) {
        drainMainQueue();
    }
}

} // namespace platform
