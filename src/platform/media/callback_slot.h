#pragma once
/// One callback of a player, run on the main queue while its Connection and the slot both live.

#include "platform/runtime/connection.h"
#include "platform/runtime/dispatch.h"

#include <functional>
#include <memory>
#include <mutex>

namespace platform::media {

template <class... Args> class CallbackSlot {
public:
    ~CallbackSlot() { cut(); }

    /// A new callback replaces the earlier one.
    Connection connect(std::function<void(Args...)> callback)
    {
        std::lock_guard lock(mutex_);
        if (link_) {
            link_->cut();
        }
        link_ = std::make_shared<detail::Link>();
        callback_ = std::make_shared<std::function<void(Args...)>>(std::move(callback));
        return Connection(link_);
    }

    void post(Args... args)
    {
        std::lock_guard lock(mutex_);
        if (!link_ || !link_->alive()) {
            return;
        }
        mainQueue().async(
            [link = link_, callback = callback_, args...] { link->invoke([&] { (*callback)(args...); }); });
    }

    void cut()
    {
        std::lock_guard lock(mutex_);
        if (link_) {
            link_->cut();
        }
    }

private:
    std::mutex mutex_;
    std::shared_ptr<detail::Link> link_;
    std::shared_ptr<std::function<void(Args...)>> callback_;
};

} // namespace platform::media
