// The real app against the real local service, seen, used and ended as a person would.
#include "journeys/journey.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using namespace journeys;

TEST(FirstLaunch, ShowsTheMainScreenTalksToTheServiceAndEndsInGoodOrder)
{
    journeys::Journey journey;
    ASSERT_TRUE(journey.launch());
    const QImage shot = journey.shot(QStringLiteral("first-launch"));
    EXPECT_EQ(shot.size(), QSize(375, 667));
    EXPECT_TRUE(journey.waitForRequests(QStringLiteral("/api/report/device"), 1, 20s))
        << "the app did not report its device";
    EXPECT_TRUE(journey.quit());
    const QString said = journey.app->output();
    EXPECT_FALSE(said.contains(QStringLiteral("warning"), Qt::CaseInsensitive)) << said.toStdString();
}

TEST(LogIn, ThroughTheLoginPageWithTheKeyboardAndStillLoggedInAfterARestart)
{
    journeys::Journey journey;
    ASSERT_TRUE(journey.launch());
    journey.tap(OwnVideosTab);
    ASSERT_TRUE(journey.waitForScreen([](const QImage& s) { return isLoginGreen(s.pixel(LoginButton)); }, 10s))
        << "the own videos tab offers no login";
    journey.tap(LoginButton);
    ASSERT_TRUE(journey.waitForScreen([](const QImage& s) { return isAccent(s.pixel(SubmitButton)); }, 20s))
        << "no login page";
    journey.shot(QStringLiteral("login-page"));
    journey.tap(NameField);
    journey.type(QStringLiteral("walker"));
    journey.tap(PasswordField);
    journey.type(QStringLiteral("Secret 42!"));
    journey.tap(SubmitButton);

    ASSERT_TRUE(journey.waitForRequests(QStringLiteral("/passport/login"), 2, 20s)); // the page, then the form
    EXPECT_TRUE(journey.waitForScreen([](const QImage& s) { return !isAccent(s.pixel(SubmitButton)); }, 20s))
        << "the login page stays open";
    EXPECT_TRUE(journey.waitForRequests(QStringLiteral("/api/report/user"), 1, 20s));
    journey.shot(QStringLiteral("logged-in"));
    ASSERT_TRUE(journey.quit());

    ASSERT_TRUE(journey.launch());
    journey.tap(OwnVideosTab);
    journeys::pause(1s);
    EXPECT_FALSE(isLoginGreen(journey.shot().pixel(LoginButton))) << "the login did not survive the restart";
    EXPECT_TRUE(journey.quit());
}

} // namespace
