#include "platform/device/other_apps.h"

#include "platform/runtime/log.h"
#include "platform/runtime/registry.h"

#include <QProcess>
#include <QStandardPaths>

namespace platform {

namespace {

constexpr const char* kCategory = "device";

Error openError(OpenUrlError code, const QString& message)
{
    return makeError(QString::fromLatin1(kOtherAppsErrorDomain), static_cast<int>(code), message);
}

bool startDetached(const QString& program, const QStringList& arguments)
{
    return QProcess::startDetached(program, arguments);
}

/// The first desktop opener found on the search path, with the arguments that go before the URL.
std::pair<QString, QStringList> findOpener()
{
    if (QString path = QStandardPaths::findExecutable(QStringLiteral("xdg-open")); !path.isEmpty()) {
        return {path, {}};
    }
    if (QString path = QStandardPaths::findExecutable(QStringLiteral("gio")); !path.isEmpty()) {
        return {path, {QStringLiteral("open")}};
    }
    return {};
}

} // namespace

OtherApps::OtherApps() : launcher_(startDetached) {}

OtherApps& OtherApps::shared()
{
    return platform::shared<OtherApps>();
}

OtherApps::Route OtherApps::routeFor(const QUrl& url) const
{
    if (!url.isValid() || url.scheme().isEmpty()) {
        // A bare path parses as a relative URL without a scheme: it is local, so it is refused.
        return url.isValid() && !url.path().isEmpty() ? Route::Refuse : Route::Invalid;
    }
    const QString scheme = url.scheme().toLower();
    if (url.isLocalFile() || scheme == QLatin1String("file")) {
        return Route::Refuse;
    }
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        return url.host().isEmpty() ? Route::Invalid : Route::Desktop;
    }
    if (scheme == QLatin1String("mailto")) {
        return Route::Desktop;
    }
    std::lock_guard lock(mutex_);
    return standIns_.count(scheme) ? Route::StandIn : Route::NotInstalled;
}

bool OtherApps::canOpenUrl(const QUrl& url) const
{
    switch (routeFor(url)) {
    case Route::Desktop:
        return !desktopOpener().isEmpty();
    case Route::StandIn:
        return true;
    default:
        return false;
    }
}

Status OtherApps::openUrl(const QUrl& url)
{
    switch (routeFor(url)) {
    case Route::Invalid:
        return openError(OpenUrlError::Invalid, QStringLiteral("not a URL that can be opened"));
    case Route::Refuse:
        return openError(OpenUrlError::Refused, QStringLiteral("local files are not opened"));
    case Route::NotInstalled:
        return openError(OpenUrlError::NotInstalled,
                         QStringLiteral("no app for \"%1\" links is installed").arg(url.scheme()));
    case Route::StandIn: {
        StandIn standIn;
        {
            std::lock_guard lock(mutex_);
            standIn = standIns_.at(url.scheme().toLower());
        }
        standIn(url);
        return {};
    }
    case Route::Desktop:
        break;
    }

    QString program;
    QStringList arguments;
    Launcher launcher;
    {
        std::lock_guard lock(mutex_);
        launcher = launcher_;
        if (!opener_.isEmpty()) {
            program = opener_;
        }
    }
    if (program.isEmpty()) {
        std::tie(program, arguments) = findOpener();
    }
    if (program.isEmpty()) {
        return openError(OpenUrlError::LaunchFailed, QStringLiteral("this desktop has no program that opens links"));
    }
    // The URL travels as one encoded argument, so that nothing in it can act as an option or a command.
    arguments << QString::fromLatin1(url.toEncoded(QUrl::FullyEncoded));
    if (!launcher(program, arguments)) {
        logWarning(kCategory, QStringLiteral("cannot start ") + program);
        return openError(OpenUrlError::LaunchFailed, QStringLiteral("cannot start ") + program);
    }
    return {};
}

QString OtherApps::desktopOpener() const
{
    {
        std::lock_guard lock(mutex_);
        if (!opener_.isEmpty()) {
            return opener_;
        }
    }
    return findOpener().first;
}

void OtherApps::setLauncher(Launcher launcher)
{
    std::lock_guard lock(mutex_);
    launcher_ = launcher ? std::move(launcher) : Launcher(startDetached);
}

void OtherApps::setOpenerProgram(const QString& program)
{
    std::lock_guard lock(mutex_);
    opener_ = program;
}

void OtherApps::installStandIn(const QString& scheme, StandIn standIn)
{
    std::lock_guard lock(mutex_);
    standIns_[scheme.toLower()] = std::move(standIn);
}

void OtherApps::removeStandIn(const QString& scheme)
{
    std::lock_guard lock(mutex_);
    standIns_.erase(scheme.toLower());
}

} // namespace platform
