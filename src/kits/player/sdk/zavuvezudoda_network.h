#pragma once
/// The network type the player SDK reports: none, mobile or Wi-Fi, fed by the reachability notification.

#include "platform/runtime/connection.h"

#include <QString>

#include <atomic>
#include <functional>

namespace player {

class ZavuvezudodaNetwork {
public:
    /// Observed; its object is the reachability status: 0 not reachable, 1 mobile network, 2 Wi-Fi.
    static constexpr const char* ReachabilityChanged = "kNetworkReachabilityChangedNotification";

    ZavuvezudodaNetwork();
    static ZavuvezudodaNetwork& sharedInstance();

    /// "wifi" for 2, "3G" for 1, "connectionless" otherwise.
    QString getCurrentNewtorkType() const;
    int currentNetworkType() const;
    void setCurrentNetworkType(int type);
    /// Told every new type (not retained beyond the connection's life).
    void setDelegate(std::function<void(int)> delegate);

private:
    std::atomic_int type_{0};
    std::function<void(int)> delegate_;
    platform::Connection observer_;
};

} // namespace player
