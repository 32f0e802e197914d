// The real app against the real local service, seen, used and ended as a person would.
#include "journeys/journey.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QUrlQuery>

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

    // The cloud requests name the device by the statistics kit's id, and the report is signed over it.
    const QUrlQuery report(journey.lastSent(QStringLiteral("/api/report/device")));
    const QString device = report.queryItemValue(QStringLiteral("devuid"));
    EXPECT_FALSE(device.isEmpty());
    EXPECT_EQ(report.queryItemValue(QStringLiteral("cuid")), device);
    for (const auto& entry : journey.service.journal()) {
        const QJsonObject request = entry.toObject();
        if (request.value(QStringLiteral("path")).toString().startsWith(QStringLiteral("/api/"))) {
            const QUrlQuery query(request.value(QStringLiteral("query")).toString());
            EXPECT_EQ(query.queryItemValue(QStringLiteral("devuid")), device)
                << request.value(QStringLiteral("path")).toString().toStdString();
        }
        if (request.value(QStringLiteral("path")).toString() == QStringLiteral("/api/report/device")) {
            EXPECT_TRUE(request.value(QStringLiteral("reply")).toString().contains(QStringLiteral("\"errno\":0")))
                << "the service refused the report's signature";
        }
    }
    ASSERT_TRUE(journey.waitUntil([&] { return !journey.service.statisticsLogs().isEmpty(); }, 20s))
        << "no statistics upload";
    const QJsonObject header =
        journey.service.statisticsLogs().first().toObject().value(QStringLiteral("he")).toObject();
    EXPECT_EQ(header.value(QStringLiteral("i")).toString(), device);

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
