#include "core/feed/video_player_unit.h"

#include "core/service/zq_settings.h"
#include "platform/net/reachability.h"

using platform::NetworkStatus;

bool VideoPlayerUnit::canAtuoPlay()
{
    const int setting = ZQSettings::videoAutoPlayModel();
    if (setting == AutoPlayNever) {
        return false;
    }
    switch (platform::Reachability::shared().status()) {
    case NetworkStatus::ViaWiFi:
        return true;
    case NetworkStatus::ViaCellular:
        return setting == AutoPlayAlways;
    case NetworkStatus::NotReachable:
        break;
    }
    return false;
}

QString VideoPlayerUnit::currentNetworkTypeString()
{
    switch (platform::Reachability::shared().status()) {
    case NetworkStatus::ViaCellular:
        return QStringLiteral("WWAN");
    case NetworkStatus::ViaWiFi:
        return QStringLiteral("WiFi");
    case NetworkStatus::NotReachable:
        break;
    }
    return QStringLiteral("None");
}
