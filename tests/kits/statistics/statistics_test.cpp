#include "statistics_world.h"

#include "kits/statistics/korvo_tallyo_udid.h"
#include "kits/statistics/korvo_usage_stat.h"
#include "kits/statistics/korvo_usage_stat_controller.h"
#include "kits/statistics/korvo_usage_stat_log_manager.h"

#include "devservice/statistics/statistics_endpoints.h"
#include "platform/device/application.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/notification_center.h"
#include "platform/storage/keychain.h"
#include "platform/storage/user_defaults.h"
#include "support/sandbox.h"
#include "support/service_fixture.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

using namespace statistics;
using namespace std::chrono_literals;
using devservice::Fault;

namespace {

constexpr const char* AppKey = "7fb02a18c4";

// 10:20:00 UTC on some day: twenty minutes later the hour index rounds to the next hour.
const platform::Clock::WallTime Start = std::chrono::system_clock::time_point(std::chrono::seconds(1772446800));

/// A loopback server that answers the first request with headers and then one body byte per sendByte(), so that
/// bytes keep moving but the reply never ends.
class TricklingServer {
public:
    TricklingServer()
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length);
        ::listen(listener_, 1);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }

    ~TricklingServer()
    {
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }

    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }
    bool answering() const { return answering_; }
    bool closed() const { return closed_; }
    void sendByte() { ++wanted_; }
    int sent() const { return sent_; }

private:
    bool waitReadable(int fd)
    {
        pollfd entry{fd, POLLIN, 0};
        while (!stop_) {
            if (::poll(&entry, 1, 20) > 0) {
                return true;
            }
        }
        return false;
    }

    void serve()
    {
        if (!waitReadable(listener_)) {
            return;
        }
        const int peer = ::accept(listener_, nullptr, nullptr);
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos && waitReadable(peer)) {
            const ssize_t got = ::recv(peer, buffer, sizeof buffer, 0);
            if (got <= 0) {
                break;
            }
            request.append(buffer, static_cast<std::size_t>(got));
        }
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n";
        ::send(peer, head.data(), head.size(), MSG_NOSIGNAL);
        answering_ = true;
        pollfd entry{peer, POLLIN, 0};
        while (!stop_ && !closed_) {
            if (sent_ < wanted_ && ::send(peer, "x", 1, MSG_NOSIGNAL) == 1) {
                ++sent_;
            }
            // The rest of the request body is read and dropped; a read of nothing is the client hanging up.
            if (::poll(&entry, 1, 20) > 0 && ::recv(peer, buffer, sizeof buffer, 0) <= 0) {
                closed_ = true;
            }
        }
        ::close(peer);
    }

    int listener_ = -1;
    quint16 port_ = 0;
    std::thread thread_;
    std::atomic_bool stop_{false};
    std::atomic_bool answering_{false};
    std::atomic_bool closed_{false};
    std::atomic_int wanted_{0};
    std::atomic_int sent_{0};
};

class Statistics : public ::testing::Test {
protected:
    Statistics() : clock(Start)
    {
        sandbox = platform::Sandbox::open(data.path()).value();
        launch();
    }

    ~Statistics() override { world.reset(); }

    void launch()
    {
        world.reset();
        world = std::make_unique<testsupport::StatisticsWorld>(sandbox, service.baseUrl());
    }

    /// The app's own start-up sequence.
    KorvoUsageStat& startLikeTheApp()
    {
        auto& stat = KorvoUsageStat::defaultStat();
        stat.setEnableExceptionLog(false);
        stat.setChannelId(QStringLiteral("web"));
        stat.setLogSendWifiOnly(true);
        stat.startWithAppId(QString::fromLatin1(AppKey));
        return stat;
    }

    void settle() { KorvoUsageStatLogManager::sharedManager().waitUntilIdle(); }

    void leaveFor(platform::Clock::Duration away)
    {
        platform::NotificationCenter::defaultCenter().post(
            QString::fromLatin1(platform::kApplicationDidEnterBackgroundNotification));
        settle();
        clock.advance(away);
        platform::NotificationCenter::defaultCenter().post(
            QString::fromLatin1(platform::kApplicationWillEnterForegroundNotification));
        settle();
    }

    std::size_t uploads() { return service.journal().count("/app.gif"); }
    std::vector<nlohmann::json> logs() { return devservice::statisticsLogs(service.service()); }
    QVariantMap storedLog() const
    {
        return platform::UserDefaults::standard().value(QString::fromLatin1(kLogKey)).toMap();
    }

    platform::ManualClock clock;
    testsupport::ServiceFixture service;
    testsupport::TemporaryFolder data;
    std::shared_ptr<platform::Sandbox> sandbox;
    std::unique_ptr<testsupport::StatisticsWorld> world;
};

TEST_F(Statistics, EventsAndSessionGoOutAfterAReturnOfThirtySecondsWithTheHeader)
{
    auto& stat = startLikeTheApp();
    settle();
    ASSERT_EQ(uploads(), 1u); // strategy 0 sends the (blank) log at start
    stat.pageviewStartWithName(QStringLiteral("feed"));
    for (int i = 0; i < 3; ++i) {
        stat.logEvent(QStringLiteral("share"), QStringLiteral("weixin"));
        clock.advance(1500ms);
    }
    leaveFor(30s);
    ASSERT_EQ(uploads(), 2u);

    const auto log = logs().back();
    ASSERT_EQ(log["ev"].size(), 1u);
    EXPECT_EQ(log["ev"][0]["c"], 3);
    EXPECT_EQ(log["ev"][0]["s"], "0|1500|3000|");
    ASSERT_EQ(log["pr"].size(), 1u);
    EXPECT_EQ(log["pr"][0]["p"][0]["n"], "feed");
    const auto& header = log["he"];
    EXPECT_EQ(header["k"], AppKey);
    EXPECT_EQ(header["v"], "3.3.2.2");
    EXPECT_EQ(header["sq"], 0);
    EXPECT_EQ(header["c"], "web");
    EXPECT_EQ(header["l"], "wifi");
    EXPECT_EQ(header["i"], stat.cuid().toStdString());
    EXPECT_FALSE(stat.cuid().isEmpty());
    EXPECT_TRUE(header["t"].is_number_integer());
    // The uploaded session continues as a new one: the page that leaving ended runs again.
    EXPECT_EQ(KorvoUsageStatController::sharedController().currentPageView()->value(QStringLiteral("n")),
              QStringLiteral("feed"));

    const QString cuid = stat.cuid();
    launch();
    startLikeTheApp();
    settle();
    EXPECT_EQ(logs().back()["he"]["i"], cuid.toStdString()) << "the kept device id survives a restart";
}

TEST_F(Statistics, ShortAbsencesAndCellularSendNothing)
{
    auto& stat = startLikeTheApp();
    settle();
    stat.pageviewStartWithName(QStringLiteral("feed"));
    const QString sessionId = KorvoUsageStatController::sharedController().session()->Id();
    leaveFor(29s);
    EXPECT_EQ(uploads(), 1u);
    EXPECT_EQ(KorvoUsageStatController::sharedController().session()->Id(), sessionId);
    EXPECT_TRUE(KorvoUsageStatController::sharedController().currentPageView().has_value());

    platform::Reachability::shared().setOverride(platform::NetworkStatus::ViaCellular);
    const qint64 before = KorvoUsageStatLogManager::sharedManager().lastSendTimestamp();
    leaveFor(31s);
    EXPECT_EQ(uploads(), 1u);
    EXPECT_NE(KorvoUsageStatController::sharedController().session()->Id(), sessionId);
    EXPECT_GT(KorvoUsageStatLogManager::sharedManager().lastSendTimestamp(), before) << "the send time is kept";
}

TEST_F(Statistics, AFailedUploadKeepsTheLogForTheNextSend)
{
    auto& stat = startLikeTheApp();
    settle();
    stat.logEvent(QStringLiteral("a"), QStringLiteral("b"));
    service.faults().add({.path = "/app.gif", .status = 500});
    leaveFor(30s);
    EXPECT_EQ(uploads(), 2u);
    EXPECT_EQ(logs().size(), 1u);
    EXPECT_EQ(storedLog().value(QStringLiteral("ev")).toList().size(), 1);

    leaveFor(30s);
    ASSERT_EQ(logs().size(), 2u);
    EXPECT_EQ(logs().back()["ev"].size(), 1u);
    EXPECT_TRUE(storedLog().value(QStringLiteral("ev")).toList().isEmpty());
}

TEST_F(Statistics, AQuickReturnWhileAnUploadStallsRestartsThePageThatLeavingEnded)
{
    service.faults().add({.path = "/app.gif", .stallAt = 0});
    auto& stat = startLikeTheApp();
    WAIT_UNTIL(service.faults().stalledCount() == 1);
    stat.setEnableDebugOn(true);
    stat.pageviewStartWithName(QStringLiteral("feed"));
    auto& center = platform::NotificationCenter::defaultCenter();
    // The session's put waits behind the stalled send; the return must still see what leaving put.
    center.post(QString::fromLatin1(platform::kApplicationDidEnterBackgroundNotification));
    clock.advance(2s);
    center.post(QString::fromLatin1(platform::kApplicationWillEnterForegroundNotification));
    const auto page = KorvoUsageStatController::sharedController().currentPageView();
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(page->value(QStringLiteral("n")), QStringLiteral("feed"));

    // The facade ends while the upload still runs: the store finishes it first.
    service.faults().resumeStalled();
    world.reset();
    EXPECT_EQ(logs().size(), 1u);
}

TEST_F(Statistics, AnUploadThatKeepsTricklingEndsAtItsTotalTimeOut)
{
    TricklingServer trickle;
    world.reset();
    world = std::make_unique<testsupport::StatisticsWorld>(sandbox, trickle.baseUrl());
    startLikeTheApp();
    ASSERT_TRUE(testsupport::waitUntil([&] { return trickle.answering(); }));
    // A byte a second never lets the idle time-out pass.
    for (int second = 1; second <= 9; ++second) {
        trickle.sendByte();
        ASSERT_TRUE(testsupport::waitUntil([&] { return trickle.sent() == second; }));
        std::this_thread::sleep_for(60ms);
        clock.advance(1s);
    }
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(trickle.closed()) << "nine seconds in, the upload still runs";
    clock.advance(1s);
    ASSERT_TRUE(testsupport::waitUntil([&] { return trickle.closed(); }));
    settle();
}

TEST_F(Statistics, AnUnknownAppKeyIsRefusedAndTheLogKept)
{
    auto& stat = KorvoUsageStat::defaultStat();
    stat.startWithAppId(QStringLiteral("0000000000"));
    stat.logEvent(QStringLiteral("a"), QStringLiteral("b"));
    settle();
    KorvoUsageStatController::sharedController().sendLog();
    settle();
    EXPECT_EQ(uploads(), 2u);
    EXPECT_TRUE(logs().empty());
    EXPECT_EQ(storedLog().value(QStringLiteral("ev")).toList().size(), 1);
}

TEST_F(Statistics, StartNeedsAKeyOnceAndRecordingBeforeItIsAFault)
{
    auto& stat = KorvoUsageStat::defaultStat();
    EXPECT_THROW(stat.pageviewStartWithName(QStringLiteral("feed")), InvalidAppKeyException);
    stat.startWithAppId(QString());
    EXPECT_FALSE(KorvoUsageStatController::sharedController().started());
    stat.startWithAppId(QString::fromLatin1(AppKey));
    stat.startWithAppId(QStringLiteral("other"));
    EXPECT_EQ(KorvoUsageStatController::sharedController().appId(), QString::fromLatin1(AppKey));
    EXPECT_NO_THROW(stat.logEvent(QString(), QStringLiteral("ignored")));

    stat.setSessionResumeInterval(900);
    EXPECT_EQ(stat.sessionResumeInterval(), 600);
    stat.setSessionResumeInterval(-5);
    EXPECT_EQ(stat.sessionResumeInterval(), 0);
}

TEST_F(Statistics, OnlyThePageViewUnderWayIsRecorded)
{
    auto& stat = startLikeTheApp();
    auto& controller = KorvoUsageStatController::sharedController();
    stat.pageviewStartWithName(QStringLiteral("A"));
    stat.pageviewStartWithName(QStringLiteral("B"));
    clock.advance(2s);
    stat.pageviewEndWithName(QStringLiteral("A"));
    EXPECT_TRUE(controller.session()->pageViews().isEmpty());
    stat.pageviewEndWithName(QStringLiteral("B"));
    settle();
    const QVariantList pages = controller.session()->pageViews();
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(pages[0].toMap().value(QStringLiteral("n")), QStringLiteral("B"));
    EXPECT_EQ(pages[0].toMap().value(QStringLiteral("d")).toLongLong(), 2000);
    EXPECT_FALSE(pages[0].toMap().contains(QStringLiteral("s")));
    const QVariantList stored = storedLog().value(QStringLiteral("pr")).toList();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].toMap().value(QStringLiteral("p")).toList().size(), 1);

    // Nothing was under way on leaving, so nothing starts on return.
    leaveFor(5s);
    EXPECT_FALSE(controller.currentPageView().has_value());
}

TEST_F(Statistics, TimedEventsAndTheHourOfCountedOnes)
{
    auto& stat = startLikeTheApp();
    stat.eventStart(QStringLiteral("play"), QStringLiteral("hot"));
    clock.advance(4s);
    stat.eventStart(QStringLiteral("play"), QStringLiteral("hot")); // ends the first
    clock.advance(1s);
    stat.eventEnd(QStringLiteral("play"), QStringLiteral("hot"));
    stat.eventEnd(QStringLiteral("never"), QStringLiteral("started"));
    stat.logEventWithDurationTime(QStringLiteral("load"), QStringLiteral("x"), 700);
    stat.logEvent(QStringLiteral("load"), QStringLiteral("x")); // no merge into the timed record
    clock.advance(20min);                                       // 10:40: the hour rounds apart from 10:20
    stat.logEvent(QStringLiteral("load"), QStringLiteral("x"));
    settle();

    const QVariantList events = storedLog().value(QStringLiteral("ev")).toList();
    ASSERT_EQ(events.size(), 5);
    EXPECT_EQ(events[0].toMap().value(QStringLiteral("d")).toLongLong(), 4000);
    EXPECT_EQ(events[1].toMap().value(QStringLiteral("d")).toLongLong(), 1000);
    EXPECT_EQ(events[2].toMap().value(QStringLiteral("s")), QStringLiteral("0"));
    EXPECT_EQ(events[2].toMap().value(QStringLiteral("d")).toLongLong(), 700);
    EXPECT_EQ(events[3].toMap().value(QStringLiteral("s")), QStringLiteral("0|"));
    EXPECT_EQ(events[4].toMap().value(QStringLiteral("c")).toLongLong(), 1);
}

TEST_F(Statistics, SendStrategies)
{
    auto& stat = KorvoUsageStat::defaultStat();
    stat.setLogStrategy(2);
    stat.setLogSendInterval(48);
    stat.startWithAppId(QString::fromLatin1(AppKey));
    settle();
    EXPECT_EQ(KorvoUsageStatController::sharedController().sendTimerPeriod(), std::chrono::seconds(24h));
    EXPECT_EQ(uploads(), 1u);
    clock.advance(24h);
    settle();
    EXPECT_EQ(uploads(), 2u);

    launch();
    auto& daily = KorvoUsageStat::defaultStat();
    daily.setLogStrategy(1);
    daily.startWithAppId(QString::fromLatin1(AppKey));
    settle();
    EXPECT_EQ(uploads(), 2u) << "sent less than a day ago";
}

class LogStore : public Statistics {
protected:
    KorvoUsageStatLogManager& logs() { return KorvoUsageStatLogManager::sharedManager(); }

    /// A session record whose JSON makes the log exactly `total` bytes long.
    QVariantMap sessionFilling(qsizetype total)
    {
        QVariantMap record{{QStringLiteral("i"), QStringLiteral("1")}, {QStringLiteral("x"), QString()}};
        const qsizetype missing = total - logs().logSize() - KorvoUsageStatLogManager::getOBJSizeForJSON(record);
        record.insert(QStringLiteral("x"), QString(missing, u'a'));
        return record;
    }
};

TEST_F(LogStore, ASessionPutRollsTheLogOverAtExactly200Kilobytes)
{
    const auto oldLogs = [] {
        return platform::UserDefaults::standard().value(QString::fromLatin1(kOldLogsKey)).toList();
    };
    logs().putSession(sessionFilling(kRollOverSize - 1));
    logs().waitUntilIdle();
    EXPECT_TRUE(oldLogs().isEmpty());
    EXPECT_EQ(storedLog().value(QStringLiteral("pr")).toList().size(), 1);

    // A new session that brings the log to the threshold starts the next log on its own.
    QVariantMap second = sessionFilling(kRollOverSize);
    second.insert(QStringLiteral("i"), QStringLiteral("2"));
    logs().putSession(second);
    logs().waitUntilIdle();
    ASSERT_EQ(oldLogs().size(), 1);
    EXPECT_EQ(oldLogs()[0].toMap().value(QStringLiteral("pr")).toList().size(), 1);
    const QVariantList current = storedLog().value(QStringLiteral("pr")).toList();
    ASSERT_EQ(current.size(), 1);
    EXPECT_EQ(current[0].toMap().value(QStringLiteral("i")), QStringLiteral("2"));
}

TEST_F(LogStore, CrashRecordsAreCappedButASingleLargeOneStays)
{
    const auto crash = [](int size, int id) {
        return QVariantMap{{QStringLiteral("t"), id}, {QStringLiteral("c"), QString(size, u'x')}};
    };
    logs().putException(crash(6000, 1));
    EXPECT_EQ(storedLog().value(QStringLiteral("ex")).toList().size(), 1);
    logs().putException(crash(3000, 2));
    logs().putException(crash(3000, 3));
    const QVariantList crashes = storedLog().value(QStringLiteral("ex")).toList();
    ASSERT_EQ(crashes.size(), 1);
    EXPECT_EQ(crashes[0].toMap().value(QStringLiteral("t")).toInt(), 3);
}

TEST_F(LogStore, FailedOldLogsStayInOrder)
{
    auto& stat = KorvoUsageStat::defaultStat();
    stat.setLogStrategy(9); // no automatic send
    stat.startWithAppId(QString::fromLatin1(AppKey));
    QVariantMap first = KorvoUsageStatLogManager::createBlankLog();
    first.insert(QStringLiteral("ev"), QVariantList{QVariantMap{{QStringLiteral("i"), QStringLiteral("first")}}});
    QVariantMap second = KorvoUsageStatLogManager::createBlankLog();
    second.insert(QStringLiteral("ev"), QVariantList{QVariantMap{{QStringLiteral("i"), QStringLiteral("second")}}});
    (void)platform::UserDefaults::standard().setValue(QString::fromLatin1(kOldLogsKey), QVariantList{first, second});
    service.faults().add({.path = "/app.gif", .status = 503});

    KorvoUsageStatController::sharedController().sendLog();
    logs().waitUntilIdle();
    const QVariantList old = platform::UserDefaults::standard().value(QString::fromLatin1(kOldLogsKey)).toList();
    ASSERT_EQ(old.size(), 1);
    EXPECT_EQ(old[0].toMap().value(QStringLiteral("ev")).toList()[0].toMap().value(QStringLiteral("i")),
              QStringLiteral("first"));
    EXPECT_EQ(logs().logSentIndexPerSession(), 2);
    EXPECT_EQ(KorvoUsageStatController::sharedController().session()->logSentCount(), 2);
    ASSERT_EQ(this->Statistics::logs().size(), 2u);
    EXPECT_EQ(this->Statistics::logs()[1]["he"]["sq"], 1);
}

TEST_F(Statistics, TheDeviceIdIsKeptAndADamagedItemReplaced)
{
    const platform::KeychainItem item{QString::fromLatin1(kDeviceIdItem), QString::fromLatin1(kDeviceIdItem), {}};
    const QString first = KorvoTallyoUDID::value();
    EXPECT_FALSE(first.isEmpty());
    EXPECT_EQ(unarchiveKeptString(platform::Keychain::shared().password(item).value().value()), first);
    launch(); // a new run makes a new generated id, but the kept one wins
    EXPECT_EQ(KorvoTallyoUDID::value(), first);

    ASSERT_TRUE(platform::Keychain::shared().setPassword(item, QByteArrayLiteral("not an archive")).ok());
    const QString replaced = KorvoTallyoUDID::value();
    EXPECT_FALSE(replaced.isEmpty());
    EXPECT_EQ(KorvoTallyoUDID::value(), replaced);
    EXPECT_EQ(KorvoTallyoUDID::macAddress(), KorvoUsageStatDeviceInfo::getMacAddress());
    EXPECT_FALSE(KorvoUsageStatDeviceInfo::getNOP().has_value()) << "a desktop has no SIM";
}

} // namespace
