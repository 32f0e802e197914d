#include "core/account/account_notifications.h"
#include "core/account/jx_account_manage.h"
#include "core/account/jx_user.h"
#include "core/data/video_creation_file_model.h"
#include "core/service/http_facade.h"
#include "core/service/zq_settings.h"
#include "core/transfer/trans_notifications.h"
#include "kits/push/notifex.h"
#include "screens/shell/app_push_handler.h"
#include "screens/shell/ui_manage.h"

#include "platform/net/http_client.h"
#include "platform/net/reachability.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/registry.h"
#include "platform/storage/atomic_file.h"
#include "platform/storage/deployment.h"
#include "platform/storage/sandbox.h"
#include "support/login/login_page.h"
#include "support/sandbox.h"
#include "support/service_fixture.h"
#include "support/wait.h"

#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <algorithm>

using namespace std::chrono_literals;

namespace {

const QByteArray Token = QByteArray::fromHex("00112233445566778899aabbccddeeff");

class World {
public:
    World(std::shared_ptr<platform::Sandbox> sandbox, testsupport::ServiceFixture& service)
    {
        qputenv("REELIX_KEYCHAIN", "file");
        platform::Sandbox::setCurrent(std::move(sandbox));
        auto& deployment = platform::Deployment::shared();
        (void)deployment.setServiceBase(QUrl(service.baseUrl()));
        const QString hosts = platform::Sandbox::current().temporary() + QStringLiteral("/hosts.json");
        (void)platform::writeFileAtomically(
            hosts, QStringLiteral(R"({"hosts": {"push.channel": "%1"}})").arg(service.tlsBaseUrl()).toUtf8());
        (void)deployment.merge(hosts, true);
        platform::HttpClient::shared().setExtraCaFile(service.certificateFile());
        platform::Reachability::shared().setOverride(platform::NetworkStatus::ViaWiFi);
    }

private:
    platform::Registry registry_;
};

QVariantMap failure()
{
    return {{QStringLiteral("error_code"), QStringLiteral("30607")},
            {QStringLiteral("error_msg"), QStringLiteral("x")}};
}

class PushHandling : public ::testing::Test {
protected:
    PushHandling() : clock(std::chrono::system_clock::time_point(std::chrono::seconds(1772446800)))
    {
        sandbox = platform::Sandbox::open(data.path()).value();
        world = std::make_unique<World>(sandbox, service);
        JXAccountManage::sharedJXAccountManage().handleApplicationLaunched({});
        auto& hooks = UIManage::hooks();
        hooks.checkVideoInfo = [this](const QString& id, bool showTips) { followed.emplace_back(id, showTips); };
        hooks.creationTaskWithVideoId = [](const QString& id) {
            return id == QLatin1String("v-task") ? QVariant(QStringLiteral("task of v-task")) : QVariant();
        };
        handler().setupRemoteNotification({});
        handler().registerDeviceToken(Token);
    }
    ~PushHandling() override { world.reset(); }

    static AppPushHandler& handler() { return AppPushHandler::sharedInstance(); }

    void logIn()
    {
        ASSERT_TRUE(testsupport::logInThroughTheLoginPage(service.url(QStringLiteral("/passport/login")),
                                                          QStringLiteral("dora")));
        WAIT_UNTIL(JXUser::isLogin());
    }

    std::size_t binds()
    {
        const auto requests = service.journal().entries("/rest/2.0/channel/channel");
        return static_cast<std::size_t>(std::count_if(requests.begin(), requests.end(), [](const auto& entry) {
            return entry.body.rfind("method=bind&", 0) == 0;
        }));
    }

    QUrlQuery lastUserReport()
    {
        const auto reports = service.journal().entries("/api/report/user");
        return reports.empty() ? QUrlQuery() : QUrlQuery(QString::fromStdString(reports.back().query));
    }

    platform::ManualClock clock;
    testsupport::ServiceFixture service;
    testsupport::TemporaryFolder data;
    std::shared_ptr<platform::Sandbox> sandbox;
    std::unique_ptr<World> world;
    std::vector<std::pair<QString, bool>> followed;
};

} // namespace

TEST_F(PushHandling, ASuccessfulBindIsStoredForTheUserAndReported)
{
    logIn();
    handler().bindChannel();
    WAIT_UNTIL(service.journal().count("/api/report/user") == 1u);
    ASSERT_TRUE(push::Notifex::getChannelId());
    EXPECT_EQ(ZQSettings::pushChannelID(), *push::Notifex::getChannelId());
    EXPECT_EQ(ZQSettings::pushBindUid(), *push::Notifex::getUserId());
    EXPECT_EQ(lastUserReport().queryItemValue(QStringLiteral("channel_id")), *push::Notifex::getChannelId());
    EXPECT_FALSE(handler().shouldBindChannel());
    EXPECT_EQ(handler().channelBindRetryCount(), 0u);

    // A confirmed logout clears the ids to "0" and reports it, though the logout cancels every request.
    auto cancelAll = platform::NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(ZQUserLoginOutNotification), [](const auto&) { HTTPFacade::cancelAllRequest(); });
    handler().removeKorvoPushNotification();
    EXPECT_EQ(ZQSettings::pushChannelID(), QStringLiteral("0"));
    EXPECT_TRUE(handler().shouldBindChannel());
    JXAccountManage::sharedJXAccountManage().logout();
    WAIT_UNTIL(service.journal().count("/api/report/user") == 2u);
    EXPECT_EQ(lastUserReport().queryItemValue(QStringLiteral("channel_id")), QStringLiteral("0"));
    EXPECT_EQ(lastUserReport().queryItemValue(QStringLiteral("bind_uid")), QStringLiteral("0"));
}

TEST_F(PushHandling, EachLoginAsksHowFarThePhotosAreAnalysedUntilTheServiceSaysDone)
{
    const std::string status = "/api/image/getuinfo";
    auto& coordinator = UIManage::sharedUIManage();
    coordinator.addNotification();
    int logins = 0;
    auto counted = platform::NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(ZQUserLoginInNotification), [&](const auto&) { ++logins; });
    auto relogIn = [&] {
        JXAccountManage::sharedJXAccountManage().logout();
        const int before = logins;
        logIn();
        WAIT_UNTIL(logins > before);
    };

    // Not analysed yet: the query frees its slot and the next login asks again.
    service.faults().add({.path = status, .times = devservice::Fault::Always, .errnoValue = 0});
    logIn();
    WAIT_UNTIL(service.journal().count(status) == 1u && coordinator.imageDiffStatusRequest() == UIManage::NoRequest);
    EXPECT_FALSE(ZQSettings::isImageDiffStatusFinish());
    relogIn();
    WAIT_UNTIL(service.journal().count(status) == 2u && coordinator.imageDiffStatusRequest() == UIManage::NoRequest);

    service.faults().clear();
    relogIn();
    WAIT_UNTIL(ZQSettings::isImageDiffStatusFinish() && coordinator.imageDiffStatusRequest() == UIManage::NoRequest);
    relogIn();
    testsupport::waitUntil([] { return false; }, 200ms);
    EXPECT_EQ(service.journal().count(status), 3u) << "a finished analysis is not asked for again";
}

TEST_F(PushHandling, FailedBindsAreRetriedTwiceTwoSecondsApart)
{
    logIn();
    service.faults().add({.path = "/rest/2.0/channel/channel", .times = devservice::Fault::Always, .status = 500});
    handler().bindChannel();
    WAIT_UNTIL(handler().channelBindRetryCount() == 1u);
    EXPECT_EQ(binds(), 1u);
    clock.advance(1900ms);
    EXPECT_EQ(binds(), 1u);
    clock.advance(100ms);
    WAIT_UNTIL(handler().channelBindRetryCount() == 2u);
    EXPECT_EQ(binds(), 2u);
    clock.advance(2s);
    WAIT_UNTIL(handler().channelBindRetryCount() == 3u);
    EXPECT_EQ(binds(), 3u);
    clock.advance(10s);
    testsupport::waitUntil([] { return false; }, 100ms);
    EXPECT_EQ(binds(), 3u) << "the third failure is not retried";
    EXPECT_EQ(service.journal().count("/api/report/user"), 0u);
}

TEST_F(PushHandling, ARetryDueAfterALogoutBindsNothing)
{
    logIn();
    const std::size_t before = binds();
    handler().onMethod(QStringLiteral("bind"), failure());
    JXAccountManage::sharedJXAccountManage().logout();
    handler().handleLogout();
    clock.advance(5s);
    testsupport::waitUntil([] { return false; }, 100ms);
    EXPECT_EQ(binds(), before);

    // A bind answered after the logout stores nothing for nobody.
    handler().onMethod(QStringLiteral("bind"), {{QStringLiteral("error_code"), 0},
                                                {QStringLiteral("channel_id"), QStringLiteral("c1")},
                                                {QStringLiteral("user_id"), QStringLiteral("u1")}});
    EXPECT_EQ(service.journal().count("/api/report/user"), 0u);
}

TEST_F(PushHandling, OnlyThisProductsVideoNotificationsAreFollowedUp)
{
    const QString video = QStringLiteral("v1");
    const struct {
        QVariantMap payload;
        bool followed;
    } cases[] = {
        {{{"from", "reelix"}, {"video_id", video}}, true},
        {{{"from", "other"}, {"video_id", video}}, false},
        {{{"from", "reelix"}, {"video_id", ""}}, false},
        {{{"from", "reelix"}, {"video_id", 42}}, false},
        {{{"video_id", video}}, false},
    };
    for (const auto& entry : cases) {
        followed.clear();
        handler().handlePushNotificationAtStateActive(entry.payload);
        handler().handlePushNotificationAtStateInactive(entry.payload);
        std::optional<platform::FetchResult> fetched;
        handler().handlePushNotificationAtStateBackground(entry.payload,
                                                          [&](platform::FetchResult result) { fetched = result; });
        ASSERT_TRUE(fetched);
        if (entry.followed) {
            EXPECT_EQ(followed, (std::vector<std::pair<QString, bool>>{{video, true}, {video, false}, {video, false}}));
            EXPECT_EQ(*fetched, platform::FetchResult::NewData);
        } else {
            EXPECT_TRUE(followed.empty());
            EXPECT_EQ(*fetched, platform::FetchResult::NoData);
        }
    }
}

TEST_F(PushHandling, ALocalNotificationOpensItsTaskWhileTheTaskExists)
{
    std::vector<QVariant> switched;
    auto observer = platform::NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(ZQSwitchToPersonalPageNotification),
        [&](const platform::Notification& notification) { switched.push_back(notification.object); });
    handler().handleLocalPushNotification({{QStringLiteral("ZQVideoCreateModelNewVideoID"), QStringLiteral("v-gone")}});
    handler().handleLocalPushNotification({{QStringLiteral("ZQVideoCreateModelNewVideoID"), 7}});
    EXPECT_TRUE(switched.empty());
    handler().handleLocalPushNotification({{QStringLiteral("ZQVideoCreateModelNewVideoID"), QStringLiteral("v-task")}});
    // Without a main screen yet (as at launch) the switch comes a turn later.
    WAIT_UNTIL(!switched.empty());
    ASSERT_EQ(switched.size(), 1u);
    EXPECT_EQ(switched[0].toString(), QStringLiteral("task of v-task"));
}

TEST_F(PushHandling, AFollowedUpVideoHoldsBackItsTipUntilItsRecordArrives)
{
    auto& ui = UIManage::sharedUIManage();
    ui.addNotification();
    std::vector<QString> tips;
    UIManage::hooks().showVideoTip = [&](const QVariant& task) { tips.push_back(task.value<VideoPointer>()->videoID); };
    std::vector<QVariant> switches;
    auto switched = platform::NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(ZQSwitchToPersonalPageNotification),
        [&](const platform::Notification& n) { switches.push_back(n.object); });
    auto statusChanged = [](const QString& id, VideoStatus status) {
        auto task = std::make_shared<VideoModel>();
        task->videoID = id;
        task->videoStatus = status;
        platform::NotificationCenter::defaultCenter().post(
            QString::fromLatin1(ZQVideoStatusChangedNotification),
            QVariantMap{{QString::fromLatin1(ZQVideoCreateModel), QVariant::fromValue(VideoPointer(task))}});
    };

    // The service lists no such video: the follow-up ends in an error and, without tips, a switch with no video.
    ui.checkVideoInfo(QStringLiteral("v-missing"), false);
    ui.checkVideoInfo(QStringLiteral("v-missing"), false);
    EXPECT_TRUE(ui.isVideoChecking(QStringLiteral("v-missing")));
    statusChanged(QStringLiteral("v-missing"), VideoStatus::Produced);
    statusChanged(QStringLiteral("v-other"), VideoStatus::LocalFailed);
    statusChanged(QStringLiteral("v-busy"), VideoStatus::Producing);
    EXPECT_EQ(tips, std::vector<QString>{QStringLiteral("v-other")});
    WAIT_UNTIL(!switches.empty());
    EXPECT_EQ(switches.size(), 1u);
    EXPECT_FALSE(switches.front().value<VideoPointer>());
    EXPECT_FALSE(ui.isVideoChecking(QStringLiteral("v-missing")));
    EXPECT_EQ(service.journal().count("/reelix/info"), 1u);

    statusChanged(QStringLiteral("v-missing"), VideoStatus::ServiceFailed);
    EXPECT_EQ(tips.back(), QStringLiteral("v-missing"));
}
