#include "platform/device/application.h"

#include "platform/runtime/dispatch.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/timer.h"

#include "support/bus/session_bus.h"
#include "support/kept_environment.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <QStringList>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <optional>

using namespace platform;
using namespace std::chrono_literals;

namespace {

/// Records every delegate call and every life-cycle notification, in one list, in order.
class Recorder : public ApplicationDelegate {
public:
    Recorder()
    {
        for (const char* name : {kApplicationDidFinishLaunchingNotification, kApplicationDidBecomeActiveNotification,
                                 kApplicationWillResignActiveNotification, kApplicationDidEnterBackgroundNotification,
                                 kApplicationWillEnterForegroundNotification, kApplicationWillTerminateNotification}) {
            observers_.push_back(NotificationCenter::defaultCenter().addObserver(
                QString::fromLatin1(name),
                [this](const Notification& n) { events << QStringLiteral("posted ") + n.name; }));
        }
    }

    bool didFinishLaunching(const LaunchOptions& options) override
    {
        events << QStringLiteral("didFinishLaunching");
        launchOptions = options;
        stateDuringLaunch = Application::current()->state();
        if (duringLaunch) {
            duringLaunch();
        }
        if (laterInTheLaunch) {
            laterInTheLaunch();
        }
        if (!queueDuringLaunch) {
            return true;
        }
        // What the launch queues on the main queue runs once the launch has ended, as the launch notice does.
        mainQueue().async([this] {
            events << QStringLiteral("queued by the launch");
            stateSeenByTheLaunchQueue = Application::current()->state();
        });
        return true;
    }
    bool openUrl(const QUrl& url, const QString&) override
    {
        opened.push_back(url);
        return true;
    }
    void willResignActive() override { events << QStringLiteral("willResignActive"); }
    void didEnterBackground() override { events << QStringLiteral("didEnterBackground"); }
    void willEnterForeground() override { events << QStringLiteral("willEnterForeground"); }
    void didBecomeActive() override { events << QStringLiteral("didBecomeActive"); }
    void willTerminate() override { events << QStringLiteral("willTerminate"); }
    void didRegisterForRemoteNotifications(const QByteArray& token) override { tokens.push_back(token); }
    void didReceiveRemoteNotification(const QVariantMap& payload, std::function<void(FetchResult)> done) override
    {
        pushes.push_back(payload);
        stateAtPush = Application::current()->state();
        done(FetchResult::NewData);
    }
    void didReceiveLocalNotification(const LocalNotification& notification) override
    {
        locals << notification.identifier;
        stateAtLocal = Application::current()->state();
    }

    QStringList events;
    LaunchOptions launchOptions;
    ApplicationState stateDuringLaunch = ApplicationState::Active;
    std::optional<ApplicationState> stateSeenByTheLaunchQueue;
    std::function<void()> duringLaunch;
    std::function<void()> laterInTheLaunch; // after duringLaunch, as a later part of the launch would
    bool queueDuringLaunch = false;
    ApplicationState stateAtLocal = ApplicationState::Active;
    ApplicationState stateAtPush = ApplicationState::Active;
    std::vector<QUrl> opened;
    std::vector<QByteArray> tokens;
    std::vector<QVariantMap> pushes;
    QStringList locals;

private:
    std::vector<Connection> observers_;
};

void postWindow(const char* name)
{
    NotificationCenter::defaultCenter().post(QString::fromLatin1(name));
}

class ApplicationTest : public ::testing::Test {
protected:
    Registry registry;
    Recorder delegate;
    Application app{delegate};
};

} // namespace

TEST_F(ApplicationTest, LaunchIsInactiveThenActiveBeforeWhatItQueuedRuns)
{
    LaunchOptions options;
    options.url = QUrl(QStringLiteral("reelix://video?id=7"));
    app.setUrlSchemes({QStringLiteral("reelix")});
    delegate.queueDuringLaunch = true;
    app.launch(options);
    ASSERT_EQ(delegate.opened.size(), 1u);
    EXPECT_EQ(delegate.opened[0], *options.url);
    EXPECT_EQ(delegate.stateDuringLaunch, ApplicationState::Inactive);
    EXPECT_EQ(app.state(), ApplicationState::Active);
    EXPECT_EQ(delegate.launchOptions.url, options.url);

    WAIT_UNTIL(delegate.stateSeenByTheLaunchQueue.has_value());
    EXPECT_EQ(delegate.stateSeenByTheLaunchQueue, ApplicationState::Active);
    postWindow(kWindowDidLoseFocusNotification); // another window in front is not the background
    testsupport::processEvents();
    EXPECT_EQ(app.state(), ApplicationState::Active);
    EXPECT_EQ(delegate.events, (QStringList{QStringLiteral("didFinishLaunching"),
                                            QStringLiteral("posted ApplicationDidFinishLaunchingNotification"),
                                            QStringLiteral("didBecomeActive"),
                                            QStringLiteral("posted ApplicationDidBecomeActiveNotification"),
                                            QStringLiteral("queued by the launch")}));
}

TEST_F(ApplicationTest, ALaunchMinimisedMeanwhileEndsInTheBackgroundBeforeWhatItQueuedRuns)
{
    for (const bool beforeTheLaunch : {true, false}) {
        Registry inner;
        Recorder recorder;
        recorder.queueDuringLaunch = true;
        Application second(recorder);
        if (beforeTheLaunch) {
            postWindow(kWindowDidMinimizeNotification);
        } else {
            recorder.duringLaunch = [] { postWindow(kWindowDidMinimizeNotification); };
        }
        // Whoever starts listening later in the launch still hears that the app went to the background.
        bool heardByALateObserver = false;
        std::optional<Connection> lateObserver;
        recorder.laterInTheLaunch = [&] {
            lateObserver = NotificationCenter::defaultCenter().addObserver(
                QString::fromLatin1(kApplicationDidEnterBackgroundNotification),
                [&](const Notification&) { heardByALateObserver = true; });
        };
        second.launch();
        EXPECT_EQ(second.state(), ApplicationState::Background) << beforeTheLaunch;
        WAIT_UNTIL(recorder.stateSeenByTheLaunchQueue.has_value());
        EXPECT_EQ(recorder.stateSeenByTheLaunchQueue, ApplicationState::Background) << beforeTheLaunch;
        EXPECT_FALSE(recorder.events.contains(QStringLiteral("didBecomeActive"))) << beforeTheLaunch;
        EXPECT_TRUE(recorder.events.contains(QStringLiteral("didEnterBackground"))) << beforeTheLaunch;
        EXPECT_TRUE(heardByALateObserver) << beforeTheLaunch;
    }
}

TEST_F(ApplicationTest, MinimisingIsTheBackgroundAndRestoringTheForeground)
{
    app.launch();
    WAIT_UNTIL(app.state() == ApplicationState::Active);
    delegate.events.clear();

    postWindow(kWindowDidMinimizeNotification);
    EXPECT_EQ(app.state(), ApplicationState::Background);
    postWindow(kWindowDidMinimizeNotification); // repeated: nothing more
    postWindow(kWindowDidRestoreNotification);
    EXPECT_EQ(app.state(), ApplicationState::Active);

    EXPECT_EQ(
        delegate.events,
        (QStringList{
            QStringLiteral("willResignActive"), QStringLiteral("posted ApplicationWillResignActiveNotification"),
            QStringLiteral("didEnterBackground"), QStringLiteral("posted ApplicationDidEnterBackgroundNotification"),
            QStringLiteral("willEnterForeground"), QStringLiteral("posted ApplicationWillEnterForegroundNotification"),
            QStringLiteral("didBecomeActive"), QStringLiteral("posted ApplicationDidBecomeActiveNotification")}));
}

TEST_F(ApplicationTest, ClosingTheWindowTerminatesOnceAndEndsTheEventLoop)
{
    mainQueue().async([] { postWindow(kWindowWillCloseNotification); });
    EXPECT_EQ(app.exec(), 0);
    EXPECT_TRUE(app.isTerminated());
    EXPECT_EQ(delegate.events.count(QStringLiteral("willTerminate")), 1);
    EXPECT_EQ(delegate.events.last(), QStringLiteral("posted ApplicationWillTerminateNotification"));
    app.terminate();
    EXPECT_EQ(delegate.events.count(QStringLiteral("willTerminate")), 1);
}

TEST_F(ApplicationTest, TerminationSignalsEndTheAppInGoodOrder)
{
    for (int signal : {SIGTERM, SIGINT}) {
        Registry inner;
        Recorder recorder;
        Application second(recorder);
        mainQueue().async([signal] { ::raise(signal); });
        EXPECT_EQ(second.exec(), 0);
        EXPECT_TRUE(recorder.events.contains(QStringLiteral("willTerminate"))) << signal;
    }
}

TEST_F(ApplicationTest, BackgroundTasksExpireOnlyAfterTheLimitInTheBackground)
{
    ManualClock manual;
    app.launch();
    WAIT_UNTIL(app.state() == ApplicationState::Active);

    int expired = 0;
    const BackgroundTaskId kept = app.beginBackgroundTask([&] { ++expired; }, QStringLiteral("upload"));
    const BackgroundTaskId ended = app.beginBackgroundTask([&] { expired += 100; });
    EXPECT_NE(kept, kInvalidBackgroundTask);
    manual.advance(1h); // in the foreground nothing runs out
    EXPECT_EQ(expired, 0);

    postWindow(kWindowDidMinimizeNotification);
    app.endBackgroundTask(ended);
    manual.advance(Application::kBackgroundTimeLimit - 1s);
    EXPECT_EQ(expired, 0);
    EXPECT_EQ(app.backgroundTimeRemaining(), Clock::Duration(1s));
    manual.advance(2s);
    EXPECT_EQ(expired, 1);
    EXPECT_EQ(app.backgroundTaskCount(), 0);

    // Back in front and out again: a fresh allowance.
    postWindow(kWindowDidRestoreNotification);
    app.beginBackgroundTask([&] { ++expired; });
    postWindow(kWindowDidMinimizeNotification);
    manual.advance(Application::kBackgroundTimeLimit - 1s);
    EXPECT_EQ(expired, 1);
    manual.advance(1s);
    EXPECT_EQ(expired, 2);
}

TEST_F(ApplicationTest, LocalNotificationsArriveWhenDueAndReachTheAppOnlyInFrontOrByATap)
{
    ManualClock manual;
    app.launch();
    WAIT_UNTIL(app.state() == ApplicationState::Active);

    LocalNotification soon;
    soon.identifier = QStringLiteral("soon");
    soon.fireDate = manual.wallNow() + 60s;
    soon.alertBody = QStringLiteral("Your video is ready");
    soon.badgeNumber = 3;
    LocalNotification cancelled = soon;
    cancelled.identifier = QStringLiteral("cancelled");
    app.scheduleLocalNotification(soon);
    app.scheduleLocalNotification(cancelled);
    app.cancelLocalNotification(QStringLiteral("cancelled"));
    EXPECT_EQ(app.scheduledLocalNotifications().size(), 1u);

    manual.advance(59s);
    EXPECT_TRUE(delegate.locals.isEmpty());
    postWindow(kWindowDidMinimizeNotification);
    manual.advance(1s);
    // Put up for the user (here, without a notification service, only recorded), but no tap: the app hears
    // nothing.
    EXPECT_TRUE(delegate.locals.isEmpty());
    EXPECT_EQ(app.state(), ApplicationState::Background);
    EXPECT_EQ(app.badgeNumber(), 3);
    ASSERT_EQ(app.shownNotifications().size(), 1u);
    EXPECT_EQ(app.shownNotifications().front().alertBody, soon.alertBody);
    EXPECT_TRUE(app.scheduledLocalNotifications().empty());

    // In the foreground the app hears of it at once, and nothing is put on the desktop.
    postWindow(kWindowDidRestoreNotification);
    LocalNotification now;
    now.identifier = QStringLiteral("now");
    now.alertBody = QStringLiteral("hello");
    app.presentLocalNotificationNow(now);
    EXPECT_EQ(delegate.locals, QStringList{QStringLiteral("now")});
    EXPECT_EQ(delegate.stateAtLocal, ApplicationState::Active);
    EXPECT_EQ(app.shownNotifications().size(), 1u);
}

/// An app with the desktop's notification service on a session bus of the test's own.
class BubbleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server = testsupport::startNotificationServer();
        ASSERT_TRUE(server) << "no notification service on a bus of the test's own";
        fronts = NotificationCenter::defaultCenter().addObserver(
            QString::fromLatin1(kApplicationWantsFrontNotification),
            [this](const Notification&) { delegate.events << QStringLiteral("wants front"); });
        app.setDisplayName(QStringLiteral("Reelix"));
        app.launch();
        WAIT_UNTIL(app.state() == ApplicationState::Active);
        postWindow(kWindowDidMinimizeNotification);
        delegate.events.clear();
    }

    const testsupport::KeptEnvironment keptBus = testsupport::keptSessionBus();
    Registry registry;
    Recorder delegate;
    Application app{delegate};
    std::unique_ptr<testsupport::NotificationServer> server;
    Connection fronts;
};

TEST_F(BubbleTest, OnlyAClickOnTheBubbleOfALocalNotificationTapsIt)
{
    LocalNotification failed;
    failed.identifier = QStringLiteral("failed");
    failed.alertBody = QStringLiteral("The video could not be made");
    app.presentLocalNotificationNow(failed);
    WAIT_UNTIL(server->bubbles().size() == 1);
    const auto bubble = server->bubbles().front();
    EXPECT_EQ(bubble.appName, QStringLiteral("Reelix"));
    EXPECT_EQ(bubble.summary, QStringLiteral("Reelix"));
    EXPECT_EQ(bubble.body, failed.alertBody);
    EXPECT_TRUE(bubble.actions.contains(QStringLiteral("default")));
    testsupport::processEvents();
    EXPECT_TRUE(delegate.locals.isEmpty()) << "a bubble alone is no tap";
    EXPECT_EQ(app.state(), ApplicationState::Background);

    server->click(bubble.id);
    WAIT_UNTIL(!delegate.locals.isEmpty());
    EXPECT_EQ(delegate.locals, QStringList{QStringLiteral("failed")});
    EXPECT_EQ(delegate.stateAtLocal, ApplicationState::Inactive) << "a tap opens the app through the inactive state";
    EXPECT_EQ(app.state(), ApplicationState::Active);
    EXPECT_EQ(delegate.events, (QStringList{QStringLiteral("willEnterForeground"),
                                            QStringLiteral("posted ApplicationWillEnterForegroundNotification"),
                                            QStringLiteral("wants front"), QStringLiteral("didBecomeActive"),
                                            QStringLiteral("posted ApplicationDidBecomeActiveNotification")}));

    // A bubble is tapped once; a notification without text shows nothing.
    server->click(bubble.id);
    postWindow(kWindowDidMinimizeNotification);
    LocalNotification silent;
    silent.identifier = QStringLiteral("silent");
    app.presentLocalNotificationNow(silent);
    testsupport::processEvents();
    EXPECT_EQ(delegate.locals.size(), 1);
    EXPECT_EQ(server->bubbles().size(), 1u);
}

TEST_F(BubbleTest, APushOutsideTheForegroundWaitsForTheClickOnItsBubble)
{
    app.registerForRemoteNotifications();
    const QVariantMap payload{
        {QStringLiteral("from"), QStringLiteral("reelix")},
        {QStringLiteral("video_id"), QStringLiteral("42")},
        {QStringLiteral("aps"), QVariantMap{{QStringLiteral("alert"), QStringLiteral("Your video is out")}}}};
    std::optional<FetchResult> result;
    app.deliverRemoteNotification(payload, [&](FetchResult r) { result = r; });
    WAIT_UNTIL(server->bubbles().size() == 1);
    EXPECT_EQ(server->bubbles().front().body, QStringLiteral("Your video is out"));
    EXPECT_EQ(result, FetchResult::NoData);
    testsupport::processEvents();
    EXPECT_TRUE(delegate.pushes.empty());

    server->click(server->bubbles().front().id);
    WAIT_UNTIL(delegate.pushes.size() == 1);
    EXPECT_EQ(delegate.pushes.front(), payload) << "a push of a phone's size is handed over as it came";
    EXPECT_EQ(delegate.stateAtPush, ApplicationState::Inactive);
    EXPECT_EQ(app.state(), ApplicationState::Active);

    // A push larger than a phone delivers keeps, while its bubble waits, all but the text the bubble shows.
    postWindow(kWindowDidMinimizeNotification);
    QVariantMap large = payload;
    large.insert(QStringLiteral("aps"), QVariantMap{{QStringLiteral("alert"), QString(5000, QLatin1Char('x'))}});
    app.deliverRemoteNotification(large);
    WAIT_UNTIL(server->bubbles().size() == 2);
    server->click(server->bubbles().back().id);
    WAIT_UNTIL(delegate.pushes.size() == 2);
    QVariantMap withoutText = large;
    withoutText.insert(QStringLiteral("aps"), QVariantMap());
    EXPECT_EQ(delegate.pushes.back(), withoutText) << "the large push, but for the text that its bubble showed";

    // In front the push goes to the app at once, with no bubble.
    app.deliverRemoteNotification(payload);
    EXPECT_EQ(delegate.pushes.size(), 3u);
    EXPECT_EQ(delegate.stateAtPush, ApplicationState::Active);
    testsupport::processEvents();
    EXPECT_EQ(server->bubbles().size(), 2u);
}

TEST_F(ApplicationTest, RemoteRegistrationGivesAStableTokenAndDeliversPushes)
{
    app.launch();
    app.deliverRemoteNotification({{QStringLiteral("from"), QStringLiteral("reelix")}});
    EXPECT_TRUE(delegate.pushes.empty()) << "nothing arrives before registration";

    app.registerForRemoteNotifications();
    EXPECT_TRUE(delegate.tokens.empty()) << "the token comes on a later turn";
    WAIT_UNTIL(delegate.tokens.size() == 1);
    EXPECT_EQ(delegate.tokens[0].size(), 32);
    EXPECT_EQ(delegate.tokens[0], Application::deviceToken());

    std::optional<FetchResult> result;
    const QVariantMap payload{{QStringLiteral("from"), QStringLiteral("reelix")},
                              {QStringLiteral("video_id"), QStringLiteral("42")}};
    app.deliverRemoteNotification(payload, [&](FetchResult r) { result = r; });
    ASSERT_EQ(delegate.pushes.size(), 1u);
    EXPECT_EQ(delegate.pushes[0], payload);
    EXPECT_EQ(result, FetchResult::NewData);
}

TEST_F(ApplicationTest, IncomingUrlsReachTheDelegateOnlyForTheAppsSchemes)
{
    app.setUrlSchemes({QStringLiteral("reelix")});
    app.launch();
    EXPECT_TRUE(app.openIncomingUrl(QUrl(QStringLiteral("REELIX://share?x=1"))));
    EXPECT_FALSE(app.openIncomingUrl(QUrl(QStringLiteral("file:///etc/passwd"))));
    EXPECT_FALSE(app.openIncomingUrl(QUrl(QStringLiteral("other://x"))));
    EXPECT_FALSE(app.openIncomingUrl(QUrl()));
    ASSERT_EQ(delegate.opened.size(), 1u);
    EXPECT_EQ(delegate.opened[0].query(), QStringLiteral("x=1"));
}

TEST_F(ApplicationTest, IdleTimerAndBadgeKeepTheirValues)
{
    EXPECT_FALSE(app.isIdleTimerDisabled());
    app.setIdleTimerDisabled(true);
    EXPECT_TRUE(app.isIdleTimerDisabled());
    app.setIdleTimerDisabled(false);
    EXPECT_FALSE(app.isIdleTimerDisabled());
    app.setBadgeNumber(5);
    EXPECT_EQ(app.badgeNumber(), 5);
    app.setBadgeNumber(-1);
    EXPECT_EQ(app.badgeNumber(), 0);
}
