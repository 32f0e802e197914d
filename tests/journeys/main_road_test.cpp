// The main road: log in, make a video of five photos, see it produced on the own page, publish it, watch it; and
// the side roads of a new video: an empty album, a network cut, a deletion.
#include "journeys/journey.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using namespace journeys;

// The photo picker's first rows: the round marks of the first photos, four to a row.
const QPoint PhotoMarks[] = {{78, 148}, {171, 148}, {264, 148}, {78, 268}, {171, 268}};
// The theme list: each theme's name bar, tinted when the theme is the chosen one.
const QPoint SecondTheme{187, 330};
const QPoint SecondThemeBar{250, 463};

// The picker's bar: its next step is white text once enabled; the main screen's settings gear sits there too.
const QRect NextStepItem{318, 34, 48, 16};
const QRect SettingsGear{352, 34, 14, 16};
// The empty album's picture: a box with violet rays above it.
const QPoint EmptyAlbumMark{187, 328};
// The own page and the publish page.
const QPoint DraftBadge{322, 175};
const QPoint PublishItem{190, 561};
const QPoint DraftMoreItem{315, 561};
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

constexpr auto ScreenLimit = 30s;
constexpr auto RenderLimit = 240s;

bool isWhiteText(QRgb colour)
{
    return qRed(colour) > 200 && qGreen(colour) > 200 && qBlue(colour) > 200;
}

/// True when any pixel in the rows [top, bottom) reads as white text (a bar item enabled).
bool whiteIn(const QImage& shot, QRect area)
{
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (isWhiteText(shot.pixel(x, y))) {
                return true;
            }
        }
    }
    return false;
}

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

/// The finished videos that the app keeps in its caches.
QStringList cachedVideos(const QString& dataFolder)
{
    QStringList videos;
    const QDir folder(dataFolder + QStringLiteral("/Library/Caches/video"));
    for (const QFileInfo& file : folder.entryInfoList(QDir::Files)) {
        QFile video(file.absoluteFilePath());
        if (video.open(QIODevice::ReadOnly) && video.read(12).mid(4, 4) == "ftyp") {
            videos.append(file.absoluteFilePath());
        }
    }
    return videos;
}

/// True once two looks at `area` a moment apart differ widely: frames move there.
bool playsIn(Journey& journey, QRect area)
{
    QImage before = journey.shot().copy(area);
    return journey.waitForScreen(
        [&](const QImage& s) {
            const QImage now = s.copy(area);
            int changed = 0;
            for (int y = 0; y < now.height() && y < before.height(); y += 2) {
                for (int x = 0; x < now.width() && x < before.width(); x += 2) {
                    changed += now.pixel(x, y) != before.pixel(x, y) ? 1 : 0;
                }
            }
            return changed > now.width() * now.height() / 40;
        },
        ScreenLimit);
}

/// From the main screen: the create button, five photos of the album, next, the second theme; stops before
/// "produce".
::testing::AssertionResult pickFivePhotosAndATheme(Journey& journey, const QString& shots = {})
{
    journey.tap(CreateButton);
    if (!journey.waitForScreen([](const QImage& s) { return !whiteIn(s, NextStepItem); }, ScreenLimit)) {
        return ::testing::AssertionFailure() << "no photo picker, or its next step is enabled before a photo is picked";
    }
    if (!journey.waitForScreen([](const QImage& s) { return whiteIn(s, {68, 138, 20, 20}); }, ScreenLimit)) {
        return ::testing::AssertionFailure() << "the album shows no photo to pick";
    }
    for (const QPoint mark : PhotoMarks) {
        journey.tap(mark);
        if (!journey.waitForScreen([mark](const QImage& s) { return accentNear(s, mark); }, ScreenLimit)) {
            return ::testing::AssertionFailure() << "the photo at " << mark.x() << "," << mark.y() << " was not picked";
        }
    }
    if (!journey.waitForScreen([](const QImage& s) { return whiteIn(s, NextStepItem); }, ScreenLimit)) {
        return ::testing::AssertionFailure() << "five photos picked, and still no next step";
    }
    journey.shot(shots + QStringLiteral("02-photos-picked"));

    journey.tap(RightBarItem);
    // The second theme's green hills, not yet tinted; then tinted once it is the chosen one.
    const auto bar = [](const QImage& s) { return s.pixel(SecondThemeBar); };
    const auto themeList = [&](const QImage& s) {
        return !accentNear(s, PhotoMarks[0]) && qGreen(bar(s)) > qBlue(bar(s)); // the picker's marks are gone
    };
    if (!journey.waitForScreen(themeList, ScreenLimit)) {
        return ::testing::AssertionFailure() << "no theme list";
    }
    // The list may still be sliding in when it first shows: a tap that finds no row is tried again.
    const auto chosen = [&](const QImage& s) { return qBlue(bar(s)) > qGreen(bar(s)) + 15; };
    bool picked = false;
    for (int attempt = 0; attempt < 3 && !picked; ++attempt) {
        journey.tap(SecondTheme);
        picked = journey.waitForScreen(chosen, ScreenLimit / 3);
    }
    if (!picked) {
        return ::testing::AssertionFailure() << "the second theme does not show as chosen";
    }
    journey.shot(shots + QStringLiteral("03-theme-chosen"));
    return ::testing::AssertionSuccess();
}

TEST(MainRoad, PicksFivePhotosAndAThemeProducesPublishesAndPlaysTheVideo)
{
    Journey journey;
    ASSERT_TRUE(journey.launch());
    ASSERT_TRUE(journey.logIn());
    journey.shot(QStringLiteral("01-logged-in"));

    ASSERT_TRUE(pickFivePhotosAndATheme(journey));
    journey.tap(RightBarItem);
    ASSERT_TRUE(journey.waitForRequests(QStringLiteral("/reelix/create"), 1, RenderLimit)) << "nothing was produced";
    // The own page: the new video, marked as a draft once the service has rendered it and it is here.
    ASSERT_TRUE(journey.waitForScreen([](const QImage& s) { return isLoginGreen(s.pixel(DraftBadge)); }, RenderLimit))
        << "the video never shows as produced on the own page";
    journey.shot(QStringLiteral("04-produced"));
    const QStringList videos = cachedVideos(journey.dataFolder());
    ASSERT_EQ(videos.size(), 1) << "the finished video is not in the caches";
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
    EXPECT_TRUE(playsIn(journey, PageVideo)) << "the video does not play in the page";
    journey.shot(QStringLiteral("07-playing"));
    journey.tap(FullScreenButton);
    ASSERT_TRUE(journey.waitForScreen([](const QImage& s) { return s.width() > s.height(); }, ScreenLimit))
        << "no full screen";
    EXPECT_TRUE(playsIn(journey, FullScreenVideo)) << "the video does not play in full screen";
    journey.shot(QStringLiteral("08-full-screen"));
    journey.tap(LeaveFullScreenButton);
    EXPECT_TRUE(journey.waitForScreen([](const QImage& s) { return s.width() < s.height(); }, ScreenLimit))
        << "full screen does not end";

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
    ASSERT_TRUE(pickFivePhotosAndATheme(journey, QStringLiteral("cut-")));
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
    EXPECT_EQ(cachedVideos(journey.dataFolder()).size(), 1);
    EXPECT_TRUE(journey.quit());
}

TEST(DeleteDraft, AProducedVideoDeletedFromTheOwnPageIsGoneFromTheServiceAndThePage)
{
    Journey journey;
    ASSERT_TRUE(journey.launch());
    ASSERT_TRUE(journey.logIn());
    ASSERT_TRUE(pickFivePhotosAndATheme(journey, QStringLiteral("delete-")));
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
