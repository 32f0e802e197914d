#include "platform/runtime/dispatch.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <thread>

namespace platform {

namespace {

thread_local Queue* runningQueue = nullptr;

class QueueScope {
public:
    explicit QueueScope(Queue* queue) : previous_(std::exchange(runningQueue, queue)) {}
    ~QueueScope() { runningQueue = previous_; }
    QueueScope(const QueueScope&) = delete;
    QueueScope& operator=(const QueueScope&) = delete;

private:
    Queue* previous_;
};

void runAndWait(Queue& queue, Task task)
{
    std::promise<void> done;
    auto finished = done.get_future();
    queue.async([&] {
        task();
        done.set_value();
    });
    finished.wait();
}

// ---- main queue ---------------------------------------------------------------------------------------------

class MainQueue final : public Queue {
public:
    void async(Task task) override
    {
        bool schedule = false;
        {
            std::lock_guard lock(mutex_);
            pending_.push_back(std::move(task));
            schedule = !scheduled_;
            scheduled_ = true;
        }
        if (schedule) {
            scheduleTurn();
        }
    }

    void sync(Task task) override
    {
        if (isCurrent()) {
            task();
            return;
        }
        runAndWait(*this, std::move(task));
    }

    bool isCurrent() const override { return isMainThread(); }
    QString label() const override { return QStringLiteral("main"); }

    /// One turn: runs what was queued before it started.
    void drain()
    {
        std::deque<Task> turn;
        {
            std::lock_guard lock(mutex_);
            turn.swap(pending_);
            scheduled_ = false;
        }
        QueueScope scope(this);
        for (auto& task : turn) {
            task();
        }
    }

private:
    void scheduleTurn()
    {
        auto* app = QCoreApplication::instance();
        if (!app) {
            return; // drained when the application starts its loop or a test drains by hand
        }
        QMetaObject::invokeMethod(
            app, [this] { drain(); }, Qt::QueuedConnection);
    }

    std::mutex mutex_;
    std::deque<Task> pending_;
    bool scheduled_ = false;
};

MainQueue& theMainQueue()
{
    static auto* queue = new MainQueue; // lives for the process: late tasks may still arrive at exit
    return *queue;
}

// ---- global queues ------------------------------------------------------------------------------------------

/// One pool for all priorities: a free worker takes the highest-priority task; when none is free a new
/// worker starts, up to a bound, so tasks that block each other still progress.
class GlobalPool {
public:
    static constexpr int MaxWorkers = 256; // a bound against runaway threads, far above any real need
    static constexpr auto IdleExit = std::chrono::seconds(10);

    void submit(QueuePriority priority, Task task, Queue* queue)
    {
        bool startWorker = false;
        {
            std::lock_guard lock(mutex_);
            tasks_[static_cast<int>(priority)].push_back(Entry{std::move(task), queue});
            ++queued_;
            // Every queued task needs a worker of its own: an idle one already promised to an earlier task
            // does not count, or a task that waits on the next one would wait for ever.
            startWorker = queued_ > idle_ && workers_ < MaxWorkers;
            if (startWorker) {
                ++workers_;
            } else {
                wake_.notify_one();
            }
        }
        // A thread starts outside the lock: making one can wait for the dynamic loader (while another thread
        // loads a library), and the workers that finish meanwhile must still take their next tasks.
        if (startWorker) {
            std::thread([this] { work(); }).detach();
        }
    }

private:
    struct Entry {
        Task task;
        Queue* queue;
    };

    bool takeNext(Entry& entry)
    {
        for (auto it = tasks_.rbegin(); it != tasks_.rend(); ++it) {
            if (!it->second.empty()) {
                entry = std::move(it->second.front());
                it->second.pop_front();
                --queued_;
                return true;
            }
        }
        return false;
    }

    void work()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            Entry entry;
            if (takeNext(entry)) {
                lock.unlock();
                {
                    QueueScope scope(entry.queue);
                    entry.task();
                }
                entry = {};
                lock.lock();
                continue;
            }
            ++idle_;
            const bool woken = wake_.wait_for(lock, IdleExit, [this] { return queued_ > 0; });
            --idle_;
            if (!woken) {
                --workers_;
                return;
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::map<int, std::deque<Entry>> tasks_;
    int queued_ = 0;
    int workers_ = 0;
    int idle_ = 0;
};

GlobalPool& thePool()
{
    static auto* pool = new GlobalPool; // detached workers may outlive static destruction
    return *pool;
}

class GlobalQueue final : public Queue {
public:
    explicit GlobalQueue(QueuePriority priority) : priority_(priority) {}

    void async(Task task) override { thePool().submit(priority_, std::move(task), this); }
    void sync(Task task) override
    {
        QueueScope scope(this);
        task();
    }
    bool isCurrent() const override { return runningQueue == this; }
    QString label() const override { return QStringLiteral("global.%1").arg(static_cast<int>(priority_)); }

private:
    QueuePriority priority_;
};

} // namespace

Queue& mainQueue()
{
    return theMainQueue();
}

Queue& globalQueue(QueuePriority priority)
{
    static GlobalQueue background(QueuePriority::Background);
    static GlobalQueue low(QueuePriority::Low);
    static GlobalQueue normal(QueuePriority::Default);
    static GlobalQueue high(QueuePriority::High);
    switch (priority) {
    case QueuePriority::Background:
        return background;
    case QueuePriority::Low:
        return low;
    case QueuePriority::High:
        return high;
    case QueuePriority::Default:
        break;
    }
    return normal;
}

bool isMainThread()
{
    if (auto* app = QCoreApplication::instance()) {
        return QThread::currentThread() == app->thread();
    }
    return false; // before the application exists no thread runs the main queue
}

void runOnMainAndWait(Task task)
{
    mainQueue().sync(std::move(task));
}

Queue* currentQueue()
{
    if (runningQueue) {
        return runningQueue;
    }
    return isMainThread() ? &mainQueue() : nullptr;
}

void drainMainQueue()
{
    theMainQueue().drain();
}

// ---- serial queues ------------------------------------------------------------------------------------------

struct SerialQueue::State {
    QString label;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Task> tasks;
    bool stopping = false;
    bool busy = false;  // a task runs, on the queue's thread or in line on a caller's
    std::thread thread; // started with the first task: many queues of a launch never get one
    std::atomic<std::thread::id> threadId{};
    std::atomic<std::thread::id> inLineCaller{}; // the thread that runs one of the queue's tasks in line
};

SerialQueue::SerialQueue(QString label) : state_(std::make_shared<State>())
{
    state_->label = std::move(label);
}

void SerialQueue::startThread()
{
    state_->thread = std::thread([this, state = state_] {
        QueueScope scope(this);
        std::unique_lock lock(state->mutex);
        for (;;) {
            state->wake.wait(lock, [&state] { return !state->busy && (state->stopping || !state->tasks.empty()); });
            if (state->tasks.empty()) {
                return; // stopping and drained
            }
            auto task = std::move(state->tasks.front());
            state->tasks.pop_front();
            state->busy = true;
            lock.unlock();
            task();
            task = nullptr;
            lock.lock();
            state->busy = false;
        }
    });
    state_->threadId = state_->thread.get_id();
}

SerialQueue::~SerialQueue()
{
    const auto self = std::this_thread::get_id();
    // Destroyed from one of its own tasks, on its thread or in line: the rest ends by itself once that task returns.
    const bool fromOwnTask = self == state_->threadId || self == state_->inLineCaller;
    {
        std::unique_lock lock(state_->mutex);
        state_->stopping = true;
        if (!state_->thread.joinable()) {
            if (!fromOwnTask) {
                state_->wake.wait(lock, [this] { return !state_->busy; }); // a task that another thread runs in line
            }
            return;
        }
    }
    state_->wake.notify_all();
    if (fromOwnTask) {
        state_->thread.detach();
        return;
    }
    state_->thread.join(); // after what is queued, and after a task that another thread runs in line
}

void SerialQueue::async(Task task)
{
    {
        std::lock_guard lock(state_->mutex);
        state_->tasks.push_back(std::move(task));
        if (!state_->thread.joinable()) {
            startThread(); // the thread waits for this lock before it looks at the tasks
        }
    }
    state_->wake.notify_one();
}

void SerialQueue::sync(Task task)
{
    if (isCurrent()) {
        task();
        return;
    }
    std::unique_lock lock(state_->mutex);
    if (state_->busy || !state_->tasks.empty()) {
        lock.unlock();
        runAndWait(*this, std::move(task)); // behind what is queued, in order
        return;
    }
    state_->busy = true;
    lock.unlock();
    runInLine(task);
}

void SerialQueue::runInLine(const Task& task)
{
    // An idle queue runs the task on the caller's thread, which waits anyway: no thread has to wake for it. The
    // queue takes nothing else meanwhile, so it still runs one task at a time.
    struct Release {
        std::shared_ptr<State> state; // the queue may be destroyed inside the task
        ~Release()
        {
            state->inLineCaller = std::thread::id();
            {
                std::lock_guard lock(state->mutex);
                state->busy = false;
            }
            state->wake.notify_all(); // the queue's thread, for what was queued meanwhile, and a destructor
        }
    } release{state_};
    state_->inLineCaller = std::this_thread::get_id();
    QueueScope scope(this);
    task();
}

bool SerialQueue::isCurrent() const
{
    const auto self = std::this_thread::get_id();
    return self == state_->threadId || self == state_->inLineCaller;
}

QString SerialQueue::label() const
{
    return state_->label;
}

} // namespace platform
