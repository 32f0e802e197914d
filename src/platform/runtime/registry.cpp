#include "platform/runtime/registry.h"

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
