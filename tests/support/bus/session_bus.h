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

#include <memory>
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
        uint replacesId = 0;
        QString shown; // what a person reads: the body, or its text where the service reads markup
        qsizetype bodySize = 0;
    };

    explicit NotificationServer(const QString& busAddress);
    ~NotificationServer() override;

    /// True once the service owns its name on the bus.
    bool ok() const { return registered_; }
    const std::vector<Bubble>& bubbles() const { return bubbles_; }
    /// The ids of the bubbles on screen: shown, and neither closed nor replaced since, oldest first.
    std::vector<uint> openBubbles() const { return open_; }
    /// What GetCapabilities answers; with "body-markup" bodies are read as markup, as many desktops do.
    void setCapabilities(const QStringList& capabilities) { capabilities_ = capabilities; }
    int capabilityQuestions() const { return capabilityQuestions_; }
    /// Keeps only the size of each body (`bodySize`), for tests that send large ones.
    void keepBodySizesOnly() { sizesOnly_ = true; }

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
    std::vector<uint> open_;
    QStringList capabilities_{QStringLiteral("actions"), QStringLiteral("body")};
    int capabilityQuestions_ = 0;
    bool sizesOnly_ = false;
};

/// A notification service on a session bus of the program's own, at which this process is pointed; null when
/// either does not start. One bus serves the whole program: the process keeps its first session bus connection.
std::unique_ptr<NotificationServer> startNotificationServer();

} // namespace testsupport
