#include "platform/runtime/timer.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace platform {

namespace {

struct TimerEntry {
    std::shared_ptr<detail::Link> link;
    std::shared_ptr<std::atomic_bool> fired;
    Task task;
    Queue* queue = nullptr;
    Clock::Duration interval{}; // zero for one-shot timers
};

/// Keeps pending timers by deadline. With the system clock its thread sleeps until the next deadline;
/// with a manual clock only ManualClock::advance fires them.
class TimerScheduler {
public:
    TimerScheduler()
    {
        std::thread([this] { run(); }).detach();
    }

    void add(Clock::TimePoint deadline, TimerEntry entry)
    {
        {
            std::lock_guard lock(mutex_);
            entries_.emplace(Key{deadline, nextSequence_++}, std::move(entry));
        }
        wake_.notify_one();
    }

    bool nextDeadline(Clock::TimePoint& deadline)
    {
        std::lock_guard lock(mutex_);
        dropCancelled();
        if (entries_.empty()) {
            return false;
        }
        deadline = entries_.begin()->first.deadline;
        return true;
    }

    void fireDue(Clock::TimePoint now)
    {
        std::unique_lock lock(mutex_);
        fireDueLocked(now, lock);
    }

private:
    struct Key {
        Clock::TimePoint deadline;
        quint64 sequence;
        bool operator<(const Key& other) const
        {
            return deadline != other.deadline ? deadline < other.deadline : sequence < other.sequence;
        }
    };

    void dropCancelled()
    {
        for (auto it = entries_.begin(); it != entries_.end();) {
            it = it->second.link->alive() ? std::next(it) : entries_.erase(it);
        }
    }

    void fireDueLocked(Clock::TimePoint now, std::unique_lock<std::mutex>& lock)
    {
        while (!entries_.empty() && entries_.begin()->first.deadline <= now) {
            auto node = entries_.extract(entries_.begin());
            TimerEntry entry = std::move(node.mapped());
            if (!entry.link->alive()) {
                continue;
            }
            if (entry.interval > Clock::Duration::zero()) {
                auto next = node.key().deadline + entry.interval;
                while (next <= now) {
                    next += entry.interval;
                }
                entries_.emplace(Key{next, nextSequence_++}, entry);
            }
            lock.unlock();
            deliver(entry);
            lock.lock();
        }
    }

    /// Queues the call under the timer's link, so that a cancel (and the end of the queue's owner after it)
    /// waits for the hand-over to finish. A timer must not outlive the queue it fires on.
    static void deliver(const TimerEntry& entry)
    {
        entry.link->invoke([&] { post(entry); });
    }

    static void post(const TimerEntry& entry)
    {
        entry.queue->async([link = entry.link, fired = entry.fired, task = entry.task,
                            repeating = entry.interval > Clock::Duration::zero()] {
            link->invoke([&] {
                if (!repeating) {
                    fired->store(true);
                    link->cut();
                }
                task();
            });
        });
    }

    void run()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            Clock& current = clock();
            if (current.isManual() || entries_.empty()) {
                // Re-check at least every second: the clock in force may change under us.
                wake_.wait_for(lock, std::chrono::seconds(1));
            } else {
                const auto deadline = entries_.begin()->first.deadline;
                const auto now = current.now();
                if (deadline > now) {
                    wake_.wait_for(lock, std::min<Clock::Duration>(deadline - now, std::chrono::seconds(1)));
                }
            }
            if (!clock().isManual()) {
                fireDueLocked(clock().now(), lock);
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::map<Key, TimerEntry> entries_;
    quint64 nextSequence_ = 0;
};

TimerScheduler& scheduler()
{
    static auto* instance = new TimerScheduler; // its thread runs for the whole process
    return *instance;
}

Timer makeTimer(Clock::Duration delay, Clock::Duration interval, Task task, Queue& queue)
{
    auto link = std::make_shared<detail::Link>();
    auto fired = std::make_shared<std::atomic_bool>(false);
    scheduler().add(clock().now() + delay, TimerEntry{link, fired, std::move(task), &queue, interval});
    return Timer::fromParts(Connection(link), fired);
}

} // namespace

Timer Timer::after(Clock::Duration delay, Task task, Queue& queue)
{
    return makeTimer(std::max(delay, Clock::Duration::zero()), Clock::Duration::zero(), std::move(task), queue);
}

Timer Timer::every(Clock::Duration interval, Task task, Queue& queue)
{
    const auto step = std::max<Clock::Duration>(interval, std::chrono::milliseconds(1));
    return makeTimer(step, step, std::move(task), queue);
}

bool Timer::isActive() const
{
    return connection_.connected() && !(fired_ && fired_->load());
}

namespace detail {

void fireTimersDueBy(Clock::TimePoint now)
{
    scheduler().fireDue(now);
}

bool nextTimerDeadline(Clock::TimePoint& deadline)
{
    return scheduler().nextDeadline(deadline);
}

} // namespace detail

} // namespace platform
