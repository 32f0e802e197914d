// The desktop's services over the session bus, as the process finds that bus when it starts.
#include "platform/device/desktop_bus.h"

#include "support/bus/session_bus.h"
#include "support/fresh_process.h"
#include "support/sandbox.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

// With no address set, the process names the per-user bus in its place: a bus that runs there is reached, with
// the desktop's notification service on it, and where none runs there is no service and no wait.
TEST(DesktopBus, WithNoAddressSetThePerUserBusIsReachedWhereItRuns)
{
    if (testsupport::inAFreshProcess()) {
        const bool expected = qEnvironmentVariableIsSet("EXPECT_NOTIFICATIONS");
        if (expected) {
            EXPECT_TRUE(platform::hasSessionBus());
        }
        EXPECT_EQ(platform::hasNotificationService(), expected);
        return;
    }
    const testsupport::TemporaryFolder runtime;
    const auto withoutAddress = [&](bool notifications) {
        std::map<QString, std::optional<QString>> changes{{QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), {}},
                                                          {QStringLiteral("REELIX_SESSION_BUS_STAND_IN"), {}},
                                                          {QStringLiteral("XDG_RUNTIME_DIR"), runtime.path()}};
        if (notifications) {
            changes[QStringLiteral("EXPECT_NOTIFICATIONS")] = QStringLiteral("1");
        }
        return testsupport::runThisTestAgainInAFreshProcess(changes);
    };
    {
        testsupport::SessionBus bus(QDir(runtime.path()).filePath(QStringLiteral("bus")));
        ASSERT_TRUE(bus.ok()) << "dbus-daemon did not start";
        testsupport::NotificationServer bubbles(bus.address());
        ASSERT_TRUE(bubbles.ok());
        EXPECT_EQ(withoutAddress(true), 0);
    }
    // The bus has ended: nothing answers there.
    EXPECT_EQ(withoutAddress(false), 0);
}

} // namespace
