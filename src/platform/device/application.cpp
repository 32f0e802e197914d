#include "platform/device/application.h"

#include "platform/device/desktop_bus.h"
#include "platform/device/device_profile.h"
#include "platform/device/push_receiver.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/log.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/timer.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QSocketNotifier>
#include <QUuid>

#include <map>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr const char* kCategory = "app";
const int kClosingSignals[] = {SIGTERM, SIGINT};

Application* gCurrent = nullptr;
int gSignalPipe[2] = {-1, -1};

extern "C" void onClosingSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(gSignalPipe[1], &byte, 1);
}

void post(const char* name)
{
    NotificationCenter::defaultCenter().post(QString::fromLatin1(name));
}

/// The largest push a phone delivers whole; a larger one is kept for its click without its alert text.
constexpr qsizetype PhonePushLimit = 4096;

/// What the click on a push's bubble hands over: the push as it came where it is no larger than a phone delivers,
/// otherwise without its alert text, which the desktop shows, so that a waiting bubble keeps little however long the
/// text.
QVariantMap keptForTheClick(QVariantMap payload, const QString& text)
{
    if (text.size() <= PhonePushLimit) {
        return payload;
    }
    const QString aps = QStringLiteral("aps");
    QVariantMap system = payload.value(aps).toMap();
    if (system.remove(QStringLiteral("alert")) > 0) {
        payload.insert(aps, system);
    }
    return payload;
}

} // namespace

struct Application::Impl {
    explicit Impl(Application& app, ApplicationDelegate& delegate) : app(app), delegate(delegate) {}

    struct Task {
        std::function<void()> expiration;
        QString name;
    };
    struct Scheduled {
        LocalNotification notification;
        Timer timer;
    };

    Application& app;
    ApplicationDelegate& delegate;
    Application* outer = nullptr; // the application that was current before this one
    ApplicationState state = ApplicationState::Inactive;
    bool launched = false;
    bool launching = false; // inside launch(): a minimise waits for its end
    bool terminated = false;
    bool minimised = false; // the window went down before the launch finished
    QStringList schemes;
    QString displayName = QCoreApplication::applicationName();

    std::map<BackgroundTaskId, Task> tasks;
    BackgroundTaskId nextTask = 1;
    std::optional<Clock::TimePoint> backgroundSince;
    Timer expiry;

    bool idleTimerDisabled = false;
    std::optional<std::uint32_t> screenSaverCookie;
    int badge = 0;

    std::map<QString, Scheduled> scheduled;
    std::vector<LocalNotification> shown;
    unsigned notificationTypes = NotificationNone;
    bool remoteRegistered = false;
    std::unique_ptr<DesktopNotifications> bubbles;
    std::unique_ptr<DesktopNotifications> pushBubbles; // apart, so that those of a push connection end with it
    bool toldNoBubbles = false;
    PushReceiver pushes{[this](const QVariantMap& payload) { app.deliverRemoteNotification(payload); }};
    PushSubject pushSubject;

    std::vector<Connection> observers;
    std::unique_ptr<QSocketNotifier> signalNotifier;
    struct sigaction previous[2] = {};
    bool signalsInstalled = false;
    Connection alive{std::make_shared<detail::Link>()};

    /// Queues `task` for a later main-queue turn, dropped if the application is gone by then.
    void later(std::function<void()> task)
    {
        Application* self = &app;
        mainQueue().async([self, task = std::move(task)] {
            if (gCurrent == self) {
                task();
            }
        });
    }

    void becomeActive()
    {
        if (terminated || state == ApplicationState::Active) {
            return;
        }
        state = ApplicationState::Active;
        delegate.didBecomeActive();
        post(kApplicationDidBecomeActiveNotification);
    }

    void enterBackground()
    {
        if (terminated || state == ApplicationState::Background) {
            return;
        }
        if (state == ApplicationState::Active) {
            delegate.willResignActive();
            post(kApplicationWillResignActiveNotification);
            state = ApplicationState::Inactive;
        }
        state = ApplicationState::Background;
        backgroundSince = clock().now();
        delegate.didEnterBackground();
        post(kApplicationDidEnterBackgroundNotification);
        armExpiry();
    }

    void enterForeground()
    {
        if (terminated || state != ApplicationState::Background) {
            return;
        }
        state = ApplicationState::Inactive;
        backgroundSince.reset();
        expiry.cancel();
        delegate.willEnterForeground();
        post(kApplicationWillEnterForegroundNotification);
        becomeActive();
    }

    void armExpiry()
    {
        expiry.cancel();
        if (!backgroundSince || tasks.empty()) {
            return;
        }
        expiry = Timer::after(app.backgroundTimeRemaining(), [this] { expireTasks(); });
    }

    void expireTasks()
    {
        // Each handler gets its chance; whatever is left afterwards is ended for it.
        const auto pending = tasks;
        for (const auto& [id, task] : pending) {
            if (!tasks.count(id)) {
                continue;
            }
            logWarning(kCategory, QStringLiteral("background task %1 ran out of time").arg(task.name));
            if (task.expiration) {
                task.expiration();
            }
            tasks.erase(id);
        }
    }

    void deliver(const LocalNotification& notification)
    {
        if (notification.badgeNumber) {
            app.setBadgeNumber(*notification.badgeNumber);
        }
        // As on a phone: the app in front hears of it at once; otherwise only a tap on the alert reaches it.
        if (state == ApplicationState::Active) {
            delegate.didReceiveLocalNotification(notification);
            return;
        }
        if (notification.alertBody.isEmpty()) {
            return;
        }
        shown.push_back(notification);
        showBubble(bubbles, notification.alertBody, [this, notification] {
            openFromNotification([&] { delegate.didReceiveLocalNotification(notification); });
        });
    }

    void receiveRemote(const QVariantMap& payload, std::function<void(FetchResult)> done)
    {
        const QString text = alertText(payload);
        // As with a local notification, nothing shows without text; the app still hears of it, in its state.
        if (state == ApplicationState::Active || text.isEmpty()) {
            delegate.didReceiveRemoteNotification(payload, std::move(done));
            return;
        }
        showBubble(
            pushBubbles, text,
            [this, kept = keptForTheClick(payload, text)] {
                openFromNotification([&] { delegate.didReceiveRemoteNotification(kept, [](FetchResult) {}); });
            },
            subjectOf(payload));
        // The system has shown it; whatever the app makes of it comes with the tap.
        done(FetchResult::NoData);
    }

    /// What the app says a push is about, so that a newer push about the same thing takes the place of its bubble;
    /// empty, and no bubble replaced, when it cannot tell.
    QString subjectOf(const QVariantMap& payload) const
    {
        const auto subject = pushSubject ? pushSubject(payload) : std::nullopt;
        return subject.value_or(QString());
    }

    /// The text a push asks the system to show: its "aps" "alert", a text or a dictionary with a "body".
    static QString alertText(const QVariantMap& payload)
    {
        const QVariant alert = payload.value(QStringLiteral("aps")).toMap().value(QStringLiteral("alert"));
        if (alert.typeId() == QMetaType::QVariantMap) {
            return alert.toMap().value(QStringLiteral("body")).toString();
        }
        return alert.typeId() == QMetaType::QString ? alert.toString() : QString();
    }

    void showBubble(std::unique_ptr<DesktopNotifications>& on, const QString& text, std::function<void()> clicked,
                    const QString& subject = {})
    {
        if (!on) {
            on = std::make_unique<DesktopNotifications>(displayName);
        }
        if (on->show(displayName, text, std::move(clicked), subject)) {
            return;
        }
        if (!std::exchange(toldNoBubbles, true)) {
            logInfo(kCategory, QStringLiteral("the desktop has no notification service: notifications are not shown"));
        }
    }

    /// A click on a notification opens the app as a tap does: it comes to the front through the inactive state,
    /// in which `handOver` tells the delegate, then becomes active.
    void openFromNotification(const std::function<void()>& handOver)
    {
        if (terminated) {
            return;
        }
        if (state == ApplicationState::Background) {
            state = ApplicationState::Inactive;
            backgroundSince.reset();
            expiry.cancel();
            delegate.willEnterForeground();
            post(kApplicationWillEnterForegroundNotification);
        } else if (state == ApplicationState::Active) {
            delegate.willResignActive();
            post(kApplicationWillResignActiveNotification);
            state = ApplicationState::Inactive;
        }
        handOver();
        post(kApplicationWantsFrontNotification);
        becomeActive();
    }

    void installSignals()
    {
        if (signalsInstalled || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gSignalPipe) != 0) {
            return;
        }
        signalNotifier = std::make_unique<QSocketNotifier>(gSignalPipe[0], QSocketNotifier::Read);
        QObject::connect(signalNotifier.get(), &QSocketNotifier::activated, signalNotifier.get(), [this] {
            char byte;
            [[maybe_unused]] const auto got = ::read(gSignalPipe[0], &byte, 1);
            logInfo(kCategory, QStringLiteral("closing signal received"));
            app.terminate();
        });
        for (int i = 0; i < 2; ++i) {
            struct sigaction action = {};
            action.sa_handler = onClosingSignal;
            sigemptyset(&action.sa_mask);
            action.sa_flags = SA_RESTART;
            sigaction(kClosingSignals[i], &action, &previous[i]);
        }
        signalsInstalled = true;
    }

    void removeSignals()
    {
        if (!signalsInstalled) {
            return;
        }
        for (int i = 0; i < 2; ++i) {
            sigaction(kClosingSignals[i], &previous[i], nullptr);
        }
        signalNotifier.reset();
        ::close(gSignalPipe[0]);
        ::close(gSignalPipe[1]);
        gSignalPipe[0] = gSignalPipe[1] = -1;
        signalsInstalled = false;
    }
};

Application::Application(ApplicationDelegate& delegate) : impl_(std::make_unique<Impl>(*this, delegate))
{
    impl_->outer = std::exchange(gCurrent, this);
    auto& center = NotificationCenter::defaultCenter();
    impl_->observers.push_back(center.addObserver(QString::fromLatin1(kWindowDidMinimizeNotification), [this](auto&) {
        if (impl_->launched && !impl_->launching) {
            impl_->enterBackground();
        } else {
            impl_->minimised = true;
        }
    }));
    impl_->observers.push_back(center.addObserver(QString::fromLatin1(kWindowDidRestoreNotification), [this](auto&) {
        impl_->minimised = false;
        impl_->enterForeground();
    }));
    impl_->observers.push_back(
        center.addObserver(QString::fromLatin1(kWindowWillCloseNotification), [this](auto&) { terminate(); }));
    // Focus is deliberately not followed: a phone app stays active while another window is in front.
}

Application::~Application()
{
    impl_->observers.clear();
    impl_->removeSignals();
    if (impl_->screenSaverCookie) {
        releaseScreenSaver(*impl_->screenSaverCookie);
    }
    if (gCurrent == this) {
        gCurrent = impl_->outer;
    }
}

Application* Application::current()
{
    return gCurrent;
}

void Application::setUrlSchemes(const QStringList& schemes)
{
    impl_->schemes.clear();
    for (const QString& scheme : schemes) {
        impl_->schemes << scheme.toLower();
    }
}

void Application::setDisplayName(const QString& name)
{
    impl_->displayName = name;
}

void Application::launch(const LaunchOptions& options)
{
    if (impl_->launched) {
        return;
    }
    impl_->launched = true;
    impl_->launching = true;
    impl_->state = ApplicationState::Inactive;
    impl_->installSignals();
    const bool accepted = impl_->delegate.didFinishLaunching(options);
    post(kApplicationDidFinishLaunchingNotification);
    // As on a phone: a launch URL also comes through openUrl, once the delegate has taken the launch.
    if (accepted && options.url) {
        openIncomingUrl(*options.url, options.sourceApplication);
    }
    // As on a phone, the launch ends in its state before the main queue runs what the launch queued: the app is
    // active by the time those blocks look, or in the background when its window went down meanwhile.
    impl_->launching = false;
    if (impl_->minimised) {
        impl_->enterBackground();
    } else if (impl_->state == ApplicationState::Inactive) {
        impl_->becomeActive();
    }
}

int Application::exec(const LaunchOptions& options)
{
    launch(options);
    if (impl_->terminated) {
        return 0;
    }
    return QCoreApplication::exec();
}

void Application::terminate()
{
    if (impl_->terminated) {
        return;
    }
    impl_->terminated = true;
    impl_->delegate.willTerminate();
    post(kApplicationWillTerminateNotification);
    impl_->expiry.cancel();
    impl_->tasks.clear();
    impl_->scheduled.clear();
    impl_->pushes.stop();
    QCoreApplication::exit(0);
}

bool Application::isTerminated() const
{
    return impl_->terminated;
}

ApplicationState Application::state() const
{
    return impl_->state;
}

BackgroundTaskId Application::beginBackgroundTask(std::function<void()> expirationHandler, const QString& name)
{
    if (impl_->terminated) {
        return kInvalidBackgroundTask;
    }
    const BackgroundTaskId id = impl_->nextTask++;
    impl_->tasks.emplace(id, Impl::Task{std::move(expirationHandler), name.isEmpty() ? QString::number(id) : name});
    if (impl_->backgroundSince && !impl_->expiry.isActive()) {
        impl_->armExpiry();
    }
    return id;
}

void Application::endBackgroundTask(BackgroundTaskId task)
{
    impl_->tasks.erase(task);
    if (impl_->tasks.empty()) {
        impl_->expiry.cancel();
    }
}

Clock::Duration Application::backgroundTimeRemaining() const
{
    if (!impl_->backgroundSince) {
        return kBackgroundTimeLimit;
    }
    const auto spent = clock().now() - *impl_->backgroundSince;
    return std::max(Clock::Duration::zero(), Clock::Duration(kBackgroundTimeLimit) - spent);
}

int Application::backgroundTaskCount() const
{
    return static_cast<int>(impl_->tasks.size());
}

void Application::setIdleTimerDisabled(bool disabled)
{
    if (impl_->idleTimerDisabled == disabled) {
        return;
    }
    impl_->idleTimerDisabled = disabled;
    if (disabled) {
        impl_->screenSaverCookie = inhibitScreenSaver(impl_->displayName, QStringLiteral("playing a video"));
    } else if (impl_->screenSaverCookie) {
        releaseScreenSaver(*std::exchange(impl_->screenSaverCookie, std::nullopt));
    }
}

bool Application::isIdleTimerDisabled() const
{
    return impl_->idleTimerDisabled;
}

void Application::setBadgeNumber(int number)
{
    impl_->badge = std::max(0, number);
}

int Application::badgeNumber() const
{
    return impl_->badge;
}

void Application::scheduleLocalNotification(LocalNotification notification)
{
    if (impl_->terminated) {
        return;
    }
    if (notification.identifier.isEmpty()) {
        notification.identifier = QUuid::createUuid().toString(QUuid::WithoutBraces);
    }
    const QString id = notification.identifier;
    const auto delay =
        notification.fireDate
            ? std::max(Clock::Duration::zero(),
                       std::chrono::duration_cast<Clock::Duration>(*notification.fireDate - clock().wallNow()))
            : Clock::Duration::zero();
    Timer timer = Timer::after(delay, [this, id] {
        auto found = impl_->scheduled.find(id);
        if (found == impl_->scheduled.end()) {
            return;
        }
        const LocalNotification due = found->second.notification;
        impl_->scheduled.erase(found); // the timer that runs this goes with it; nothing below touches it
        impl_->deliver(due);
    });
    impl_->scheduled.insert_or_assign(id, Impl::Scheduled{std::move(notification), std::move(timer)});
}

void Application::presentLocalNotificationNow(LocalNotification notification)
{
    impl_->deliver(notification);
}

void Application::cancelLocalNotification(const QString& identifier)
{
    impl_->scheduled.erase(identifier);
}

void Application::cancelAllLocalNotifications()
{
    impl_->scheduled.clear();
}

std::vector<LocalNotification> Application::scheduledLocalNotifications() const
{
    std::vector<LocalNotification> list;
    for (const auto& [id, entry] : impl_->scheduled) {
        list.push_back(entry.notification);
    }
    return list;
}

std::vector<LocalNotification> Application::shownNotifications() const
{
    return impl_->shown;
}

void Application::registerUserNotificationSettings(unsigned types)
{
    impl_->notificationTypes = types;
    impl_->later([this, types] { impl_->delegate.didRegisterUserNotificationSettings(types); });
}

unsigned Application::notificationTypes() const
{
    return impl_->notificationTypes;
}

void Application::registerForRemoteNotifications()
{
    impl_->remoteRegistered = true;
    impl_->later([this] { impl_->delegate.didRegisterForRemoteNotifications(deviceToken()); });
}

void Application::setRemoteNotificationSubject(PushSubject subjectOf)
{
    impl_->pushSubject = std::move(subjectOf);
}

void Application::unregisterForRemoteNotifications()
{
    impl_->remoteRegistered = false;
    impl_->pushes.stop();
}

bool Application::isRegisteredForRemoteNotifications() const
{
    return impl_->remoteRegistered;
}

QByteArray Application::deviceToken()
{
    // 32 bytes, stable for the installation, yet revealing nothing of the device id it comes from.
    return QCryptographicHash::hash(
        QByteArray(QByteArrayLiteral("push-token:") + DeviceProfile::current().deviceId().toUtf8()),
        QCryptographicHash::Sha256);
}

bool Application::openIncomingUrl(const QUrl& url, const QString& sourceApplication)
{
    if (!url.isValid() || !impl_->schemes.contains(url.scheme().toLower())) {
        logWarning(kCategory, QStringLiteral("ignored a URL of scheme \"%1\"").arg(url.scheme()));
        return false;
    }
    return impl_->delegate.openUrl(url, sourceApplication);
}

void Application::listenForRemoteNotifications(const QUrl& messages)
{
    if (!impl_->remoteRegistered || impl_->terminated) {
        logWarning(kCategory, QStringLiteral("no push connection: not registered for remote notifications"));
        return;
    }
    impl_->pushes.listen(messages, deviceToken());
}

void Application::stopListeningForRemoteNotifications()
{
    impl_->pushes.stop();
    // What came through the connection that ends here is not handed over by a later click either.
    if (impl_->pushBubbles) {
        impl_->pushBubbles->closeAll();
    }
}

bool Application::isListeningForRemoteNotifications() const
{
    return impl_->pushes.isListening();
}

void Application::deliverRemoteNotification(const QVariantMap& payload, std::function<void(FetchResult)> done)
{
    if (!impl_->remoteRegistered) {
        logWarning(kCategory, QStringLiteral("push dropped: not registered for remote notifications"));
        return;
    }
    impl_->receiveRemote(
        payload, done ? std::move(done) : [](FetchResult) {});
}

} // namespace platform
