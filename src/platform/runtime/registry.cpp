#include "platform/runtime/registry.h"

#include <algorithm>
#include <atomic>

namespace platform {

namespace {
std::atomic<Registry*> innermost{nullptr};
}

Registry::Registry() : outer_(innermost.exchange(this)) {}

Registry::~Registry()
{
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
        // A manager whose constructor asks for its own type gets a second one, made inside the first.
        if (making == making_.end() || making->thread == std::this_thread::get_id()) {
            making_.push_back(Making{type, std::this_thread::get_id()});
            return nullptr;
        }
        made_.wait(lock);
    }
}

void Registry::keep(std::type_index type, std::shared_ptr<void> object)
{
    {
        std::lock_guard lock(mutex_);
        if (object) {
            entries_.push_back(Entry{type, std::move(object)});
        }
        const auto mine = std::find_if(making_.rbegin(), making_.rend(), [&](const Making& m) {
            return m.type == type && m.thread == std::this_thread::get_id();
        });
        making_.erase(std::next(mine).base());
    }
    made_.notify_all();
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
