#pragma once
/// Operations and the queues that run them with a width, priorities, suspension and cancellation.

#include "platform/runtime/dispatch.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

class OperationQueue;

/// A unit of work. A synchronous operation is done when main() returns; an asynchronous one keeps its
/// slot until it calls finish(). Finishing happens once; a cancelled operation still starts, and finishes.
class Operation : public std::enable_shared_from_this<Operation> {
public:
    enum class Priority : int { VeryLow = -8, Low = -4, Normal = 0, High = 4, VeryHigh = 8 };

    virtual ~Operation() = default;

    void cancel();
    bool isCancelled() const { return cancelled_.load(); }
    bool isExecuting() const { return executing_.load(); }
    bool isFinished() const { return finished_.load(); }

    void setPriority(Priority priority) { priority_.store(priority); }
    Priority priority() const { return priority_.load(); }

    /// Runs once, after the operation has finished, on the thread that finished it.
    void setCompletion(Task completion);

    /// Blocks until the operation has finished.
    void waitUntilFinished();

protected:
    virtual bool isAsynchronous() const { return false; }
    /// The body of a synchronous operation.
    virtual void main() {}
    /// Called on a worker thread by the queue. The default runs main() unless cancelled, then finishes;
    /// an asynchronous operation overrides it and calls finish() when its work ends.
    virtual void start();
    /// Called when cancel() is first called, on the cancelling thread.
    virtual void onCancel() {}

    void finish();

private:
    friend class OperationQueue;

    std::atomic_bool cancelled_{false};
    std::atomic_bool executing_{false};
    std::atomic_bool finished_{false};
    std::atomic<Priority> priority_{Priority::Normal};
    std::mutex mutex_;
    std::condition_variable finishedSignal_;
    Task completion_;
    std::function<void(Operation*)> onFinished_; // set by the queue
    Task onCancelled_;                           // likewise: lets the queue start it at once
};

/// An operation made of one function.
class BlockOperation final : public Operation {
public:
    explicit BlockOperation(Task body) : body_(std::move(body)) {}

protected:
    void main() override { body_(); }

private:
    Task body_;
};

class OperationQueue {
public:
    static constexpr int Unlimited = -1;

    explicit OperationQueue(QString name, int maxConcurrent = Unlimited);
    ~OperationQueue(); // cancels what waits and waits for what runs
    OperationQueue(const OperationQueue&) = delete;
    OperationQueue& operator=(const OperationQueue&) = delete;

    void addOperation(std::shared_ptr<Operation> operation);
    void addBlock(Task body);

    /// Every operation added and not yet finished, in the order of adding.
    std::vector<std::shared_ptr<Operation>> operations() const;
    int operationCount() const;

    void setMaxConcurrent(int width);
    int maxConcurrent() const;

    /// A suspended queue starts nothing new; running operations go on.
    void setSuspended(bool suspended);
    bool isSuspended() const;

    void cancelAll();
    void waitUntilAllFinished();

    QString name() const { return name_; }

private:
    void startReady(std::unique_lock<std::mutex>& lock);
    void operationFinished(Operation* operation);
    void startWaiting();

    QString name_;
    mutable std::mutex mutex_;
    std::condition_variable idle_;
    std::vector<std::shared_ptr<Operation>> operations_; // waiting and running, in order of adding
    int width_;
    int running_ = 0;
    int handingOut_ = 0; // calls that hand operations out to the workers and have not taken the lock back yet
    bool suspended_ = false;
};

} // namespace platform
