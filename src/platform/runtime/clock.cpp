#include "platform/runtime/clock.h"

#include "platform/runtime/dispatch.h"
#include "platform/runtime/timer.h"

#include <shared_mutex>
#include <utility>

namespace platform {

namespace {

/// The ManualClock in force, if any. Its lock is held in shared mode while the clock is read, and in exclusive mode
/// while a manual clock comes or goes, so that no thread is still reading one that has gone. Never destroyed: the
/// timer thread runs until the process ends and may read the clock during exit.
struct ClockInForce {
    std::shared_mutex change;
    Clock* manual = nullptr;
};

ClockInForce& inForce()
{
    static auto* instance = new ClockInForce;
    return *instance;
}

/// What clock() hands out: the system clock, unless a manual clock is in force.
class CurrentClock final : public Clock {
public:
    TimePoint now() const override
    {
        std::shared_lock lock(inForce().change);
        return inForce().manual ? inForce().manual->now() : std::chrono::steady_clock::now();
    }
    WallTime wallNow() const override
    {
        std::shared_lock lock(inForce().change);
        return inForce().manual ? inForce().manual->wallNow() : std::chrono::system_clock::now();
    }
    bool isManual() const override
    {
        std::shared_lock lock(inForce().change);
        return inForce().manual != nullptr;
    }
};

} // namespace

Clock& clock()
{
    static auto* instance = new CurrentClock; // never destroyed, as inForce()
    return *instance;
}

double secondsSince1970()
{
    using namespace std::chrono;
    return duration<double>(clock().wallNow().time_since_epoch()).count();
}

ManualClock::ManualClock(WallTime wallStart) : steady_(std::chrono::steady_clock::now()), wall_(wallStart)
{
    std::unique_lock lock(inForce().change);
    previous_ = std::exchange(inForce().manual, this);
}

ManualClock::~ManualClock()
{
    // Waits for the threads that are reading this clock.
    std::unique_lock lock(inForce().change);
    inForce().manual = previous_;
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
