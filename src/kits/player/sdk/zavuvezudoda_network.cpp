#include "kits/player/sdk/zavuvezudoda_network.h"

#include "platform/runtime/notification_center.h"
#include "platform/runtime/registry.h"

namespace player {

ZavuvezudodaNetwork::ZavuvezudodaNetwork()
{
    observer_ = platform::NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(ReachabilityChanged), [this](const platform::Notification& notification) {
            const int status = notification.object.toInt();
            setCurrentNetworkType(status == 2 ? 2 : status == 1 ? 1 : 0);
        });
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
    if (delegate_) {
        delegate_(type);
    }
}

void ZavuvezudodaNetwork::setDelegate(std::function<void(int)> delegate)
{
    delegate_ = std::move(delegate);
}

} // namespace player
