#include "platform/media/clip_player.h"
#include "platform/media/media_fixtures.h"
#include "platform/runtime/clock.h"
#include "platform/ui/clip_playback.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/screen.h"
#include "platform/ui/video_view.h"
#include "platform/ui/window.h"
#include "support/sandbox.h"
#include "support/ui_driver.h"
#include "support/wait.h"

#include <thread>

#include <gtest/gtest.h>

namespace {

using namespace ui;

class FakePlayback final : public MoviePlayback {
public:
    void play() override { playing = true; }
    void pause() override { playing = false; }
    void seek(double seconds) override { at = seconds; }
    bool isPlaying() const override { return playing; }
    double position() const override { return at; }
    double duration() const override { return 60; }
    std::shared_ptr<VideoViewSink> frameSink() const override { return sink; }
    void setFrameSink(std::shared_ptr<VideoViewSink> s) override { sink = std::move(s); }

    bool playing = false;
    double at = 0;
    std::shared_ptr<VideoViewSink> sink;
};

TEST(MovieView, ShowsFramesFromAnyThreadAndItsControlsDriveThePlayback)
{
    testsupport::UiDriver driver;
    auto playback = std::make_shared<FakePlayback>();
    ViewController home;
    driver.window().setRootViewController(&home);
    auto movie = std::make_unique<MovieViewController>(playback);
    MovieViewController* screen = movie.get();
    bool done = false;
    screen->onDone = [&] { done = true; };
    home.presentViewController(std::move(movie), false);
    driver.settle();
    ASSERT_NE(playback->sink, nullptr);

    std::thread decoder([sink = playback->sink] {
        QImage frame(160, 90, QImage::Format_RGB32);
        frame.fill(QColor(0xac, 0x83, 0xed));
        sink->present(frame);
    });
    decoder.join();
    WAIT_UNTIL(!playback->sink->lastFrame().isNull());
    const QImage shot = driver.screenshot(QStringLiteral("movie"));
    const double s = driver.screen().scale();
    EXPECT_EQ(shot.pixelColor(int(187 * s), int(333 * s)).name(), QStringLiteral("#ac83ed"));
    EXPECT_EQ(shot.pixelColor(int(187 * s), int(150 * s)).name(),
              QStringLiteral("#000000")); // bars around a wide frame

    driver.tap(driver.findByText(QStringLiteral("▶")));
    EXPECT_TRUE(playback->playing);
    ASSERT_NE(driver.findByText(QStringLiteral("❚❚")), nullptr);
    // Half-way along the bar seeks to the middle.
    const double trackStart = 44 + 12, trackWidth = 375 - 44 - 12 - 104;
    driver.tap(Point{trackStart + trackWidth / 2, 667 - 22});
    EXPECT_NEAR(playback->at, 30, 0.5);
    driver.key(Qt::Key_Escape);
    EXPECT_TRUE(done);
    EXPECT_FALSE(playback->playing);
}

TEST(MovieView, ASinkOutlivesItsViewSafely)
{
    testsupport::UiDriver driver;
    std::shared_ptr<VideoViewSink> sink;
    {
        VideoView view(Rect{0, 0, 100, 100});
        sink = view.sink();
    }
    QImage frame(4, 4, QImage::Format_RGB32);
    sink->present(frame);
    driver.settle();
    EXPECT_FALSE(sink->lastFrame().isNull());
}

QColor centreOf(const QImage& frame)
{
    return frame.pixelColor(frame.width() / 2, frame.height() / 2);
}

bool reddish(const QColor& c)
{
    return c.red() > 180 && c.blue() < 90;
}

bool bluish(const QColor& c)
{
    return c.blue() > 180 && c.red() < 90;
}

// The test clip is red for its first half and blue for its second.
TEST(MovieView, PlaysARealClipWithPauseSeekLoopingAndItsEnd)
{
    testsupport::UiDriver driver;
    testsupport::TemporaryFolder folder;
    const QString path = folder.file(QStringLiteral("clip.mp4"));
    mediatest::writeVideo(path, 1.0, QSize(64, 36), true);

    auto playback = std::make_shared<ClipPlayback>(platform::ClipSource::file(path));
    int finishes = 0;
    playback->onFinished = [&] { ++finishes; };
    ViewController home;
    driver.window().setRootViewController(&home);
    auto movie = std::make_unique<MovieViewController>(playback);
    home.presentViewController(std::move(movie), false);
    driver.settle();
    ASSERT_NE(playback->frameSink(), nullptr);

    driver.tap(driver.findByText(QStringLiteral("▶")));
    WAIT_UNTIL(playback->isPlaying());
    WAIT_UNTIL(reddish(centreOf(playback->frameSink()->lastFrame())));
    EXPECT_NEAR(playback->duration(), 1.0, 0.1);

    // Paused, time stands still; a seek into the second half shows blue.
    WAIT_UNTIL(driver.findByText(QStringLiteral("❚❚")) != nullptr);
    driver.tap(driver.findByText(QStringLiteral("❚❚")));
    WAIT_UNTIL(!playback->isPlaying());
    playback->seek(0.8);
    WAIT_UNTIL(bluish(centreOf(playback->frameSink()->lastFrame())));
    const double heldAt = playback->position();
    EXPECT_NEAR(heldAt, 0.8, 0.15);

    // Played to its end it finishes once, and the controls offer to play again.
    playback->play();
    WAIT_UNTIL(finishes == 1);
    EXPECT_TRUE(playback->isFinished());
    WAIT_UNTIL(driver.findByText(QStringLiteral("▶")) != nullptr);

    // Looping, it goes back to the start instead of finishing.
    playback->setLooping(true);
    playback->play();
    WAIT_UNTIL(playback->player().loopsPlayed() >= 1);
    EXPECT_EQ(finishes, 1);
    EXPECT_TRUE(playback->isPlaying());
    playback->pause();
}

TEST(MovieView, StreamsOverHttpsWithThePeerVerifiedByTheExtraCaFile)
{
    testsupport::UiDriver driver;
    testsupport::TemporaryFolder folder;
    mediatest::writeVideo(folder.file(QStringLiteral("clip.mp4")), 0.6, QSize(64, 36), false);
    const mediatest::Certificate certificate = mediatest::makeCertificate(folder.path());
    mediatest::WebServer server(folder.path(), &certificate);

    // Without the extra CA the self-signed peer is refused.
    ClipPlayback untrusted(platform::ClipSource{QUrl(server.url(QStringLiteral("clip.mp4"))), {}});
    std::optional<platform::Error> refused;
    untrusted.onFailed = [&](const platform::Error& error) { refused = error; };
    untrusted.play();
    WAIT_UNTIL(refused.has_value());
    EXPECT_EQ(refused->code, int(platform::MediaError::CannotOpen));

    ClipPlayback trusted(
        platform::ClipSource{QUrl(server.url(QStringLiteral("clip.mp4"))), certificate.certificateFile});
    VideoView view(Rect{0, 0, 64, 36});
    trusted.setFrameSink(view.sink());
    bool finished = false;
    trusted.onFinished = [&] { finished = true; };
    trusted.play();
    WAIT_UNTIL(finished);
    EXPECT_TRUE(bluish(centreOf(view.currentFrame()))); // the last picture stays
    trusted.setFrameSink(nullptr);
}

TEST(MovieView, AVideoViewShowsAStillAsItsPosterUntilFramesCome)
{
    testsupport::UiDriver driver;
    testsupport::TemporaryFolder folder;
    const QString path = folder.file(QStringLiteral("clip.mp4"));
    mediatest::writeVideo(path, 1.0, QSize(64, 36), false);

    auto* view = driver.window().add<VideoView>(Rect{0, 100, 160, 90});
    view->showStill(platform::ClipSource::file(path), std::chrono::milliseconds(800));
    WAIT_UNTIL(!view->currentFrame().isNull());
    EXPECT_TRUE(bluish(centreOf(view->currentFrame())));
    driver.settle();
    const QImage shot = driver.screenshot(QStringLiteral("video-poster"));
    const double s = driver.screen().scale();
    EXPECT_TRUE(bluish(shot.pixelColor(int(80 * s), int(145 * s))));

    // A missing file leaves the view as it was.
    VideoView empty(Rect{0, 0, 32, 32});
    empty.showStill(platform::ClipSource::file(folder.file(QStringLiteral("none.mp4"))));
    driver.advance(std::chrono::milliseconds(200));
    EXPECT_TRUE(empty.currentFrame().isNull());
}

} // namespace
