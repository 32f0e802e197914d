#include "platform/media/read_stall_guard.h"

#include <utility>

namespace platform::media {

ReadStallGuard::ReadStallGuard(Clock clock) : clock_(std::move(clock)) {}

bool ReadStallGuard::poll(int64_t position)
{
    if (stalled_) {
        return true;
    }
    if (polls_ == 0 || position != position_) {
        position_ = position;
        polls_ = 0;
        since_ = clock_();
    }
    if (++polls_ % JudgedEvery != 0) {
        return false;
    }
    const std::chrono::duration<double> run = clock_() - since_;
    stalled_ = run >= ShortestRun && static_cast<double>(polls_) > run.count() * MostPollsPerSecond;
    return stalled_;
}

} // namespace platform::media
