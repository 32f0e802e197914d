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

#include <algorithm>
#include <utility>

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

/// Plain text for a service that reads bodies as markup: there only "&", "<" and ">" have a meaning.
QString asMarkup(QString text)
{
    text.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    text.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    text.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    return text;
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

bool DesktopNotifications::show(const QString& summary, const QString& body, std::function<void()> clicked,
                                const QString& key)
{
    if (!hasNotificationService()) {
        return false;
    }
    if (!subscribed_) {
        QDBusConnection bus = desktopBus();
        const QString service = QString::fromLatin1(kNotificationsService);
        const QString path = QString::fromLatin1(kNotificationsPath);
        // Signals of any sender that owns the name: the service may be started by the bus for this call.
        subscribed_ = bus.connect(service, path, service, QStringLiteral("ActionInvoked"), this,
                                  SLOT(actionInvoked(uint, QString))) &&
                      bus.connect(service, path, service, QStringLiteral("NotificationClosed"), this,
                                  SLOT(notificationClosed(uint, uint)));
    }
    Bubble bubble{summary, body, key, std::move(clicked)};
    const auto unsent = key.isEmpty()
                            ? outbox_.end()
                            : std::find_if(outbox_.begin(), outbox_.end(), [&](auto& b) { return b.key == key; });
    if (unsent != outbox_.end()) {
        *unsent = std::move(bubble);
    } else {
        outbox_.push_back(std::move(bubble));
        // A burst that comes faster than the service answers keeps no more than may wait: the oldest go unseen.
        while (outbox_.size() > static_cast<std::size_t>(kMostWaiting)) {
            outbox_.pop_front();
        }
    }
    sendNext();
    return true;
}

void DesktopNotifications::closeAll()
{
    outbox_.clear();
    for (const Bubble& shown : waiting_) {
        close(shown.id);
    }
    waiting_.clear();
    closing_ = notifying_;
}

void DesktopNotifications::sendNext()
{
    if (calling_ || outbox_.empty()) {
        return;
    }
    if (!bodyMarkup_) {
        askCapabilities();
        return;
    }
    Bubble next = std::move(outbox_.front());
    outbox_.pop_front();
    notify(std::move(next));
}

void DesktopNotifications::askCapabilities()
{
    const QString service = QString::fromLatin1(kNotificationsService);
    QDBusMessage call = QDBusMessage::createMethodCall(service, QString::fromLatin1(kNotificationsPath), service,
                                                       QStringLiteral("GetCapabilities"));
    calling_ = true;
    auto* watcher = new QDBusPendingCallWatcher(desktopBus().asyncCall(call), this);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
        QDBusPendingReply<QStringList> reply = *done;
        done->deleteLater();
        // A service that does not say is taken to show bodies as they are.
        bodyMarkup_ = !reply.isError() && reply.value().contains(QStringLiteral("body-markup"));
        calling_ = false;
        sendNext();
    });
}

void DesktopNotifications::notify(Bubble bubble)
{
    const auto same = bubble.key.isEmpty() ? waiting_.end()
                                           : std::find_if(waiting_.begin(), waiting_.end(),
                                                          [&](const Bubble& shown) { return shown.key == bubble.key; });
    const uint replaces = same != waiting_.end() ? same->id : 0;
    if (!replaces) {
        while (waiting_.size() >= static_cast<std::size_t>(kMostWaiting)) {
            close(waiting_.front().id);
            waiting_.pop_front();
        }
    }
    const QString service = QString::fromLatin1(kNotificationsService);
    QDBusMessage call = QDBusMessage::createMethodCall(service, QString::fromLatin1(kNotificationsPath), service,
                                                       QStringLiteral("Notify"));
    const QString body = *bodyMarkup_ ? asMarkup(bubble.body) : bubble.body;
    const QStringList actions{QString::fromLatin1(kDefaultAction), bubble.summary};
    call << appName_ << quint32(replaces) << QString() << bubble.summary << body << actions << QVariantMap()
         << kDefaultExpiry;
    // What waits for the click is the click alone: the service holds the text.
    bubble.summary.clear();
    bubble.body.clear();
    calling_ = true;
    notifying_ = true;
    auto* watcher = new QDBusPendingCallWatcher(desktopBus().asyncCall(call), this);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this,
                     [this, replaces, bubble = std::move(bubble)](QDBusPendingCallWatcher* done) mutable {
                         QDBusPendingReply<uint> reply = *done;
                         done->deleteLater();
                         calling_ = false;
                         notifying_ = false;
                         const bool withdrawn = std::exchange(closing_, false);
                         if (reply.isError()) {
                             logWarning(kCategory, QStringLiteral("the desktop did not show a notification: ") +
                                                       reply.error().message());
                         } else if (withdrawn) {
                             close(reply.value());
                         } else {
                             bubble.id = reply.value();
                             std::erase_if(waiting_, [&](const Bubble& shown) {
                                 return shown.id == bubble.id || (replaces && shown.id == replaces);
                             });
                             waiting_.push_back(std::move(bubble));
                         }
                         sendNext();
                     });
}

void DesktopNotifications::close(uint id)
{
    const QString service = QString::fromLatin1(kNotificationsService);
    QDBusMessage call = QDBusMessage::createMethodCall(service, QString::fromLatin1(kNotificationsPath), service,
                                                       QStringLiteral("CloseNotification"));
    call << id;
    desktopBus().send(call);
}

void DesktopNotifications::actionInvoked(uint id, const QString& actionKey)
{
    auto found = std::find_if(waiting_.begin(), waiting_.end(), [&](const Bubble& shown) { return shown.id == id; });
    if (found == waiting_.end() || actionKey != QLatin1String(kDefaultAction)) {
        return;
    }
    auto clicked = std::move(found->clicked);
    waiting_.erase(found);
    if (clicked) {
        clicked();
    }
}

void DesktopNotifications::notificationClosed(uint id, uint /*reason*/)
{
    // Some services close a bubble right after its click: the click, if any, came first.
    std::erase_if(waiting_, [&](const Bubble& shown) { return shown.id == id; });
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
