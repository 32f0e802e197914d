// The app ended with SIGTERM again and again while it has work under way on slow replies: its photo uploads after a
// create that was answered with a page, then the polls, feeds and downloads of each launch. Each time it ends in
// good order.
#include "journeys/creation_steps.h"
#include "journeys/journey.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace journeys;
using namespace std::chrono_literals;

constexpr int Rounds = 12;
constexpr auto WorkLimit = 20s;
const QString BlockUpload = QStringLiteral("/rest/2.0/qbs/file");

QJsonObject slowReplies()
{
    return QJsonObject{{QStringLiteral("delayMs"), 1500}, {QStringLiteral("times"), -1}};
}

TEST(EndUnderLoad, SigtermWhileWorkIsUnderWayEndsInGoodOrderEachTime)
{
    Journey journey;
    ASSERT_TRUE(journey.launch());
    ASSERT_TRUE(journey.logIn());
    ASSERT_TRUE(journey.pickFivePhotosAndATheme(QStringLiteral("end-")));
    // The first create is answered with a page, as a portal or a proxy answers; the uploads are slow, so that one is
    // under way when the signal comes.
    journey.service.addFault(QStringLiteral("/reelix/create"),
                             QJsonObject{{QStringLiteral("text"), QStringLiteral("<html><body>busy</body></html>")}});
    journey.service.addFault(BlockUpload, slowReplies());
    journey.tap(RightBarItem);
    ASSERT_TRUE(journey.waitForRequests(BlockUpload, 1, WorkLimit)) << "the upload never started";
    ASSERT_TRUE(quitInOrder(journey)) << "during an upload";

    // Then each launch's own work beside the push channel's long poll: the feeds, the settings, the user and the
    // portrait, all slow, and each round ends a little further into it than the one before.
    for (const char* path : {"/reelix/hotlist", "/reelix/list", "/api/cfginvoke", "/api/resource/hotlist",
                             "/passport/api/userinfo", "/passport/api/portrait"}) {
        journey.service.addFault(QString::fromLatin1(path), slowReplies());
    }
    for (int round = 0; round < Rounds; ++round) {
        SCOPED_TRACE(round);
        const int before = int(journey.service.journal().size());
        ASSERT_TRUE(journey.launch());
        ASSERT_TRUE(journey.waitUntil(
            [&] { return int(journey.service.journal().size()) > before + 1 + 2 * (round % 6); }, WorkLimit))
            << "the launch did not get to its work";
        ASSERT_TRUE(quitInOrder(journey));
    }
    journey.service.clearFaults();
    EXPECT_TRUE(journey.launch());
    EXPECT_TRUE(quitInOrder(journey));
}

} // namespace
