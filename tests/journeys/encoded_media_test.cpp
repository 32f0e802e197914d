// Media from a server that keeps its files compressed: the videos come gzip-encoded whatever the app accepts. The
// feed's player plays them, with a few requests and a quiet log; a download keeps the media itself; a theme preview
// says it failed, never a black screen at its start, and plays its decoded copy next time.
#include "journeys/creation_steps.h"
#include "journeys/journey.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using namespace journeys;

// The video page: its play button over the poster, and its picture.
const QPoint VideoPagePlayButton{187, 295};
const QRect VideoPicture{0, 108, 375, 375};
// The video page's error line, over its picture, with its retry.
const QRect VideoPageError{110, 318, 155, 22};
// The second theme's play button, above its music bar.
const QPoint SecondThemePlay{30, 419};
// The preview's full-screen player: its picture, and the line that says it failed.
const QRect PreviewPicture{0, 80, 375, 520};
const QRect PreviewFailure{110, 322, 155, 22};

constexpr auto ScreenLimit = 30s;
constexpr auto RenderLimit = 240s;
// A player that gives up within its retry rules asks a handful of times, never hundreds.
constexpr int FewRequests = 8;
// A whole journey at debug level writes a few dozen lines; a message repeated without its limit, thousands.
constexpr int QuietLines = 400;

QString mediaPath(const QString& videoId)
{
    return QStringLiteral("/reelix/media/%1.mp4").arg(videoId);
}

/// The ids of the videos of the hot feed, as the service lists them.
QStringList hotVideoIds(LocalService& service)
{
    const QJsonArray list = QJsonDocument::fromJson(service.fetch("/reelix/hotlist?start=0&limit=30&type=1"))
                                .object()
                                .value(QStringLiteral("video_list"))
                                .toArray();
    QStringList ids;
    for (const auto& video : list) {
        const QJsonValue id = video.toObject().value(QStringLiteral("video_id"));
        ids.append(id.isString() ? id.toString() : QString::number(id.toInteger()));
    }
    return ids;
}

/// Every request of `path` from now on is answered gzip-encoded; with `rangeIgnored` always whole, with 200.
void sendGzip(Journey& journey, const QString& path, bool rangeIgnored)
{
    journey.service.addFault(
        path,
        {{QStringLiteral("times"), -1}, {QStringLiteral("gzip"), true}, {QStringLiteral("ignoreRange"), rangeIgnored}});
}

/// A quiet log: a message that repeats is written a few times, then counted, even at debug level.
::testing::AssertionResult quietLog(Journey& journey)
{
    const QString said = journey.app->output();
    const int lines = int(said.count(QLatin1Char('\n')));
    if (lines > QuietLines) {
        return ::testing::AssertionFailure() << lines << " lines of log, ending with:\n"
                                             << said.right(2000).toStdString();
    }
    return ::testing::AssertionSuccess();
}

void playAHotVideoSentGzip(bool rangeIgnored)
{
    Journey journey;
    journey.setAppEnvironment(QStringLiteral("REELIX_LOG"), QStringLiteral("debug"));
    ASSERT_TRUE(journey.launch());
    journey.tap(HotTab);
    ASSERT_TRUE(journey.waitForAHotVideo()) << "the hot feed shows no video";
    const QStringList ids = hotVideoIds(journey.service);
    ASSERT_FALSE(ids.isEmpty());
    int askedBefore = 0; // the feed may have asked for a video before it was sent gzip-encoded
    for (const QString& id : ids) {
        askedBefore += journey.service.count(mediaPath(id));
        sendGzip(journey, mediaPath(id), rangeIgnored);
    }
    ASSERT_EQ(askedBefore, 0) << "a video was fetched before the test sent it gzip-encoded";
    ASSERT_TRUE(journey.openFirstHotVideo([](const QImage& s) {
        return !accentNear(s, HotTab) && isWhiteText(s.pixel(VideoPagePlayButton));
    })) << "no video page";
    journey.tap(VideoPagePlayButton);
    ASSERT_TRUE(journey.waitForRequests(QStringLiteral("/api/sharedownload"), 1, ScreenLimit));
    const QString video =
        QUrlQuery(journey.lastSent(QStringLiteral("/api/sharedownload"))).queryItemValue(QStringLiteral("primaryid"));
    ASSERT_TRUE(ids.contains(video)) << video.toStdString();
    ASSERT_TRUE(journey.waitForRequests(mediaPath(video), 1, ScreenLimit)) << "the video was not asked for";

    EXPECT_TRUE(journey.playsIn(VideoPicture)) << "the video sent gzip-encoded does not play";
    journey.shot(QStringLiteral("gzip-playing"));
    EXPECT_LE(journey.service.count(mediaPath(video)), FewRequests);
    EXPECT_TRUE(quietLog(journey));
    EXPECT_TRUE(journey.quit());
}

TEST(EncodedMedia, AHotVideoSentGzipWithRangeCountedInItsEncodedBytesPlays)
{
    playAHotVideoSentGzip(false);
}

TEST(EncodedMedia, AHotVideoSentGzipWholeWhateverRangeAsksPlays)
{
    playAHotVideoSentGzip(true);
}

TEST(EncodedMedia, AHotVideoSentGzipThatStopsDecodingHalfWayShowsItsErrorAfterAFewRequests)
{
    Journey journey;
    journey.setAppEnvironment(QStringLiteral("REELIX_LOG"), QStringLiteral("debug"));
    ASSERT_TRUE(journey.launch());
    journey.tap(HotTab);
    ASSERT_TRUE(journey.waitForAHotVideo()) << "the hot feed shows no video";
    // Each video's compressed body stops decoding half-way through.
    for (const QString& id : hotVideoIds(journey.service)) {
        const qsizetype size = journey.service.fetch(mediaPath(id).toLatin1()).size();
        ASSERT_GT(size, 0);
        journey.service.addFault(mediaPath(id), {{QStringLiteral("times"), -1},
                                                 {QStringLiteral("gzip"), true},
                                                 {QStringLiteral("gzipDamagedAt"), size / 2}});
    }
    ASSERT_TRUE(journey.openFirstHotVideo([](const QImage& s) {
        return !accentNear(s, HotTab) && isWhiteText(s.pixel(VideoPagePlayButton));
    })) << "no video page";
    journey.tap(VideoPagePlayButton);
    ASSERT_TRUE(journey.waitForRequests(QStringLiteral("/api/sharedownload"), 1, ScreenLimit));
    const QString video =
        QUrlQuery(journey.lastSent(QStringLiteral("/api/sharedownload"))).queryItemValue(QStringLiteral("primaryid"));
    const int before = journey.service.count(mediaPath(video)); // the size asked for above
    const bool failed =
        journey.waitForStillScreen([](const QImage& s) { return whiteIn(s, VideoPageError); }, RenderLimit);
    journey.shot(QStringLiteral("gzip-damaged-failed"));
    EXPECT_TRUE(failed) << "the video that stops decoding shows no error";
    EXPECT_LE(journey.service.count(mediaPath(video)) - before, FewRequests);
    EXPECT_TRUE(quietLog(journey));
    EXPECT_TRUE(journey.quit());
}

TEST(EncodedMedia, AVideoDownloadedWhileSentGzipIsKeptAsTheMediaAndPlaysFromThereNextTime)
{
    Journey journey;
    journey.setAppEnvironment(QStringLiteral("REELIX_LOG"), QStringLiteral("debug"));
    ASSERT_TRUE(journey.launch());
    ASSERT_TRUE(journey.logIn());
    // The service numbers its videos in turn: the user's comes after the starter videos.
    const QStringList hot = hotVideoIds(journey.service);
    ASSERT_FALSE(hot.isEmpty());
    qlonglong last = 0;
    for (const QString& id : hot) {
        last = std::max(last, id.toLongLong());
    }
    const QString made = QString::number(last + 1);
    sendGzip(journey, mediaPath(made), false);

    ASSERT_TRUE(journey.pickFivePhotosAndATheme(QStringLiteral("gzip-")));
    journey.tap(RightBarItem);
    ASSERT_TRUE(journey.waitForRequests(QStringLiteral("/reelix/create"), 1, RenderLimit)) << "nothing was produced";
    const QJsonArray own = ownVideosOnTheService(journey);
    ASSERT_EQ(own.size(), 1);
    ASSERT_EQ(own.first().toObject().value(QStringLiteral("video_id")).toVariant().toString(), made);
    ASSERT_TRUE(journey.waitForScreen([](const QImage& s) { return isLoginGreen(s.pixel(DraftBadge)); }, RenderLimit))
        << "the video never shows as produced on the own page";
    ASSERT_TRUE(journey.waitUntil([&] { return cachedVideos(journey.dataFolder()).size() == 1; }, ScreenLimit))
        << "the video downloaded gzip-encoded is not in the caches as a video";
    journey.shot(QStringLiteral("gzip-downloaded"));
    const int downloads = journey.service.count(mediaPath(made));
    EXPECT_GE(downloads, 1);
    EXPECT_LE(downloads, FewRequests);
    journey.service.clearFaults();
    const QByteArray media = journey.service.fetch(mediaPath(made).toLatin1());
    ASSERT_FALSE(media.isEmpty());
    EXPECT_TRUE(contentOf(cachedVideos(journey.dataFolder()).front()) == media)
        << "the cached video is not the service's file";
    EXPECT_TRUE(quietLog(journey));

    // Next time it plays from the caches, asking the service for nothing.
    sendGzip(journey, mediaPath(made), false);
    ASSERT_TRUE(journey.restart());
    journey.tap(OwnVideosTab);
    ASSERT_TRUE(
        journey.waitForStillScreen([](const QImage& s) { return isLoginGreen(s.pixel(DraftBadge)); }, ScreenLimit))
        << "the own page does not show the video after a restart";
    const int asked = journey.service.count(mediaPath(made));
    journey.tap(DraftPlayButton);
    EXPECT_TRUE(journey.playsIn(DraftCover)) << "the cached video does not play";
    journey.shot(QStringLiteral("gzip-cached-playing"));
    EXPECT_EQ(journey.service.count(mediaPath(made)), asked) << "the cached video was fetched again";
    EXPECT_TRUE(quietLog(journey));
    EXPECT_TRUE(journey.quit());
}

void previewSentGzip(bool rangeIgnored)
{
    Journey journey;
    journey.setAppEnvironment(QStringLiteral("REELIX_LOG"), QStringLiteral("debug"));
    ASSERT_TRUE(journey.launch());
    const QString preview = QStringLiteral("/reelix/static/theme_2.mp4");
    sendGzip(journey, preview, rangeIgnored);
    ASSERT_TRUE(journey.pickFivePhotosAndATheme(QStringLiteral("gzip-preview-")));

    // The preview's player reads the clip from offsets, which a compressed reply cannot give, whether the server
    // heeds Range or sends the whole body: it says so.
    journey.tap(SecondThemePlay);
    ASSERT_TRUE(journey.waitForRequests(preview, 1, ScreenLimit)) << "the preview was not asked for";
    const bool failed =
        journey.waitForStillScreen([](const QImage& s) { return whiteIn(s, PreviewFailure); }, ScreenLimit);
    journey.shot(QStringLiteral("gzip-preview-failed"));
    EXPECT_TRUE(failed) << "the preview neither plays nor says it failed";
    // The download beside it decodes the reply: the cached preview is the service's clip.
    const QString themes = journey.dataFolder() + QStringLiteral("/Library/Caches/theme");
    ASSERT_TRUE(journey.waitUntil(
        [&] { return !QDir(themes).entryList({QStringLiteral("*.mp4")}, QDir::Files).isEmpty(); }, ScreenLimit))
        << "the preview was not downloaded";
    EXPECT_LE(journey.service.count(preview), FewRequests);
    const QStringList cached = QDir(themes).entryList({QStringLiteral("*.mp4")}, QDir::Files);
    ASSERT_EQ(cached.size(), 1);
    journey.service.clearFaults();
    EXPECT_TRUE(contentOf(themes + QLatin1Char('/') + cached.front()) == journey.service.fetch(preview.toLatin1()))
        << "the cached preview is not the service's clip";

    // The next play of the preview plays that copy.
    sendGzip(journey, preview, rangeIgnored);
    const int asked = journey.service.count(preview);
    journey.tap(LeftBarItem); // "完成"
    ASSERT_TRUE(journey.waitForStillScreen([](const QImage& s) { return tintedAsChosen(s.pixel(SecondThemeBar)); },
                                           ScreenLimit))
        << "the preview does not lead back to the themes";
    journey.tap(SecondThemePlay);
    // The first change is the player sliding in; frames that go on changing after it are the clip playing.
    ASSERT_TRUE(journey.playsIn(PreviewPicture)) << "no preview shows";
    EXPECT_TRUE(journey.playsIn(PreviewPicture)) << "the cached preview does not play";
    journey.shot(QStringLiteral("gzip-preview-cached"));
    EXPECT_EQ(journey.service.count(preview), asked) << "the cached preview was fetched again";
    EXPECT_TRUE(quietLog(journey));
    EXPECT_TRUE(journey.quit());
}

TEST(EncodedMedia, AThemePreviewSentGzipWithRangeShowsItsFailureThenPlaysFromItsDecodedCopy)
{
    previewSentGzip(false);
}

TEST(EncodedMedia, AThemePreviewSentGzipWholeWhateverRangeAsksShowsItsFailureThenPlaysFromItsDecodedCopy)
{
    previewSentGzip(true);
}

} // namespace
