#include "platform/runtime/clock.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/screen.h"
#include "platform/ui/video_view.h"
#include "platform/ui/window.h"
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
    std::shared_ptr<FrameSink> frameSink() const override { return sink; }
    void setFrameSink(std::shared_ptr<FrameSink> s) override { sink = std::move(s); }

    bool playing = false;
    double at = 0;
    std::shared_ptr<FrameSink> sink;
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
        sink->presentFrame(frame);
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
    std::shared_ptr<FrameSink> sink;
    {
        VideoView view(Rect{0, 0, 100, 100});
        sink = view.sink();
    }
    QImage frame(4, 4, QImage::Format_RGB32);
    sink->presentFrame(frame);
    driver.settle();
    EXPECT_FALSE(sink->lastFrame().isNull());
}

} // namespace
