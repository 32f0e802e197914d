#include "media_fixtures.h"

#include "platform/media/video_still.h"
#include "platform/runtime/dispatch.h"
#include "support/sandbox.h"
#include "support/wait.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using platform::ClipSource;

namespace {

TEST(VideoStill, TakesThePictureShownAtATimeWithinASize)
{
    testsupport::TemporaryFolder folder;
    const QString path = folder.file("clip");
    mediatest::writeVideo(path, 2.0, {160, 120}, true);

    const auto early = platform::videoStill(ClipSource::file(path), 200ms, {80, 80});
    ASSERT_TRUE(early) << early.error().message.toStdString();
    EXPECT_EQ(early->size(), QSize(80, 60));
    EXPECT_GT(qRed(early->pixel(40, 30)), 200);
    EXPECT_LT(qBlue(early->pixel(40, 30)), 60);

    const auto late = platform::videoStill(ClipSource::file(path), 1600ms); // never grown, own size kept
    ASSERT_TRUE(late);
    EXPECT_EQ(late->size(), QSize(160, 120));
    EXPECT_GT(qBlue(late->pixel(80, 60)), 200);
    EXPECT_LT(qRed(late->pixel(80, 60)), 60);

    const auto past = platform::videoStill(ClipSource::file(path), 5s);
    ASSERT_FALSE(past);
    EXPECT_EQ(past.error().code, int(platform::MediaError::NoFrame));
}

TEST(VideoStill, ArrivesOnTheMainQueueOnlyWhileAwaited)
{
    testsupport::TemporaryFolder folder;
    const QString path = folder.file("clip.mp4");
    mediatest::writeVideo(path, 0.5, {64, 48}, false);

    std::optional<platform::Result<QImage>> still;
    bool onMain = false;
    auto request = platform::requestVideoStill(ClipSource::file(path), 0us, {32, 32}, [&](platform::Result<QImage> r) {
        onMain = platform::isMainThread();
        still = std::move(r);
    });
    WAIT_UNTIL(still.has_value());
    EXPECT_TRUE(onMain);
    ASSERT_TRUE(*still);
    EXPECT_EQ((*still)->size(), QSize(32, 24));

    bool dropped = true;
    {
        auto abandoned = platform::requestVideoStill(ClipSource::file(path), 0us, {},
                                                     [&](platform::Result<QImage>) { dropped = false; });
    }
    std::optional<platform::Result<QImage>> after;
    auto again =
        platform::requestVideoStill(ClipSource::file(path), 0us, {}, [&](platform::Result<QImage> r) { after = r; });
    WAIT_UNTIL(after.has_value());
    EXPECT_TRUE(dropped);
}

} // namespace

namespace {

// Widths that are no multiple of the scaler's pixel blocks come out whole, to their last column and line.
TEST(VideoStill, PicturesOfAnyWidthComeOutWhole)
{
    testsupport::TemporaryFolder folder;
    for (const QSize size : {QSize(376, 668), QSize(202, 118), QSize(90, 34)}) {
        const QString path = folder.file(QStringLiteral("clip-%1").arg(size.width()));
        mediatest::writeVideo(path, 0.3, size, false);
        const auto still = platform::videoStill(ClipSource::file(path), 0us);
        ASSERT_TRUE(still) << still.error().message.toStdString();
        EXPECT_EQ(still->size(), size);
        EXPECT_GT(qRed(still->pixel(size.width() - 1, size.height() - 1)), 200);
    }
}

} // namespace
