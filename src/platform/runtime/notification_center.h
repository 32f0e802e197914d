#pragma once
/// Process-wide named events: posted synchronously on the posting thread, to observers in registration order.

#include "platform/runtime/connection.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <mutex>
#include <vector>

namespace platform {

struct Notification {
    QString name;
    QVariant object; // what the event is about, apart from the user info
    QVariantMap userInfo;
    const void* sender = nullptr; // identity of the poster, for observers that listen to one sender only
};

class NotificationCenter {
public:
    using Observer = std::function<void(const Notification&)>;

    /// The center of the current registry.
    static NotificationCenter& defaultCenter();

    /// Observes `name`; with a sender, only notifications posted by it. Removing an observer during a post
    /// (from any observer) keeps it from being called later in that post.
    Connection addObserver(const QString& name, Observer observer, const void* sender = nullptr);

    void post(const Notification& notification);
    void post(const QString& name, const QVariant& object = {}, const QVariantMap& userInfo = {},
              const void* sender = nullptr);

private:
    struct Entry {
        QString name;
        const void* sender;
        std::shared_ptr<detail::Link> link;
        std::shared_ptr<Observer> observer;
    };

    std::mutex mutex_;
    std::vector<Entry> entries_;
};

} // namespace platform
