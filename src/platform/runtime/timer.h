#pragma once
/// Delayed and repeating calls on the platform clock; a Timer cancels itself with its owner.

#include "platform/runtime/clock.h"
#include "platform/runtime/connection.h"
#include "platform/runtime/dispatch.h"

#include <atomic>
#include <chrono>

namespace platform {

class Timer {
public:
    Timer() = default;
    Timer(Timer&&) noexcept = default;
    Timer& operator=(Timer&&) noexcept = default;
    ~Timer() = default; // the connection cancels

    /// Calls `task` once after `delay` on `queue`. Delays may exceed 2^31 ms.
    static Timer after(Clock::Duration delay, Task task, Queue& queue = mainQueue());
    /// Calls `task` every `interval` on `queue`, first after one interval. Missed turns are not made up.
    static Timer every(Clock::Duration interval, Task task, Queue& queue = mainQueue());

    void cancel() { connection_.disconnect(); }
    /// True until a one-shot timer has fired or any timer is cancelled.
    bool isActive() const;

    /// Lets a one-shot call run without an owner.
    void detach() { connection_.detach(); }

    /// For the scheduler that makes timers.
    static Timer fromParts(Connection connection, std::shared_ptr<std::atomic_bool> fired)
    {
        Timer timer;
        timer.connection_ = std::move(connection);
        timer.fired_ = std::move(fired);
        return timer;
    }

private:
    Connection connection_;
    std::shared_ptr<std::atomic_bool> fired_;
};

namespace detail {
/// The clock moved by hand: fire what is due up to `now`.
void fireTimersDueBy(Clock::TimePoint now);
/// The earliest pending deadline, if any.
bool nextTimerDeadline(Clock::TimePoint& deadline);
} // namespace detail

} // namespace platform
