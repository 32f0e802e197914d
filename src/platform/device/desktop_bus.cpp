#include "platform/device/desktop_bus.h"

#include "platform/runtime/log.h"
#include "platform/runtime/session_bus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDir>
#include <QFileInfo>
#include <QVariantMap>

namespace platform {

namespace {

constexpr const char* kCategory = "device";
const char* const kNotificationsService = "org.freedesktop.Notifications";
const char* const kNotificationsPath = "/org/freedesktop/Notifications";
const char* const kScreenSaverService = "org.freedesktop.ScreenSaver";
const char* const kScreenSaverPath = "/org/freedesktop/ScreenSaver";
constexpr int kDefaultExpiry = -1;            // the server's own time-out
const char* const kDefaultAction = "default"; // the action a click on the bubble itself invokes

/// The app's own connection to the session bus, made on first use from the address in force then (toolkits may
/// have asked the bus before the app's address was set).
QDBusConnection desktopBus()
{
    const QString name = QStringLiteral("reelix-desktop");
    // The bus library reads the address once per process: the variable is read here, as it stands now.
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    return address.isEmpty() ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, name)
                             : QDBusConnection::connectToBus(address, name);
}

bool serviceRunning(const char* service)
{
    if (!hasSessionBus()) {
        return false;
    }
    QDBusConnection bus = desktopBus();
    if (!bus.isConnected() || !bus.interface()) {
        return false;
    }
    return bus.interface()->isServiceRegistered(QString::fromLatin1(service)).value();
}

} // namespace

bool hasSessionBus()
{
    // Without an address, the bus library may launch a bus of its own: we only use one that is there.
    if (sessionBusAddressGiven()) {
        return true;
    }
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo(QDir(runtime).filePath(QStringLiteral("bus"))).exists();
}

bool hasNotificationService()
{
    if (serviceRunning(kNotificationsService)) {
        return true;
    }
    if (!hasSessionBus()) {
        return false;
    }
    auto* bus = desktopBus().interface();
    return bus && bus->activatableServiceNames().value().contains(QString::fromLatin1(kNotificationsService));
}

DesktopNotifications::DesktopNotifications(QString appName) : appName_(std::move(appName)) {}

DesktopNotifications::~DesktopNotifications()
{
    if (subscribed_) {
        QDBusConnection bus = desktopBus();
        const QString service = QString::fromLatin1(kNotificationsService);
        const QString path = QString::fromLatin1(kNotificationsPath);
        bus.disconnect(service, path, service, QStringLiteral("ActionInvoked"), this,
                       SLOT(actionInvoked(uint, QString)));
        bus.disconnect(service, path, service, QStringLiteral("NotificationClosed"), this,
                       SLOT(notificationClosed(uint, uint)));
    }
}

bool DesktopNotifications::show(const QString& summary, const QString& body, std::function<void()> clicked)
{
    if (!hasNotificationService()) {
        return false;
    }
    QDBusConnection bus = desktopBus();
    const QString service = QString::fromLatin1(kNotificationsService);
    const QString path = QString::fromLatin1(kNotificationsPath);
    if (!subscribed_) {
        // Signals of any sender that owns the name: the service may be started by the bus for this call.
        subscribed_ = bus.connect(service, path, service, QStringLiteral("ActionInvoked"), this,
                                  SLOT(actionInvoked(uint, QString))) &&
                      bus.connect(service, path, service, QStringLiteral("NotificationClosed"), this,
                                  SLOT(notificationClosed(uint, uint)));
    }
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, service, QStringLiteral("Notify"));
    const QStringList actions{QString::fromLatin1(kDefaultAction), summary};
    call << appName_ << quint32(0) << QString() << summary << body << actions << QVariantMap() << kDefaultExpiry;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this,
                     [this, clicked = std::move(clicked)](QDBusPendingCallWatcher* done) mutable {
                         QDBusPendingReply<uint> reply = *done;
                         done->deleteLater();
                         if (reply.isError()) {
                             logWarning(kCategory, QStringLiteral("the desktop did not show a notification: ") +
                                                       reply.error().message());
                             return;
                         }
                         pending_[reply.value()] = std::move(clicked);
                     });
    return true;
}

void DesktopNotifications::actionInvoked(uint id, const QString& actionKey)
{
    auto found = pending_.find(id);
    if (found == pending_.end() || actionKey != QLatin1String(kDefaultAction)) {
        return;
    }
    auto clicked = std::move(found->second);
    pending_.erase(found);
    if (clicked) {
        clicked();
    }
}

void DesktopNotifications::notificationClosed(uint id, uint /*reason*/)
{
    // Some services close a bubble right after its click: the click, if any, came first.
    pending_.erase(id);
}

std::optional<std::uint32_t> inhibitScreenSaver(const QString& appName, const QString& reason)
{
    if (!serviceRunning(kScreenSaverService)) {
        return std::nullopt;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromLatin1(kScreenSaverService), QString::fromLatin1(kScreenSaverPath),
                                       QString::fromLatin1(kScreenSaverService), QStringLiteral("Inhibit"));
    call << appName << reason;
    QDBusReply<quint32> reply = desktopBus().call(call);
    if (!reply.isValid()) {
        logWarning(kCategory, QStringLiteral("the screen saver refused to stay off: ") + reply.error().message());
        return std::nullopt;
    }
    return reply.value();
}

void releaseScreenSaver(std::uint32_t cookie)
{
    if (!hasSessionBus()) {
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromLatin1(kScreenSaverService), QString::fromLatin1(kScreenSaverPath),
                                       QString::fromLatin1(kScreenSaverService), QStringLiteral("UnInhibit"));
    call << quint32(cookie);
    desktopBus().send(call);
}

} // namespace platform
