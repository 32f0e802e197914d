#include "platform/runtime/operation_queue.h"

#include <algorithm>

namespace platform {

void Operation::cancel()
{
    if (cancelled_.exchange(true)) {
        return;
    }
    onCancel();
    Task kick;
    {
        std::lock_guard lock(mutex_);
        kick = onCancelled_;
    }
    if (kick) {
        kick();
    }
}

void Operation::setCompletion(Task completion)
{
    std::lock_guard lock(mutex_);
    completion_ = std::move(completion);
}

void Operation::waitUntilFinished()
{
    std::unique_lock lock(mutex_);
    finishedSignal_.wait(lock, [this] { return finished_.load(); });
}

void Operation::start()
{
    if (!isCancelled()) {
        main();
    }
    finish();
}

void Operation::finish()
{
    Task completion;
    std::function<void(Operation*)> onFinished;
    {
        std::lock_guard lock(mutex_);
        if (finished_.load()) {
            return;
        }
        executing_.store(false);
        finished_.store(true);
        completion = std::move(completion_);
        onFinished = std::move(onFinished_);
        onCancelled_ = nullptr;
    }
    finishedSignal_.notify_all();
    auto keepAlive = shared_from_this(); // the queue lets go of it below
    if (completion) {
        completion();
    }
    if (onFinished) {
        onFinished(this);
    }
}

OperationQueue::OperationQueue(QString name, int maxConcurrent) : name_(std::move(name)), width_(maxConcurrent) {}

OperationQueue::~OperationQueue()
{
    cancelAll();
    waitUntilAllFinished();
}

void OperationQueue::addOperation(std::shared_ptr<Operation> operation)
{
    {
        std::lock_guard opLock(operation->mutex_);
        operation->onFinished_ = [this](Operation* finished) { operationFinished(finished); };
        operation->onCancelled_ = [this] { startWaiting(); };
    }
    std::unique_lock lock(mutex_);
    operations_.push_back(std::move(operation));
    startReady(lock);
}

void OperationQueue::addBlock(Task body)
{
    addOperation(std::make_shared<BlockOperation>(std::move(body)));
}

std::vector<std::shared_ptr<Operation>> OperationQueue::operations() const
{
    std::lock_guard lock(mutex_);
    return operations_;
}

int OperationQueue::operationCount() const
{
    std::lock_guard lock(mutex_);
    return static_cast<int>(operations_.size());
}

void OperationQueue::setMaxConcurrent(int width)
{
    std::unique_lock lock(mutex_);
    width_ = width;
    startReady(lock);
}

int OperationQueue::maxConcurrent() const
{
    std::lock_guard lock(mutex_);
    return width_;
}

void OperationQueue::setSuspended(bool suspended)
{
    std::unique_lock lock(mutex_);
    suspended_ = suspended;
    startReady(lock);
}

bool OperationQueue::isSuspended() const
{
    std::lock_guard lock(mutex_);
    return suspended_;
}

void OperationQueue::cancelAll()
{
    for (const auto& operation : operations()) {
        operation->cancel();
    }
}

void OperationQueue::waitUntilAllFinished()
{
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return operations_.empty() && handingOut_ == 0; });
}

void OperationQueue::startReady(std::unique_lock<std::mutex>& lock)
{
    std::vector<std::shared_ptr<Operation>> starting;
    while (!suspended_) {
        // Cancelled operations start first whatever the width: they only finish.
        std::shared_ptr<Operation> next;
        for (const auto& operation : operations_) {
            if (!operation->isExecuting() && !operation->isFinished() && operation->isCancelled() &&
                std::find(starting.begin(), starting.end(), operation) == starting.end()) {
                next = operation;
                break;
            }
        }
        if (!next && (width_ == Unlimited || running_ < width_)) {
            for (const auto& operation : operations_) {
                if (operation->isExecuting() || operation->isFinished() ||
                    std::find(starting.begin(), starting.end(), operation) != starting.end()) {
                    continue;
                }
                if (!next || operation->priority() > next->priority()) {
                    next = operation;
                }
            }
        }
        if (!next) {
            break;
        }
        next->executing_.store(true);
        ++running_;
        starting.push_back(next);
    }
    if (starting.empty()) {
        return;
    }
    // Handed out without the lock: an operation may finish, and the queue look idle, before this call takes the
    // lock back, so whoever waits for the queue to be idle waits for this call too.
    ++handingOut_;
    lock.unlock();
    for (auto& operation : starting) {
        globalQueue().async([operation] { operation->start(); });
    }
    lock.lock();
    if (--handingOut_ == 0 && operations_.empty()) {
        idle_.notify_all();
    }
}

void OperationQueue::startWaiting()
{
    std::unique_lock lock(mutex_);
    startReady(lock);
}

void OperationQueue::operationFinished(Operation* operation)
{
    std::unique_lock lock(mutex_);
    auto it = std::find_if(operations_.begin(), operations_.end(),
                           [operation](const auto& candidate) { return candidate.get() == operation; });
    if (it == operations_.end()) {
        return;
    }
    operations_.erase(it);
    --running_;
    startReady(lock);
    if (operations_.empty() && handingOut_ == 0) {
        idle_.notify_all();
    }
}

} // namespace platform
