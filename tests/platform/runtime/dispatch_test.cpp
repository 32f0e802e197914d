#include "platform/runtime/dispatch.h"

#include "support/wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace platform;
using testsupport::waitUntil;

TEST(MainQueue, RunsQueuedWorkInALaterTurnInOrder)
{
    std::vector<int> order;
    mainQueue().async([&] {
        order.push_back(1);
        mainQueue().async([&] { order.push_back(3); }); // queued during a turn: waits for the next
        order.push_back(2);
    });
    EXPECT_TRUE(order.empty()) << "async must never run inside the call";
    ASSERT_TRUE(waitUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(MainQueue, SyncRunsInLineOnMainAndWaitsFromElsewhere)
{
    bool inLine = false;
    runOnMainAndWait([&] { inLine = true; });
    EXPECT_TRUE(inLine);

    std::atomic_bool ranOnMain{false};
    std::atomic_bool done{false};
    std::thread worker([&] {
        runOnMainAndWait([&] { ranOnMain = isMainThread(); });
        done = true;
    });
    ASSERT_TRUE(waitUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_TRUE(ranOnMain);
}

TEST(SerialQueue, RunsOneTaskAtATimeInOrderAndKnowsItself)
{
    SerialQueue queue(QStringLiteral("test.serial"));
    std::vector<int> order;
    std::atomic_int concurrent{0};
    std::atomic_int worst{0};
    for (int i = 0; i < 50; ++i) {
        globalQueue().async([&, i] {
            queue.async([&, i] {
                worst = std::max(worst.load(), ++concurrent);
                order.push_back(i);
                --concurrent;
            });
        });
    }
    ASSERT_TRUE(waitUntil([&] {
        int size = 0;
        queue.sync([&] { size = static_cast<int>(order.size()); });
        return size == 50;
    }));
    EXPECT_EQ(worst.load(), 1);

    bool nested = false;
    bool current = false;
    queue.sync([&] {
        current = queue.isCurrent();
        queue.sync([&] { nested = true; }); // in line, no deadlock
    });
    EXPECT_TRUE(current);
    EXPECT_TRUE(nested);
    EXPECT_FALSE(queue.isCurrent());
}

TEST(SerialQueue, SyncOnAnIdleQueueRunsOnTheCallerAsTheQueueAndABusyOneKeepsItsOrder)
{
    SerialQueue queue(QStringLiteral("test.inline"));
    const auto caller = std::this_thread::get_id();
    Queue* const outside = currentQueue();
    std::thread::id ranOn;
    Queue* seen = nullptr;
    bool current = false;
    queue.sync([&] {
        ranOn = std::this_thread::get_id();
        seen = currentQueue();
        current = queue.isCurrent();
    });
    EXPECT_EQ(ranOn, caller);
    EXPECT_EQ(seen, &queue);
    EXPECT_TRUE(current);
    EXPECT_FALSE(queue.isCurrent());
    EXPECT_EQ(currentQueue(), outside);

    // While a task runs on the queue's thread, a sync from elsewhere waits behind it and behind what was queued
    // before it; a task queued while a sync runs in line waits for that sync. Never two at once.
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    std::vector<int> order;
    std::atomic_int running{0};
    std::atomic_int worst{0};
    const auto step = [&](int number) {
        worst = std::max(worst.load(), ++running);
        order.push_back(number);
        --running;
    };
    queue.async([&] {
        std::unique_lock lock(mutex);
        opened.wait(lock, [&] { return open; });
        step(1);
    });
    queue.async([&] { step(2); });
    std::atomic_bool synced{false};
    std::thread other([&] {
        queue.sync([&] { step(3); });
        synced = true;
    });
    {
        std::lock_guard lock(mutex);
        open = true;
    }
    opened.notify_all();
    other.join();
    EXPECT_TRUE(synced);
    queue.sync([&] {
        ++running;
        queue.async([&] { step(5); });
        // Time in which the queue's thread would take the new task, were it free to.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        order.push_back(4);
        --running;
    });
    ASSERT_TRUE(waitUntil([&] {
        int size = 0;
        queue.sync([&] { size = static_cast<int>(order.size()); });
        return size == 5;
    }));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(worst.load(), 1);
}

TEST(SerialQueue, EndingWhileAnotherThreadRunsATaskInLineWaitsForThatTask)
{
    for (const bool started : {false, true}) {
        SCOPED_TRACE(started ? "with its thread" : "before its thread");
        auto queue = std::make_unique<SerialQueue>(QStringLiteral("test.ending"));
        if (started) {
            queue->sync([] {}); // in line: starts no thread
            std::atomic_bool ran{false};
            queue->async([&] { ran = true; });
            ASSERT_TRUE(waitUntil([&] { return ran.load(); }));
        }
        std::promise<void> entered;
        std::promise<void> release;
        std::atomic_bool taskEnded{false};
        std::thread caller([&, held = release.get_future().share()] {
            queue->sync([&] {
                entered.set_value();
                held.wait();
                taskEnded = true;
            });
        });
        entered.get_future().wait();
        std::atomic_bool queueEnded{false};
        std::thread ender([&] {
            queue.reset();
            queueEnded = true;
        });
        EXPECT_FALSE(waitUntil([&] { return queueEnded.load(); }, std::chrono::milliseconds(50)));
        release.set_value();
        ender.join();
        caller.join();
        EXPECT_TRUE(taskEnded);
        EXPECT_TRUE(queueEnded);
    }
}

TEST(SerialQueue, StartsItsThreadWithItsFirstTaskWhichAlreadyKnowsItsQueue)
{
    const auto threads = [] { return std::distance(std::filesystem::directory_iterator("/proc/self/task"), {}); };
    const auto before = threads();
    std::vector<std::unique_ptr<SerialQueue>> idle;
    for (int i = 0; i < 20; ++i) {
        idle.push_back(std::make_unique<SerialQueue>(QStringLiteral("test.idle")));
    }
    EXPECT_LT(threads(), before + 20);
    idle.clear(); // ending a queue that never ran a task waits for nothing

    SerialQueue queue(QStringLiteral("test.first"));
    std::atomic_bool knewItself{false};
    std::atomic_bool ran{false};
    queue.async([&] {
        knewItself = queue.isCurrent();
        ran = true;
    });
    ASSERT_TRUE(waitUntil([&] { return ran.load(); }));
    EXPECT_TRUE(knewItself);
}

TEST(GlobalQueue, BlockedTasksDoNotStarveLaterOnes)
{
    // More tasks block on a release than there are cores; the releasing task must still get a worker.
    constexpr int blockers = 32;
    std::mutex mutex;
    std::condition_variable released;
    bool open = false;
    std::atomic_int finished{0};
    for (int i = 0; i < blockers; ++i) {
        globalQueue().async([&] {
            std::unique_lock lock(mutex);
            released.wait(lock, [&] { return open; });
            ++finished;
        });
    }
    globalQueue(QueuePriority::Low).async([&] {
        std::lock_guard lock(mutex);
        open = true;
        released.notify_all();
    });
    EXPECT_TRUE(waitUntil([&] { return finished.load() == blockers; }));
}

TEST(GlobalQueue, KnowsWhichQueueRunsTheTask)
{
    std::atomic<Queue*> seen{nullptr};
    globalQueue(QueuePriority::High).async([&] { seen = currentQueue(); });
    ASSERT_TRUE(waitUntil([&] { return seen.load() != nullptr; }));
    EXPECT_EQ(seen.load(), &globalQueue(QueuePriority::High));
    EXPECT_EQ(currentQueue(), &mainQueue());
}

TEST(GlobalQueue, ATaskWaitingOnTheNextOneQueuedGetsItsOwnWorker)
{
    // Let the pool settle with idle workers, then queue two tasks back to back where the first waits for the
    // second: an idle worker promised to the first must not be counted for the second.
    for (int round = 0; round < 20; ++round) {
        std::atomic_bool released{false};
        std::atomic_bool finished{false};
        globalQueue().async([&] {
            for (int spin = 0; spin < 20000 && !released; ++spin) {
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
            finished = true;
        });
        globalQueue().async([&] { released = true; });
        ASSERT_TRUE(waitUntil([&] { return finished.load(); }));
        EXPECT_TRUE(released) << "round " << round;
    }
}
