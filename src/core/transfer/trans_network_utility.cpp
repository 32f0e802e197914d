#include "core/transfer/trans_network_utility.h"

#include "core/service/zq_settings.h"

#include "platform/net/reachability.h"

namespace {

platform::NetworkStatus currentStatus()
{
    return platform::Reachability::shared().status();
}

} // namespace

bool TransNetworkUtility::transNetworkCheck()
{
    switch (currentStatus()) {
    case platform::NetworkStatus::ViaWiFi:
        return true;
    case platform::NetworkStatus::ViaCellular:
        return !ZQSettings::wifiUpload();
    case platform::NetworkStatus::NotReachable:
        break;
    }
    return false;
}

TransReason TransNetworkUtility::getWaitReason()
{
    return getWaitReason(!ZQSettings::wifiUpload());
}

TransReason TransNetworkUtility::getWaitReason(bool allowCellular)
{
    switch (currentStatus()) {
    case platform::NetworkStatus::ViaWiFi:
        return TransReason::None;
    case platform::NetworkStatus::ViaCellular:
        return allowCellular ? TransReason::None : TransReason::WaitingForWifi;
    case platform::NetworkStatus::NotReachable:
        break;
    }
    return TransReason::WaitingForNetwork;
}
