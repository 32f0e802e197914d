#pragma once
/// Tells a read that the media library tries again at once without end, with nothing arriving, from one that waits
/// for the network.

#include <chrono>
#include <cstdint>
#include <functional>

namespace platform::media {

class ReadStallGuard {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    /// Polls are judged every `JudgedEvery` polls of a run without a byte, once the run has lasted `ShortestRun`:
    /// a run that has averaged more than `MostPollsPerSecond` is a stall. A read that waits is polled about ten
    /// times a second, and the library's quickest wait between tries is a millisecond.
    static constexpr long JudgedEvery = 1000;
    static constexpr std::chrono::seconds ShortestRun{1};
    static constexpr double MostPollsPerSecond = 1000;

    explicit ReadStallGuard(Clock clock = std::chrono::steady_clock::now);

    /// One poll of the read, with the input's position at that time (it moves as bytes arrive). True once the read
    /// has stalled; it stays so.
    bool poll(int64_t position);
    bool stalled() const { return stalled_; }

private:
    Clock clock_;
    int64_t position_ = 0;
    long polls_ = 0; // since the position last moved
    std::chrono::steady_clock::time_point since_;
    bool stalled_ = false;
};

} // namespace platform::media
