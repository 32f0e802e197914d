#pragma once
/// The running app as the phone sees it: its life-cycle state, its delegate, background tasks, badge and notifications.

#include "platform/runtime/clock.h"
#include "platform/runtime/result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

// Posted by the application on the main thread, each after the matching delegate call.
inline constexpr const char* kApplicationDidFinishLaunchingNotification = "ApplicationDidFinishLaunchingNotification";
inline constexpr const char* kApplicationDidBecomeActiveNotification = "ApplicationDidBecomeActiveNotification";
inline constexpr const char* kApplicationWillResignActiveNotification = "ApplicationWillResignActiveNotification";
inline constexpr const char* kApplicationDidEnterBackgroundNotification = "ApplicationDidEnterBackgroundNotification";
inline constexpr const char* kApplicationWillEnterForegroundNotification = "ApplicationWillEnterForegroundNotification";
inline constexpr const char* kApplicationWillTerminateNotification = "ApplicationWillTerminateNotification";

// Posted by the window layer; the application follows them.
inline constexpr const char* kWindowDidMinimizeNotification = "PlatformWindowDidMinimize";
inline constexpr const char* kWindowDidRestoreNotification = "PlatformWindowDidRestore";
inline constexpr const char* kWindowDidGainFocusNotification = "PlatformWindowDidGainFocus";
inline constexpr const char* kWindowDidLoseFocusNotification = "PlatformWindowDidLoseFocus";
inline constexpr const char* kWindowWillCloseNotification = "PlatformWindowWillClose";

/// Posted by the application when a click on one of its notifications opens it; the window layer brings its
/// window to the front, as a tap brings a phone app.
inline constexpr const char* kApplicationWantsFrontNotification = "PlatformApplicationWantsFront";

enum class ApplicationState : int { Active = 0, Inactive = 1, Background = 2 };

using BackgroundTaskId = std::uint64_t;
inline constexpr BackgroundTaskId kInvalidBackgroundTask = 0;

/// Kinds of user notification, as a bit set.
enum NotificationType : unsigned {
    NotificationNone = 0,
    NotificationBadge = 1,
    NotificationSound = 2,
    NotificationAlert = 4
};

enum class FetchResult : int { NewData = 0, NoData = 1, Failed = 2 };

struct LocalNotification {
    QString identifier;                      // made by scheduling when empty
    std::optional<Clock::WallTime> fireDate; // none: at once
    QString alertBody;
    QString alertAction;
    QString soundName;
    std::optional<int> badgeNumber; // set on the app when delivered
    QVariantMap userInfo;
};

struct LaunchOptions {
    std::optional<QUrl> url; // a URL the app was started with
    QString sourceApplication;
    std::optional<QVariantMap> remoteNotification;
    std::optional<LocalNotification> localNotification;
};

/// What the app supplies to hear of its life cycle; every call comes on the main thread.
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;

    virtual bool didFinishLaunching(const LaunchOptions& options) = 0;
    /// A URL handed to the app; true when it was understood.
    virtual bool openUrl(const QUrl& /*url*/, const QString& /*sourceApplication*/) { return false; }
    virtual void willResignActive() {}
    virtual void didEnterBackground() {}
    virtual void willEnterForeground() {}
    virtual void didBecomeActive() {}
    virtual void willTerminate() {}
    virtual void didRegisterUserNotificationSettings(unsigned /*types*/) {}
    virtual void didRegisterForRemoteNotifications(const QByteArray& /*deviceToken*/) {}
    virtual void didFailToRegisterForRemoteNotifications(const Error& /*error*/) {}
    virtual void didReceiveRemoteNotification(const QVariantMap& /*payload*/, std::function<void(FetchResult)> done)
    {
        done(FetchResult::NoData);
    }
    virtual void didReceiveLocalNotification(const LocalNotification& /*notification*/) {}
};

/// What a push is about, as the app reads its payload; none when it cannot tell.
using PushSubject = std::function<std::optional<QString>(const QVariantMap& payload)>;

/// One per process, made on the main thread after the Qt application object.
class Application {
public:
    /// How long background tasks may run after the app enters the background.
    static constexpr auto kBackgroundTimeLimit = std::chrono::seconds(180);

    explicit Application(ApplicationDelegate& delegate);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    /// The living application, or null.
    static Application* current();

    /// URL schemes that the app answers to; URLs of other schemes are not handed to the delegate.
    void setUrlSchemes(const QStringList& schemes);
    /// Display name for the desktop's notification bubbles.
    void setDisplayName(const QString& name);

    /// Runs the launch: inactive while the delegate's didFinishLaunching runs, the launch notification after it,
    /// then a launch URL through openUrl when the delegate returned true, then active (in the background when the
    /// window was minimised meanwhile) before this returns, so before any main-queue work the launch queued. Closing
    /// signals (SIGTERM, SIGINT) terminate from then on.
    void launch(const LaunchOptions& options = {});
    /// Launches, then runs the event loop until the app terminates; returns the exit status.
    int exec(const LaunchOptions& options = {});
    /// Will-terminate to the delegate and observers, then the event loop ends. Once only.
    void terminate();
    bool isTerminated() const;

    ApplicationState state() const;

    /// Work that may go on in the background; the handler runs if it is still going when the time runs out,
    /// and the task is ended right after it.
    BackgroundTaskId beginBackgroundTask(std::function<void()> expirationHandler, const QString& name = {});
    void endBackgroundTask(BackgroundTaskId task);
    /// Time left for background tasks; the whole limit while in the foreground.
    Clock::Duration backgroundTimeRemaining() const;
    int backgroundTaskCount() const;

    void setIdleTimerDisabled(bool disabled);
    bool isIdleTimerDisabled() const;

    void setBadgeNumber(int number);
    int badgeNumber() const;

    /// A notification that comes due while the app is active goes to the delegate at once. Otherwise it becomes
    /// a bubble on the desktop, and only a click on that reaches the delegate, in the inactive state, as a tap.
    void scheduleLocalNotification(LocalNotification notification);
    void presentLocalNotificationNow(LocalNotification notification);
    void cancelLocalNotification(const QString& identifier);
    void cancelAllLocalNotifications();
    std::vector<LocalNotification> scheduledLocalNotifications() const;
    /// Notifications put on the desktop (or, without a notification service, only recorded here), oldest first.
    std::vector<LocalNotification> shownNotifications() const;

    void registerUserNotificationSettings(unsigned types);
    unsigned notificationTypes() const;
    /// The device token (per installation) reaches the delegate on a later main-queue turn.
    void registerForRemoteNotifications();
    /// How the app tells what a push is about: a bubble of a newer push about the same subject takes the place
    /// of the one still waiting. Without it, each push gets a bubble of its own.
    void setRemoteNotificationSubject(PushSubject subjectOf);
    void unregisterForRemoteNotifications();
    bool isRegisteredForRemoteNotifications() const;
    /// The token that registration hands out for this installation.
    static QByteArray deviceToken();

    /// A URL from outside (the command line, another app, a test): to the delegate when its scheme is the app's.
    bool openIncomingUrl(const QUrl& url, const QString& sourceApplication = {});

    /// Holds the device's push connection: one long poll at a time at `messages`, the address where the push
    /// channel that bound this device keeps its messages. Each message arrives as deliverRemoteNotification does.
    /// Nothing is sent unless registered for remote notifications; a new address replaces the old one.
    void listenForRemoteNotifications(const QUrl& messages);
    void stopListeningForRemoteNotifications();
    bool isListeningForRemoteNotifications() const;

    /// A push payload arrives as the push service delivers it: to the delegate at once while the app is active,
    /// otherwise as a bubble whose click hands it over, without the alert text the bubble showed, in the inactive
    /// state.
    void deliverRemoteNotification(const QVariantMap& payload, std::function<void(FetchResult)> done = {});

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace platform
