#include "platform/runtime/registry.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {
std::atomic<Registry*> innermost{nullptr};
}

Registry::Registry() : outer_(innermost.exchange(this)) {}

Registry::~Registry()
{
    {
        // A manager another thread is making now is kept when it is made: wait for it.
        std::unique_lock lock(mutex_);
        made_.wait(lock, [this] { return making_.empty(); });
    }
    // End the managers newest first, each while the registry is still current, so that one may still
    // reach an older one from its destructor.
    for (;;) {
        std::shared_ptr<void> last;
        {
            std::lock_guard lock(mutex_);
            if (entries_.empty()) {
                break;
            }
            last = std::move(entries_.back().object);
            entries_.pop_back();
        }
        last.reset();
    }
    innermost.store(outer_);
}

Registry& Registry::current()
{
    if (auto* registry = innermost.load()) {
        return *registry;
    }
    static Registry* processRegistry = new Registry; // never ended: managers may run until exit
    return *processRegistry;
}

void* Registry::findOrReserve(std::type_index type)
{
    std::unique_lock lock(mutex_);
    for (;;) {
        if (void* found = find(type)) {
            return found;
        }
        const auto making =
            std::find_if(making_.begin(), making_.end(), [&](const Making& m) { return m.type == type; });
        if (making == making_.end()) {
            making_.push_back(Making{type, std::this_thread::get_id()});
            return nullptr;
        }
        if (making->thread == std::this_thread::get_id()) {
            // Its constructor asks for its own type: there would be two of it, or no end.
            std::fprintf(stderr, "platform::Registry: %s asks for itself while it is made\n", type.name());
            std::abort();
        }
        made_.wait(lock);
    }
}

void Registry::keep(std::type_index type, std::shared_ptr<void> object)
{
    std::lock_guard lock(mutex_);
    const auto mine = std::find_if(making_.rbegin(), making_.rend(), [&](const Making& m) {
        return m.type == type && m.thread == std::this_thread::get_id();
    });
    making_.erase(std::next(mine).base());
    // Whatever becomes of the keeping, those who wait for the type look again.
    struct WakeWaiters {
        std::condition_variable& made;
        ~WakeWaiters() { made.notify_all(); }
    } wake{made_};
    if (object) {
        entries_.push_back(Entry{type, std::move(object)});
    }
}

void* Registry::find(std::type_index type) const
{
    for (const auto& entry : entries_) {
        if (entry.type == type) {
            return entry.object.get();
        }
    }
    return nullptr;
}

} // namespace platform
