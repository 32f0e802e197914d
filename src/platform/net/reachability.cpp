#include "platform/net/reachability.h"

#include "platform/runtime/dispatch.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/registry.h"

#include <QDir>
#include <QFile>

namespace platform {

namespace {

QString readLine(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromLatin1(file.readLine()).trimmed();
}

/// Link types of /sys/class/net/X/type (the kernel's ARPHRD numbers).
constexpr int LoopbackType = 772;
constexpr int RawIpType = 519; // what mobile broadband modems use

bool isCellular(const QString& interface, int type)
{
    return type == RawIpType || interface.startsWith(QLatin1String("wwan")) ||
           interface.startsWith(QLatin1String("rmnet")) || interface.startsWith(QLatin1String("ppp"));
}

} // namespace

Reachability& Reachability::shared()
{
    return platform::shared<Reachability>();
}

NetworkStatus Reachability::fromInterfaces(const QString& folder)
{
    bool other = false;
    bool cellular = false;
    bool loopback = false;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)) {
        const QString base = dir.filePath(name);
        const QString state = readLine(base + QStringLiteral("/operstate"));
        const int flags = readLine(base + QStringLiteral("/flags")).toInt(nullptr, 16);
        const int type = readLine(base + QStringLiteral("/type")).toInt();
        const bool administrativelyUp = (flags & 0x1) != 0;
        // Loopback and many virtual links say "unknown" while they carry traffic.
        const bool up = state == QLatin1String("up") || (state == QLatin1String("unknown") && administrativelyUp);
        if (!up) {
            continue;
        }
        if (type == LoopbackType) {
            loopback = true;
        } else if (isCellular(name, type)) {
            cellular = true;
        } else {
            other = true;
        }
    }
    if (other) {
        return NetworkStatus::ViaWiFi;
    }
    if (cellular) {
        return NetworkStatus::ViaCellular;
    }
    // A desktop with loopback alone still reaches the local service: that counts as Wi-Fi, or nothing would upload.
    return loopback ? NetworkStatus::ViaWiFi : NetworkStatus::NotReachable;
}

void Reachability::start()
{
    if (started_) {
        return;
    }
    started_ = true;
    posted_.reset();
    refresh();
    poll_ = Timer::every(PollInterval, [this] { refresh(); });
}

void Reachability::stop()
{
    started_ = false;
    poll_.cancel();
}

NetworkStatus Reachability::status() const
{
    return current_.load();
}

namespace {

NetworkStatus localWiFiOf(NetworkStatus status)
{
    return status == NetworkStatus::ViaWiFi ? NetworkStatus::ViaWiFi : NetworkStatus::NotReachable;
}

} // namespace

NetworkStatus Reachability::localWiFiStatus() const
{
    return localWiFiOf(status());
}

void Reachability::setOverride(std::optional<NetworkStatus> status)
{
    runOnMainAndWait([&] {
        override_ = status;
        refresh();
    });
}

std::optional<NetworkStatus> Reachability::parse(const QString& word)
{
    if (word == QLatin1String("wifi")) {
        return NetworkStatus::ViaWiFi;
    }
    if (word == QLatin1String("cellular")) {
        return NetworkStatus::ViaCellular;
    }
    if (word == QLatin1String("none")) {
        return NetworkStatus::NotReachable;
    }
    return std::nullopt;
}

void Reachability::setInterfacesFolder(const QString& folder)
{
    runOnMainAndWait([&] {
        folder_ = folder;
        refresh();
    });
}

void Reachability::refresh()
{
    const NetworkStatus now = override_ ? *override_ : fromInterfaces(folder_);
    current_ = now;
    if (!started_ || posted_ == now) {
        return;
    }
    posted_ = now;
    post(now);
}

/// Posted in a later turn, so that start() and setOverride() return before observers run; each post tells
/// the status of its own change, whatever came after it.
void Reachability::post(NetworkStatus status)
{
    mainQueue().async([this, status, guard = std::weak_ptr<bool>(alive_)] {
        if (guard.lock()) {
            NotificationCenter::defaultCenter().post(
                QString::fromLatin1(ReachabilityChangedNotification), {},
                {{QStringLiteral("status"), static_cast<int>(status)},
                 {QStringLiteral("localWiFi"), static_cast<int>(localWiFiOf(status))}},
                this);
        }
    });
}

} // namespace platform
