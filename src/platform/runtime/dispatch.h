#pragma once
/// Queues that run work: the main queue on the event loop, elastic global queues and named serial queues.

#include <QString>

#include <functional>
#include <memory>

namespace platform {

using Task = std::function<void()>;

class Queue {
public:
    virtual ~Queue() = default;

    /// Runs the task later, never inside this call.
    virtual void async(Task task) = 0;
    /// Runs the task and waits for it; runs it in line when the caller is already on this queue.
    virtual void sync(Task task) = 0;
    /// True when the calling code runs on this queue.
    virtual bool isCurrent() const = 0;
    virtual QString label() const = 0;
};

enum class QueuePriority : int { Background = -2, Low = -1, Default = 0, High = 2 };

/// The queue of the main thread, drained by the event loop one turn at a time: work queued while a turn
/// runs waits for the next one. Needs the application object.
Queue& mainQueue();

/// Concurrent queues on a pool that grows while every worker is busy, so that work blocked on another
/// queue cannot starve them. `sync` runs on the calling thread.
Queue& globalQueue(QueuePriority priority = QueuePriority::Default);

bool isMainThread();

/// Runs the task on the main thread and waits; in line when already there.
void runOnMainAndWait(Task task);

/// A queue that runs one task at a time, in order, on a thread of its own (started with its first task). `sync`
/// on an idle queue runs the task on the calling thread, as the queue's task.
class SerialQueue final : public Queue {
public:
    explicit SerialQueue(QString label);
    ~SerialQueue() override; // runs what is queued, then ends its thread
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void async(Task task) override;
    void sync(Task task) override;
    bool isCurrent() const override;
    QString label() const override;

private:
    void startThread();
    void runInLine(const Task& task);

    struct State;
    std::shared_ptr<State> state_;
};

/// The queue whose task is running on this thread, or null outside any queue.
Queue* currentQueue();

/// Lets the main queue run its pending work now; for loops that wait on the main thread (tests, modal waits).
void drainMainQueue();

} // namespace platform
