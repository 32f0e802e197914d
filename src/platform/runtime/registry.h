#pragma once
/// Home of the shared managers: each is made on first use and ended, in reverse order, with its registry.
/// A test gets a fresh app by making a new Registry, which is current while it lives.

#include <memory>
#include <mutex>
#include <typeindex>
#include <utility>
#include <vector>

namespace platform {

class Registry {
public:
    Registry();
    ~Registry();
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    /// The innermost living registry; one for the whole process is made when none is.
    static Registry& current();

    template <class T> T& get()
    {
        std::lock_guard lock(mutex_);
        if (void* found = find(typeid(T))) {
            return *static_cast<T*>(found);
        }
        auto object = std::make_shared<T>();
        T& reference = *object;
        entries_.push_back(Entry{typeid(T), std::move(object)});
        return reference;
    }

    /// Whether an instance of T exists already, without making one.
    template <class T> bool has()
    {
        std::lock_guard lock(mutex_);
        return find(typeid(T)) != nullptr;
    }

private:
    struct Entry {
        std::type_index type;
        std::shared_ptr<void> object;
    };

    void* find(std::type_index type) const;

    std::recursive_mutex mutex_; // a manager's constructor may reach for another manager
    std::vector<Entry> entries_;
    Registry* outer_ = nullptr;
};

/// The shared instance of T in the current registry.
template <class T> T& shared()
{
    return Registry::current().get<T>();
}

} // namespace platform
