#pragma once
/// The two real programs of a journey: the local service with its control API, and the app on a journey's display.

#include "support/sandbox.h"

#include <QJsonArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

namespace journeys {

/// Which copy of the two programs a journey starts, and how: the build's own, or another one (an installed copy),
/// with what runs in their processes before the program and the folder they start in.
struct Programs {
    QString app;
    QString service;
    /// System calls only: it runs between fork and exec (see QProcess::setChildProcessModifier).
    std::function<void()> childSetup;
    QString workingFolder; // empty: this process's
    /// Changes the environment that the programs get from this process (run in this process, before each start).
    std::function<void(QProcessEnvironment&)> adjustEnvironment;

    /// The programs of this build, started as they are.
    static Programs built();
};

/// reelix-devservice on a free loopback port, with its state in a folder of its own.
class LocalService {
public:
    explicit LocalService(const Programs& programs = Programs::built());
    ~LocalService();

    bool ok() const { return !base_.isEmpty(); }
    /// "http://127.0.0.1:<port>", what the app's --service takes.
    QString base() const { return base_; }
    /// "https://127.0.0.1:<port>" and the certificate it shows, what the app's --service-tls and --service-ca take.
    QString tlsBase() const { return tlsBase_; }
    QString certificate() const { return certificate_; }
    /// Ends the service, as an outage does; its data folder stays.
    void stop();
    /// Starts it again after stop(), on the same folder and ports; true once it listens there.
    bool restart();
    /// Sends a push with this payload to every bound device, or to the binding whose push user id is `userId`,
    /// through the control API; the reply's body.
    QByteArray push(const QJsonObject& payload, const QString& userId = {});
    /// Every request the service has seen, oldest first, as the control API lists them.
    QJsonArray journal();
    /// The statistics logs that the service took, decoded, oldest first.
    QJsonArray statisticsLogs();
    /// How many requests reached a path (exactly, without the query).
    int count(const QString& path);
    /// Answers the next `times` requests of `path` with `fault` (a JSON object of the control API).
    void addFault(const QString& path, const QJsonObject& fault);
    /// Takes back every fault not used up yet: the service answers as usual again.
    void clearFaults() { call("DELETE", "/_control/faults"); }
    /// Asks the service as the user whose session token is `token`, as the app does (the token in its cookie, a
    /// form as the body when given); the reply's body.
    QByteArray askAs(const QString& token, const QByteArray& method, const QByteArray& target,
                     const QByteArray& form = {});
    /// A form posted to `target` without a session, as the service's staff and peers post; the reply's body.
    QByteArray postForm(const QByteArray& target, const QByteArray& form)
    {
        return call("POST", target, form, "Content-Type: application/x-www-form-urlencoded\r\n");
    }
    /// A GET of `target` without a session (a public file, a portrait); the reply's body.
    QByteArray fetch(const QByteArray& target) { return call("GET", target); }

private:
    bool start(quint16 port, quint16 tlsPort);
    QByteArray call(const QByteArray& method, const QByteArray& target, const QByteArray& body = {},
                    const QByteArray& headers = "Content-Type: application/json\r\n");

    Programs programs_;
    testsupport::TemporaryFolder folder_;
    QProcess process_;
    QString base_;
    QString tlsBase_;
    QString certificate_;
    quint16 port_ = 0;
};

/// The reelix program with the given data folder and album, shown on `display`.
class ReelixApp {
public:
    ReelixApp(const QString& display, const QString& service, const QString& dataFolder, const QString& album,
              Programs programs = Programs::built());
    ~ReelixApp();

    /// Gives the program a home of its own: its desktop folders (data, caches, settings, state) and temporary
    /// files go below `folder`, where a test can look at everything it leaves outside its data folder.
    void setHome(const QString& folder) { home_ = folder; }
    /// Runs `setup` in the app's own process before the program starts (system calls only: it runs between fork
    /// and exec), e.g. to enter the namespaces that give it a file system of its own.
    void setChildSetup(std::function<void()> setup) { programs_.childSetup = std::move(setup); }
    /// Sends the requests of the https hosts to `base`, trusting `certificate` (the local service's TLS port).
    void setSecureService(const QString& base, const QString& certificate);
    /// Gives the program this environment variable besides the journey's own.
    void setEnvironment(const QString& name, const QString& value) { extraEnvironment_.insert(name, value); }
    /// Starts the program; the album may be filled before.
    bool start(const QStringList& extraArguments = {});

    bool started() const { return process_.state() == QProcess::Running; }
    qint64 pid() const { return process_.processId(); }

    /// Ends the app as the desktop does when its window closes; the exit status, or -1 if it did not end.
    int terminate(std::chrono::milliseconds limit);
    /// Ends the app at once with SIGKILL, as the system ends an app without a word; true once it is gone.
    bool kill(std::chrono::milliseconds limit);
    /// What the app wrote on its terminal so far.
    QString output();
    /// Where each thread of the app stood when it did not end within terminate()'s limit, as a debugger on this
    /// machine reads them; empty when it ended, or when there is no debugger.
    const QString& threadsWhenItHung() const { return threadsWhenItHung_; }

private:
    QString readThreads() const;

    QProcess process_;
    Programs programs_;
    QString display_;
    QString service_;
    QString secureService_;
    QString certificate_;
    QProcessEnvironment extraEnvironment_;
    QString data_;
    QString album_;
    QString home_;
    QString output_;
    QString threadsWhenItHung_;
};

/// Fills `folder` with `count` generated photos, as ./run does for an empty Pictures folder.
bool makeAlbum(const QString& folder, int count);

} // namespace journeys
