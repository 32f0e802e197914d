#include "support/desktop/programs.h"

#include "support/desktop/desktop.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QUrl>

#include <csignal>

namespace journeys {

namespace {

// A fresh service lays out its starter content (it encodes videos) before it says where it listens.
constexpr std::chrono::milliseconds StartLimit{90000};
constexpr int ControlTimeoutMs = 10000;

QProcessEnvironment journeyEnvironment()
{
    auto environment = QProcessEnvironment::systemEnvironment();
    for (const char* proxy : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
        environment.remove(QString::fromLatin1(proxy));
    }
    return environment;
}

} // namespace

bool makeAlbum(const QString& folder, int count)
{
    QProcess album;
    album.start(QStringLiteral(REELIX_ALBUM_PROGRAM), {folder, QString::number(count)});
    return album.waitForFinished(60000) && album.exitStatus() == QProcess::NormalExit && album.exitCode() == 0;
}

LocalService::LocalService()
{
    process_.setProcessEnvironment(journeyEnvironment());
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.start(QStringLiteral(REELIX_SERVICE_PROGRAM),
                   {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"), folder_.path(),
                    QStringLiteral("--control")});
    QByteArray seen;
    QByteArray told;
    QElapsedTimer timer;
    timer.start();
    // The plain base comes on standard output, then the HTTPS base and its certificate on standard error.
    while (timer.elapsed() < StartLimit.count() && process_.state() != QProcess::NotRunning) {
        process_.waitForReadyRead(100);
        seen += process_.readAllStandardOutput();
        told += process_.readAllStandardError();
        const int at = seen.indexOf("listening on ");
        const int end = seen.indexOf('\n', at);
        const int secureAt = told.indexOf("HTTPS on ");
        const int secureEnd = told.indexOf('\n', secureAt);
        if (at >= 0 && end > at && secureAt >= 0 && secureEnd > secureAt) {
            base_ = QString::fromLatin1(seen.mid(at + 13, end - at - 13)).trimmed();
            port_ = quint16(QUrl(base_).port());
            const QString secure = QString::fromLocal8Bit(told.mid(secureAt + 9, secureEnd - secureAt - 9));
            const int comma = secure.indexOf(QStringLiteral(", certificate "));
            tlsBase_ = secure.left(comma).trimmed();
            certificate_ = secure.mid(comma + 14).trimmed();
            return;
        }
    }
}

QByteArray LocalService::push(const QJsonObject& payload)
{
    const QJsonObject body{{QStringLiteral("payload"), payload}};
    return call("POST", "/_control/push", QJsonDocument(body).toJson(QJsonDocument::Compact));
}

LocalService::~LocalService()
{
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

QByteArray LocalService::call(const QByteArray& method, const QByteArray& target, const QByteArray& body,
                              const QByteArray& headers)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port_);
    if (!socket.waitForConnected(ControlTimeoutMs)) {
        return {};
    }
    socket.write(method + ' ' + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\n" + headers +
                 "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    QByteArray reply;
    while (socket.waitForReadyRead(ControlTimeoutMs) || socket.bytesAvailable()) {
        reply += socket.readAll();
        if (socket.state() != QAbstractSocket::ConnectedState && !socket.bytesAvailable()) {
            break;
        }
    }
    reply += socket.readAll();
    const int bodyStart = reply.indexOf("\r\n\r\n");
    return bodyStart < 0 ? QByteArray() : reply.mid(bodyStart + 4);
}

QJsonArray LocalService::journal()
{
    return QJsonDocument::fromJson(call("GET", "/_control/journal")).array();
}

QJsonArray LocalService::statisticsLogs()
{
    return QJsonDocument::fromJson(call("GET", "/_control/statistics")).array();
}

int LocalService::count(const QString& path)
{
    int seen = 0;
    for (const auto& entry : journal()) {
        seen += entry.toObject().value(QStringLiteral("path")).toString() == path ? 1 : 0;
    }
    return seen;
}

void LocalService::addFault(const QString& path, const QJsonObject& fault)
{
    QJsonObject body = fault;
    body.insert(QStringLiteral("path"), path);
    call("POST", "/_control/faults", QJsonDocument(body).toJson(QJsonDocument::Compact));
}

QByteArray LocalService::askAs(const QString& token, const QByteArray& method, const QByteArray& target,
                               const QByteArray& form)
{
    return call(method, target, form,
                "Cookie: DOVEZ=" + token.toLatin1() + "\r\nContent-Type: application/x-www-form-urlencoded\r\n");
}

ReelixApp::ReelixApp(const QString& display, const QString& service, const QString& dataFolder, const QString& album)
    : display_(display), service_(service), data_(dataFolder), album_(album)
{}

void ReelixApp::setSecureService(const QString& base, const QString& certificate)
{
    secureService_ = base;
    certificate_ = certificate;
}

bool ReelixApp::start(const QStringList& extraArguments)
{
    auto environment = journeyEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display_);
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Secrets stay in the journey's own data folder, never in the desktop's secret service.
    environment.insert(QStringLiteral("REELIX_KEYCHAIN"), QStringLiteral("file"));
    environment.insert(extraEnvironment_);
    if (!home_.isEmpty()) {
        for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "TMPDIR"}) {
            const QString folder = home_ + QLatin1Char('/') + QString::fromLatin1(name).toLower();
            QDir().mkpath(folder);
            environment.insert(QString::fromLatin1(name), folder);
        }
    }
    process_.setProcessEnvironment(environment);
    process_.setProcessChannelMode(QProcess::MergedChannels);
    QStringList arguments{QStringLiteral("--service"), service_, QStringLiteral("--data"), data_,
                          QStringLiteral("--photos"),  album_};
    if (!secureService_.isEmpty()) {
        arguments << QStringLiteral("--service-tls") << secureService_ << QStringLiteral("--service-ca")
                  << certificate_;
    }
    process_.start(QStringLiteral(REELIX_PROGRAM), arguments + extraArguments);
    return process_.waitForStarted();
}

ReelixApp::~ReelixApp()
{
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

int ReelixApp::terminate(std::chrono::milliseconds limit)
{
    ::kill(pid_t(process_.processId()), SIGTERM);
    if (!process_.waitForFinished(int(limit.count()))) {
        return -1;
    }
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
}

bool ReelixApp::kill(std::chrono::milliseconds limit)
{
    ::kill(pid_t(process_.processId()), SIGKILL);
    return process_.waitForFinished(int(limit.count()));
}

QString ReelixApp::output()
{
    output_ += QString::fromLocal8Bit(process_.readAll());
    return output_;
}

} // namespace journeys
