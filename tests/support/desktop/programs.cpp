#include "support/desktop/programs.h"

#include "support/desktop/desktop.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QUrl>

#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace journeys {

namespace {

// A fresh service lays out its starter content (it encodes videos) before it says where it listens.
constexpr std::chrono::milliseconds StartLimit{90000};
constexpr int ControlTimeoutMs = 10000;

QProcessEnvironment journeyEnvironment(const Programs& programs)
{
    auto environment = QProcessEnvironment::systemEnvironment();
    for (const char* proxy : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
        environment.remove(QString::fromLatin1(proxy));
    }
    if (programs.adjustEnvironment) {
        programs.adjustEnvironment(environment);
    }
    return environment;
}

/// Starts the program of one of the journey's processes as `programs` says.
void startProgram(QProcess& process, const Programs& programs, const QString& program, const QStringList& arguments)
{
    if (programs.childSetup) {
        process.setChildProcessModifier(programs.childSetup);
    }
    if (!programs.workingFolder.isEmpty()) {
        process.setWorkingDirectory(programs.workingFolder);
    }
    process.start(program, arguments);
}

} // namespace

Programs Programs::built()
{
    return {QStringLiteral(REELIX_PROGRAM), QStringLiteral(REELIX_SERVICE_PROGRAM), {}, {}, {}};
}

bool makeAlbum(const QString& folder, int count)
{
    QProcess album;
    album.start(QStringLiteral(REELIX_ALBUM_PROGRAM), {folder, QString::number(count)});
    return album.waitForFinished(60000) && album.exitStatus() == QProcess::NormalExit && album.exitCode() == 0;
}

LocalService::LocalService(const Programs& programs) : programs_(programs)
{
    start(0, 0);
}

bool LocalService::start(quint16 port, quint16 tlsPort)
{
    process_.setProcessEnvironment(journeyEnvironment(programs_));
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    QStringList arguments{QStringLiteral("--port"), QString::number(port), QStringLiteral("--data"), folder_.path(),
                          QStringLiteral("--control")};
    if (tlsPort != 0) {
        arguments << QStringLiteral("--tls-port") << QString::number(tlsPort);
    }
    startProgram(process_, programs_, programs_.service, arguments);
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
            return true;
        }
    }
    return false;
}

void LocalService::stop()
{
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

bool LocalService::restart()
{
    const QString base = base_;
    const QString tlsBase = tlsBase_;
    stop();
    return start(quint16(QUrl(base).port()), quint16(QUrl(tlsBase).port())) && base_ == base && tlsBase_ == tlsBase;
}

QByteArray LocalService::push(const QJsonObject& payload, const QString& userId)
{
    QJsonObject body{{QStringLiteral("payload"), payload}};
    if (!userId.isEmpty()) {
        body.insert(QStringLiteral("user_id"), userId);
    }
    return call("POST", "/_control/push", QJsonDocument(body).toJson(QJsonDocument::Compact));
}

LocalService::~LocalService()
{
    stop();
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

ReelixApp::ReelixApp(const QString& display, const QString& service, const QString& dataFolder, const QString& album,
                     Programs programs)
    : programs_(std::move(programs)), display_(display), service_(service), data_(dataFolder), album_(album)
{}

void ReelixApp::setSecureService(const QString& base, const QString& certificate)
{
    secureService_ = base;
    certificate_ = certificate;
}

bool ReelixApp::start(const QStringList& extraArguments)
{
    auto environment = journeyEnvironment(programs_);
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
    startProgram(process_, programs_, programs_.app, arguments + extraArguments);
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
        threadsWhenItHung_ = readThreads();
        return -1;
    }
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
}

bool ReelixApp::kill(std::chrono::milliseconds limit)
{
    ::kill(pid_t(process_.processId()), SIGKILL);
    return process_.waitForFinished(int(limit.count()));
}

QString ReelixApp::readThreads() const
{
    const QString debugger = QStandardPaths::findExecutable(QStringLiteral("gdb"));
    if (debugger.isEmpty()) {
        return {};
    }
    QProcess gdb;
    gdb.setProcessChannelMode(QProcess::MergedChannels);
    gdb.start(debugger, {QStringLiteral("--batch"), QStringLiteral("-p"), QString::number(process_.processId()),
                         QStringLiteral("-ex"), QStringLiteral("thread apply all bt")});
    constexpr int DebuggerLimitMs = 60000;
    if (!gdb.waitForFinished(DebuggerLimitMs)) {
        gdb.kill();
        gdb.waitForFinished();
    }
    return QString::fromLocal8Bit(gdb.readAll());
}

QString ReelixApp::output()
{
    output_ += QString::fromLocal8Bit(process_.readAll());
    return output_;
}

} // namespace journeys
