#pragma once
/// The few desktop services the device layer asks over the session bus: notification bubbles and keeping the screen on.

#include <QString>

#include <cstdint>
#include <optional>

namespace platform {

/// True when a session bus is configured for this process; never starts one.
bool hasSessionBus();

/// Shows a bubble through the desktop's notification service; false when there is none.
bool showDesktopNotification(const QString& appName, const QString& summary, const QString& body);

/// Asks the desktop to keep the screen on; the cookie releases it. None when no service takes the request.
std::optional<std::uint32_t> inhibitScreenSaver(const QString& appName, const QString& reason);
void releaseScreenSaver(std::uint32_t cookie);

} // namespace platform
