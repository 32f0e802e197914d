#pragma once
/// Hands URLs to other apps: web and mail links to the desktop's opener, links of phone apps to stand-ins or "not
/// installed".

#include "platform/runtime/result.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <map>
#include <mutex>

namespace platform {

inline constexpr const char* kOtherAppsErrorDomain = "OtherAppsErrorDomain";

enum class OpenUrlError : int {
    Invalid = 1,      // not a URL, or one without a scheme
    Refused = 2,      // local files and paths are never handed out
    NotInstalled = 3, // no app on this device answers to the scheme
    LaunchFailed = 4, // the desktop's opener could not be started
};

class OtherApps {
public:
    /// Starts a program with an argument vector, never through a shell; true when it started.
    using Launcher = std::function<bool(const QString& program, const QStringList& arguments)>;
    /// A stand-in for another app: it receives the URLs of its scheme.
    using StandIn = std::function<void(const QUrl& url)>;

    OtherApps();

    /// The shared instance of the current registry.
    static OtherApps& shared();

    bool canOpenUrl(const QUrl& url) const;
    Status openUrl(const QUrl& url);

    /// The desktop program that opens web and mail links, empty when there is none.
    QString desktopOpener() const;

    /// Test ports: what starts the opener, and apps that stand in for those of a phone.
    void setLauncher(Launcher launcher);
    void setOpenerProgram(const QString& program);
    void installStandIn(const QString& scheme, StandIn standIn);
    void removeStandIn(const QString& scheme);

private:
    enum class Route { Refuse, Invalid, Desktop, StandIn, NotInstalled };
    Route routeFor(const QUrl& url) const;

    mutable std::mutex mutex_;
    Launcher launcher_;
    QString opener_;
    std::map<QString, StandIn> standIns_;
};

} // namespace platform
