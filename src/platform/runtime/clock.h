#pragma once
/// The one source of "now" for every delay, timer and date, so that tests can move time by hand.

#include <chrono>
#include <mutex>

namespace platform {

class Clock {
public:
    using Duration = std::chrono::steady_clock::duration;
    using TimePoint = std::chrono::steady_clock::time_point;
    using WallTime = std::chrono::system_clock::time_point;

    virtual ~Clock() = default;

    /// Monotonic time for delays and time-outs.
    virtual TimePoint now() const = 0;
    /// Calendar time for dates that are stored or shown.
    virtual WallTime wallNow() const = 0;
    /// A manual clock only moves when a test advances it.
    virtual bool isManual() const { return false; }
};

/// The clock in force: the system's, unless a ManualClock is alive.
Clock& clock();

/// Seconds since 1970 by the current clock, as the stored dates use them.
double secondsSince1970();

/// A clock that stands still until advance() moves it. While one exists it is the clock in force;
/// advancing fires every timer that falls due, in deadline order, and runs the main-queue work they cause
/// when called on the main thread.
class ManualClock final : public Clock {
public:
    explicit ManualClock(WallTime wallStart = std::chrono::system_clock::now());
    ~ManualClock() override;
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    TimePoint now() const override;
    WallTime wallNow() const override;
    bool isManual() const override { return true; }

    void advance(Duration step);
    void setWallTime(WallTime wall);

private:
    void moveTo(TimePoint point);

    mutable std::mutex mutex_;
    TimePoint steady_;
    WallTime wall_;
    Clock* previous_ = nullptr;
};

} // namespace platform
