#pragma once
/// Home of the shared managers: each is made on first use and ended, in reverse order, with its registry.
/// A test gets a fresh app by making a new Registry, which is current while it lives.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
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

    /// The instance of T, made on first use. It is made outside the registry's lock: while one thread makes a
    /// manager, others reach the managers that exist and make other ones; a second thread asking for the same
    /// manager waits until it is made. A manager whose constructor asks for its own type ends the program.
    template <class T> T& get()
    {
        if (void* found = findOrReserve(typeid(T))) {
            return *static_cast<T*>(found);
        }
        std::shared_ptr<T> object;
        try {
            object = std::make_shared<T>();
        } catch (...) {
            keep(typeid(T), nullptr);
            throw;
        }
        T& reference = *object;
        keep(typeid(T), std::move(object));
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
    struct Making {
        std::type_index type;
        std::thread::id thread;
    };

    void* find(std::type_index type) const;
    /// The existing instance; or null, once the calling thread may make it.
    void* findOrReserve(std::type_index type);
    /// Keeps what the calling thread made (nothing if making it failed) and wakes the threads waiting for it.
    void keep(std::type_index type, std::shared_ptr<void> object);

    std::mutex mutex_;
    std::condition_variable made_;
    std::vector<Entry> entries_; // in the order their making ended: a manager made inside another comes first
    std::vector<Making> making_;
    Registry* outer_ = nullptr;
};

/// The shared instance of T in the current registry.
template <class T> T& shared()
{
    return Registry::current().get<T>();
}

} // namespace platform
