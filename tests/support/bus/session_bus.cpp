#include "support/bus/session_bus.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>

namespace testsupport {

namespace {

constexpr int StartLimitMs = 10000;
const char* const Service = "org.freedesktop.Notifications";
const char* const Path = "/org/freedesktop/Notifications";
constexpr uint ClosedByUser = 2;

/// A session bus that listens where `listen` says and lets only this user in.
QByteArray configuration(const QByteArray& listen)
{
    return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig><type>session</type><listen>" +
           listen +
           "</listen><auth>EXTERNAL</auth>"
           "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
           "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
}

/// The text a desktop shows of a body it reads as markup: the tags go, the entities become their characters.
QString markupText(const QString& body)
{
    QString text = body;
    text.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    text.replace(QStringLiteral("&apos;"), QStringLiteral("'"));
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return text;
}

} // namespace

SessionBus::SessionBus(const QString& socket)
{
    const QString config = QDir(folder_.path()).filePath(QStringLiteral("session.conf"));
    const QByteArray listen = socket.isEmpty() ? QByteArray("unix:dir=" + QFile::encodeName(folder_.path()))
                                               : QByteArray("unix:path=" + QFile::encodeName(socket));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly) || file.write(configuration(listen)) < 0) {
        return;
    }
    file.close();
    daemon_.setProcessChannelMode(QProcess::SeparateChannels);
    daemon_.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                                                  QStringLiteral("--print-address")});
    QElapsedTimer timer;
    timer.start();
    QByteArray seen;
    while (timer.elapsed() < StartLimitMs && daemon_.state() != QProcess::NotRunning) {
        daemon_.waitForReadyRead(100);
        seen += daemon_.readAllStandardOutput();
        if (seen.contains('\n')) {
            address_ = QString::fromLatin1(seen.left(seen.indexOf('\n'))).trimmed();
            return;
        }
    }
}

SessionBus::~SessionBus()
{
    if (daemon_.state() != QProcess::NotRunning) {
        daemon_.terminate();
        if (!daemon_.waitForFinished(5000)) {
            daemon_.kill();
            daemon_.waitForFinished(5000);
        }
    }
}

NotificationServer::NotificationServer(const QString& busAddress)
    : bus_(QDBusConnection::connectToBus(busAddress, QStringLiteral("notification-server")))
{
    registered_ = bus_.isConnected() &&
                  bus_.registerObject(QString::fromLatin1(Path), this, QDBusConnection::ExportAllSlots) &&
                  bus_.registerService(QString::fromLatin1(Service));
}

NotificationServer::~NotificationServer()
{
    if (bus_.isConnected()) {
        bus_.unregisterService(QString::fromLatin1(Service));
        bus_.unregisterObject(QString::fromLatin1(Path));
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("notification-server"));
}

void NotificationServer::click(uint id)
{
    emitSignal("ActionInvoked", {id, QStringLiteral("default")});
    std::erase(open_, id);
    emitSignal("NotificationClosed", {id, ClosedByUser});
}

uint NotificationServer::Notify(const QString& appName, uint replacesId, const QString& /*icon*/,
                                const QString& summary, const QString& body, const QStringList& actions,
                                const QVariantMap& /*hints*/, int /*expireTimeout*/)
{
    // A bubble that is no longer there is not replaced: the new one gets an id of its own.
    const bool replacing = replacesId != 0 && std::find(open_.begin(), open_.end(), replacesId) != open_.end();
    const uint id = replacing ? replacesId : nextId_++;
    std::erase(open_, id);
    open_.push_back(id);
    const QString kept = sizesOnly_ ? QString() : body;
    const bool markup = capabilities_.contains(QStringLiteral("body-markup"));
    bubbles_.push_back(
        Bubble{id, appName, summary, kept, actions, replacesId, markup ? markupText(kept) : kept, body.size()});
    return id;
}

void NotificationServer::CloseNotification(uint id)
{
    std::erase(open_, id);
    emitSignal("NotificationClosed", {id, uint(3)});
}

QStringList NotificationServer::GetCapabilities()
{
    ++capabilityQuestions_;
    return capabilities_;
}

QString NotificationServer::GetServerInformation(QString& vendor, QString& version, QString& specVersion)
{
    vendor = QStringLiteral("tests");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("test notifications");
}

void NotificationServer::emitSignal(const char* name, const QVariantList& arguments)
{
    QDBusMessage signal =
        QDBusMessage::createSignal(QString::fromLatin1(Path), QString::fromLatin1(Service), QString::fromLatin1(name));
    signal.setArguments(arguments);
    bus_.send(signal);
}

std::unique_ptr<NotificationServer> startNotificationServer()
{
    static SessionBus bus;
    if (!bus.ok()) {
        return nullptr;
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    auto server = std::make_unique<NotificationServer>(bus.address());
    return server->ok() ? std::move(server) : nullptr;
}

} // namespace testsupport
