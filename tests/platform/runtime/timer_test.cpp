#include "platform/runtime/timer.h"

#include "support/wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace platform;
using namespace std::chrono_literals;
using testsupport::waitUntil;

TEST(Timer, ManualClockFiresInDeadlineOrderOnlyWhenDue)
{
    ManualClock manual;
    std::vector<int> fired;
    auto late = Timer::after(120s, [&] { fired.push_back(2); });
    auto early = Timer::after(30s, [&] { fired.push_back(1); });
    manual.advance(29s);
    EXPECT_TRUE(fired.empty());
    EXPECT_TRUE(early.isActive());
    manual.advance(100s);
    EXPECT_EQ(fired, (std::vector<int>{1, 2}));
    EXPECT_FALSE(early.isActive());
}

TEST(Timer, CancelledOrDestroyedTimerNeverFires)
{
    ManualClock manual;
    int calls = 0;
    auto kept = Timer::after(1s, [&] { ++calls; });
    kept.cancel();
    {
        auto dropped = Timer::after(1s, [&] { ++calls; });
    }
    manual.advance(10s);
    EXPECT_EQ(calls, 0);
}

TEST(Timer, RepeatingTimerAndTimersArmedByCallbacksFireWithinOneAdvance)
{
    ManualClock manual;
    int ticks = 0;
    auto every = Timer::every(2s, [&] { ++ticks; });

    // A poll that re-arms itself, as pollers do: 120 s pass in one call.
    int polls = 0;
    Timer poll;
    std::function<void()> arm = [&] {
        poll = Timer::after(10s, [&] {
            ++polls;
            arm();
        });
    };
    arm();
    manual.advance(120s);
    EXPECT_EQ(ticks, 60);
    EXPECT_EQ(polls, 12);
}

TEST(Timer, DelaysBeyondThe32BitMillisecondRangeWork)
{
    ManualClock manual;
    bool fired = false;
    const auto delay = std::chrono::milliseconds(std::int64_t{1} << 33);
    auto timer = Timer::after(delay, [&] { fired = true; });
    manual.advance(delay - 1ms);
    EXPECT_FALSE(fired);
    manual.advance(1ms);
    EXPECT_TRUE(fired);
}

TEST(Timer, RealClockFiresOnTheRequestedQueue)
{
    SerialQueue queue(QStringLiteral("test.timer"));
    std::atomic_bool onQueue{false};
    std::atomic_bool fired{false};
    auto timer = Timer::after(
        5ms,
        [&] {
            onQueue = queue.isCurrent();
            fired = true;
        },
        queue);
    ASSERT_TRUE(waitUntil([&] { return fired.load(); }));
    EXPECT_TRUE(onQueue);
}

TEST(Clock, ManualWallTimeMovesWithTheSteadyTime)
{
    ManualClock manual(std::chrono::system_clock::time_point(std::chrono::seconds(1'000'000)));
    EXPECT_DOUBLE_EQ(secondsSince1970(), 1'000'000.0);
    manual.advance(90s);
    EXPECT_DOUBLE_EQ(secondsSince1970(), 1'000'090.0);
}

TEST(Clock, AManualClockThatGoesIsNoLongerReadByAnotherThread)
{
    // The timer thread and other threads read the clock in force at any time; a manual clock that ends must
    // wait for them, or they read freed memory (which the sanitizers report).
    std::atomic_bool done{false};
    std::atomic_int reads{0};
    std::thread reader([&] {
        while (!done) {
            const bool manual = platform::clock().isManual();
            const auto now = platform::clock().now();
            (void)platform::clock().wallNow();
            EXPECT_TRUE(manual || now.time_since_epoch().count() != 0);
            ++reads;
        }
    });
    const auto wall = std::chrono::system_clock::time_point(std::chrono::seconds(1'000'000));
    // The clocks come and go until the reader has read among them, however a loaded machine schedules the two.
    const int readsBefore = reads.load();
    for (int round = 0; round < 2000 || reads.load() < readsBefore + 100; ++round) {
        auto manual = std::make_unique<ManualClock>(wall);
        manual->advance(1s);
        EXPECT_DOUBLE_EQ(secondsSince1970(), 1'000'001.0);
    }
    done = true;
    reader.join();
    EXPECT_FALSE(platform::clock().isManual());
}
