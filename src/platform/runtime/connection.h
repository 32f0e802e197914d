#pragma once
/// Ties a callback to the life of its owner: once the Connection is gone, the callback never runs again.

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

namespace platform {

namespace detail {

/// Shared by a Connection and the place that holds its callback. A callback runs under the link's lock,
/// so cutting the link from another thread waits until a running callback has returned; cutting it from
/// inside the callback itself is allowed.
class Link {
public:
    template <class F> bool invoke(F&& call)
    {
        std::lock_guard lock(mutex_);
        if (!alive_) {
            return false;
        }
        std::forward<F>(call)();
        return true;
    }

    void cut()
    {
        std::lock_guard lock(mutex_);
        alive_ = false;
    }

    /// Never waits for a running callback, so that it can be asked while other locks are held.
    bool alive() const { return alive_; }

private:
    mutable std::recursive_mutex mutex_;
    std::atomic_bool alive_{true};
};

} // namespace detail

/// Move-only handle that disconnects on destruction. Observers, timers and requests all hand one out;
/// an owner keeps it as a member so that nothing reaches a dead owner.
class [[nodiscard]] Connection {
public:
    Connection() = default;
    explicit Connection(std::shared_ptr<detail::Link> link) : link_(std::move(link)) {}
    Connection(Connection&& other) noexcept = default;
    Connection& operator=(Connection&& other) noexcept
    {
        if (this != &other) {
            disconnect();
            link_ = std::move(other.link_);
        }
        return *this;
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() { disconnect(); }

    void disconnect()
    {
        if (auto link = std::exchange(link_, nullptr)) {
            link->cut();
        }
    }

    /// Lets the callback live on by itself, for fire-and-forget work whose callback captures no owner.
    void detach() { link_.reset(); }

    bool connected() const { return link_ && link_->alive(); }

private:
    std::shared_ptr<detail::Link> link_;
};

} // namespace platform
