#include "platform/runtime/notification_center.h"

#include "platform/runtime/registry.h"

#include <algorithm>

namespace platform {

NotificationCenter& NotificationCenter::defaultCenter()
{
    return shared<NotificationCenter>();
}

Connection NotificationCenter::addObserver(const QString& name, Observer observer, const void* sender)
{
    auto link = std::make_shared<detail::Link>();
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [](const Entry& entry) { return !entry.link->alive(); });
    entries_.push_back(Entry{name, sender, link, std::make_shared<Observer>(std::move(observer))});
    return Connection(link);
}

void NotificationCenter::post(const Notification& notification)
{
    std::vector<Entry> targets;
    {
        std::lock_guard lock(mutex_);
        for (const auto& entry : entries_) {
            if (entry.name == notification.name && (!entry.sender || entry.sender == notification.sender)) {
                targets.push_back(entry);
            }
        }
    }
    for (const auto& entry : targets) {
        entry.link->invoke([&] { (*entry.observer)(notification); });
    }
}

void NotificationCenter::post(const QString& name, const QVariant& object, const QVariantMap& userInfo,
                              const void* sender)
{
    post(Notification{name, object, userInfo, sender});
}

} // namespace platform
