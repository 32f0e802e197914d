#include "core/network/network_state.h"

#include "core/network/network_check_socket.h"
#include "platform/device/application.h"
#include "platform/net/reachability.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/registry.h"
#include "platform/storage/deployment.h"

#include <QUrl>

#include <utility>

namespace {

platform::Reachability& monitor()
{
    auto& reachability = platform::Reachability::shared();
    if (platform::isMainThread()) {
        reachability.start(); // a monitor that nobody started yet would know nothing; starting twice is nothing
    }
    return reachability;
}

platform::NetworkStatus internetStatus()
{
    return monitor().status();
}

platform::NetworkStatus localWiFiStatus()
{
    return monitor().localWiFiStatus();
}

} // namespace

bool NetWorkUtility::wifiCheck()
{
    return internetStatus() == platform::NetworkStatus::ViaWiFi;
}

bool NetWorkUtility::wwanCheck()
{
    return internetStatus() == platform::NetworkStatus::ViaCellular;
}

bool NetWorkUtility::connectCheck()
{
    return wifiCheck() || wwanCheck();
}

bool NetWorkUtility::isNetWorkEnable()
{
    return wifiCheck() || localWiFiStatus() == platform::NetworkStatus::ViaWiFi || wwanCheck();
}

NetworkMonitorManage& NetworkMonitorManage::sharedNetworkMonitorManage()
{
    return platform::shared<NetworkMonitorManage>();
}

void NetworkMonitorManage::subscribeNetworkReachabilityNotifications()
{
    auto& reachability = platform::Reachability::shared();
    reachability.start();
    // The monitor also reports the status it starts with, perhaps in a later turn: only a status that differs
    // from the one known is a change.
    known_ = reachability.status();
    observer_ = platform::NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(platform::ReachabilityChangedNotification), [this](const platform::Notification& change) {
            const QVariant status = change.userInfo.value(QStringLiteral("status"));
            const auto now = status.isValid() ? static_cast<platform::NetworkStatus>(status.toInt())
                                              : platform::Reachability::shared().status();
            if (now == std::exchange(known_, now)) {
                return;
            }
            platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(ZQNetworkWifiSwitch));
        });
}

void NetworkMonitorManage::unsubscribeFromNetworkReachabilityNotifications()
{
    platform::Reachability::shared().stop();
    observer_.disconnect();
}

NetWorkDetection::NetWorkDetection() = default;

NetWorkDetection::~NetWorkDetection()
{
    lifetime_.disconnect();
    theHttpRequest_ = {};
    retryTimer_.cancel();
}

NetWorkDetection& NetWorkDetection::sharedInstance()
{
    return platform::shared<NetWorkDetection>();
}

void NetWorkDetection::onMainQueue(std::function<void()> task)
{
    platform::mainQueue().async([link = link_, task = std::move(task)] { link->invoke(task); });
}

void NetWorkDetection::addNotification()
{
    auto& center = platform::NotificationCenter::defaultCenter();
    foregroundObserver_ = center.addObserver(QString::fromLatin1(platform::kApplicationWillEnterForegroundNotification),
                                             [this](const platform::Notification&) { resetAndStop(); });
    logoutObserver_ = center.addObserver(QString::fromLatin1(ZQUserLoginOutNotification),
                                         [this](const platform::Notification&) { resetAndStop(); });
}

void NetWorkDetection::resetAndStop()
{
    httpCheckCount_ = 0;
    stopDetectNetWork();
}

void NetWorkDetection::startDetectNetWork()
{
    if (httpCheckCount_ >= SuccessLimit) {
        return;
    }
    onMainQueue([this] {
        checkNetWorkWithSocket();
        isNetworkReachable_ = true;
        stopTimer();
        startHttpCheck();
    });
}

void NetWorkDetection::stopDetectNetWork()
{
    onMainQueue([this] {
        cancelHttpCheck();
        isNetworkReachable_ = true;
        currentDetectCount_ = 0;
        stopTimer();
    });
}

QString NetWorkDetection::probeUrl(double secondsSince1970)
{
    const QUrl web(platform::Deployment::shared().host(QStringLiteral("cloud.web")));
    QUrl probe;
    probe.setScheme(QStringLiteral("http"));
    probe.setHost(web.host());
    probe.setPort(web.port());
    probe.setPath(QString::fromLatin1(ProbePath));
    // Six decimals: the default text of a number would keep only six digits in all.
    probe.setQuery(QStringLiteral("t=") + QString::number(secondsSince1970, 'f', 6));
    return probe.toString(QUrl::FullyEncoded);
}

void NetWorkDetection::startHttpCheck()
{
    cancelHttpCheck();
    platform::HttpRequest request(probeUrl(platform::secondsSince1970()));
    request.idleTimeout = ProbeTimeout;
    request.useCookieStore = false;
    platform::HttpReports reports;
    reports.finished = [this](const platform::HttpReply& reply) {
        const QString type = reply.headers.value(QStringLiteral("Content-Type")).value_or(QString());
        if (type.startsWith(QStringLiteral("image"))) {
            probeSucceeded();
        } else {
            probeFailed();
        }
    };
    reports.failed = [this](const platform::Error&, const platform::HttpReply&) { probeFailed(); };
    theHttpRequest_ = platform::HttpClient::shared().start(std::move(request), std::move(reports));
}

void NetWorkDetection::probeSucceeded()
{
    stopTimer();
    isNetworkReachable_ = true;
    onMainQueue([] {
        platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(ZQDetectNetWorkEnableNotification));
    });
    ++httpCheckCount_;
    theHttpRequest_.detach(); // it has ended; dropping it from inside its own report is not needed
}

void NetWorkDetection::probeFailed()
{
    isNetworkReachable_ = false;
    onMainQueue([] {
        platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(ZQDetectNetWorkDisableNotification));
    });
    theHttpRequest_.detach();
    startTimer();
}

void NetWorkDetection::cancelHttpCheck()
{
    theHttpRequest_.cancel();
    theHttpRequest_ = {};
}

void NetWorkDetection::checkNetWorkWithSocket()
{
    if (netWorkCheckSocket_) {
        netWorkCheckSocket_->close();
        netWorkCheckSocket_.reset();
    }
}

void NetWorkDetection::startTimer()
{
    stopTimer();
    if (currentDetectCount_ >= ScheduleEnd) {
        currentDetectCount_ = 0;
        return;
    }
    const size_t index = std::min<size_t>(static_cast<size_t>(currentDetectCount_), Pauses.size() - 1);
    currentDetectCount_ += ScheduleStep;
    retryTimer_ = platform::Timer::after(Pauses[index], [this] { startDetectNetWork(); });
}

void NetWorkDetection::stopTimer()
{
    retryTimer_.cancel();
}
