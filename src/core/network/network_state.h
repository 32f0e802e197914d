#pragma once
/// Whether and how the app is online: instant reachability answers, the re-posting of reachability changes, and
/// the prober that fetches a small image from the cloud web host until the network works again.

#include "core/util/base_manage.h"
#include "platform/net/http_client.h"
#include "platform/net/reachability.h"
#include "platform/runtime/connection.h"
#include "platform/runtime/timer.h"

#include <QString>

#include <array>
#include <atomic>
#include <chrono>
#include <memory>

class NetWorkCheckSocket;

/// Tells observers to re-evaluate their Wi-Fi-only rules.
inline constexpr const char* ZQNetworkWifiSwitch = "ZQNetworkWifiSwitch";
inline constexpr const char* ZQDetectNetWorkEnableNotification = "ZQDetectNetWorkEnableNotification";
inline constexpr const char* ZQDetectNetWorkDisableNotification = "ZQDetectNetWorkDisableNotification";

/// Answers from the platform's reachability (the system's, or --network): the internet connection and the local
/// Wi-Fi link.
class NetWorkUtility {
public:
    static bool wifiCheck();
    static bool wwanCheck();
    static bool connectCheck();
    /// Wi-Fi or cellular to the internet, or a local Wi-Fi link.
    static bool isNetWorkEnable();
};

/// Re-posts every reachability change as ZQNetworkWifiSwitch; the status the monitor starts with is no change.
class NetworkMonitorManage : public BaseManage {
public:
    static NetworkMonitorManage& sharedNetworkMonitorManage();

    void subscribeNetworkReachabilityNotifications();
    void unsubscribeFromNetworkReachabilityNotifications();

private:
    platform::NetworkStatus known_ = platform::NetworkStatus::NotReachable;
    platform::Connection observer_;
};

/// Probes the cloud web host after a connection failure, retrying on a growing schedule, and posts the outcome.
class NetWorkDetection {
public:
    static constexpr const char* ProbePath = "/res/static/thirdparty/connect.jpg";
    static constexpr std::chrono::seconds ProbeTimeout{40};
    static constexpr int SuccessLimit = 10; // successful probes before probing pauses until a reset
    static constexpr int ScheduleEnd = 10;  // the count at which a run of failures stops probing
    static constexpr int ScheduleStep = 2;
    /// Pauses by the count of the schedule; counts above the table wait the last entry.
    static constexpr std::array<std::chrono::seconds, 6> Pauses{std::chrono::seconds(60),  std::chrono::seconds(60),
                                                                std::chrono::seconds(120), std::chrono::seconds(60),
                                                                std::chrono::seconds(240), std::chrono::seconds(60)};

    NetWorkDetection();
    ~NetWorkDetection();
    static NetWorkDetection& sharedInstance();

    /// Observes the foreground entry and the logout; each resets the success count and stops probing.
    void addNotification();
    void startDetectNetWork();
    void stopDetectNetWork();

    void startHttpCheck();
    void cancelHttpCheck();
    /// Closes and drops a socket probe, if there is one; the prober never makes one itself.
    void checkNetWorkWithSocket();
    void startTimer();
    void stopTimer();

    bool isNetworkReachable() const { return isNetworkReachable_; }
    int currentDetectCount() const { return currentDetectCount_; }
    int httpCheckCount() const { return httpCheckCount_; }
    /// Read the status of a monitor that is never set, so both answer false.
    bool isWifiNetWork() const { return false; }
    bool isWWANNetWork() const { return false; }

    /// The probe's address: plain HTTP on the cloud web host.
    static QString probeUrl(double secondsSince1970);

private:
    void probeSucceeded();
    void probeFailed();
    void resetAndStop();
    void onMainQueue(std::function<void()> task);

    std::unique_ptr<NetWorkCheckSocket> netWorkCheckSocket_;
    std::atomic_bool isNetworkReachable_{true};
    int currentDetectCount_ = 0;
    platform::Timer retryTimer_;
    platform::HttpTask theHttpRequest_;
    std::atomic_int httpCheckCount_{0};
    platform::Connection foregroundObserver_;
    platform::Connection logoutObserver_;
    // Hops to the main queue run through this link, which the prober cuts when it goes.
    std::shared_ptr<platform::detail::Link> link_ = std::make_shared<platform::detail::Link>();
    platform::Connection lifetime_{link_};
};
