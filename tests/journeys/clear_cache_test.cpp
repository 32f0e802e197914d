// The cache's side road: with a video of the user's own in the caches, the settings show how much they hold and
// clear them once the user confirms; the app then loads its feed again and the user is still logged in.
#include "journeys/journey.h"

#include <QDir>
#include <QDirIterator>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using namespace journeys;

// The cache row ("清除缓存") and its size label at the right, logged out (two switch rows) and logged in (three).
const QPoint CacheRowLoggedOut{120, 321};
const QPoint CacheRowLoggedIn{120, 365};
const QRect SizeLabelLoggedOut{256, 306, 104, 30};
const QRect SizeLabelLoggedIn{256, 350, 104, 30};
// The first switch's knob, on ("仅在WiFi下制作视频" starts on): the settings show.
const QPoint WifiOnlyKnob{345, 101};
// The sheet that asks: its "确定" and its "取消".
const QPoint ConfirmClear{187, 565};
const QPoint CancelClear{187, 621};

constexpr auto ScreenLimit = 30s;
constexpr auto RenderLimit = 240s;

/// The files below the app's caches of finished videos and of pictures from the web.
QStringList cachedFiles(const QString& dataFolder)
{
    QStringList files;
    for (const char* folder : {"video", "ImageCache"}) {
        QDirIterator found(dataFolder + QStringLiteral("/Library/Caches/") + QLatin1String(folder), QDir::Files,
                           QDirIterator::Subdirectories);
        while (found.hasNext()) {
            files.append(found.next());
        }
    }
    return files;
}

bool showsSettings(const QImage& shot)
{
    return isPale(shot.pixel(WifiOnlyKnob));
}

/// True while the sheet that asks covers the screen: its pale buttons.
bool asks(const QImage& shot)
{
    return isPale(shot.pixel(ConfirmClear)) && isPale(shot.pixel(CancelClear));
}

TEST(ClearCache, TheSettingsAskThenClearTheCachesAndTheAppGoesOnLoggedIn)
{
    Journey journey;
    // While the feed cannot load, nothing is cached yet: the settings show what an empty cache reads.
    for (const char* path : {"/reelix/hotlist", "/api/resource/hotlist"}) {
        journey.service.addFault(QLatin1String(path),
                                 QJsonObject{{QStringLiteral("status"), 503}, {QStringLiteral("times"), -1}});
    }
    ASSERT_TRUE(journey.launch());
    journey.tap(SettingsButton);
    ASSERT_TRUE(journey.waitForStillScreen(showsSettings, ScreenLimit)) << "no settings";
    const QImage emptySize = journey.shot(QStringLiteral("cache-empty")).copy(SizeLabelLoggedOut);
    journey.tap(LeftBarItem);

    journey.service.clearFaults();
    // The user's own video is what the caches hold most of.
    ASSERT_TRUE(journey.logIn());
    ASSERT_TRUE(journey.pickFivePhotosAndATheme(QStringLiteral("cache-")));
    journey.tap(RightBarItem);
    ASSERT_TRUE(journey.waitForScreen([](const QImage& s) { return isLoginGreen(s.pixel(DraftBadge)); }, RenderLimit))
        << "the video never shows as produced on the own page";
    // The video is downloaded once it shows as produced.
    ASSERT_TRUE(journey.waitUntil([&] { return cachedVideos(journey.dataFolder()).size() == 1; }, ScreenLimit))
        << "the finished video is not in the caches";
    journey.tap(HotTab);
    ASSERT_TRUE(journey.waitForAHotVideo());
    const QStringList cached = cachedFiles(journey.dataFolder());

    ASSERT_TRUE(journey.openSettings());
    const auto sizeLabel = [](const QImage& s) { return s.copy(SizeLabelLoggedIn); };
    ASSERT_TRUE(journey.waitForStillScreen([&](const QImage& s) { return sizeLabel(s) != emptySize; }, ScreenLimit))
        << "the settings show the size of an empty cache";
    const QImage fullSize = sizeLabel(journey.shot(QStringLiteral("cache-full")));

    // Cancelled, the sheet clears nothing.
    journey.tap(CacheRowLoggedIn);
    ASSERT_TRUE(journey.waitForStillScreen(asks, ScreenLimit)) << "the cache row asks nothing";
    journey.shot(QStringLiteral("cache-asks"));
    journey.tap(CancelClear);
    ASSERT_TRUE(journey.waitForStillScreen([](const QImage& s) { return showsSettings(s) && !asks(s); }, ScreenLimit));
    EXPECT_EQ(sizeLabel(journey.shot()), fullSize);
    EXPECT_EQ(cachedFiles(journey.dataFolder()).size(), cached.size());

    // Confirmed, it clears them, and the size reads as an empty cache's.
    journey.tap(CacheRowLoggedIn);
    ASSERT_TRUE(journey.waitForStillScreen(asks, ScreenLimit));
    journey.tap(ConfirmClear);
    EXPECT_TRUE(journey.waitForStillScreen([&](const QImage& s) { return sizeLabel(s) == emptySize; }, ScreenLimit))
        << "the size does not read as cleared";
    journey.shot(QStringLiteral("cache-cleared"));
    EXPECT_EQ(cachedFiles(journey.dataFolder()), QStringList());

    // The feed loads again; and after a restart, which keeps no picture in memory, it fills the caches again, and
    // the user is still logged in.
    journey.tap(LeftBarItem);
    ASSERT_TRUE(journey.refreshHotFeed()) << "the hot feed does not load again";
    EXPECT_TRUE(journey.waitForAHotVideo());
    ASSERT_TRUE(journey.restart());
    EXPECT_TRUE(journey.waitForAHotVideo());
    EXPECT_TRUE(journey.waitUntil([&] { return !cachedFiles(journey.dataFolder()).isEmpty(); }, ScreenLimit))
        << "the feed's pictures are not cached again";
    EXPECT_FALSE(journey.sessionToken().isEmpty());
    EXPECT_TRUE(journey.openSettings()) << "the settings offer no log-out";
    EXPECT_TRUE(journey.quit());
}

} // namespace
