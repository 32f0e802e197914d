#pragma once
/// Whether a transfer may run on the current network and, if not, why it waits.

#include "core/network/network_state.h"

#include "core/data/video_codes.h"

class TransNetworkUtility : public NetWorkUtility {
public:
    /// Wi-Fi: yes; cellular: unless uploads are Wi-Fi only; no network: no.
    static bool transNetworkCheck();
    /// None on Wi-Fi; on cellular WaitingForWifi when uploads are Wi-Fi only; WaitingForNetwork without network.
    static TransReason getWaitReason();
    static TransReason getWaitReason(bool allowCellular);
};
