#include "platform/device/desktop_bus.h"

#include "platform/runtime/log.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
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
constexpr int kDefaultExpiry = -1; // the server's own time-out

bool serviceRunning(const char* service)
{
    if (!hasSessionBus()) {
        return false;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) {
        return false;
    }
    return bus.interface()->isServiceRegistered(QString::fromLatin1(service)).value();
}

} // namespace

bool hasSessionBus()
{
    // Without an address, the bus library may launch a bus of its own: we only use one that is there.
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        return true;
    }
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo(QDir(runtime).filePath(QStringLiteral("bus"))).exists();
}

bool showDesktopNotification(const QString& appName, const QString& summary, const QString& body)
{
    if (!serviceRunning(kNotificationsService)) {
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(kNotificationsService), QString::fromLatin1(kNotificationsPath),
        QString::fromLatin1(kNotificationsService), QStringLiteral("Notify"));
    call << appName << quint32(0) << QString() << summary << body << QStringList() << QVariantMap() << kDefaultExpiry;
    return QDBusConnection::sessionBus().send(call);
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
    QDBusReply<quint32> reply = QDBusConnection::sessionBus().call(call);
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
    QDBusConnection::sessionBus().send(call);
}

} // namespace platform
