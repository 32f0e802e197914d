#pragma once
/// Whether the device can reach the network, and over what: from the system's interfaces or an override.

#include "platform/runtime/timer.h"

#include <QString>

#include <atomic>
#include <memory>
#include <optional>

namespace platform {

/// Posted on the main thread once after start() and at every change, by the Reachability (the sender),
/// with userInfo {"status": the NetworkStatus as int, "localWiFi": the local Wi-Fi status as int}, both as
/// they were at the change.
inline constexpr const char* ReachabilityChangedNotification = "ReachabilityChanged";

enum class NetworkStatus : int { NotReachable = 0, ViaCellular = 1, ViaWiFi = 2 };

class Reachability {
public:
    static constexpr std::chrono::seconds PollInterval{2};

    static Reachability& shared();

    Reachability() = default;
    ~Reachability() = default;
    Reachability(const Reachability&) = delete;
    Reachability& operator=(const Reachability&) = delete;

    /// Watches the system; call on the main thread.
    void start();
    void stop();

    /// The internet connection.
    NetworkStatus status() const;
    /// The local Wi-Fi link: ViaWiFi while the connection goes over Wi-Fi, else NotReachable.
    NetworkStatus localWiFiStatus() const;

    /// Replaces what the system says (the app's --network option); nullopt returns to the system.
    void setOverride(std::optional<NetworkStatus> status);

    /// --network's words: "wifi", "cellular", "none".
    static std::optional<NetworkStatus> parse(const QString& word);

    /// Where the system's interfaces are read from; tests point it at a folder of their own.
    void setInterfacesFolder(const QString& folder);

    /// What the interfaces in `folder` (laid out as /sys/class/net) say: a wired or loopback-only network is
    /// Wi-Fi, a mobile broadband link alone is cellular, no interface up is none.
    static NetworkStatus fromInterfaces(const QString& folder);

private:
    void refresh();
    void post(NetworkStatus status);

    QString folder_ = QStringLiteral("/sys/class/net");
    std::atomic<NetworkStatus> current_{NetworkStatus::NotReachable};
    std::optional<NetworkStatus> override_;
    std::optional<NetworkStatus> posted_;
    bool started_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true); // posts in flight skip a dead monitor
    Timer poll_;
};

} // namespace platform
