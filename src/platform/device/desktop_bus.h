#pragma once
/// The few desktop services the device layer asks over the session bus: notification bubbles and keeping the screen on.

#include <QObject>
#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

namespace platform {

/// True when a session bus is configured for this process; never starts one.
bool hasSessionBus();

/// True when the desktop's notification service runs on the session bus, or the bus can start it.
bool hasNotificationService();

/// The app's bubbles on the desktop's notification service, and the clicks on them. Lives on the main thread.
/// Bodies are plain text, shown character for character. Only a few bubbles wait for their click at a time: the
/// oldest is closed when one more comes, and a bubble shown under the key of one still waiting takes its place.
class DesktopNotifications final : public QObject {
    Q_OBJECT

public:
    static constexpr int kMostWaiting = 3;

    explicit DesktopNotifications(QString appName);
    ~DesktopNotifications() override;

    /// Puts a bubble up; `clicked` runs on the main thread when the user clicks it (its default action), at most
    /// once, and is let go when the bubble closes. A non-empty `key` names what the bubble is about. False, and
    /// nothing shown, when no notification service answers.
    bool show(const QString& summary, const QString& body, std::function<void()> clicked, const QString& key = {});
    /// Closes every bubble still waiting for its click and drops those not shown yet.
    void closeAll();
    /// Bubbles shown, or on their way, whose click is still awaited.
    int pendingCount() const { return static_cast<int>(waiting_.size() + outbox_.size()); }

private Q_SLOTS:
    void actionInvoked(uint id, const QString& actionKey);
    void notificationClosed(uint id, uint reason);

private:
    struct Bubble {
        QString summary;
        QString body;
        QString key;
        std::function<void()> clicked;
        uint id = 0; // the service's, once shown
    };

    /// Sends the next bubble once the service has answered the call before it, so that the ids of the bubbles
    /// shown are known when the next one replaces or closes one of them.
    void sendNext();
    void askCapabilities();
    void notify(Bubble bubble);
    void close(uint id);

    QString appName_;
    bool subscribed_ = false;
    bool calling_ = false;           // a call to the service is under way
    bool notifying_ = false;         // that call puts a bubble up
    bool closing_ = false;           // and the bubble goes again once the service names it
    std::optional<bool> bodyMarkup_; // whether the service reads markup in bodies; asked once
    std::deque<Bubble> outbox_;      // not sent yet, oldest first
    std::deque<Bubble> waiting_;     // shown, their click awaited, oldest first
};

/// Asks the desktop to keep the screen on; the cookie releases it. None when no service takes the request.
std::optional<std::uint32_t> inhibitScreenSaver(const QString& appName, const QString& reason);
void releaseScreenSaver(std::uint32_t cookie);

} // namespace platform
