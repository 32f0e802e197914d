// Pushes from the local service's push channel, sent through its control API to the app that it bound.
#include "journey.h"

#include "support/bus/session_bus.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrlQuery>

using namespace journeys;
using namespace std::chrono_literals;

namespace {

constexpr auto ScreenLimit = 30s;
constexpr auto PushLimit = 30s;
constexpr auto Settle = 3s;           // long enough for a push to have led somewhere, had it been handed over
const QPoint ConfirmLogOut{187, 565}; // the log-out sheet's button

/// The journey's world with a session bus and a notification service of its own, the app logged in and on the hot
/// feed, its device bound and waiting at the push channel.
class PushJourney : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bus.ok()) << "dbus-daemon did not start";
        server = std::make_unique<testsupport::NotificationServer>(bus.address());
        ASSERT_TRUE(server->ok()) << "no notification service on the journey's bus";
        journey.setAppEnvironment(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        ASSERT_TRUE(journey.launch());
        ASSERT_TRUE(journey.logIn());
        journey.tap(HotTab);
        ASSERT_TRUE(journey.waitForAHotVideo()) << "the hot feed shows no video";
        ASSERT_TRUE(journey.waitUntil([&] { return pollsSent() > 0; }, PushLimit))
            << "the app does not wait at the push channel";
        videoId = firstHotVideo();
        ASSERT_FALSE(videoId.isEmpty());
    }

    /// The polls of the app's device at its channel, over TLS only.
    int pollsSent()
    {
        int polls = 0;
        for (const auto& entry : journey.service.journal()) {
            const QJsonObject request = entry.toObject();
            if (request.value(QStringLiteral("path")).toString().endsWith(QStringLiteral("/messages"))) {
                EXPECT_TRUE(request.value(QStringLiteral("tls")).toBool()) << "a poll over plain HTTP";
                ++polls;
            }
        }
        return polls;
    }

    QString firstHotVideo()
    {
        const auto list = QJsonDocument::fromJson(journey.service.fetch("/reelix/hotlist?start=0&limit=1"))
                              .object()
                              .value(QStringLiteral("video_list"))
                              .toArray();
        return list.isEmpty() ? QString()
                              : list.first().toObject().value(QStringLiteral("video_id")).toVariant().toString();
    }

    QJsonObject pushAbout(const QString& video) const
    {
        return {{QStringLiteral("from"), QStringLiteral("reelix")},
                {QStringLiteral("video_id"), video},
                {QStringLiteral("aps"), QJsonObject{{QStringLiteral("alert"), QStringLiteral("新视频")}}}};
    }

    void pushTheVideo()
    {
        const auto sent = QJsonDocument::fromJson(journey.service.push(pushAbout(videoId))).object();
        ASSERT_EQ(sent.value(QStringLiteral("channels")).toArray().size(), 1) << "the app's device is not bound";
    }

    /// The push user id that the app last reported to the service for its user: what a sender addresses.
    QString reportedPushUser()
    {
        const auto found = QRegularExpression(QStringLiteral("bind_uid=([^&]*)"))
                               .match(journey.lastSent(QStringLiteral("/api/report/user")));
        return found.hasMatch() ? found.captured(1) : QString();
    }

    /// How often the app asked the service about the pushed video: the follow-up.
    int followUps() { return journey.service.count(QStringLiteral("/reelix/info")); }

    static bool onOwnVideos(const QImage& shot) { return accentNear(shot, OwnVideosTab); }
    static bool onHotFeed(const QImage& shot) { return accentNear(shot, HotTab) && !accentNear(shot, OwnVideosTab); }

    testsupport::SessionBus bus;
    std::unique_ptr<testsupport::NotificationServer> server;
    Journey journey;
    QString videoId;
};

} // namespace

TEST_F(PushJourney, InFrontAPushedVideoIsFollowedUpWithoutLeavingTheScreen)
{
    const int before = followUps();
    pushTheVideo();
    ASSERT_TRUE(journey.waitUntil([&] { return followUps() > before; }, PushLimit)) << "the push was not followed up";
    EXPECT_TRUE(journey.lastSent(QStringLiteral("/reelix/info")).contains(videoId)) << "another video followed up";
    // A published video is only brought up to date: the user stays where they are, and nothing bubbles up.
    pause(Settle);
    EXPECT_TRUE(journey.waitForStillScreen(onHotFeed, ScreenLimit)) << "the push moved the app in front";
    EXPECT_TRUE(server->bubbles().empty()) << "a bubble for the app in front";
    journey.shot(QStringLiteral("push-in-front"));
}

TEST_F(PushJourney, MinimisedAPushWaitsForTheClickOnItsBubble)
{
    journey.desktop.setMinimised(journey.window, true);
    pause(1s);
    const int before = followUps();
    pushTheVideo();
    ASSERT_TRUE(journey.waitUntil([&] { return !server->bubbles().empty(); }, PushLimit)) << "no bubble";
    const auto bubble = server->bubbles().front();
    EXPECT_EQ(bubble.body, QStringLiteral("新视频"));
    EXPECT_TRUE(bubble.actions.contains(QStringLiteral("default")));

    // The same video told again, with more to say: the bubble up already shows the newer push.
    QJsonObject again = pushAbout(videoId);
    again.insert(QStringLiteral("aps"), QJsonObject{{QStringLiteral("alert"), QStringLiteral("新视频，快来看")},
                                                    {QStringLiteral("badge"), 1}});
    again.insert(QStringLiteral("sent_at"), QStringLiteral("12:00"));
    journey.service.push(again);
    ASSERT_TRUE(journey.waitUntil([&] { return server->bubbles().size() == 2; }, PushLimit)) << "no second bubble";
    EXPECT_EQ(server->bubbles().back().replacesId, bubble.id) << "a second bubble about the same video";
    EXPECT_EQ(server->openBubbles(), std::vector<uint>{bubble.id});

    // The bubble alone leads nowhere: no follow-up, the feed stays where it was.
    pause(Settle);
    EXPECT_EQ(followUps(), before);
    EXPECT_TRUE(onHotFeed(journey.shot(QStringLiteral("push-bubble-shown"))));

    server->click(bubble.id);
    ASSERT_TRUE(journey.waitUntil([&] { return followUps() > before; }, PushLimit)) << "the click was not followed up";
    EXPECT_TRUE(journey.waitForStillScreen(onOwnVideos, ScreenLimit)) << "the click does not lead to the own videos";
    journey.shot(QStringLiteral("push-bubble-clicked"));
}

TEST_F(PushJourney, PushesForAUserWhoLoggedOutDuringAnOutageReachNobodyAfterTheNextLogin)
{
    const QString oldUser = reportedPushUser();
    ASSERT_FALSE(oldUser.isEmpty() || oldUser == QStringLiteral("0")) << "the app reported no push binding";

    // The service is down while the user logs out and closes the app: the unbind cannot reach it.
    journey.service.stop();
    ASSERT_TRUE(journey.openSettings());
    journey.tap(LogOutButton);
    ASSERT_TRUE(journey.waitForStillScreen([](const QImage& s) { return isPale(s.pixel(ConfirmLogOut)); }, ScreenLimit))
        << "no log-out sheet";
    journey.tap(ConfirmLogOut);
    ASSERT_TRUE(journey.waitForStillScreen([](const QImage& s) { return accentNear(s, HotTab); }, ScreenLimit))
        << "logging out does not lead back to the main screen";
    ASSERT_TRUE(journey.quit());

    // Back up, the next start and another user's login.
    ASSERT_TRUE(journey.service.restart()) << "the service did not start again on its ports";
    ASSERT_TRUE(journey.launch());
    ASSERT_TRUE(journey.logIn(QStringLiteral("runner")));
    journey.tap(HotTab);
    ASSERT_TRUE(journey.waitForAHotVideo()) << "the hot feed shows no video";
    ASSERT_TRUE(journey.waitUntil([&] { return pollsSent() > 0; }, PushLimit))
        << "the app does not wait at the push channel";
    ASSERT_TRUE(journey.waitUntil(
        [&] {
            const QString user = reportedPushUser();
            return !user.isEmpty() && user != QStringLiteral("0");
        },
        PushLimit))
        << "the new user reported no push binding";
    const QString newUser = reportedPushUser();
    EXPECT_NE(newUser, oldUser) << "the service's binding still names the user who logged out";

    // A push for the user who logged out reaches no screen.
    const int before = followUps();
    journey.service.push(pushAbout(videoId), oldUser);
    pause(Settle);
    EXPECT_EQ(followUps(), before) << "the new user was handed a push of the old one";
    EXPECT_TRUE(server->bubbles().empty());
    EXPECT_TRUE(journey.waitForStillScreen(onHotFeed, ScreenLimit));

    // One for the user who is logged in comes through.
    const auto sent = QJsonDocument::fromJson(journey.service.push(pushAbout(videoId), newUser)).object();
    EXPECT_EQ(sent.value(QStringLiteral("channels")).toArray().size(), 1);
    EXPECT_TRUE(journey.waitUntil([&] { return followUps() > before; }, PushLimit)) << "the new user's push is lost";
    journey.shot(QStringLiteral("push-after-outage"));
}
