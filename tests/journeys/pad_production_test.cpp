// Making a video on the pad: five photos, a theme, "制作"; the video is produced for the service and the own page,
// and plays there and in full screen, at the pad's size.
#include "journeys/creation_steps.h"

#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using namespace journeys;

// The photo picker: the round marks of the first photos, four to a row, and the bar's next step.
const QPoint PhotoMarks[] = {{176, 148}, {367, 148}, {558, 148}, {176, 367}, {367, 367}};
const QRect FirstMarkRim{166, 138, 20, 20};
const QRect RightBarText{706, 34, 56, 16}; // "下一步", then "制作"
const QPoint RightBarItemOnPad{734, 42};
// The theme list: the first theme's left border (drawn while it is the chosen one), the second theme and its name
// bar over its green hills.
const QPoint FirstThemeBorder{2, 300};
const QPoint SecondTheme{384, 700};
const QPoint SecondThemeBar{250, 902};
// The own page: the draft badge, the cover near both edges and the play button; the frames of the playing video,
// letterboxed in the row.
const QPoint DraftBadge{737, 180};
const QPoint CoverLeft{4, 600};
const QPoint CoverRight{763, 600};
const QPoint PlayButton{384, 548};
const QPoint CreateButtonTop{384, 948}; // the top of its round frame, once no screen covers it
const QRect RowVideo{168, 164, 432, 760};
const QPoint FullScreenButton{741, 904};
// Full screen, turned (1024 × 768): black on both sides of the video, and the video between.
const QPoint FullScreenSides[] = {{100, 100}, {924, 100}};
const QRect FullScreenVideo{312, 40, 400, 688};
const QPoint LeaveFullScreenButton{991, 736};

constexpr auto ScreenLimit = 30s;
constexpr auto RenderLimit = 240s;

bool isFeedDark(QRgb colour)
{
    return qGray(colour) < 50;
}

TEST(PadProduction, FivePhotosAndAThemeMakeAVideoThatTheOwnPageShowsAndPlaysAlsoInFullScreen)
{
    Journey journey(pad());
    ASSERT_TRUE(journey.launch());
    ASSERT_TRUE(journey.logIn());

    journey.tap(journey.device.createButton);
    ASSERT_TRUE(journey.waitForStillScreen(
        [](const QImage& s) { return whiteIn(s, FirstMarkRim) && !whiteIn(s, RightBarText); }, ScreenLimit))
        << "no photo picker, or its next step is enabled before a photo is picked";
    ASSERT_TRUE(journey.pickPhotos(PhotoMarks));
    ASSERT_TRUE(journey.waitForStillScreen([](const QImage& s) { return whiteIn(s, RightBarText); }, ScreenLimit))
        << "five photos picked, and still no next step";
    journey.shot(QStringLiteral("pad-production-photos"));

    // The themes come with the first one chosen, so "制作" is offered at once.
    journey.tap(RightBarItemOnPad);
    ASSERT_TRUE(journey.waitForStillScreen(
        [](const QImage& s) {
            return !accentNear(s, PhotoMarks[0]) && accentNear(s, FirstThemeBorder) &&
                   !tintedAsChosen(s.pixel(SecondThemeBar)) && whiteIn(s, RightBarText);
        },
        ScreenLimit))
        << "no theme list with its first theme chosen and \"制作\" offered";
    journey.shot(QStringLiteral("pad-production-themes"));
    ASSERT_TRUE(journey.chooseTheme(SecondTheme, SecondThemeBar));
    EXPECT_FALSE(accentNear(journey.shot(QStringLiteral("pad-production-theme-chosen")), FirstThemeBorder))
        << "the first theme still shows as chosen";

    journey.tap(RightBarItemOnPad);
    ASSERT_TRUE(journey.waitForRequests(QStringLiteral("/reelix/create"), 1, RenderLimit)) << "nothing was produced";
    const QUrlQuery created = lastCreateRequest(journey);
    EXPECT_EQ(created.queryItemValue(QStringLiteral("theme_id")), QStringLiteral("2"));
    EXPECT_EQ(photoIdsOf(created).size(), 5) << created.toString().toStdString();
    EXPECT_FALSE(created.hasQueryItem(QStringLiteral("video_id"))) << "a new video is sent as an edit";

    // The own page, no longer covered by the sliding themes, shows the task while the service renders (its cover,
    // no badge yet), then the produced video as a draft.
    EXPECT_TRUE(journey.waitForScreen(
        [&](const QImage& s) {
            return accentNear(s, journey.device.ownVideosTab) && accentNear(s, CreateButtonTop) &&
                   !isFeedDark(s.pixel(CoverLeft.x(), 300)) && !isLoginGreen(s.pixel(DraftBadge));
        },
        RenderLimit))
        << "the own page does not show the video in production";
    journey.shot(QStringLiteral("pad-production-producing"));
    ASSERT_TRUE(
        journey.waitForStillScreen([](const QImage& s) { return isLoginGreen(s.pixel(DraftBadge)); }, RenderLimit))
        << "the video never shows as produced on the own page";
    // Its cover and the finished video itself are fetched once it is produced.
    EXPECT_TRUE(journey.waitForStillScreen(
        [](const QImage& s) { return !isFeedDark(s.pixel(CoverLeft)) && !isFeedDark(s.pixel(CoverRight)); },
        ScreenLimit))
        << "the cover does not fill the pad's width";
    journey.shot(QStringLiteral("pad-production-produced"));
    ASSERT_TRUE(journey.waitUntil([&] { return cachedVideos(journey.dataFolder()).size() == 1; }, ScreenLimit))
        << "the finished video is not in the caches";
    const QJsonArray listed = ownVideosOnTheService(journey);
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed.first().toObject().value(QStringLiteral("theme_id")).toString(), QStringLiteral("2"));

    journey.tap(PlayButton);
    EXPECT_TRUE(journey.playsIn(RowVideo)) << "the play button starts nothing";
    EXPECT_TRUE(journey.playsIn(RowVideo)) << "the video does not play on the pad";
    journey.shot(QStringLiteral("pad-production-playing"));
    journey.tap(FullScreenButton);
    // The window turns, and the video fills its height on black.
    ASSERT_TRUE(journey.waitForScreen(
        [](const QImage& s) {
            return s.width() > s.height() && qGray(s.pixel(FullScreenSides[0])) < 8 &&
                   qGray(s.pixel(FullScreenSides[1])) < 8;
        },
        ScreenLimit))
        << "no full screen";
    EXPECT_TRUE(journey.playsIn(FullScreenVideo)) << "the video does not play in full screen";
    journey.shot(QStringLiteral("pad-production-full-screen"));
    journey.tap(LeaveFullScreenButton);
    EXPECT_TRUE(journey.waitForScreen([](const QImage& s) { return s.width() < s.height(); }, ScreenLimit))
        << "full screen does not end";
    EXPECT_EQ(journey.service.count(QStringLiteral("/reelix/create")), 1) << "more than one video was made";
    EXPECT_TRUE(quitInOrder(journey));
}

} // namespace
