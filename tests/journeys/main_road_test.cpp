// The main road: log in, make a video of five photos, see it produced on the own page, publish it, watch it there
// and find it again in the hot feed; and the side roads of a new video: an empty album, a network cut, a music of
// the user's choice and an edit, no music, a deletion.
#include "journeys/journey.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QUrlQuery>

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <optional>

namespace {

using namespace std::chrono_literals;
using namespace journeys;

// The main screen's settings gear, under the picker's next step.
const QRect SettingsGear{352, 34, 14, 16};
// The empty album's picture: a box with violet rays above it.
const QPoint EmptyAlbumMark{187, 328};
// The chosen theme's "换一曲", and the music picker: the theme's own music (drawn in the accent as the chosen one),
// the last of the other music ("Starlight", id 4), and where their names begin.
const QPoint SecondThemeMusic{330, 463};
const QPoint ThemeMusicName{60, 171};
const QPoint StarlightRow{100, 357};
const QPoint StarlightName{40, 357};
const QString StarlightId = QStringLiteral("4");
// The music picker's first row, "无音乐", and the id that stands for no music.
const QPoint NoMusicRow{100, 90};
const QPoint NoMusicName{60, 90};
const QString NoMusicId = QStringLiteral("0");
// An edit's theme list opens scrolled to the video's theme: the second theme's bar, and the first theme and its bar.
const QPoint EditedThemeBar{250, 417};
const QPoint FirstThemeInEdit{187, 120};
const QPoint FirstThemeBarInEdit{250, 208};
// The own page and the publish page.
const QPoint PublishItem{190, 561};
const QPoint DraftMoreItem{315, 561};
const QPoint DraftEditItem{66, 561};
// The draft's deletion: the sheet's "删除", then the alert's "删除".
const QPoint DeleteAction{187, 565};
const QPoint ConfirmDeletion{290, 372};
// The own page's empty view: the top line of its sofa.
const QPoint EmptySofaTop{187, 380};
constexpr QRgb EmptyViewLine = qRgb(100, 100, 120);
const QPoint DescriptionField{187, 280};
const QPoint SceneryTag{216, 351};
const QPoint SceneryTagEdge{197, 351};
const QPoint PublishButton{347, 22};
const QPoint PublishedPlayButton{190, 252};
const QPoint FullScreenButton{347, 411};
const QPoint LeaveFullScreenButton{634, 343};
// Where the video shows its frames: in the page's cell, and in full screen (turned, 667 × 375).
const QRect PageVideo{84, 70, 206, 300};
const QRect FullScreenVideo{232, 10, 204, 320};

// The hot feed's columns: their centres, and how large a card of a portrait cover is drawn.
const int HotColumns[] = {95, 280};
const QSize PortraitCard{178, 238};
// The status bar, whose tap brings the list on screen back to its top.
const QPoint StatusBarMiddle{187, 10};
// The hot feed's banner, the first of its page dots, and where a page title longer than a tag's begins.
const QPoint BannerPicture{187, 150};
const QPoint FirstBannerDot{349, 241};
const QRect LongTitleStart{150, 34, 12, 16};
// The tag page: its rows' author portraits (its first row's video is where the video page shows its own).
const QRect FirstRowAuthor{15, 74, 24, 24};
const QRect SecondRowAuthor{15, 612, 24, 24};
// A drag up the feed that scrolls it by about a row.
const QPoint FeedScrollFrom{187, 560};
const QPoint FeedScrollTo{187, 360};
// The video page of a card, and the first row of a tag page: the play button, the full-screen button, and where the
// frames show.
const QPoint DetailsPlayButton{190, 295};
const QPoint DetailsFullScreenButton{347, 455};
const QRect DetailsVideo{84, 120, 206, 340};

// The own page's first video in the making: a point of its cover; and the retry button that a failed one shows,
// with its title.
const QPoint CoverPoint{20, 250};
const QPoint OwnPageRetry{187, 251};
const QRect OwnPageRetryTitle{188, 243, 32, 16};
const QString BlockUpload = QStringLiteral("/rest/2.0/qbs/file");

constexpr auto ScreenLimit = 30s;
constexpr auto RenderLimit = 240s;

/// True when the own page shows its empty view (within a point of where its sofa's top line is drawn).
bool showsNoVideo(const QImage& shot)
{
    for (int dy = -2; dy <= 2; ++dy) {
        if (isNear(shot.pixel(EmptySofaTop + QPoint(0, dy)), EmptyViewLine)) {
            return true;
        }
    }
    return false;
}

/// How many sound tracks the video file at `path` has; -1 when it cannot be read as a video.
int soundTracksOf(const QString& path)
{
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.toUtf8().constData(), nullptr, nullptr) < 0) {
        return -1;
    }
    int tracks = -1;
    if (avformat_find_stream_info(format, nullptr) >= 0) {
        tracks = 0;
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            tracks += format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO ? 1 : 0;
        }
    }
    avformat_close_input(&format);
    return tracks;
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// How far `shot` around `centre` is from `picture` scaled to fill a card of `card` points (its overflow cut), as
/// the mean difference of a channel; the card's lower part, where its caption and avatar lie, is left out.
int distanceFromCard(const QImage& shot, QPoint centre, const QImage& picture, QSize card)
{
    const double scale = std::max(double(card.width()) / picture.width(), double(card.height()) / picture.height());
    long long difference = 0;
    long long samples = 0;
    for (int dy = -card.height() / 3; dy <= card.height() / 4; dy += 6) {
        for (int dx = -card.width() / 3; dx <= card.width() / 3; dx += 6) {
            const QPoint at = centre + QPoint(dx, dy);
            const QPoint source(int(picture.width() / 2 + dx / scale), int(picture.height() / 2 + dy / scale));
            if (!shot.rect().contains(at) || !picture.rect().contains(source)) {
                return 255;
            }
            const QRgb seen = shot.pixel(at);
            const QRgb wanted = picture.pixel(source);
            difference += std::abs(qRed(seen) - qRed(wanted)) + std::abs(qGreen(seen) - qGreen(wanted)) +
                          std::abs(qBlue(seen) - qBlue(wanted));
            samples += 3;
        }
    }
    return samples == 0 ? 255 : int(difference / samples);
}

/// True when some pixel of `area` is clearly coloured (a portrait; not the grey outline of a missing one).
bool colourfulIn(const QImage& shot, QRect area)
{
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor colour = QColor::fromRgb(shot.pixel(x, y));
            if (colour.hsvSaturation() > 90 && colour.value() > 90) {
                return true;
            }
        }
    }
    return false;
}

/// The centre of the hot feed's card that shows `cover`, when the screen shows one.
std::optional<QPoint> cardShowing(const QImage& shot, const QImage& cover)
{
    constexpr int LooksAlike = 24;
    std::optional<QPoint> best;
    int bestDistance = LooksAlike;
    for (const int x : HotColumns) {
        for (int y = 64; y < shot.height(); y += 3) {
            const int distance = distanceFromCard(shot, {x, y}, cover, PortraitCard);
            if (distance < bestDistance) {
                bestDistance = distance;
                best = QPoint(x, y);
            }
        }
    }
    return best;
}

/// How much warmer than blue `area` looks on the whole: red less blue, averaged.
int warmthOf(const QImage& shot, QRect area)
{
    long long warmth = 0;
    long long pixels = 0;
    for (int y = area.top(); y <= area.bottom(); y += 4) {
        for (int x = area.left(); x <= area.right(); x += 4) {
            warmth += qRed(shot.pixel(x, y)) - qBlue(shot.pixel(x, y));
            ++pixels;
        }
    }
    return pixels == 0 ? 0 : static_cast<int>(warmth / pixels);
}

/// The user's own videos, as the service lists them to the user with `token`.
QJsonArray ownVideos(LocalService& service, const QString& token)
{
    return QJsonDocument::fromJson(service.askAs(token, "GET", "/reelix/list"))
        .object()
        .value(QStringLiteral("video_list"))
        .toArray();
}

TEST(MainRoad, PicksFivePhotosAndAThemeProducesPublishesAndPlaysTheVideo)
{
    Journey journey;
    ASSERT_TRUE(journey.launch());
    ASSERT_TRUE(journey.logIn());
    journey.shot(QStringLiteral("01-logged-in"));

    ASSERT_TRUE(journey.pickFivePhotosAndATheme());
    journey.tap(RightBarItem);
    ASSERT_TRUE(journey.waitForRequests(QStringLiteral("/reelix/create"), 1, RenderLimit)) << "nothing was produced";
    // The own page: the new video, marked as a draft once the service has rendered it and it is here.
    ASSERT_TRUE(journey.waitForScreen([](const QImage& s) { return isLoginGreen(s.pixel(DraftBadge)); }, RenderLimit))
        << "the video never shows as produced on the own page";
    journey.shot(QStringLiteral("04-produced"));
    // The video is downloaded once it shows as produced.
    ASSERT_TRUE(journey.waitUntil([&] { return cachedVideos(journey.dataFolder()).size() == 1; }, ScreenLimit))
        << "the finished video is not in the caches";
    const QStringList videos = cachedVideos(journey.dataFolder());
    EXPECT_EQ(soundTracksOf(videos.front()), 1) << "the theme's music is not in the video";
    Journey::keepFile(videos.front(), QStringLiteral("main-road.mp4"));

    journey.tap(PublishItem);
    ASSERT_TRUE(
        journey.waitForScreen([](const QImage& s) { return isWhiteText(s.pixel(DescriptionField)); }, ScreenLimit))
        << "no publish page";
    journey.tap(DescriptionField);
    journey.type(QStringLiteral("A walk by the sea"));
    journey.tap(SceneryTag);
    ASSERT_TRUE(journey.waitForScreen([](const QImage& s) { return accentNear(s, SceneryTagEdge); }, ScreenLimit))
        << "the tag does not show as chosen";
    journey.shot(QStringLiteral("05-publish-page"));
    journey.tap(PublishButton);
    ASSERT_TRUE(journey.waitForRequests(QStringLiteral("/reelix/publish"), 1, ScreenLimit));
    ASSERT_TRUE(journey.waitForScreen(
        [](const QImage& s) { return accentNear(s, OwnVideosTab) && isWhiteText(s.pixel(PublishedPlayButton)); },
        ScreenLimit))
        << "the published video is not shown on the own page";
    journey.shot(QStringLiteral("06-published"));
    const QString published = journey.lastSent(QStringLiteral("/reelix/publish"));
    EXPECT_TRUE(published.contains(QStringLiteral("A walk by the sea"))) << published.toStdString();
    EXPECT_TRUE(published.contains(QStringLiteral("风景"))) << published.toStdString();

    journey.tap(PublishedPlayButton);
    EXPECT_TRUE(journey.playsIn(PageVideo)) << "the video does not play in the page";
    journey.shot(QStringLiteral("07-playing"));
    journey.tap(FullScreenButton);
    ASSERT_TRUE(journey.waitForScreen([](const QImage& s) { return s.width() > s.height(); }, ScreenLimit))
        << "no full screen";
    EXPECT_TRUE(journey.playsIn(FullScreenVideo)) << "the video does not play in full screen";
    journey.shot(QStringLiteral("08-full-screen"));
    journey.tap(LeaveFullScreenButton);
    EXPECT_TRUE(journey.waitForScreen([](const QImage& s) { return s.width() < s.height(); }, ScreenLimit))
        << "full screen does not end";

    // Published, the video is in the hot feed once the user loads it again, and plays from there.
    const QJsonArray own = ownVideos(journey.service, journey.sessionToken());
    ASSERT_EQ(own.size(), 1);
    const QString video = own.first().toObject().value(QStringLiteral("video_id")).toString();
    const QImage cover = QImage::fromData(journey.service.fetch("/reelix/cover/" + video.toLatin1() + ".jpg"));
    ASSERT_FALSE(cover.isNull()) << "the service keeps no cover of the video";
    journey.tap(HotTab);
    ASSERT_TRUE(journey.waitForAHotVideo());
    ASSERT_TRUE(journey.refreshHotFeed()) << "the hot feed does not load again";
    // The feed lists it after the videos played and liked more; its cards are looked at whole, further down.
    std::optional<QPoint> card;
    for (int look = 0; look < 4 && !card; ++look) {
        journey.desktop.drag(journey.window, FeedScrollFrom, FeedScrollTo);
        ASSERT_TRUE(journey.waitForStillScreen([](const QImage&) { return true; }, ScreenLimit));
        card = cardShowing(journey.shot(), cover);
    }
    ASSERT_TRUE(card) << "the published video is not in the hot feed";
    journey.shot(QStringLiteral("09-in-the-hot-feed"));
    journey.tap(*card);
    const bool opened = journey.waitForStillScreen(
        [&](const QImage& s) { return !accentNear(s, HotTab) && isWhiteText(s.pixel(DetailsPlayButton)); },
        ScreenLimit);
    journey.shot(QStringLiteral("10-video-page"));
    ASSERT_TRUE(opened) << "the card opens no video page";
    journey.tap(DetailsPlayButton);
    EXPECT_TRUE(journey.playsIn(DetailsVideo)) << "the video does not play on its page";
    journey.tap(DetailsFullScreenButton);
    ASSERT_TRUE(journey.waitForScreen([](const QImage& s) { return s.width() > s.height(); }, ScreenLimit))
        << "no full screen from the video page";
    EXPECT_TRUE(journey.playsIn(FullScreenVideo)) << "the video does not play in full screen";
    journey.shot(QStringLiteral("11-full-screen-from-the-feed"));
    journey.tap(LeaveFullScreenButton);
    EXPECT_TRUE(journey.waitForScreen([](const QImage& s) { return s.width() < s.height(); }, ScreenLimit));

    // Its tag's page, which the banner's first picture opens, lists it first. The page plays it by itself; once at
    // rest it shows the poster with its play button. The feed is where it was scrolled to find the card (a loaded
    // machine may have scrolled it to its end): a tap on the status bar brings its banner back into sight.
    journey.tap(LeftBarItem);
    ASSERT_TRUE(journey.waitForStillScreen([](const QImage& s) { return accentNear(s, HotTab); }, ScreenLimit))
        << "the video page leads back to no hot feed";
    journey.tap(StatusBarMiddle);
    bool tagPage = false;
    for (int attempt = 0; attempt < 3 && !tagPage; ++attempt) {
        ASSERT_TRUE(journey.waitForStillScreen(
            [](const QImage& s) { return accentNear(s, HotTab) && isPale(s.pixel(FirstBannerDot)); }, ScreenLimit))
            << "no hot feed with its banner at the first picture";
        journey.tap(BannerPicture);
        ASSERT_TRUE(journey.waitForStillScreen(
            [](const QImage& s) { return !accentNear(s, HotTab) && isWhiteText(s.pixel(DetailsPlayButton)); },
            2 * ScreenLimit))
            << "the banner opens no page with a video";
        tagPage = !whiteIn(journey.shot(QStringLiteral("12-tag-page")), LongTitleStart);
        if (!tagPage) { // the banner had turned to its video
            journey.tap(LeftBarItem);
        }
    }
    ASSERT_TRUE(tagPage) << "the banner opens no tag page";
    // The first row is the user's (who has no portrait, unlike the starter videos' authors).
    EXPECT_FALSE(colourfulIn(journey.shot(), FirstRowAuthor)) << "the first row is not the user's";
    EXPECT_TRUE(colourfulIn(journey.shot(), SecondRowAuthor)) << "the tag's other video is not listed after it";
    journey.tap(DetailsPlayButton);
    ASSERT_TRUE(journey.playsIn(DetailsVideo)) << "the play button starts nothing";
    EXPECT_TRUE(journey.playsIn(DetailsVideo)) << "the video does not play on the tag page";
    journey.tap(DetailsFullScreenButton);
    ASSERT_TRUE(journey.waitForScreen([](const QImage& s) { return s.width() > s.height(); }, ScreenLimit))
        << "no full screen from the tag page";
    EXPECT_TRUE(journey.playsIn(FullScreenVideo)) << "the video does not play in full screen";
    journey.shot(QStringLiteral("13-full-screen-from-the-tag-page"));
    journey.tap(LeaveFullScreenButton);
    EXPECT_TRUE(journey.waitForScreen([](const QImage& s) { return s.width() < s.height(); }, ScreenLimit));

    EXPECT_EQ(journey.service.count(QStringLiteral("/reelix/create")), 1) << "more than one video was made";
    ASSERT_TRUE(journey.quit());
    const QStringList secrets = journey.keychainSecrets();
    EXPECT_FALSE(secrets.isEmpty()) << "the keychain file holds no session";
    for (const QString& secret : secrets) {
        EXPECT_EQ(journey.placesHolding(secret), QStringList()) << "a session secret lies outside the keychain";
    }
}

TEST(EmptyAlbum, TheCreateButtonShowsThatThereIsNoPhotoAndOffersNoNextStep)
{
    Journey journey;
    ASSERT_TRUE(journey.launch(0));
    journey.tap(CreateButton);
    ASSERT_TRUE(journey.waitForScreen([](const QImage& s) { return accentNear(s, EmptyAlbumMark); }, ScreenLimit))
        << "the picker does not say that the album is empty";
    // Once the picker has slid in over the main screen (whose settings gear sits under its next step), it offers none.
    EXPECT_TRUE(journey.waitForScreen([](const QImage& s) { return !whiteIn(s, NextStepItem); }, ScreenLimit))
        << "a next step without photos";
    journey.shot(QStringLiteral("empty-album"));
    journey.tap(RightBarItem);
    journeys::pause(1s); // nothing may come of it: the picker stays
    EXPECT_TRUE(accentNear(journey.shot(), EmptyAlbumMark));
    journey.tap(LeftBarItem);
    EXPECT_TRUE(journey.waitForScreen([](const QImage& s) { return whiteIn(s, SettingsGear); }, ScreenLimit))
        << "cancel does not lead back to the main screen";
    EXPECT_EQ(journey.service.count(QStringLiteral("/reelix/create")), 0);
    EXPECT_TRUE(journey.quit());
}

TEST(NetworkCut, UploadsCutOffAndHealedStillMakeOneVideo)
{
    Journey journey;
    ASSERT_TRUE(journey.launch());
    ASSERT_TRUE(journey.logIn());
    ASSERT_TRUE(journey.pickFivePhotosAndATheme(QStringLiteral("cut-")));
    // The storage drops the connection on the first uploads, then answers again.
    journey.service.addFault(QStringLiteral("/rest/2.0/qbs/file"),
                             QJsonObject{{QStringLiteral("cutAt"), 0}, {QStringLiteral("times"), 3}});
    journey.tap(RightBarItem);
    ASSERT_TRUE(journey.waitForScreen([](const QImage& s) { return isLoginGreen(s.pixel(DraftBadge)); }, RenderLimit))
        << "no video after the network came back";
    journey.shot(QStringLiteral("cut-produced"));
    EXPECT_GE(journey.service.count(QStringLiteral("/rest/2.0/qbs/file")), 3 + 5)
        << "the cut uploads were not sent again";
    EXPECT_EQ(journey.service.count(QStringLiteral("/reelix/create")), 1);
    EXPECT_TRUE(journey.waitUntil([&] { return cachedVideos(journey.dataFolder()).size() == 1; }, ScreenLimit));
    EXPECT_TRUE(journey.quit());
}

/// The photo blocks that the app sent to the storage and that it cut off before replying, each counted once by
/// its log id (libcurl sends a request once more by itself when a kept-alive connection dies before any reply), and
/// the blocks it answered.
struct BlockSends {
    QSet<QString> cut;
    int answered = 0;
};

BlockSends blockSends(Journey& journey)
{
    BlockSends sends;
    for (const auto& entry : journey.service.journal()) {
        const QJsonObject request = entry.toObject();
        const QUrlQuery query(request.value(QStringLiteral("query")).toString());
        if (request.value(QStringLiteral("path")).toString() != BlockUpload ||
            query.queryItemValue(QStringLiteral("method")) != QLatin1String("upload")) {
            continue;
        }
        if (request.value(QStringLiteral("status")).toInt() == 0) {
            sends.cut.insert(query.queryItemValue(QStringLiteral("logid")));
        } else {
            ++sends.answered;
        }
    }
    return sends;
}

/// The app's log lines about its uploads.
QStringList uploadLines(const QString& output)
{
    QStringList lines;
    for (const QString& line : output.split(QLatin1Char('\n'))) {
        if (line.contains(QLatin1String("upload"))) {
            lines.append(line);
        }
    }
    return lines;
}

/// With the app's log at info level: logs in, picks five photos and a theme, has the storage meet every block
/// upload with `fault` from then on, and taps "produce".
::testing::AssertionResult produceWithEveryBlockMetBy(Journey& journey, const QJsonObject& fault, const QString& shots)
{
    journey.setAppEnvironment(QStringLiteral("REELIX_LOG"), QStringLiteral("info"));
    if (auto launched = journey.launch(); !launched) {
        return launched;
    }
    if (auto loggedIn = journey.logIn(); !loggedIn) {
        return loggedIn;
    }
    if (auto picked = journey.pickFivePhotosAndATheme(shots); !picked) {
        return picked;
    }
    QJsonObject always = fault;
    always.insert(QStringLiteral("times"), -1);
    journey.service.addFault(BlockUpload, always);
    journey.tap(RightBarItem);
    return ::testing::AssertionSuccess();
}

TEST(NetworkCut, ABlockCutWhileItIsSentIsSentAgainAndTheLogSaysTheConnectionEnded)
{
    Journey journey;
    // A proxy ends every block upload after its first kilobyte (less than any photo), with no reply.
    ASSERT_TRUE(produceWithEveryBlockMetBy(journey, QJsonObject{{QStringLiteral("cutRequestAt"), 1024}},
                                           QStringLiteral("cut-block-")));
    // The retry rules send each cut block again a few times before the upload waits for the network; the log then
    // names what happened, and nothing in it reads as a refused login.
    const QString waits = QStringLiteral("upload waits for the network: the connection ended before a usable reply");
    ASSERT_TRUE(journey.waitUntil([&] { return journey.app->output().contains(waits); }, RenderLimit))
        << uploadLines(journey.app->output()).join(QLatin1Char('\n')).toStdString();
    EXPECT_GE(blockSends(journey).cut.size(), 3) << "a cut block was not sent again";
    EXPECT_EQ(blockSends(journey).answered, 0);
    for (const QString& line : uploadLines(journey.app->output())) {
        EXPECT_FALSE(line.contains(QLatin1String("code 401")) || line.contains(QLatin1String("HTTP 401")) ||
                     line.contains(QLatin1String("login")))
            << line.toStdString();
    }
    // Meanwhile the own page shows the video in the making (its spinner turning), with no failure to retry.
    EXPECT_TRUE(journey.waitForScreen(
        [](const QImage& s) {
            return accentNear(s, OwnVideosTab) && !whiteIn(s, OwnPageRetryTitle) &&
                   !isLoginGreen(s.pixel(DraftBadge)) && qGray(s.pixel(CoverPoint)) > 50;
        },
        ScreenLimit))
        << "the own page does not show the video in the making";
    journey.shot(QStringLiteral("cut-block-producing"));

    // Once the connections hold again, the next send of each block goes through and the video is made.
    journey.service.clearFaults();
    ASSERT_TRUE(journey.waitForScreen([](const QImage& s) { return isLoginGreen(s.pixel(DraftBadge)); }, RenderLimit))
        << "no video once the connections held again";
    journey.shot(QStringLiteral("cut-block-produced"));
    EXPECT_GE(blockSends(journey).answered, 1);
    EXPECT_EQ(journey.service.count(QStringLiteral("/reelix/create")), 1);
    EXPECT_TRUE(journey.quit());
}

TEST(NetworkCut, ABlockAnsweredWithAPageFailsTheVideoWithALogThatSaysSoAndItsRetryMakesIt)
{
    Journey journey;
    // A proxy answers the storage with a page of its own.
    ASSERT_TRUE(produceWithEveryBlockMetBy(journey,
                                           QJsonObject{{QStringLiteral("text"), QStringLiteral("<html>busy</html>")}},
                                           QStringLiteral("page-block-")));
    const QString failed = QStringLiteral("upload failed: the storage's reply to the block could not be read: it was "
                                          "not the service's reply");
    ASSERT_TRUE(journey.waitUntil([&] { return journey.app->output().contains(failed); }, RenderLimit))
        << uploadLines(journey.app->output()).join(QLatin1Char('\n')).toStdString();
    for (const QString& line : uploadLines(journey.app->output())) {
        EXPECT_FALSE(line.contains(QLatin1String("login")) || line.contains(QLatin1String("token")))
            << line.toStdString();
    }
    ASSERT_TRUE(journey.waitForStillScreen([](const QImage& s) { return whiteIn(s, OwnPageRetryTitle); }, ScreenLimit))
        << "the own page shows no retry for the failed video";
    journey.shot(QStringLiteral("page-block-failed"));
    EXPECT_EQ(journey.service.count(QStringLiteral("/reelix/create")), 0);

    journey.service.clearFaults();
    journey.tap(OwnPageRetry);
    ASSERT_TRUE(journey.waitForScreen([](const QImage& s) { return isLoginGreen(s.pixel(DraftBadge)); }, RenderLimit))
        << "the retry made no video";
    EXPECT_EQ(journey.service.count(QStringLiteral("/reelix/create")), 1);
    EXPECT_TRUE(journey.quit());
}

TEST(EditVideo, AVideoMadeWithAnotherMusicIsEditedToAnotherThemeAndMadeAgainUnderItsId)
{
    Journey journey;
    ASSERT_TRUE(journey.launch());
    ASSERT_TRUE(journey.logIn());
    ASSERT_TRUE(journey.pickFivePhotosAndATheme(QStringLiteral("edit-")));

    // The second theme's own music is "Blue Tide"; the user takes "Starlight" instead.
    journey.tap(SecondThemeMusic);
    ASSERT_TRUE(journey.waitForStillScreen([](const QImage& s) { return accentNear(s, ThemeMusicName); }, ScreenLimit))
        << "no music picker with the theme's own music chosen";
    journey.tap(StarlightRow);
    ASSERT_TRUE(journey.waitForScreen(
        [](const QImage& s) { return accentNear(s, StarlightName) && !accentNear(s, ThemeMusicName); }, ScreenLimit))
        << "the music tapped does not show as chosen";
    journey.shot(QStringLiteral("edit-music-picked"));
    journey.tap(RightBarItem); // "完成"
    ASSERT_TRUE(journey.waitForStillScreen([](const QImage& s) { return tintedAsChosen(s.pixel(SecondThemeBar)); },
                                           ScreenLimit))
        << "the music picker does not lead back to the themes";
    journey.tap(RightBarItem);
    ASSERT_TRUE(journey.waitForRequests(QStringLiteral("/reelix/create"), 1, RenderLimit)) << "nothing was produced";
    const QUrlQuery created(journey.lastSent(QStringLiteral("/reelix/create")));
    EXPECT_EQ(created.queryItemValue(QStringLiteral("music_id")), StarlightId);
    EXPECT_EQ(created.queryItemValue(QStringLiteral("theme_id")), QStringLiteral("2"));
    ASSERT_TRUE(
        journey.waitForStillScreen([](const QImage& s) { return isLoginGreen(s.pixel(DraftBadge)); }, RenderLimit))
        << "the video never shows as produced on the own page";
    const QImage firstVersion = journey.shot(QStringLiteral("edit-first-version"));
    const QJsonArray made = ownVideos(journey.service, journey.sessionToken());
    ASSERT_EQ(made.size(), 1);
    const QString video = made.first().toObject().value(QStringLiteral("video_id")).toString();
    EXPECT_EQ(made.first().toObject().value(QStringLiteral("music_id")).toString(), StarlightId);
    // The video is downloaded once it shows as produced.
    ASSERT_TRUE(journey.waitUntil([&] { return cachedVideos(journey.dataFolder()).size() == 1; }, ScreenLimit))
        << "the finished video is not in the caches";
    const QStringList cached = cachedVideos(journey.dataFolder());
    const QByteArray firstBytes = contentOf(cached.front());

    // The edit opens the picker with the video's five photos, then the themes at the video's own theme: nothing to
    // produce until something changes.
    journey.tap(DraftEditItem);
    ASSERT_TRUE(journey.waitForStillScreen(
        [](const QImage& s) {
            return std::all_of(std::begin(PhotoMarks), std::end(PhotoMarks),
                               [&](QPoint mark) { return accentNear(s, mark); }) &&
                   whiteIn(s, NextStepItem);
        },
        ScreenLimit))
        << "the edit does not open with the video's photos picked";
    journey.tap(RightBarItem);
    ASSERT_TRUE(journey.waitForStillScreen(
        [](const QImage& s) { return tintedAsChosen(s.pixel(EditedThemeBar)) && !whiteIn(s, NextStepItem); },
        ScreenLimit))
        << "the edit's themes do not show the video's theme, or offer to produce it unchanged";
    journey.tap(FirstThemeInEdit);
    ASSERT_TRUE(journey.waitForScreen(
        [](const QImage& s) { return tintedAsChosen(s.pixel(FirstThemeBarInEdit)) && whiteIn(s, NextStepItem); },
        ScreenLimit))
        << "another theme does not show as chosen";
    journey.shot(QStringLiteral("edit-theme-changed"));
    journey.tap(RightBarItem);

    // The service is asked for a new version of the same video.
    ASSERT_TRUE(journey.waitForRequests(QStringLiteral("/reelix/create"), 2, RenderLimit)) << "the edit was not sent";
    const QUrlQuery edited(journey.lastSent(QStringLiteral("/reelix/create")));
    EXPECT_EQ(edited.queryItemValue(QStringLiteral("type")), QStringLiteral("2"));
    EXPECT_EQ(edited.queryItemValue(QStringLiteral("video_id")), video);
    EXPECT_EQ(edited.queryItemValue(QStringLiteral("theme_id")), QStringLiteral("1"));
    // The own page shows the new version once it is here: the first theme's warm cover in place of the blue one.
    ASSERT_TRUE(journey.waitUntil(
        [&] {
            const QStringList now = cachedVideos(journey.dataFolder());
            return now.size() == 1 && contentOf(now.front()) != firstBytes;
        },
        RenderLimit))
        << "the new version never reaches the app";
    EXPECT_TRUE(journey.waitForStillScreen(
        [&](const QImage& s) {
            return isLoginGreen(s.pixel(DraftBadge)) &&
                   warmthOf(s, DraftCover) > warmthOf(firstVersion, DraftCover) + 20;
        },
        ScreenLimit))
        << "the own page does not show the new version";
    journey.shot(QStringLiteral("edit-new-version"));
    const QJsonArray after = ownVideos(journey.service, journey.sessionToken());
    ASSERT_EQ(after.size(), 1) << "the edit made a second video";
    EXPECT_EQ(after.first().toObject().value(QStringLiteral("video_id")).toString(), video);
    EXPECT_EQ(after.first().toObject().value(QStringLiteral("theme_id")).toString(), QStringLiteral("1"));
    EXPECT_TRUE(journey.quit());
}

TEST(NoMusic, AVideoMadeWithNoMusicIsAskedForAsSuchAndHasNoSoundTrack)
{
    Journey journey;
    ASSERT_TRUE(journey.launch());
    ASSERT_TRUE(journey.logIn());
    ASSERT_TRUE(journey.pickFivePhotosAndATheme(QStringLiteral("no-music-")));

    journey.tap(SecondThemeMusic);
    ASSERT_TRUE(journey.waitForStillScreen(
        [](const QImage& s) { return accentNear(s, ThemeMusicName) && !accentNear(s, NoMusicName); }, ScreenLimit))
        << "no music picker with the theme's own music chosen";
    journey.tap(NoMusicRow);
    ASSERT_TRUE(journey.waitForStillScreen(
        [](const QImage& s) { return accentNear(s, NoMusicName) && !accentNear(s, ThemeMusicName); }, ScreenLimit))
        << "no music does not show as chosen";
    journey.shot(QStringLiteral("no-music-picked"));
    journey.tap(RightBarItem); // "完成"
    ASSERT_TRUE(journey.waitForStillScreen([](const QImage& s) { return tintedAsChosen(s.pixel(SecondThemeBar)); },
                                           ScreenLimit))
        << "the music picker does not lead back to the themes";
    journey.shot(QStringLiteral("no-music-theme"));
    journey.tap(RightBarItem);

    ASSERT_TRUE(journey.waitForRequests(QStringLiteral("/reelix/create"), 1, RenderLimit)) << "nothing was produced";
    const QUrlQuery created(journey.lastSent(QStringLiteral("/reelix/create")));
    EXPECT_EQ(created.queryItemValue(QStringLiteral("music_id")), NoMusicId);
    EXPECT_EQ(created.queryItemValue(QStringLiteral("theme_id")), QStringLiteral("2"));
    ASSERT_TRUE(journey.waitForScreen([](const QImage& s) { return isLoginGreen(s.pixel(DraftBadge)); }, RenderLimit))
        << "the video never shows as produced on the own page";
    journey.shot(QStringLiteral("no-music-produced"));
    const QJsonArray made = ownVideos(journey.service, journey.sessionToken());
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(made.first().toObject().value(QStringLiteral("music_id")).toString(), NoMusicId);
    const QStringList videos = cachedVideos(journey.dataFolder());
    ASSERT_EQ(videos.size(), 1) << "the finished video is not in the caches";
    EXPECT_EQ(soundTracksOf(videos.front()), 0) << "a video without music has a sound track";
    // Without a sound track it still plays.
    // The first change is the poster giving way; frames that go on changing after it are the video playing.
    journey.tap(DraftPlayButton);
    ASSERT_TRUE(journey.playsIn(DraftCover)) << "the play button starts nothing";
    ASSERT_TRUE(journey.playsIn(DraftCover)) << "the video without music shows no picture";
    EXPECT_TRUE(journey.playsIn(DraftCover)) << "the video without music stops at its first picture";
    journey.shot(QStringLiteral("no-music-playing"));
    EXPECT_TRUE(journey.quit());
}

TEST(DeleteDraft, AProducedVideoDeletedFromTheOwnPageIsGoneFromTheServiceAndThePage)
{
    Journey journey;
    ASSERT_TRUE(journey.launch());
    ASSERT_TRUE(journey.logIn());
    ASSERT_TRUE(journey.pickFivePhotosAndATheme(QStringLiteral("delete-")));
    journey.tap(RightBarItem);
    ASSERT_TRUE(journey.waitForScreen([](const QImage& s) { return isLoginGreen(s.pixel(DraftBadge)); }, RenderLimit))
        << "the video never shows as produced on the own page";

    journey.tap(DraftMoreItem);
    ASSERT_TRUE(journey.waitForStillScreen([](const QImage& s) { return isPale(s.pixel(DeleteAction)); }, ScreenLimit))
        << "the draft's more item offers no deletion";
    journey.tap(DeleteAction);
    ASSERT_TRUE(
        journey.waitForStillScreen([](const QImage& s) { return isPale(s.pixel(ConfirmDeletion)); }, ScreenLimit))
        << "the deletion asks for no confirmation";
    journey.shot(QStringLiteral("delete-confirm"));
    journey.tap(ConfirmDeletion);
    ASSERT_TRUE(journey.waitForRequests(QStringLiteral("/reelix/delete"), 1, ScreenLimit))
        << "the deletion was not sent";
    const auto emptyPage = [](const QImage& s) { return !isLoginGreen(s.pixel(DraftBadge)) && showsNoVideo(s); };
    EXPECT_TRUE(journey.waitForStillScreen(emptyPage, ScreenLimit)) << "the own page still shows the video";
    journey.shot(QStringLiteral("deleted"));

    // The service lists it no more: after a restart the own page, which asks the service, stays empty.
    ASSERT_TRUE(journey.restart());
    journey.tap(OwnVideosTab);
    ASSERT_TRUE(journey.waitForRequests(QStringLiteral("/reelix/list"), 1, ScreenLimit));
    EXPECT_TRUE(journey.waitForStillScreen(emptyPage, ScreenLimit)) << "the deleted video is back after a restart";
    EXPECT_TRUE(journey.quit());
}

} // namespace
