// The app ended with SIGTERM again and again while it has work under way: its photo uploads after a create that was
// answered with a page, then the feeds and the push channel's poll of each launch, all on slow replies; then a video
// while its create is under way and just after a create answered with a page failed it, then while the service makes
// the video, while its download stalls and while it plays. Each time it ends in good order.
#include "journeys/creation_steps.h"
#include "journeys/journey.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace journeys;
using namespace std::chrono_literals;

// The own page's retry button over a task whose create failed, and a point of its title.
constexpr QPoint OwnPageRetry{187, 251};
constexpr QRect OwnPageRetryTitle{188, 243, 32, 16};

constexpr int Rounds = 12;
// Long enough that the app has ended before a held request is answered.
constexpr int HeldMs = 60000;
constexpr int RoundsOfEachStage = 3;
constexpr auto WorkLimit = 20s;
constexpr auto RenderLimit = 240s;
const QString BlockUpload = QStringLiteral("/rest/2.0/qbs/file");
const QString CreateVideo = QStringLiteral("/reelix/create");
const QString VideoInfo = QStringLiteral("/reelix/info");
const QString OwnVideos = QStringLiteral("/reelix/list");

QJsonObject slowReplies()
{
    return QJsonObject{{QStringLiteral("delayMs"), 1500}, {QStringLiteral("times"), -1}};
}

QJsonObject aPage()
{
    return QJsonObject{{QStringLiteral("text"), QStringLiteral("<html><body>busy</body></html>")}};
}

/// Ends the app in good order once a request of `path` is under way, and starts it again, a few times over.
::testing::AssertionResult endEachRoundDuringARequestOf(Journey& journey, const QString& path)
{
    for (int round = 0; round < RoundsOfEachStage; ++round) {
        if (!journey.waitForRequests(path, journey.service.count(path) + 1, RenderLimit)) {
            return ::testing::AssertionFailure() << "round " << round << ": no request of " << path.toStdString();
        }
        if (auto ended = quitInOrder(journey); !ended) {
            return ended << " (round " << round << ")";
        }
        if (auto launched = journey.launch(); !launched) {
            return launched << " (round " << round << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

TEST(EndUnderLoad, SigtermWhileWorkIsUnderWayEndsInGoodOrderEachTime)
{
    Journey journey;
    ASSERT_TRUE(journey.launch());
    ASSERT_TRUE(journey.logIn());
    ASSERT_TRUE(journey.pickFivePhotosAndATheme(QStringLiteral("end-")));
    // The first create is answered with a page, as a portal or a proxy answers; the uploads are slow, so that one is
    // under way when the signal comes.
    journey.service.addFault(CreateVideo, aPage());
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

TEST(EndUnderLoad, SigtermWhileAVideoIsMadeFetchedAndPlayedEndsInGoodOrderEachTime)
{
    Journey journey;
    ASSERT_TRUE(journey.launch());
    ASSERT_TRUE(journey.logIn());
    ASSERT_TRUE(journey.pickFivePhotosAndATheme(QStringLiteral("made-")));
    // The first creates are held, and refused long after: the app is ended while each is under way, and each launch
    // sends the create again. The next one is answered with a page, which fails the task, and the app is ended just
    // after that. The user then asks again, and that create goes through.
    journey.service.addFault(CreateVideo, QJsonObject{{QStringLiteral("delayMs"), HeldMs},
                                                      {QStringLiteral("status"), 503},
                                                      {QStringLiteral("times"), RoundsOfEachStage}});
    journey.service.addFault(CreateVideo, aPage());
    journey.tap(RightBarItem);
    for (int round = 0; round < RoundsOfEachStage; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(journey.waitForRequests(CreateVideo, round + 1, RenderLimit)) << "no create";
        ASSERT_TRUE(quitInOrder(journey)) << "while the create is under way";
        ASSERT_TRUE(journey.launch());
    }
    const auto showsTheRetry = [&journey] {
        journey.tap(OwnVideosTab);
        return journey.waitForStillScreen([](const QImage& s) { return whiteIn(s, OwnPageRetryTitle); }, WorkLimit);
    };
    ASSERT_TRUE(journey.waitForRequests(CreateVideo, RoundsOfEachStage + 1, RenderLimit)) << "no create";
    ASSERT_TRUE(showsTheRetry()) << "the own page shows no retry for the failed create";
    ASSERT_TRUE(quitInOrder(journey)) << "just after the create failed";
    ASSERT_TRUE(journey.launch());
    ASSERT_TRUE(showsTheRetry()) << "the failed create shows no retry after a launch";
    journey.tap(OwnPageRetry);
    ASSERT_TRUE(journey.waitForRequests(CreateVideo, RoundsOfEachStage + 2, RenderLimit)) << "the retry sent no create";
    const QString video = theOwnVideoOnTheService(journey, RenderLimit);
    ASSERT_FALSE(video.isEmpty()) << "the service has no video of the create";

    // The status queries and the own-videos list answer slowly and fail, so that to the app the video stays in
    // the making: each round ends with a query under way.
    const QJsonObject slowFailures{
        {QStringLiteral("delayMs"), 1500}, {QStringLiteral("times"), -1}, {QStringLiteral("status"), 503}};
    journey.service.addFault(VideoInfo, slowFailures);
    journey.service.addFault(OwnVideos, slowFailures);
    ASSERT_TRUE(endEachRoundDuringARequestOf(journey, VideoInfo)) << "while the video is made";

    // The produced video's file stops coming after its first bytes: each round ends during its download, which
    // each launch takes up again.
    journey.service.clearFaults();
    const QString media = QStringLiteral("/reelix/media/%1.mp4").arg(video);
    journey.service.addFault(media, QJsonObject{{QStringLiteral("stallAt"), 32768}, {QStringLiteral("times"), -1}});
    ASSERT_TRUE(endEachRoundDuringARequestOf(journey, media)) << "during the download";

    // Then it plays on the own page, and the app ends while it plays.
    journey.service.clearFaults();
    const QString file = cachedVideoFile(journey, video);
    for (int round = 0; round < RoundsOfEachStage; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(journey.waitUntil([&] { return sizeOf(file) > 0; }, RenderLimit)) << "the download did not end";
        journey.tap(OwnVideosTab);
        ASSERT_TRUE(journey.waitForScreen([](const QImage& s) { return isLoginGreen(s.pixel(DraftBadge)); }, WorkLimit))
            << "the own page shows no produced video";
        journey.tap(DraftPlayButton);
        ASSERT_TRUE(journey.playsIn(DraftCover)) << "the video does not play";
        ASSERT_TRUE(quitInOrder(journey)) << "while the video plays";
        ASSERT_TRUE(journey.launch());
    }
    EXPECT_TRUE(quitInOrder(journey));
}

} // namespace
