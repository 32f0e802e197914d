#include "platform/runtime/operation_queue.h"

#include "support/wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>

using namespace platform;
using testsupport::waitUntil;

namespace {

/// Finishes only when told to, like a network operation.
class ManualOperation final : public Operation {
public:
    std::atomic_int starts{0};
    std::atomic_bool startedCancelled{false};
    void finishNow() { finish(); }

protected:
    bool isAsynchronous() const override { return true; }
    void start() override
    {
        ++starts;
        if (isCancelled()) {
            startedCancelled = true;
            finish();
        }
    }
};

} // namespace

TEST(OperationQueue, AsynchronousOperationHoldsItsSlotUntilItFinishes)
{
    OperationQueue queue(QStringLiteral("test.ops"), 1);
    auto first = std::make_shared<ManualOperation>();
    auto second = std::make_shared<ManualOperation>();
    queue.addOperation(first);
    queue.addOperation(second);
    ASSERT_TRUE(waitUntil([&] { return first->starts == 1; }));
    EXPECT_EQ(second->starts, 0);
    EXPECT_EQ(queue.operations(), (std::vector<std::shared_ptr<Operation>>{first, second}));

    first->finishNow();
    first->finishNow(); // finishing happens once
    ASSERT_TRUE(waitUntil([&] { return second->starts == 1; }));
    second->finishNow();
    queue.waitUntilAllFinished();
    EXPECT_EQ(queue.operationCount(), 0);
}

TEST(OperationQueue, HigherPriorityStartsFirstAndSuspensionStopsOnlyNewStarts)
{
    OperationQueue queue(QStringLiteral("test.prio"), 1);
    queue.setSuspended(true);
    std::mutex mutex;
    std::vector<QString> order;
    auto make = [&](QString name, Operation::Priority priority) {
        auto op = std::make_shared<BlockOperation>([&, name] {
            std::lock_guard lock(mutex);
            order.push_back(name);
        });
        op->setPriority(priority);
        return op;
    };
    queue.addOperation(make("low", Operation::Priority::Low));
    queue.addOperation(make("normal", Operation::Priority::Normal));
    queue.addOperation(make("high", Operation::Priority::VeryHigh));
    queue.setSuspended(false);
    queue.waitUntilAllFinished();
    EXPECT_EQ(order, (std::vector<QString>{"high", "normal", "low"}));

    auto running = std::make_shared<ManualOperation>();
    queue.addOperation(running);
    ASSERT_TRUE(waitUntil([&] { return running->starts == 1; }));
    queue.setSuspended(true);
    EXPECT_TRUE(running->isExecuting()) << "suspending does not stop a running operation";
    running->finishNow();
    queue.setSuspended(false);
    queue.waitUntilAllFinished();
}

TEST(OperationQueue, CancelledWaitingOperationIsStartedAndFinishes)
{
    OperationQueue queue(QStringLiteral("test.cancel"), 1);
    auto blocker = std::make_shared<ManualOperation>();
    auto waiting = std::make_shared<ManualOperation>();
    std::atomic_int completions{0};
    waiting->setCompletion([&] { ++completions; });
    queue.addOperation(blocker);
    queue.addOperation(waiting);
    ASSERT_TRUE(waitUntil([&] { return blocker->starts == 1; }));
    queue.cancelAll();
    // The completion runs just after the finished flag is set, on the finishing thread.
    ASSERT_TRUE(waitUntil([&] { return waiting->isFinished() && completions > 0; }));
    EXPECT_TRUE(waiting->startedCancelled);
    EXPECT_EQ(completions, 1);
    blocker->finishNow();
    queue.waitUntilAllFinished();
}

TEST(OperationQueue, WidthBoundsConcurrency)
{
    OperationQueue queue(QStringLiteral("test.width"), 2);
    std::atomic_int running{0};
    std::atomic_int worst{0};
    for (int i = 0; i < 12; ++i) {
        queue.addBlock([&] {
            worst = std::max(worst.load(), ++running);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            --running;
        });
    }
    queue.waitUntilAllFinished();
    EXPECT_LE(worst.load(), 2);
    EXPECT_GE(worst.load(), 1);
}

TEST(OperationQueue, AQueueEndedAsItsLastOperationFinishesIsNotTouchedAfterwards)
{
    // Each finished operation hands the next one out to a worker; the last may finish, and the queue end, while the
    // call that handed it out is still on its way back.
    for (int round = 0; round < 200; ++round) {
        auto queue = std::make_unique<OperationQueue>(QStringLiteral("test.end"), 1);
        for (int i = 0; i < 3; ++i) {
            queue->addBlock([] {});
        }
        queue.reset();
    }
}
