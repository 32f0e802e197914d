// Telling a read that the library tries again at once without end from one that waits, on a clock of the test's.
#include "platform/media/read_stall_guard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>

namespace {

using platform::media::ReadStallGuard;
using namespace std::chrono_literals;
using Seconds = std::chrono::duration<double>;

struct PollRun {
    const char* name;
    double pollsPerSecond;
    double secondsBetweenBytes;    // 0: no byte arrives
    std::optional<double> endedBy; // seconds; none: never ended
};

std::chrono::steady_clock::duration ticks(double seconds)
{
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(Seconds(seconds));
}

/// Polls a guard at a steady rate for `limit` of the test's time; when it ended the read, if it did.
std::optional<double> endOf(const PollRun& run, Seconds limit)
{
    const auto start = std::chrono::steady_clock::time_point{} + 1h;
    auto now = start;
    ReadStallGuard guard([&now] { return now; });
    int64_t position = 0;
    auto nextByte = start + ticks(run.secondsBetweenBytes);
    for (; now - start < limit; now += ticks(1 / run.pollsPerSecond)) {
        if (run.secondsBetweenBytes > 0 && now >= nextByte) {
            position += 4096;
            nextByte += ticks(run.secondsBetweenBytes);
        }
        if (guard.poll(position)) {
            EXPECT_TRUE(guard.poll(position)) << "a stall stays one";
            return Seconds(now - start).count();
        }
    }
    return std::nullopt;
}

TEST(ReadStallGuard, EndsARunOfQuickTriesWithNothingWithinAboutASecondAndNeverAReadThatWaits)
{
    const PollRun runs[] = {
        {"a spin on a fast machine", 300'000, 0, 1.01},
        {"a spin on a slow machine", 2'000, 0, 1.5},
        {"a spin just above the rate", 1'100, 0, 2.0},
        {"a read waiting for the network", 10, 0, std::nullopt},
        {"tries a millisecond apart", 950, 0, std::nullopt},
        {"quick tries while bytes arrive", 50'000, 0.5, std::nullopt},
    };
    for (const PollRun& run : runs) {
        SCOPED_TRACE(run.name);
        const auto ended = endOf(run, run.pollsPerSecond > 100 ? Seconds(60) : Seconds(3600));
        if (!run.endedBy) {
            EXPECT_EQ(ended, std::nullopt);
            continue;
        }
        ASSERT_TRUE(ended);
        EXPECT_GE(*ended, 1.0) << "a second at least without a byte";
        EXPECT_LE(*ended, *run.endedBy);
    }
}

} // namespace
