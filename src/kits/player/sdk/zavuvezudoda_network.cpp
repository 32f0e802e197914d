#include "kits/player/sdk/zavuvezudoda_network.h"

#include "platform/net/reachability.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/registry.h"

namespace player {

namespace {

int typeFor(platform::NetworkStatus status)
{
    switch (status) {
    case platform::NetworkStatus::ViaWiFi:
        return 2;
    case platform::NetworkStatus::ViaCellular:
        return 1;
    case platform::NetworkStatus::NotReachable:
        break;
    }
    return 0;
}

} // namespace

ZavuvezudodaNetwork::ZavuvezudodaNetwork()
{
    observer_ = platform::NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(platform::ReachabilityChangedNotification),
        [this](const platform::Notification& notification) {
            const QVariant status = notification.userInfo.value(QStringLiteral("status"));
            if (status.isValid()) {
                setCurrentNetworkType(typeFor(static_cast<platform::NetworkStatus>(status.toInt())));
            }
        });
    type_ = typeFor(platform::Reachability::shared().status());
}

ZavuvezudodaNetwork& ZavuvezudodaNetwork::sharedInstance()
{
    return platform::shared<ZavuvezudodaNetwork>();
}

QString ZavuvezudodaNetwork::getCurrentNewtorkType() const
{
    switch (type_.load()) {
    case 2:
        return QStringLiteral("wifi");
    case 1:
        return QStringLiteral("3G");
    default:
        return QStringLiteral("connectionless");
    }
}

int ZavuvezudodaNetwork::currentNetworkType() const
{
    return type_;
}

void ZavuvezudodaNetwork::setCurrentNetworkType(int type)
{
    type_ = type;
    std::function<void(int)> delegate;
    {
        std::lock_guard lock(delegateMutex_);
        delegate = delegate_;
    }
    if (delegate) {
        delegate(type);
    }
}

void ZavuvezudodaNetwork::setDelegate(std::function<void(int)> delegate)
{
    std::lock_guard lock(delegateMutex_);
    delegate_ = std::move(delegate);
}

} // namespace player
