#include "kits/push/notifex.h"
#include "kits/push/notifex_statistics.h"
#include "kits/push/notifex_utility.h"
#include "kits/statistics/korvo_tallyo_udid.h"

#include "devservice/push/push_endpoints.h"
#include "platform/device/application.h"
#include "platform/device/desktop_bus.h"
#include "platform/device/device_profile.h"
#include "platform/device/push_receiver.h"
#include "platform/net/http_client.h"
#include "platform/net/reachability.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/log.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/registry.h"
#include "platform/storage/atomic_file.h"
#include "platform/storage/deployment.h"
#include "platform/storage/property_list.h"
#include "platform/storage/sandbox.h"
#include "support/bus/session_bus.h"
#include "support/kept_environment.h"
#include "support/sandbox.h"
#include "support/service_fixture.h"
#include "support/wait.h"

#include <QUrl>
#include <QUrlQuery>

#include <httplib.h>

#include <QFile>
#include <gtest/gtest.h>

#include <functional>
#include <malloc.h>
#include <sys/stat.h>
#include <tuple>

using namespace push;
using namespace std::chrono_literals;
using devservice::Fault;

namespace {

const QByteArray Token = QByteArray::fromHex("0a1b2c3d4e5f60718293a4b5c6d7e8f9");

struct Recorder final : NotifexDelegate {
    std::vector<std::pair<QString, QVariantMap>> calls;
    void onMethod(const QString& method, const QVariantMap& response) override { calls.emplace_back(method, response); }
    const QVariantMap& last() const { return calls.back().second; }
};

/// One run of the app: a registry over the kept data folder, the channel API on the service's HTTPS port.
class World {
public:
    World(std::shared_ptr<platform::Sandbox> sandbox, testsupport::ServiceFixture& service, bool trusted)
    {
        qputenv("REELIX_KEYCHAIN", "file");
        platform::Sandbox::setCurrent(std::move(sandbox));
        auto& deployment = platform::Deployment::shared();
        (void)deployment.setServiceBase(QUrl(service.baseUrl()));
        const QString hosts = platform::Sandbox::current().temporary() + QStringLiteral("/hosts.json");
        (void)platform::writeFileAtomically(
            hosts, QStringLiteral(R"({"hosts": {"push.channel": "%1"}})").arg(service.tlsBaseUrl()).toUtf8());
        (void)deployment.merge(hosts, true);
        if (trusted) {
            platform::HttpClient::shared().setExtraCaFile(service.certificateFile());
        }
        platform::Reachability::shared().setOverride(platform::NetworkStatus::ViaWiFi);
    }

private:
    platform::Registry registry_;
};

class Push : public ::testing::Test {
protected:
    Push() : clock(std::chrono::system_clock::time_point(std::chrono::seconds(1772446800)))
    {
        sandbox = platform::Sandbox::open(data.path()).value();
        launch();
    }
    ~Push() override { world.reset(); }

    void launch(bool trusted = true)
    {
        world.reset();
        world = std::make_unique<World>(sandbox, service, trusted);
        Notifex::setupChannel({});
        Notifex::setDelegate(&delegate);
    }

    /// Waits for the delegate's next answer.
    void answered(std::size_t count)
    {
        ASSERT_TRUE(testsupport::waitUntil([&] { return delegate.calls.size() >= count; }));
        NotifexStatisticsManager::sharedManager().waitUntilIdle();
    }

    std::vector<devservice::JournalEntry> channelRequests()
    {
        std::vector<devservice::JournalEntry> found;
        for (auto& entry : service.journal().entries()) {
            if (entry.path.rfind("/rest/2.0/channel/", 0) == 0) {
                found.push_back(entry);
            }
        }
        return found;
    }

    static QUrlQuery form(const devservice::JournalEntry& entry)
    {
        return QUrlQuery(QString::fromStdString(entry.body));
    }

    void bindFresh()
    {
        Notifex::registerDeviceToken(Token);
        Notifex::bindChannel();
        answered(delegate.calls.size() + 1);
    }

    platform::ManualClock clock;
    testsupport::ServiceFixture service;
    testsupport::TemporaryFolder data;
    std::shared_ptr<platform::Sandbox> sandbox;
    std::unique_ptr<World> world;
    Recorder delegate;
};

TEST_F(Push, ABindWaitsForTheTokenAndARepeatIsAnsweredFromTheCache)
{
    Notifex::bindChannel();
    EXPECT_TRUE(Notifex::sharedInstance().isWaitingForToken());
    EXPECT_TRUE(channelRequests().empty());

    Notifex::registerDeviceToken(Token);
    answered(1);
    ASSERT_EQ(channelRequests().size(), 1u);
    const auto request = channelRequests().front();
    EXPECT_TRUE(request.tls);
    EXPECT_EQ(request.path, "/rest/2.0/channel/channel");
    EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded");
    const QUrlQuery body = form(request);
    EXPECT_TRUE(
        QString::fromStdString(request.body).startsWith(QStringLiteral("method=bind&device_type=4&device_name=")));
    EXPECT_EQ(body.queryItemValue(QStringLiteral("device_token")), QStringLiteral("0a1b2c3d4e5f60718293a4b5c6d7e8f9"));
    EXPECT_EQ(body.queryItemValue(QStringLiteral("device_id")), NotifexKorvoUDID::value());
    EXPECT_EQ(body.queryItemValue(QStringLiteral("apikey")),
              platform::Deployment::shared().value(QStringLiteral("push.apiKey")));
    EXPECT_EQ(body.queryItemValue(QStringLiteral("is_product")), QStringLiteral("1"));
    const QString time = body.queryItemValue(QStringLiteral("timestamp"));
    EXPECT_EQ(body.queryItemValue(QStringLiteral("vcode")), NotifexUtility::md5(time + QStringLiteral("tqvm")));
    EXPECT_EQ(time.toLongLong(), NotifexUtility::getCurrentSenconds());

    ASSERT_EQ(delegate.calls.size(), 1u);
    EXPECT_EQ(delegate.calls[0].first, QStringLiteral("bind"));
    const QVariantMap bound = delegate.last();
    EXPECT_EQ(bound.value(QStringLiteral("error_code")), QStringLiteral("0"));
    const auto binding = devservice::pushBindings(service.service()).at(0);
    EXPECT_EQ(bound.value(QStringLiteral("channel_id")).toString().toStdString(), binding["channel_id"]);
    EXPECT_EQ(bound.value(QStringLiteral("app_id")), QStringLiteral("1726354")) << "a number in the reply becomes text";
    EXPECT_EQ(Notifex::getChannelId()->toStdString(), binding["channel_id"]);
    EXPECT_EQ(Notifex::getUserId()->toStdString(), binding["user_id"]);

    Notifex::bindChannel();
    ASSERT_EQ(delegate.calls.size(), 2u) << "answered at once";
    EXPECT_EQ(delegate.last().value(QStringLiteral("request_id")), QStringLiteral("88888888"));
    EXPECT_EQ(delegate.last().value(QStringLiteral("channel_id")), *Notifex::getChannelId());
    EXPECT_EQ(delegate.last().value(QStringLiteral("user_id")), *Notifex::getUserId());
    EXPECT_EQ(channelRequests().size(), 1u);
}

TEST_F(Push, FailedBindsStoreNothingAndAreNotCachedAsSuccess)
{
    bindFresh();
    const QString channel = *Notifex::getChannelId();

    // A new token whose bind meets an error page: the ids stay, and the retry goes to the service again.
    const QByteArray newToken = QByteArray::fromHex("ffeeddccbbaa99887766554433221100");
    service.faults().add({.path = "/rest/2.0/channel/" + channel.toStdString(), .portal = true});
    Notifex::registerDeviceToken(newToken);
    clock.advance(61s);
    Notifex::bindChannel();
    answered(2);
    EXPECT_EQ(delegate.last().value(QStringLiteral("error_code")), QStringLiteral("10002"));
    EXPECT_EQ(delegate.last().value(QStringLiteral("error_msg")), QStringLiteral("Network invalible"));
    EXPECT_EQ(*Notifex::getChannelId(), channel);

    clock.advance(61s);
    Notifex::bindChannel();
    answered(3);
    EXPECT_NE(delegate.last().value(QStringLiteral("request_id")), QStringLiteral("88888888"));
    EXPECT_EQ(delegate.last().value(QStringLiteral("error_code")), QStringLiteral("0"));
    EXPECT_EQ(channelRequests().size(), 3u);
}

TEST_F(Push, AnUntrustedCertificateIsANetworkFailure)
{
    launch(false);
    bindFresh();
    EXPECT_EQ(delegate.last().value(QStringLiteral("error_code")), QStringLiteral("10002"));
    EXPECT_EQ(Notifex::getChannelId().value_or(QString()), QString());
    EXPECT_TRUE(devservice::pushBindings(service.service()).empty());
}

TEST_F(Push, ServerErrorsKeepTheirCodeAndMessage)
{
    // A bad signature: the service's own error, with its code as text.
    (void)service.service().store().run("INSERT INTO settings (key, value) VALUES ('push.vcodeSalt', 'other')");
    bindFresh();
    EXPECT_EQ(delegate.last().value(QStringLiteral("error_code")), QStringLiteral("30602"));
    EXPECT_TRUE(delegate.last().value(QStringLiteral("error_msg")).toString().contains(QStringLiteral("vcode")));
    EXPECT_FALSE(delegate.last().value(QStringLiteral("request_id")).toString().isEmpty());
    EXPECT_EQ(Notifex::getChannelId().value_or(QString()), QString());
}

TEST_F(Push, BindsMoreOftenThanThreeAMinuteAreRefused)
{
    service.faults().add({.path = "/rest/2.0/channel/channel", .times = Fault::Always, .status = 500});
    Notifex::registerDeviceToken(Token);
    for (int i = 0; i < 4; ++i) {
        Notifex::bindChannel();
        clock.advance(1s);
    }
    answered(4);
    EXPECT_EQ(channelRequests().size(), 3u);
    const auto refused = std::find_if(delegate.calls.begin(), delegate.calls.end(), [](const auto& call) {
        return call.second.value(QStringLiteral("error_code")) == QStringLiteral("22");
    });
    ASSERT_NE(refused, delegate.calls.end());
    EXPECT_EQ(refused->second.value(QStringLiteral("error_msg")), QStringLiteral("Bind too frequence"));

    clock.advance(59s); // 61 s after the second bind
    Notifex::bindChannel();
    answered(5);
    EXPECT_EQ(channelRequests().size(), 4u);
}

TEST_F(Push, UnbindAndTags)
{
    bindFresh();
    const std::string channel = Notifex::getChannelId()->toStdString();

    Notifex::setTags({QStringLiteral("tag one"), QStringLiteral("a&b=\"c\"")});
    answered(2);
    EXPECT_EQ(delegate.calls.back().first, QStringLiteral("set_tag"));
    EXPECT_EQ(delegate.last().value(QStringLiteral("error_code")), QStringLiteral("0"));
    EXPECT_EQ(devservice::pushBindings(service.service()).at(0)["tags"], nlohmann::json({"tag one", "a&b=\"c\""}));
    Notifex::delTag(QStringLiteral("tag one"));
    answered(3);
    Notifex::listTags();
    answered(4);
    EXPECT_EQ(delegate.calls.back().first, QStringLiteral("list_tag"));
    EXPECT_EQ(delegate.last().value(QStringLiteral("response_params")).toMap().value(QStringLiteral("tags")),
              QVariantList{QStringLiteral("a&b=\"c\"")});
    Notifex::setTags({});
    EXPECT_EQ(channelRequests().size(), 4u);

    Notifex::unbindChannel();
    answered(5);
    EXPECT_EQ(channelRequests().back().path, "/rest/2.0/channel/" + channel);
    EXPECT_EQ(delegate.calls.back().first, QStringLiteral("unbind"));
    EXPECT_EQ(Notifex::getChannelId(), QString());
    EXPECT_TRUE(devservice::pushBindings(service.service()).empty());
    Notifex::listTags();
    answered(6);
    EXPECT_EQ(channelRequests().back().path, "/rest/2.0/channel/channel");
}

TEST_F(Push, ASettingTheFileHoldsAlreadyLeavesTheFileAlone)
{
    const QString path = NotifexUtility::documentsPath(QStringLiteral("launchcheck.plist"));
    const auto inode = [&] {
        struct stat status {};
        return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : ino_t(0);
    };
    ASSERT_TRUE(NotifexUtility::setPlist(QStringLiteral("launchcheck"), QStringLiteral("token"), QStringLiteral("a1")));
    const ino_t written = inode();
    ASSERT_NE(written, ino_t(0));
    // Every write replaces the file, so the same file still there means nothing was written.
    EXPECT_TRUE(NotifexUtility::setPlist(QStringLiteral("launchcheck"), QStringLiteral("token"), QStringLiteral("a1")));
    EXPECT_EQ(inode(), written);
    EXPECT_TRUE(NotifexUtility::setPlist(QStringLiteral("launchcheck"), QStringLiteral("token"), QStringLiteral("b2")));
    EXPECT_NE(inode(), written);
    EXPECT_EQ(NotifexUtility::getPlist(QStringLiteral("launchcheck"), QStringLiteral("token")), QStringLiteral("b2"));
}

TEST_F(Push, CredentialsStayOutOfTheSettingsFile)
{
    devservice::issuePushCredential(service.service(), devservice::PushCredential::AccessToken, "token-123");
    devservice::issuePushCredential(service.service(), devservice::PushCredential::Session, "s3ss10n", "42");
    Notifex::setAccessToken(QStringLiteral("token-123"));
    bindFresh();
    EXPECT_EQ(form(channelRequests().back()).queryItemValue(QStringLiteral("access_token")),
              QStringLiteral("token-123"));
    EXPECT_FALSE(form(channelRequests().back()).hasQueryItem(QStringLiteral("apikey")));

    Notifex::setDovez(QStringLiteral("s3ss10n"), QStringLiteral("42"));
    Notifex::listTags();
    answered(2);
    const QUrlQuery body = form(channelRequests().back());
    EXPECT_EQ(body.queryItemValue(QStringLiteral("jxuss")), QStringLiteral("s3ss10n"));
    EXPECT_EQ(body.queryItemValue(QStringLiteral("appid")), QStringLiteral("42"));
    EXPECT_FALSE(body.hasQueryItem(QStringLiteral("access_token")));

    const QByteArray settings =
        platform::readFile(NotifexUtility::documentsPath(QStringLiteral("settings.plist"))).value();
    EXPECT_FALSE(settings.contains("s3ss10n"));
    EXPECT_FALSE(settings.contains("token-123"));
    EXPECT_EQ(
        NotifexUtility::maskedBody(QString::fromStdString(channelRequests().back().body)).count(QStringLiteral("***")),
        1);
}

TEST_F(Push, RepliesWithoutTheirIdsOrRequestIdAreReportedAsTheyCame)
{
    struct Case {
        const char* name;
        int status;
        const char* body;
        const char* errorCode;
    };
    const Case cases[] = {
        {"no response_params", 200, R"({"request_id": 7})", "10002"},
        {"no channel_id", 200, R"({"request_id": 7, "response_params": {"appid": 1, "user_id": "5"}})", "10002"},
        // Beyond 64 bits, or no number at all: read as 0 it would bind the device to the reply's channel.
        {"a code beyond 64 bits", 200,
         R"({"request_id": 7, "error_code": 18446744073709551616, "response_params": {"channel_id": "9", "user_id": "9"}})",
         "1.8446744073709552e+19"},
        {"a code that is no number", 200,
         R"({"request_id": 7, "error_code": "busy", "response_params": {"channel_id": "9", "user_id": "9"}})", "busy"},
        {"an error without request_id", 400, R"({"error_code": 30601, "error_msg": "bad"})", "30601"},
    };
    service.faults().add({.path = "/pushlog", .times = Fault::Always, .status = 502});
    bindFresh();
    const QString channel = *Notifex::getChannelId();
    const QString user = *Notifex::getUserId();
    char last = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray token = Token;
        token[0] = ++last; // a new token, so that the bind is not answered from the cache
        Notifex::registerDeviceToken(token);
        service.router().add(devservice::ServiceGroup::Push, "POST", "/rest/2.0/channel/.*",
                             [c](const httplib::Request&, httplib::Response& response) {
                                 response.status = c.status;
                                 response.set_content(c.body, "application/json");
                             });
        clock.advance(61s);
        const std::size_t before = delegate.calls.size();
        Notifex::bindChannel();
        answered(before + 1);
        EXPECT_EQ(delegate.last().value(QStringLiteral("error_code")), QString::fromLatin1(c.errorCode));
        EXPECT_EQ(Notifex::getChannelId().value_or(QString()), channel) << "nothing is stored";
        EXPECT_EQ(Notifex::getUserId().value_or(QString()), user);
    }
    EXPECT_FALSE(delegate.last().contains(QStringLiteral("request_id")));
    const QVariantMap action = [] {
        auto read =
            platform::readPropertyListFile(NotifexUtility::documentsPath(QString::fromLatin1(kStatisticsCacheFile)));
        return read ? read->toList().value(read->toList().size() - 1).toMap() : QVariantMap();
    }();
    EXPECT_EQ(action.value(QStringLiteral("action_name")), QStringLiteral("020101"));
    EXPECT_FALSE(action.contains(QStringLiteral("err_code"))) << "an error without request id counts no code";
}

TEST_F(Push, CredentialsAreEscapedAndOnlyIssuedOnesAreAccepted)
{
    const QString odd = QStringLiteral("a&b=\"c\" d");
    Notifex::setAccessToken(QStringLiteral("made-up"));
    bindFresh();
    EXPECT_EQ(delegate.last().value(QStringLiteral("error_code")), QStringLiteral("30602"));

    devservice::issuePushCredential(service.service(), devservice::PushCredential::AccessToken, odd.toStdString());
    Notifex::setAccessToken(odd);
    clock.advance(61s);
    bindFresh();
    EXPECT_EQ(form(channelRequests().back()).queryItemValue(QStringLiteral("access_token"), QUrl::FullyDecoded), odd);
    EXPECT_EQ(delegate.last().value(QStringLiteral("error_code")), QStringLiteral("0"));

    Notifex::setDovez(odd, QStringLiteral("7&8"));
    Notifex::listTags();
    answered(delegate.calls.size() + 1);
    EXPECT_EQ(delegate.last().value(QStringLiteral("error_code")), QStringLiteral("30602")) << "not issued yet";
    devservice::issuePushCredential(service.service(), devservice::PushCredential::Session, odd.toStdString(), "7&8");
    Notifex::listTags();
    answered(delegate.calls.size() + 1);
    const QUrlQuery body = form(channelRequests().back());
    EXPECT_EQ(body.queryItemValue(QStringLiteral("jxuss"), QUrl::FullyDecoded), odd);
    EXPECT_EQ(body.queryItemValue(QStringLiteral("appid"), QUrl::FullyDecoded), QStringLiteral("7&8"));
    EXPECT_EQ(delegate.last().value(QStringLiteral("error_code")), QStringLiteral("0"));
}

TEST_F(Push, AnUnbindMustComeFromTheBoundDevice)
{
    bindFresh();
    const std::string channel = Notifex::getChannelId()->toStdString();
    const std::string path = "/rest/2.0/channel/" + channel;
    const std::string time = std::to_string(NotifexUtility::getCurrentSenconds());
    platform::HttpRequest request(service.tlsUrl(QString::fromStdString(path)));
    request.body = QByteArray::fromStdString(
        "method=unbind&device_type=4&device_name=someone-else&apikey=" +
        platform::Deployment::shared().value(QStringLiteral("push.apiKey")).toStdString() + "&timestamp=" + time +
        "&v=2.0&sdk_version=1&vcode=" + devservice::md5Hex(time + devservice::DefaultPushSalt));
    const auto reply = platform::HttpClient::shared().run(std::move(request));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 404);
    EXPECT_EQ(devservice::pushBindings(service.service()).size(), 1u);

    Notifex::unbindChannel();
    answered(2);
    EXPECT_TRUE(devservice::pushBindings(service.service()).empty());
}

/// The app's side of the device: what the push connection hands over.
struct PushedApp final : platform::ApplicationDelegate {
    bool didFinishLaunching(const platform::LaunchOptions&) override { return true; }
    void didReceiveRemoteNotification(const QVariantMap& payload,
                                      std::function<void(platform::FetchResult)> done) override
    {
        pushes.push_back(payload);
        states.push_back(platform::Application::current()->state());
        done(platform::FetchResult::NewData);
    }
    std::vector<QVariantMap> pushes;
    std::vector<platform::ApplicationState> states;
};

TEST_F(Push, ABoundDeviceWaitsAtItsChannelOverTlsAndHearsEachPushUntilItUnbinds)
{
    // The push token belongs to the installation: the same in each run.
    const auto installation = [&] {
        platform::DeviceProfile::setCurrent(
            platform::DeviceProfile::load(platform::DeviceIdiom::Phone, data.path()).value());
    };
    installation();
    PushedApp pushed;
    auto app = std::make_unique<platform::Application>(pushed);
    app->launch();
    WAIT_UNTIL(app->state() == platform::ApplicationState::Active);
    app->registerForRemoteNotifications();
    Notifex::registerDeviceToken(platform::Application::deviceToken());
    EXPECT_FALSE(app->isListeningForRemoteNotifications()) << "nothing is sent before the device is bound";
    Notifex::bindChannel();
    answered(1);
    ASSERT_TRUE(app->isListeningForRemoteNotifications());
    const std::string channel = Notifex::getChannelId()->toStdString();

    // Each push reaches the app, and the next poll follows the answer; another device's pushes do not.
    const nlohmann::json first{{"from", "reelix"}, {"video_id", "41"}};
    const nlohmann::json second{{"from", "reelix"}, {"video_id", "42"}, {"aps", {{"alert", "out now"}}}};
    EXPECT_EQ(devservice::sendPush(service.service(), first), std::vector<std::string>{channel});
    WAIT_UNTIL(pushed.pushes.size() == 1);
    EXPECT_EQ(pushed.pushes[0].value(QStringLiteral("video_id")), QStringLiteral("41"));
    EXPECT_TRUE(devservice::sendPush(service.service(), first, "another-device").empty());
    EXPECT_EQ(devservice::sendPush(service.service(), second).size(), 1u);
    WAIT_UNTIL(pushed.pushes.size() == 2);
    EXPECT_EQ(pushed.pushes[1].value(QStringLiteral("aps")).toMap().value(QStringLiteral("alert")),
              QStringLiteral("out now"));
    int polls = 0;
    for (const auto& entry : channelRequests()) {
        if (entry.path == "/rest/2.0/channel/" + channel + "/messages") {
            ++polls;
            EXPECT_TRUE(entry.tls);
            EXPECT_EQ(form(entry).queryItemValue(QStringLiteral("device_token")),
                      QString::fromLatin1(platform::Application::deviceToken().toHex()));
        }
    }
    EXPECT_GE(polls, 2);

    // A poll that names another device is refused.
    platform::HttpRequest stranger(
        service.tlsUrl(QString::fromStdString("/rest/2.0/channel/" + channel + "/messages")));
    stranger.body = "device_token=00ff";
    const auto refused = platform::HttpClient::shared().run(std::move(stranger));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 401);

    // The next run of the app waits again without a bind; an unbind ends the waiting at once.
    app.reset();
    launch();
    installation();
    app = std::make_unique<platform::Application>(pushed);
    app->launch();
    app->registerForRemoteNotifications();
    const auto binds = channelRequests().size();
    Notifex::registerDeviceToken(platform::Application::deviceToken());
    EXPECT_TRUE(app->isListeningForRemoteNotifications());
    Notifex::unbindChannel();
    EXPECT_FALSE(app->isListeningForRemoteNotifications());
    answered(2);
    EXPECT_TRUE(devservice::sendPush(service.service(), first).empty());
    EXPECT_GE(channelRequests().size(), binds);
    app.reset();
}

TEST_F(Push, AFailedPollIsRetriedWithAGrowingBoundedDelayAndARefusalEndsTheWaiting)
{
    bindFresh();
    const std::string channel = Notifex::getChannelId()->toStdString();
    const std::string path = "/rest/2.0/channel/" + channel + "/messages";
    const QString token = devservice::pushBindings(service.service()).at(0)["device_token"].get<std::string>().c_str();
    service.faults().add({.path = path, .times = 3, .status = 503});
    std::vector<QVariantMap> delivered;
    platform::PushReceiver receiver([&](const QVariantMap& payload) { delivered.push_back(payload); });
    receiver.listen(QUrl(service.tlsUrl(QString::fromStdString(path))), QByteArray::fromHex(token.toLatin1()));
    const auto polls = [&] { return service.journal().count(path); };

    // 1 s, 2 s, 4 s after the failures: each poll waits for its delay, and no longer.
    for (const auto delay : {1s, 2s, 4s}) {
        WAIT_UNTIL(receiver.retryDelay() == 2 * delay);
        const auto before = polls();
        clock.advance(delay - 1ms);
        testsupport::processEvents();
        EXPECT_EQ(polls(), before);
        clock.advance(1ms);
        WAIT_UNTIL(polls() == before + 1);
    }
    const auto answered = polls();
    EXPECT_EQ(devservice::sendPush(service.service(), {{"from", "reelix"}}).size(), 1u);
    WAIT_UNTIL(delivered.size() == 1);
    EXPECT_EQ(receiver.retryDelay(), platform::PushReceiver::kFirstRetryDelay) << "a good answer starts over";
    WAIT_UNTIL(polls() == answered + 1); // the next poll waits at the channel

    // The delay stops growing at its bound. The poll that waits now ends with a message; the next ones fail. The
    // clock moves only while the receiver waits to retry: a poll in flight meanwhile would outlive its idle time.
    const auto advanceWhileWaiting = [&] {
        if (receiver.isWaitingToRetry()) {
            clock.advance(1s);
        }
    };
    EXPECT_EQ(devservice::sendPush(service.service(), {{"from", "reelix"}}).size(), 1u);
    WAIT_UNTIL(delivered.size() == 2);
    service.faults().add({.path = path, .times = Fault::Always, .status = 502});
    // The poll that followed the message may have reached the channel before the fault: one more message ends it.
    WAIT_UNTIL(polls() == answered + 2);
    EXPECT_EQ(devservice::sendPush(service.service(), {{"from", "reelix"}}).size(), 1u);
    for (int failure = 0; failure < 8; ++failure) {
        const auto before = polls();
        WAIT_UNTIL((advanceWhileWaiting(), polls() > before));
    }
    WAIT_UNTIL(receiver.retryDelay() == platform::PushReceiver::kLongestRetryDelay && receiver.isWaitingToRetry());
    service.faults().clear();

    // Once the device is no longer bound there, the channel refuses and the receiver stops asking.
    service.faults().add({.path = path, .status = 404});
    WAIT_UNTIL((advanceWhileWaiting(), !receiver.isListening()));
    const auto last = polls();
    clock.advance(platform::PushReceiver::kLongestRetryDelay * 2);
    testsupport::processEvents();
    EXPECT_EQ(polls(), last);
}

TEST_F(Push, OneMessageTooDeepToReadIsDroppedAndTheOthersOfItsAnswerAreHandled)
{
    bindFresh();
    const std::string channel = Notifex::getChannelId()->toStdString();
    nlohmann::json deep = "bottom";
    for (int level = 0; level < 515; ++level) {
        deep = nlohmann::json::array({deep});
    }
    // Both wait at the channel before the device asks: they come in one answer.
    devservice::sendPush(service.service(), {{"from", "reelix"}, {"video_id", "1"}, {"nested", deep}});
    devservice::sendPush(service.service(), {{"from", "reelix"}, {"video_id", "2"}});
    QStringList warnings;
    platform::setLogSink([&](platform::LogLevel level, const char* category, const QString& message) {
        if (level == platform::LogLevel::Warning && QLatin1String(category) == QLatin1String("push")) {
            warnings << message;
        }
    });
    std::vector<QVariantMap> delivered;
    platform::PushReceiver receiver([&](const QVariantMap& payload) { delivered.push_back(payload); });
    const QString token = devservice::pushBindings(service.service()).at(0)["device_token"].get<std::string>().c_str();
    receiver.listen(QUrl(service.tlsUrl(QString::fromStdString("/rest/2.0/channel/" + channel + "/messages"))),
                    QByteArray::fromHex(token.toLatin1()));
    WAIT_UNTIL(!delivered.empty() || receiver.isWaitingToRetry());
    platform::setLogSink({});
    ASSERT_EQ(delivered.size(), 1u) << "the good message was lost with the bad one";
    EXPECT_EQ(delivered[0].value(QStringLiteral("video_id")), QStringLiteral("2"));
    EXPECT_FALSE(receiver.isWaitingToRetry()) << "an answer with one bad message counts as failed";
    EXPECT_EQ(warnings.size(), 1) << warnings.join(QLatin1Char('\n')).toStdString();
}

TEST_F(Push, APushIsLoggedByItsBeginningAndSizeNotWhole)
{
    QStringList lines;
    platform::setLogLevel(platform::LogLevel::Info);
    platform::setLogSink([&](platform::LogLevel, const char* category, const QString& message) {
        if (QLatin1String(category) == QLatin1String("push")) {
            lines << message;
        }
    });
    const QString huge(1 << 20, QLatin1Char('w'));
    Notifex::handleNotification({{QStringLiteral("video_id"), QStringLiteral("77")}});
    Notifex::handleNotification(
        {{QStringLiteral("aps"), QVariantMap{{QStringLiteral("alert"), huge}}}, {QStringLiteral("video_id"), "78"}});
    // A character beyond 16 bits right where the beginning ends is left out whole, not cut in half.
    const QString wide = QString(282, QLatin1Char('w')) + QString::fromUtf8("😀") + QString(100, QLatin1Char('w'));
    Notifex::handleNotification({{QStringLiteral("aps"), QVariantMap{{QStringLiteral("alert"), wide}}}});
    platform::setLogSink({});
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("handle notify info json {\"video_id\":\"77\"}, msg length 0"));
    EXPECT_LT(lines[1].size(), 1000);
    EXPECT_TRUE(lines[1].contains(QStringLiteral("… (%1 bytes)").arg(huge.size() + 36))) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("msg length 1048576")));
    EXPECT_TRUE(lines[2].contains(QStringLiteral("{\"aps\":{\"alert\":\"") + QString(282, QLatin1Char('w')) +
                                  QStringLiteral("… (")))
        << lines[2].toStdString();
}

TEST_F(Push, AnUnbindThatFailsIsOwedUntilTheChannelHearsItAndTheNextBindIsARealOne)
{
    bindFresh();
    const std::string channel = Notifex::getChannelId()->toStdString();
    const auto oldUser = devservice::pushBindings(service.service()).at(0)["user_id"].get<std::string>();
    const auto outage = [&] {
        service.faults().add({.path = "/rest/2.0/channel/" + channel, .times = Fault::Always, .status = 502});
    };
    outage();
    Notifex::unbindChannel();
    answered(2);
    EXPECT_EQ(delegate.last().value(QStringLiteral("error_code")), QStringLiteral("10002"));

    // The next bind, while the channel still fails, sends the unbind again and no bind: nothing is answered from
    // the binding that has ended.
    clock.advance(61s);
    const auto sent = channelRequests().size();
    Notifex::bindChannel();
    answered(4); // the unbind's answer, then the bind's
    EXPECT_EQ(delegate.calls[2].first, QStringLiteral("unbind"));
    EXPECT_EQ(delegate.calls.back().first, QStringLiteral("bind"));
    EXPECT_EQ(delegate.last().value(QStringLiteral("error_code")), QStringLiteral("10002"));
    ASSERT_EQ(channelRequests().size(), sent + 1);
    EXPECT_EQ(form(channelRequests().back()).queryItemValue(QStringLiteral("method")), QStringLiteral("unbind"));

    // At the next launch the owed unbind goes out before anything waits at that binding.
    service.faults().clear();
    launch();
    Notifex::registerDeviceToken(Token);
    WAIT_UNTIL(devservice::pushBindings(service.service()).empty());
    answered(5);
    EXPECT_EQ(Notifex::getChannelId(), QString());

    // The next login binds afresh: the binding names another user, and the old one reaches nobody.
    clock.advance(61s);
    Notifex::bindChannel();
    answered(6);
    ASSERT_EQ(form(channelRequests().back()).queryItemValue(QStringLiteral("method")), QStringLiteral("bind"));
    const auto bindings = devservice::pushBindings(service.service());
    ASSERT_EQ(bindings.size(), 1u);
    EXPECT_NE(bindings[0]["user_id"], oldUser);
    EXPECT_EQ(Notifex::getUserId()->toStdString(), bindings[0]["user_id"]);
    EXPECT_TRUE(devservice::sendPushToUser(service.service(), {{"from", "reelix"}}, oldUser).empty());

    // Within one run: a bind after a failed unbind waits for the unbind, sent again once the channel answers.
    outage();
    Notifex::unbindChannel();
    answered(7);
    service.faults().clear();
    clock.advance(61s);
    const auto before = channelRequests().size();
    Notifex::bindChannel();
    answered(9);
    const auto requests = channelRequests();
    ASSERT_EQ(requests.size(), before + 2);
    EXPECT_EQ(form(requests[before]).queryItemValue(QStringLiteral("method")), QStringLiteral("unbind"));
    EXPECT_EQ(form(requests[before + 1]).queryItemValue(QStringLiteral("method")), QStringLiteral("bind"));
    EXPECT_EQ(delegate.calls.back().first, QStringLiteral("bind"));
    EXPECT_EQ(delegate.last().value(QStringLiteral("error_code")), QStringLiteral("0"));
    EXPECT_NE(devservice::pushBindings(service.service()).at(0)["user_id"], bindings[0]["user_id"]);
}

TEST_F(Push, AnUnbindTheChannelRefusesKeepsTheBindingAndStaysOwed)
{
    bindFresh();
    const auto ids = [] { return std::tuple(Notifex::getChannelId(), Notifex::getUserId(), Notifex::getAppId()); };
    const auto bound = ids();
    ASSERT_FALSE(std::get<0>(bound).value_or(QString()).isEmpty());
    const std::string path = "/rest/2.0/channel/" + std::get<0>(bound)->toStdString();
    auto& store = service.service().store();
    struct Refusal {
        const char* name;
        std::function<void()> arrange;
        const char* errorCode;
    };
    const Refusal refusals[] = {
        // A signature the channel does not take: its own refusal, with its own code.
        {"the channel's authentication refusal",
         [&] { (void)store.run("INSERT OR REPLACE INTO settings (key, value) VALUES ('push.vcodeSalt', 'other')"); },
         "30602"},
        {"a page that is no JSON", [&] { service.faults().add({.path = path, .portal = true}); }, "10002"},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        refusal.arrange();
        const auto before = delegate.calls.size();
        Notifex::unbindChannel();
        answered(before + 1);
        EXPECT_EQ(delegate.calls.back().first, QStringLiteral("unbind"));
        EXPECT_EQ(delegate.last().value(QStringLiteral("error_code")), QString::fromLatin1(refusal.errorCode));
        EXPECT_EQ(ids(), bound) << "the refused unbind ended the binding";
        EXPECT_EQ(NotifexUtility::setting(kUnbindOwedKey), QStringLiteral("YES"));
        EXPECT_EQ(devservice::pushBindings(service.service()).size(), 1u);
        (void)store.run("DELETE FROM settings WHERE key = 'push.vcodeSalt'");
        service.faults().clear();
    }

    // Refused again ahead of the next bind, the unbind answers for that bind, which is not sent.
    (void)store.run("INSERT INTO settings (key, value) VALUES ('push.vcodeSalt', 'other')");
    clock.advance(61s);
    const auto sent = channelRequests().size();
    Notifex::bindChannel();
    answered(5);
    EXPECT_EQ(delegate.calls[3].first, QStringLiteral("unbind"));
    EXPECT_EQ(delegate.calls[4].first, QStringLiteral("bind"));
    EXPECT_EQ(delegate.last().value(QStringLiteral("error_code")), QStringLiteral("30602"));
    ASSERT_EQ(channelRequests().size(), sent + 1);
    EXPECT_EQ(form(channelRequests().back()).queryItemValue(QStringLiteral("method")), QStringLiteral("unbind"));
    EXPECT_EQ(ids(), bound);

    // Once the channel takes it, at the next launch, the binding ends.
    (void)store.run("DELETE FROM settings WHERE key = 'push.vcodeSalt'");
    launch();
    Notifex::registerDeviceToken(Token);
    answered(6);
    EXPECT_EQ(delegate.last().value(QStringLiteral("error_code")), QStringLiteral("0"));
    EXPECT_EQ(Notifex::getChannelId(), QString());
    EXPECT_FALSE(NotifexUtility::setting(kUnbindOwedKey).value_or(QString()) == QStringLiteral("YES"));
    EXPECT_TRUE(devservice::pushBindings(service.service()).empty());
}

/// A bound app in the background, with the desktop's notification service on a session bus of the test's own.
class PushBubbles : public Push {
protected:
    void SetUp() override
    {
        server = testsupport::startNotificationServer();
        ASSERT_TRUE(server) << "no notification service on a bus of the test's own";
        platform::DeviceProfile::setCurrent(
            platform::DeviceProfile::load(platform::DeviceIdiom::Phone, data.path()).value());
        app = std::make_unique<platform::Application>(pushed);
        app->setDisplayName(QStringLiteral("Reelix"));
        app->launch();
        WAIT_UNTIL(app->state() == platform::ApplicationState::Active);
        app->registerForRemoteNotifications();
        // As the app tells it: a push is about the video its click follows up.
        app->setRemoteNotificationSubject([](const QVariantMap& payload) -> std::optional<QString> {
            const QVariant video = payload.value(QStringLiteral("video_id"));
            return video.typeId() == QMetaType::QString ? std::optional(video.toString()) : std::nullopt;
        });
        Notifex::registerDeviceToken(platform::Application::deviceToken());
        Notifex::bindChannel();
        answered(1);
        ASSERT_TRUE(app->isListeningForRemoteNotifications());
        platform::NotificationCenter::defaultCenter().post(
            QString::fromLatin1(platform::kWindowDidMinimizeNotification));
        ASSERT_EQ(app->state(), platform::ApplicationState::Background);
    }

    void TearDown() override { app.reset(); }

    void push(const nlohmann::json& payload)
    {
        ASSERT_EQ(devservice::sendPush(service.service(), payload).size(), 1u) << "the device is not bound";
    }

    static nlohmann::json aboutVideo(int video, const std::string& alert)
    {
        return {{"from", "reelix"}, {"video_id", std::to_string(video)}, {"aps", {{"alert", alert}}}};
    }

    /// Pushes an alert and waits for its bubble; what the desktop shows of it.
    QString shownOf(const std::string& alert)
    {
        const auto before = server->bubbles().size();
        push(aboutVideo(1, alert));
        EXPECT_TRUE(testsupport::waitUntil([&] { return server->bubbles().size() > before; }));
        return server->bubbles().empty() ? QString() : server->bubbles().back().shown;
    }

    const testsupport::KeptEnvironment keptBus = testsupport::keptSessionBus();
    PushedApp pushed;
    std::unique_ptr<platform::Application> app;
    std::unique_ptr<testsupport::NotificationServer> server;
};

const std::string HostileAlert = "<b>bold</b> <i>i</i> <u>u</u> <a href=\"http://127.0.0.1:9/x\">link</a> "
                                 "<img src=\"http://127.0.0.1:9/p.png\" alt=\"picture\"/> a & b < c > d &amp; \"'";

TEST_F(PushBubbles, ADesktopThatReadsMarkupShowsTheAlertCharacterForCharacter)
{
    server->setCapabilities({QStringLiteral("actions"), QStringLiteral("body"), QStringLiteral("body-markup")});
    EXPECT_EQ(shownOf(HostileAlert), QString::fromStdString(HostileAlert));
    EXPECT_EQ(shownOf("plain"), QStringLiteral("plain"));
    EXPECT_EQ(server->capabilityQuestions(), 1) << "the capabilities are asked once";
}

TEST_F(PushBubbles, ADesktopThatShowsBodiesAsTheyAreGetsTheAlertUnchanged)
{
    EXPECT_EQ(shownOf(HostileAlert), QString::fromStdString(HostileAlert));
    EXPECT_EQ(server->bubbles().back().body, QString::fromStdString(HostileAlert));
}

TEST_F(PushBubbles, APushWithoutAlertTextPutsUpNoBubbleAndReachesTheAppInItsState)
{
    const nlohmann::json silent[] = {
        {{"from", "reelix"}, {"video_id", "1"}},
        {{"from", "reelix"}, {"video_id", "2"}, {"aps", {{"alert", 5}}}},
        {{"from", "reelix"}, {"video_id", "3"}, {"aps", {{"alert", ""}}}},
        {{"from", "reelix"}, {"video_id", "4"}, {"aps", {{"alert", {{"title", "no body"}}}}}},
    };
    for (const auto& payload : silent) {
        const auto before = pushed.pushes.size();
        push(payload);
        WAIT_UNTIL(pushed.pushes.size() == before + 1);
        EXPECT_EQ(pushed.pushes.back().value(QStringLiteral("video_id")),
                  QString::fromStdString(payload["video_id"].get<std::string>()));
        EXPECT_EQ(pushed.states.back(), platform::ApplicationState::Background);
    }
    EXPECT_EQ(app->state(), platform::ApplicationState::Background);
    // One with text still waits for its click; by then none of the others has put anything up.
    push(aboutVideo(5, "out now"));
    WAIT_UNTIL(!server->bubbles().empty());
    ASSERT_EQ(server->bubbles().size(), 1u);
    EXPECT_EQ(server->bubbles()[0].body, QStringLiteral("out now"));
    EXPECT_EQ(pushed.pushes.size(), 4u);
}

TEST_F(PushBubbles, AFewBubblesWaitAndANewPushAboutTheSameVideoTakesItsPlace)
{
    for (int video = 1; video <= 5; ++video) {
        push(aboutVideo(video, "video " + std::to_string(video)));
        WAIT_UNTIL(server->bubbles().size() == static_cast<std::size_t>(video));
        EXPECT_EQ(server->bubbles().back().replacesId, 0u) << "another video's bubble was replaced";
    }
    const uint firstId = server->bubbles().front().id;
    WAIT_UNTIL(server->openBubbles().size() == platform::DesktopNotifications::kMostWaiting);
    const uint fifth = server->bubbles().back().id;

    // The same video again, with more to say than before: its bubble takes the place of the one waiting.
    auto again = aboutVideo(5, "video 5, again");
    again["aps"]["badge"] = 2;
    again["sent_at"] = "12:00";
    push(again);
    WAIT_UNTIL(server->bubbles().size() == 6u);
    EXPECT_EQ(server->bubbles().back().replacesId, fifth);
    EXPECT_EQ(server->bubbles().back().id, fifth);
    EXPECT_EQ(server->openBubbles().size(), static_cast<std::size_t>(platform::DesktopNotifications::kMostWaiting));

    // Pushes the app cannot place get a bubble each, even when they say the same.
    const nlohmann::json unplaced{{"from", "reelix"}, {"aps", {{"alert", "news"}}}};
    for (std::size_t shown : {7u, 8u}) {
        push(unplaced);
        WAIT_UNTIL(server->bubbles().size() == shown);
        EXPECT_EQ(server->bubbles().back().replacesId, 0u);
    }
    EXPECT_EQ(server->openBubbles(), (std::vector<uint>{fifth, server->bubbles()[6].id, server->bubbles()[7].id}));

    // A closed bubble leads nowhere; the one that took the place hands over the newer push.
    server->click(firstId);
    testsupport::processEvents();
    EXPECT_TRUE(pushed.pushes.empty());
    server->click(fifth);
    WAIT_UNTIL(pushed.pushes.size() == 1);
    EXPECT_EQ(pushed.pushes[0].value(QStringLiteral("video_id")), QStringLiteral("5"));
    EXPECT_EQ(pushed.pushes[0].value(QStringLiteral("sent_at")), QStringLiteral("12:00"));
    const QVariantMap aps = pushed.pushes[0].value(QStringLiteral("aps")).toMap();
    EXPECT_EQ(aps.value(QStringLiteral("badge")).toInt(), 2);
    EXPECT_TRUE(aps.contains(QStringLiteral("alert"))) << "a push of a phone's size lost its text";
    EXPECT_EQ(pushed.states[0], platform::ApplicationState::Inactive);
}

TEST_F(PushBubbles, TheBubblesOfABindingThatEndsAreWithdrawnAndTheirClicksLeadNowhere)
{
    push(aboutVideo(1, "for the user before"));
    WAIT_UNTIL(server->openBubbles().size() == 1);
    const uint id = server->bubbles().back().id;
    Notifex::unbindChannel();
    WAIT_UNTIL(server->openBubbles().empty());
    server->click(id);
    answered(2);
    testsupport::processEvents();
    EXPECT_TRUE(pushed.pushes.empty()) << "a push of the binding that ended was handed over";
}

/// Bytes the process has taken from the allocator and not given back.
std::size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

TEST_F(PushBubbles, ABurstOfAHundredPushesOfAMegabyteWhileMinimisedHoldsAFewMegabytesAtMost)
{
    server->keepBodySizesOnly();
    constexpr std::size_t Megabyte = 1 << 20;
    constexpr int Burst = 100;
    const std::string text(Megabyte, 'm');
    push(aboutVideo(0, text));
    WAIT_UNTIL(server->bubbles().size() == 1);
    testsupport::processEvents();
    const std::size_t before = heapInUse();
    // All sent before the app reads a single one: the channel hands most of them out in one answer, faster than
    // the desktop takes bubbles. The last is told apart by its size.
    for (int video = 1; video <= Burst; ++video) {
        push(aboutVideo(video, video == Burst ? text + "!" : text));
    }
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return server->bubbles().back().bodySize == static_cast<qsizetype>(Megabyte + 1); }, 120s));
    testsupport::processEvents();
    const std::size_t after = heapInUse();
    // The bubbles that wait keep their pushes without the alert text; those that never went up keep nothing.
    EXPECT_LT(after, before + 2 * Megabyte) << "held " << (after - before) / Megabyte << " MiB more";
    EXPECT_LT(server->bubbles().size(), static_cast<std::size_t>(Burst)) << "the burst came one push at a time";
    EXPECT_LE(server->openBubbles().size(), static_cast<std::size_t>(platform::DesktopNotifications::kMostWaiting));
}

TEST(PushDebugLines, SecretsAreMasked)
{
    const QString masked = NotifexUtility::maskedBody(
        QStringLiteral("method=bind&device_token=0a1b2c3d&apikey=KEY9&jxuss=SESS&appid=42&access_token=TOK&x=1"));
    EXPECT_EQ(masked,
              QStringLiteral("method=bind&device_token=***&apikey=***&jxuss=***&appid=42&access_token=***&x=1"));
    EXPECT_EQ(NotifexUtility::maskedToken(QStringLiteral("0a1b2c3d4e5f")), QStringLiteral("0a1b***"));
}

TEST_F(Push, BothKitsReportTheSameKeptDeviceId)
{
    EXPECT_EQ(NotifexKorvoUDID::value(), statistics::KorvoTallyoUDID::value());
    launch();
    EXPECT_EQ(statistics::KorvoTallyoUDID::value(), NotifexKorvoUDID::value());
}

TEST_F(Push, SettingsStartEmptyWithoutTheBundleFileAndFirstLaunchCountsOnce)
{
    EXPECT_EQ(NotifexUtility::setting(kStatsSwitchKey), QStringLiteral("YES"));
    EXPECT_FALSE(NotifexUtility::isFirstLaunch());
    ASSERT_TRUE(NotifexUtility::setPlist(QStringLiteral("other"), QStringLiteral("k"), std::nullopt));
    EXPECT_EQ(NotifexUtility::getPlist(QStringLiteral("other"), QStringLiteral("k")), QString());
    EXPECT_EQ(NotifexUtility::getPlist(QStringLiteral("other"), QStringLiteral("missing")), std::nullopt);
}

class PushStatistics : public Push {
protected:
    std::vector<nlohmann::json> posted() { return devservice::pushLogs(service.service()); }
    QVariantList cache()
    {
        auto read =
            platform::readPropertyListFile(NotifexUtility::documentsPath(QString::fromLatin1(kStatisticsCacheFile)));
        return read ? read->toList() : QVariantList();
    }
};

TEST_F(PushStatistics, ActionsCollectedWhileTheServiceIsDownSurviveARestartAndGoOutInOneBody)
{
    service.faults().add({.path = "/pushlog", .times = Fault::Always, .status = 502});
    bindFresh();
    clock.advance(61s);
    service.faults().add({.path = "/rest/2.0/channel/" + Notifex::getChannelId()->toStdString(), .status = 500});
    Notifex::unbindChannel();
    answered(2);
    EXPECT_EQ(delegate.last().value(QStringLiteral("error_code")), QStringLiteral("10002"));
    EXPECT_TRUE(Notifex::getChannelId().has_value() && !Notifex::getChannelId()->isEmpty())
        << "a failed unbind keeps the ids";
    Notifex::handleNotification(
        {{QStringLiteral("aps"), QVariantMap{{QStringLiteral("alert"), QStringLiteral("新视频好了")}}}});
    NotifexStatisticsManager::sharedManager().waitUntilIdle();
    const QVariantList cached = cache();
    ASSERT_EQ(cached.size(), 3);
    const qint64 firstStamp = cached[0].toMap().value(QStringLiteral("timestamp")).toString().toLongLong();

    service.faults().clear();
    clock.advance(10s);
    launch();
    EXPECT_EQ(NotifexStatisticsManager::sharedManager().actionCount(), 3);
    Notifex::handleNotification({});
    NotifexStatisticsManager::sharedManager().waitUntilIdle();
    ASSERT_EQ(posted().size(), 1u);
    const auto body = posted().back();
    const auto& actions = body["application_info"][0]["push_action"];
    ASSERT_EQ(actions.size(), 4u);
    EXPECT_EQ(actions[0]["action_name"], "020101");
    EXPECT_EQ(actions[0]["err_code"], "0");
    EXPECT_EQ(actions[0]["timestamp"], std::to_string(firstStamp)) << "a restored action keeps its own time";
    EXPECT_EQ(actions[0]["network_status"], "wifi");
    EXPECT_EQ(actions[1]["action_name"], "020301");
    EXPECT_FALSE(actions[1].contains("err_code")) << "a failure without a request id counts no code";
    EXPECT_EQ(actions[2]["action_name"], "010201");
    EXPECT_EQ(actions[2]["msg_len"], "5");
    EXPECT_EQ(actions[3]["msg_len"], "0");
    EXPECT_EQ(body["version"], "1.0");
    EXPECT_EQ(body["common"]["user_device"]["os_name"], "ios");
    EXPECT_EQ(body["common"]["user_device"]["brisk_cuid"], NotifexKorvoUDID::value().toStdString());
    EXPECT_EQ(body["common"]["user_network"]["access_type"], "wifi");
    EXPECT_EQ(body["common"]["user_network"]["mcc"], 0);
    EXPECT_FALSE(body["common"]["user_network"].contains("detail"));
    EXPECT_EQ(body["common"]["push_channel"]["push_running_version"], "4");
    EXPECT_TRUE(cache().isEmpty());

    const std::string raw = service.journal().entries("/pushlog").back().body;
    EXPECT_EQ(raw.rfind("stats=", 0), 0u);
    EXPECT_NE(raw.find("&os=ios&pbVer=1.0"), std::string::npos);
}

TEST_F(PushStatistics, AnAnswerOf50009SwitchesStatisticsOff)
{
    service.router().add(devservice::ServiceGroup::Push, "POST", "/pushlog",
                         [](const httplib::Request&, httplib::Response& response) {
                             response.set_content(R"({"error_code": 50009, "error_msg": "off"})", "application/json");
                         });
    Notifex::handleNotification({});
    NotifexStatisticsManager::sharedManager().waitUntilIdle();
    EXPECT_EQ(NotifexUtility::setting(kStatsSwitchKey), QStringLiteral("NO"));
    EXPECT_TRUE(cache().isEmpty());
    Notifex::handleNotification({});
    NotifexStatisticsManager::sharedManager().waitUntilIdle();
    EXPECT_EQ(service.journal().count("/pushlog"), 1u);
    EXPECT_TRUE(cache().isEmpty());
}

TEST(PushStatisticsBody, TheGzipMagicIsAlteredAndTheBase64Escaped)
{
    const QByteArray zipped = NotifexStatisticsManager::generateZipData(QByteArrayLiteral("{\"a\":1}"));
    EXPECT_EQ(static_cast<unsigned char>(zipped[0]), 0x75);
    EXPECT_EQ(static_cast<unsigned char>(zipped[1]), 0x7B);
    EXPECT_EQ(static_cast<unsigned char>(zipped[2]), 0x08) << "the rest of a gzip header follows";
    EXPECT_EQ(NotifexStatisticsManager::encodeURL(QStringLiteral("ab+/c=~")), QStringLiteral("ab%2B%2Fc%3D%7E"));
    auto decoded = devservice::decodePushStats("dXs=");
    EXPECT_FALSE(decoded.has_value());
}

} // namespace
