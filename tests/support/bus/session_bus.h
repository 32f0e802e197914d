#pragma once
/// A session bus of a test's own (dbus-daemon in a temporary folder), and a desktop notification service on it
/// that records each bubble and clicks it on request, as a user would.

#include "support/sandbox.h"

#include <QDBusConnection>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <vector>

namespace testsupport {

class SessionBus {
public:
    /// Starts the daemon, listening in a folder of its own, or on `socket` when one is given (as the per-user bus
    /// listens on $XDG_RUNTIME_DIR/bus); `ok()` says whether it runs.
    explicit SessionBus(const QString& socket = QString());
    ~SessionBus();
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    bool ok() const { return !address_.isEmpty(); }
    /// The DBUS_SESSION_BUS_ADDRESS of this bus.
    QString address() const { return address_; }

private:
    TemporaryFolder folder_;
    QProcess daemon_;
    QString address_;
};

/// org.freedesktop.Notifications on the given bus, served from this process.
class NotificationServer final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Bubble {
        uint id = 0;
        QString appName;
        QString summary;
        QString body;
        QStringList actions;
    };

    explicit NotificationServer(const QString& busAddress);
    ~NotificationServer() override;

    /// True once the service owns its name on the bus.
    bool ok() const { return registered_; }
    const std::vector<Bubble>& bubbles() const { return bubbles_; }

    /// What a click on the bubble does: its default action, then the bubble closes.
    void click(uint id);

public Q_SLOTS:
    uint Notify(const QString& appName, uint replacesId, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int expireTimeout);
    void CloseNotification(uint id);
    QStringList GetCapabilities();
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion);

private:
    void emitSignal(const char* name, const QVariantList& arguments);

    QDBusConnection bus_;
    bool registered_ = false;
    uint nextId_ = 1;
    std::vector<Bubble> bubbles_;
};

} // namespace testsupport
