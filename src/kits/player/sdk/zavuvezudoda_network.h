#pragma once
/// The network type the player SDK reports: none, mobile or Wi-Fi, fed by the platform's reachability monitor.

#include "platform/runtime/connection.h"

#include <QString>

#include <atomic>
#include <functional>
#include <mutex>

namespace player {

class ZavuvezudodaNetwork {
public:
    /// Observes the reachability notification and takes the monitor's present status.
    ZavuvezudodaNetwork();
    static ZavuvezudodaNetwork& sharedInstance();

    /// "wifi" for 2, "3G" for 1, "connectionless" otherwise.
    QString getCurrentNewtorkType() const;
    int currentNetworkType() const;
    /// Told every new type; the delegate is not kept beyond this object's life.
    void setDelegate(std::function<void(int)> delegate);

private:
    void setCurrentNetworkType(int type);

    std::atomic_int type_{0};
    mutable std::mutex delegateMutex_;
    std::function<void(int)> delegate_;
    platform::Connection observer_;
};

} // namespace player
