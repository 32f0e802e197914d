// The settings' side road: two switches turned off and still off after a restart, then the user logs out.
#include "journeys/journey.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using namespace journeys;

// The rows' switches: "仅在WiFi下制作视频" (kept on the device) and "视频制作完成通知" (kept by the service).
const QPoint WifiOnlySwitch{334, 101};
const QPoint NotifySwitch{334, 145};
// Where a switch's white knob sits when it is on, and when it is off.
constexpr int KnobOnX = 345;
constexpr int KnobOffX = 322;
// The sheet's "确认退出".
const QPoint ConfirmLogOut{187, 565};

constexpr auto ScreenLimit = 30s;

bool switchIsOn(const QImage& shot, QPoint at)
{
    return isPale(shot.pixel(KnobOnX, at.y())) && !isPale(shot.pixel(KnobOffX, at.y()));
}

bool switchIsOff(const QImage& shot, QPoint at)
{
    return isPale(shot.pixel(KnobOffX, at.y())) && !isPale(shot.pixel(KnobOnX, at.y()));
}

TEST(Settings, SwitchesTurnedOffStayOffAfterARestartAndLoggingOutAsksForALoginAgain)
{
    Journey journey;
    ASSERT_TRUE(journey.launch());
    ASSERT_TRUE(journey.logIn());
    ASSERT_TRUE(journey.openSettings());
    // The notice switch shows what the service says, once it has answered.
    ASSERT_TRUE(journey.waitForRequests(QStringLiteral("/api/account/getswitch"), 1, ScreenLimit));
    ASSERT_TRUE(journey.waitForStillScreen(
        [](const QImage& s) { return switchIsOn(s, WifiOnlySwitch) && switchIsOn(s, NotifySwitch); }, ScreenLimit))
        << "the switches are not on at first";
    journey.shot(QStringLiteral("settings"));

    journey.tap(WifiOnlySwitch);
    journey.tap(NotifySwitch);
    ASSERT_TRUE(journey.waitForRequests(QStringLiteral("/api/account/setswitch"), 1, ScreenLimit))
        << "the notice switch was not sent to the service";
    EXPECT_TRUE(journey.waitForStillScreen(
        [](const QImage& s) { return switchIsOff(s, WifiOnlySwitch) && switchIsOff(s, NotifySwitch); }, ScreenLimit))
        << "the switches do not show as off";

    ASSERT_TRUE(journey.restart());
    ASSERT_TRUE(journey.openSettings());
    const int asked = journey.service.count(QStringLiteral("/api/account/getswitch"));
    EXPECT_GE(asked, 2) << "the settings did not ask the service for the notice switch again";
    EXPECT_TRUE(journey.waitForStillScreen(
        [](const QImage& s) { return switchIsOff(s, WifiOnlySwitch) && switchIsOff(s, NotifySwitch); }, ScreenLimit))
        << "after a restart a switch is on again";
    journey.shot(QStringLiteral("settings-restarted"));

    const QStringList secrets = journey.keychainSecrets();
    ASSERT_FALSE(secrets.isEmpty()) << "the keychain file holds no session";
    journey.tap(LogOutButton);
    ASSERT_TRUE(journey.waitForStillScreen([](const QImage& s) { return isPale(s.pixel(ConfirmLogOut)); }, ScreenLimit))
        << "logging out asks for no confirmation";
    journey.shot(QStringLiteral("log-out-sheet"));
    journey.tap(ConfirmLogOut);
    // The settings give way to the main screen, on the tab it showed.
    ASSERT_TRUE(journey.waitForStillScreen([](const QImage& s) { return accentNear(s, HotTab); }, ScreenLimit))
        << "logging out does not lead back to the main screen";
    journey.tap(OwnVideosTab);
    EXPECT_TRUE(journey.waitForStillScreen(
        [](const QImage& s) { return accentNear(s, OwnVideosTab) && isLoginGreen(s.pixel(LoginButton)); }, ScreenLimit))
        << "after logging out the own videos tab does not ask for a login";
    journey.shot(QStringLiteral("logged-out"));
    EXPECT_TRUE(journey.keychainSecrets().isEmpty()) << "the session stays in the keychain after logging out";
    ASSERT_TRUE(journey.quit());
    for (const QString& secret : secrets) {
        EXPECT_EQ(journey.placesHolding(secret), QStringList()) << "a session secret outlives the log-out";
    }

    ASSERT_TRUE(journey.launch());
    journey.tap(OwnVideosTab);
    EXPECT_TRUE(
        journey.waitForStillScreen([](const QImage& s) { return isLoginGreen(s.pixel(LoginButton)); }, ScreenLimit))
        << "after a restart the app is logged in again";
    EXPECT_TRUE(journey.quit());
}

} // namespace
