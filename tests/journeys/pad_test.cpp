// The pad: the hot feed and one of its videos playing, the login, and the photo picker, at the pad's size.
#include "journeys/journey.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using namespace journeys;

// The video page: its bar's "返回", its play button's white arrow over the poster, and where the frames show.
const QRect BackItem{10, 34, 36, 16};
const QPoint PlayArrow{388, 492};
const QRect PadVideo{168, 110, 432, 760};
// The photo picker: the round marks of the first photos, four to a row, and the bar's next step.
const QPoint PhotoMarks[] = {{176, 148}, {367, 148}, {558, 148}, {176, 367}, {367, 367}};
const QRect FirstMarkRim{166, 138, 20, 20};
const QRect NextStepItem{706, 34, 56, 16};
const QPoint RightBarItemOnPad{734, 42};

constexpr auto ScreenLimit = 30s;

TEST(Pad, BrowsesAndPlaysAHotVideoLogsInAndPicksPhotos)
{
    Journey journey(pad());
    ASSERT_TRUE(journey.launch());
    EXPECT_EQ(journey.shot().size(), journey.device.size);
    ASSERT_TRUE(journey.waitForAHotVideo()) << "the hot feed shows no video";
    journey.shot(QStringLiteral("pad-hot-feed"));

    ASSERT_TRUE(journey.openFirstHotVideo([](const QImage& s) {
        return whiteIn(s, BackItem) && isPale(s.pixel(PlayArrow));
    })) << "no video page with a play button";
    journey.tap(PlayArrow);
    // The first change is the poster giving way; frames that go on changing after it are the video playing.
    ASSERT_TRUE(journey.playsIn(PadVideo)) << "the play button starts nothing";
    EXPECT_TRUE(journey.playsIn(PadVideo)) << "the video does not play";
    journey.shot(QStringLiteral("pad-playing"));

    journey.tap(LeftBarItem);
    ASSERT_TRUE(journey.waitForAHotVideo()) << "back does not lead to the hot feed";
    ASSERT_TRUE(journey.logIn());
    journey.shot(QStringLiteral("pad-logged-in"));

    journey.tap(journey.device.createButton);
    ASSERT_TRUE(journey.waitForStillScreen(
        [](const QImage& s) { return whiteIn(s, FirstMarkRim) && !whiteIn(s, NextStepItem); }, ScreenLimit))
        << "no photo picker, or its next step is enabled before a photo is picked";
    for (const QPoint mark : PhotoMarks) {
        journey.tap(mark);
        ASSERT_TRUE(journey.waitForScreen([mark](const QImage& s) { return accentNear(s, mark); }, ScreenLimit))
            << "the photo at " << mark.x() << "," << mark.y() << " was not picked";
    }
    ASSERT_TRUE(journey.waitForScreen([](const QImage& s) { return whiteIn(s, NextStepItem); }, ScreenLimit))
        << "five photos picked, and still no next step";
    journey.shot(QStringLiteral("pad-photos-picked"));

    // The next step leads on to the themes: the picker's marks are gone.
    journey.tap(RightBarItemOnPad);
    EXPECT_TRUE(journey.waitForStillScreen([](const QImage& s) { return !accentNear(s, PhotoMarks[0]); }, ScreenLimit))
        << "the next step leads nowhere";
    journey.shot(QStringLiteral("pad-themes"));
    EXPECT_TRUE(journey.quit());
}

} // namespace
