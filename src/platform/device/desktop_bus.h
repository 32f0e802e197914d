#pragma once
/// The few desktop services the device layer asks over the session bus: notification bubbles and keeping the screen on.

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

namespace platform {

/// True when a session bus is configured for this process; never starts one.
bool hasSessionBus();

/// True when the desktop's notification service runs on the session bus, or the bus can start it.
bool hasNotificationService();

/// The app's bubbles on the desktop's notification service, and the clicks on them. Lives on the main thread.
class DesktopNotifications final : public QObject {
    Q_OBJECT

public:
    explicit DesktopNotifications(QString appName);
    ~DesktopNotifications() override;

    /// Puts a bubble up; `clicked` runs on the main thread when the user clicks it (its default action), at most
    /// once. False, and nothing shown, when no notification service answers.
    bool show(const QString& summary, const QString& body, std::function<void()> clicked);
    /// Bubbles shown whose click is still awaited.
    int pendingCount() const { return static_cast<int>(pending_.size()); }

private Q_SLOTS:
    void actionInvoked(uint id, const QString& actionKey);
    void notificationClosed(uint id, uint reason);

private:
    QString appName_;
    bool subscribed_ = false;
    std::map<uint, std::function<void()>> pending_;
};

/// Asks the desktop to keep the screen on; the cookie releases it. None when no service takes the request.
std::optional<std::uint32_t> inhibitScreenSaver(const QString& appName, const QString& reason);
void releaseScreenSaver(std::uint32_t cookie);

} // namespace platform
