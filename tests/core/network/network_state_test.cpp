#include "network_fixture.h"

#include "core/network/bandwidth_usage_watcher.h"
#include "core/network/network_check_socket.h"
#include "core/network/network_state.h"
#include "platform/device/application.h"
#include "platform/net/reachability.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/notification_center.h"
#include "platform/storage/deployment.h"

#include <QUrlQuery>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using devservice::Fault;
using namespace std::chrono_literals;

namespace {

class Probe : public NetworkTest {
protected:
    Probe()
    {
        EXPECT_TRUE(platform::Deployment::shared().setServiceBase(QUrl(service.baseUrl())).ok());
        auto& center = platform::NotificationCenter::defaultCenter();
        enabled_ = center.addObserver(ZQDetectNetWorkEnableNotification, [this](const auto&) { ++enables; });
        disabled_ = center.addObserver(ZQDetectNetWorkDisableNotification, [this](const auto&) { ++disables; });
    }

    size_t probes() { return service.journal().count(NetWorkDetection::ProbePath); }

    /// Moves the clock in small steps, letting the network answer in between.
    void advance(std::chrono::seconds total)
    {
        for (auto step = 0s; step < total; step += 1s) {
            clock.advance(1s);
            testsupport::processEvents();
        }
    }

    platform::ManualClock clock;
    int enables = 0;
    int disables = 0;
    platform::Connection enabled_;
    platform::Connection disabled_;
};

} // namespace

TEST_F(Probe, PortalPagesRetryOnTheScheduleAndThenStop)
{
    service.faults().add(Fault{.path = NetWorkDetection::ProbePath, .times = Fault::Always, .portal = true});
    NetWorkDetection& prober = NetWorkDetection::sharedInstance();
    prober.startDetectNetWork();
    WAIT_UNTIL(disables == 1);
    EXPECT_FALSE(prober.isNetworkReachable());
    const std::vector<std::chrono::seconds> pauses{60s, 120s, 240s, 60s, 60s};
    for (size_t i = 0; i < pauses.size(); ++i) {
        advance(pauses[i] - 1s);
        EXPECT_EQ(probes(), i + 1) << "probe " << i + 2 << " came early";
        advance(1s);
        WAIT_UNTIL(probes() == i + 2);
        WAIT_UNTIL(disables == static_cast<int>(i) + 2);
    }
    advance(600s);
    EXPECT_EQ(probes(), 6u);
    EXPECT_EQ(prober.currentDetectCount(), 0);
    EXPECT_EQ(enables, 0);

    // Each probe asks with the time, fraction included.
    const auto entry = service.journal().entries(NetWorkDetection::ProbePath).front();
    EXPECT_TRUE(QString::fromStdString(entry.query).contains(QRegularExpression("^t=\\d+\\.\\d{6}$")));
}

TEST_F(Probe, AnImageMeansTheNetworkWorksAndTenSuccessesPauseProbing)
{
    NetWorkDetection& prober = NetWorkDetection::sharedInstance();
    prober.addNotification();
    for (int i = 1; i <= NetWorkDetection::SuccessLimit; ++i) {
        prober.startDetectNetWork();
        WAIT_UNTIL(enables == i);
    }
    EXPECT_TRUE(prober.isNetworkReachable());
    prober.startDetectNetWork();
    testsupport::processEvents();
    advance(2s);
    EXPECT_EQ(probes(), 10u);

    platform::NotificationCenter::defaultCenter().post(platform::kApplicationWillEnterForegroundNotification);
    EXPECT_EQ(prober.httpCheckCount(), 0);
    prober.startDetectNetWork();
    WAIT_UNTIL(enables == 11);
    EXPECT_EQ(disables, 0);
}

TEST_F(Probe, AStopEndsTheWaitAndAFailedTransportCountsAsAFailure)
{
    service.faults().add(Fault{.path = NetWorkDetection::ProbePath, .status = 503});
    NetWorkDetection& prober = NetWorkDetection::sharedInstance();
    prober.startDetectNetWork();
    WAIT_UNTIL(disables == 1);
    EXPECT_EQ(prober.currentDetectCount(), 2);
    prober.stopDetectNetWork();
    testsupport::processEvents();
    EXPECT_TRUE(prober.isNetworkReachable());
    EXPECT_EQ(prober.currentDetectCount(), 0);
    advance(120s);
    EXPECT_EQ(probes(), 1u);
}

TEST(NetworkUtility, EveryAnswerFollowsTheMonitorAndItsOverride)
{
    platform::Registry registry;
    // Without an override the answer is the system's, even before anything started the monitor.
    const bool systemWiFi =
        platform::Reachability::fromInterfaces("/sys/class/net") == platform::NetworkStatus::ViaWiFi;
    EXPECT_EQ(NetWorkUtility::wifiCheck(), systemWiFi);
    EXPECT_EQ(NetWorkUtility::isNetWorkEnable(), NetWorkUtility::connectCheck());

    struct Case {
        platform::NetworkStatus network;
        bool wifi, wwan, enabled;
    };
    const Case cases[] = {
        {platform::NetworkStatus::NotReachable, false, false, false}, // --network none, links up or not
        {platform::NetworkStatus::ViaCellular, false, true, true},
        {platform::NetworkStatus::ViaWiFi, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.network));
        platform::Reachability::shared().setOverride(c.network);
        EXPECT_EQ(NetWorkUtility::wifiCheck(), c.wifi);
        EXPECT_EQ(NetWorkUtility::wwanCheck(), c.wwan);
        EXPECT_EQ(NetWorkUtility::connectCheck(), c.wifi || c.wwan);
        EXPECT_EQ(NetWorkUtility::isNetWorkEnable(), c.enabled);
    }
}

TEST(NetworkMonitor, EveryReachabilityChangeIsRepostedOnceAndTheStartIsNone)
{
    platform::Registry registry;
    int switches = 0;
    auto observer = platform::NotificationCenter::defaultCenter().addObserver(
        ZQNetworkWifiSwitch, [&](const platform::Notification&) { ++switches; });
    auto& monitor = NetworkMonitorManage::sharedNetworkMonitorManage();
    platform::Reachability::shared().setOverride(platform::NetworkStatus::ViaWiFi);
    monitor.subscribeNetworkReachabilityNotifications();
    testsupport::processEvents();
    EXPECT_EQ(switches, 0) << "the monitor's start is no change";

    platform::Reachability::shared().setOverride(platform::NetworkStatus::NotReachable);
    WAIT_UNTIL(switches == 1);
    platform::Reachability::shared().setOverride(platform::NetworkStatus::ViaCellular);
    WAIT_UNTIL(switches == 2);
    testsupport::processEvents();
    EXPECT_EQ(switches, 2);
    monitor.unsubscribeFromNetworkReachabilityNotifications();
    platform::Reachability::shared().setOverride(platform::NetworkStatus::ViaWiFi);
    testsupport::processEvents();
    EXPECT_EQ(switches, 2);
}

namespace {

struct SocketOutcome : NetWorkCheckDelegate {
    void netWorkCheckSocketErr(NetWorkCheckSocket&) override { ++errors; }
    void netWorkCheckSocketDidConnnect(NetWorkCheckSocket& probe) override
    {
        ++connects;
        probe.close();
    }
    void netWorkCheckSocketOvertime(NetWorkCheckSocket&) override { ++overtimes; }
    int errors = 0;
    int connects = 0;
    int overtimes = 0;
};

} // namespace

TEST(SocketProbe, ConnectsRefusesAndTimesOut)
{
    platform::Registry registry;
    // A listening socket on a free loopback port.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    socklen_t length = sizeof(address);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const int port = ntohs(address.sin_port);

    auto outcome = std::make_shared<SocketOutcome>();
    NetWorkCheckSocket probe;
    probe.setDelegate(outcome);
    probe.createSocketStreamWithURLString(QStringLiteral("http://127.0.0.1:%1/").arg(port));
    WAIT_UNTIL(outcome->connects == 1);

    ::close(listener); // now nothing listens there
    probe.createSocketStreamWithURLString(QStringLiteral("http://127.0.0.1:%1/").arg(port));
    WAIT_UNTIL(outcome->errors == 1);
    probe.createSocketStreamWithURLString(QStringLiteral("no host"));
    EXPECT_EQ(outcome->errors, 2);
    probe.createSocketStreamWithURLString(QString());
    EXPECT_EQ(outcome->errors, 2);

    {
        platform::ManualClock clock;
        // An address that never answers inside the limit: a resolution that the test keeps waiting.
        probe.setOvertimeInterval(5);
        probe.createSocketStreamWithURLString(QStringLiteral("http://127.0.0.1:%1/").arg(port));
        clock.advance(std::chrono::seconds(6));
        EXPECT_EQ(outcome->overtimes, 1);
        testsupport::processEvents();
        EXPECT_EQ(outcome->errors, 2); // the late answer of the closed probe is dropped
    }
}

TEST(Bandwidth, FiveSampleMean)
{
    BandwidthBuffAdapter buffer;
    EXPECT_EQ(buffer.bufferBandwidth(), 0);
    std::int64_t last = 0;
    for (const int sample : {10, 20, 30, 40, 50, 60}) {
        last = buffer.bufferBandwithIncrease(sample);
    }
    EXPECT_EQ(last, 40);
    buffer.resetBuffer();
    EXPECT_EQ(buffer.bufferBandwidth(), 0);
}

TEST(Bandwidth, PerSecondAverageOfEachTransfer)
{
    platform::Registry registry;
    platform::ManualClock clock;
    BandwidthUsageWatcher watcher;
    watcher.addBandwidthUsageItemWithIdentifyKey("a", 0);
    EXPECT_TRUE(watcher.isRunning());
    for (int second = 0; second < 3; ++second) {
        watcher.updateFilesize(QString("1000"), "a");
        clock.advance(std::chrono::milliseconds(1000));
    }
    EXPECT_EQ(watcher.averageBandwidthUsedPerSecondWithIdentifyKey("a"), 1000);

    // A second without bytes empties the history at once.
    clock.advance(std::chrono::milliseconds(1000));
    EXPECT_EQ(watcher.averageBandwidthUsedPerSecondWithIdentifyKey("a"), 0);
    watcher.updateFilesize(500, 7);
    EXPECT_TRUE(watcher.isExistKey("7"));
    EXPECT_EQ(watcher.averageBandwidthUsedPerSecondWithIdentifyKey("7"), 500); // not yet measured

    watcher.removeBandwidthUsageItemWithIndetifyKey("a");
    EXPECT_TRUE(watcher.isRunning());
    watcher.removeBandwidthUsageItemWithIndetifyKey(7);
    EXPECT_FALSE(watcher.isRunning());
    watcher.addBandwidthUsageItemWithIdentifyKey("b", 0);
    EXPECT_TRUE(watcher.isRunning());
}
