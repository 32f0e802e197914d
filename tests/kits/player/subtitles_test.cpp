// Subtitles drawn into the pictures: an external file, its time offset and colour, and the rendering blend.
#include <gtest/gtest.h>

#include "player_fixture.h"

#include "kits/player/engine/engine_session.h"
#include "kits/player/engine/subtitles.h"
#include "kits/player/sdk/zavuve_zudoda_controller.h"
#include "kits/player/sdk/zavuvezudoda_egl_view.h"

#include "support/wait.h"

#include <algorithm>
#include <cstdarg>
#include <fstream>
#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

using namespace player;
using namespace playertest;

namespace {

/// Luma samples above the black picture's level, and the chroma under the brightest of them.
struct Ink {
    int bright = 0;
    int u = 0;
    int v = 0;
};

Ink inkOf(const std::vector<uint8_t>& frame, int width, int height)
{
    Ink ink;
    int brightest = 0;
    for (int y = 0; y < height && !frame.empty(); ++y) {
        for (int x = 0; x < width; ++x) {
            const int luma = frame[size_t(y) * width + x];
            if (luma > 60) {
                ++ink.bright;
            }
            if (luma > brightest) {
                brightest = luma;
                const size_t chroma = size_t(width) * (height + y / 2);
                ink.v = frame[chroma + x / 2];
                ink.u = frame[chroma + width / 2 + x / 2];
            }
        }
    }
    return ink;
}

/// What FFmpeg's log prints while one lives: each line at or above the log level in force.
class PrintedLog {
public:
    PrintedLog()
    {
        {
            std::lock_guard lock(mutex_);
            lines_.clear();
        }
        av_log_set_callback(record);
    }
    ~PrintedLog() { av_log_set_callback(av_log_default_callback); }

    std::vector<std::string> lines() const
    {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    static void record(void*, int level, const char* format, va_list arguments)
    {
        if (level > av_log_get_level()) {
            return;
        }
        std::string line(1024, '\0');
        const int length = std::vsnprintf(line.data(), line.size(), format, arguments);
        line.resize(std::size_t(std::clamp(length, 0, int(line.size()) - 1)));
        std::lock_guard lock(mutex_);
        lines_.push_back(std::move(line));
    }

    static inline std::mutex mutex_;
    static inline std::vector<std::string> lines_;
};

class Subtitles : public PlayerTest {};

TEST_F(Subtitles, WithTheFontAndNoFileNoneIsOpenedAndASessionPrintsNothing)
{
    const std::string path = movie("black.mp4", {.width = 320, .height = 240, .seconds = 1, .red = 0});
    const PrintedLog printed;
    ZavuveZudodaController controller; // with the installed subtitle font, as the app plays
    controller.setContentString(QString::fromStdString(path));
    controller.prepareToPlay();
    WAIT_UNTIL(log.count(SPXOnCompletion) == 1);
    EXPECT_EQ(printed.lines(), std::vector<std::string>{});
}

TEST_F(Subtitles, AnExternalFileShowsEarlierByItsOffsetInTheChosenColour)
{
    const std::string path = movie("black.mp4", {.width = 320, .height = 240, .seconds = 5, .red = 0});
    const std::string srt = folder.file(QStringLiteral("words.srt")).toStdString();
    std::ofstream(srt) << "1\n00:00:03,000 --> 00:00:04,000\nHELLO WORLD\n\n";
    ZavuveZudodaController controller;
    controller.setShouldAutoplay(false);
    controller.setExtSubtitleFile(QString::fromStdString(srt));
    controller.setContentString(QString::fromStdString(path));
    controller.prepareToPlay();
    WAIT_UNTIL(controller.playbackState() == 4);
    controller.setSubtitleColor(0x00FF0000); // green, opaque
    controller.manualSyncSubtitle(2000);
    controller.play();
    const auto inkAt = [&](double from) {
        testsupport::waitUntil([&] { return controller.currentPlaybackTime() >= from; });
        return inkOf(controller.videoView().currentFrame(), 320, 240);
    };
    EXPECT_EQ(inkAt(0.4).bright, 0);
    const Ink shown = inkAt(1.3);
    EXPECT_GT(shown.bright, 50);
    // Thin strokes share their chroma with the black around them: the colour leans to green (U 54, V 34),
    // where white text would stay at 128, 128.
    EXPECT_LT(shown.u, 100);
    EXPECT_LT(shown.v, shown.u);
    EXPECT_EQ(inkAt(2.4).bright, 0);
    controller.stop();
    WAIT_UNTIL(log.count(SPXOnCompletion) == 1);
}

TEST(SubtitleColours, ConvertToStudioRangeYuv)
{
    struct Case {
        int r, g, b, y, u, v;
    };
    for (const Case& c : {Case{0, 0, 0, 16, 128, 128}, Case{255, 255, 255, 235, 128, 128}, Case{255, 0, 0, 81, 90, 240},
                          Case{0, 255, 0, 144, 54, 34}}) {
        int y = 0, u = 0, v = 0;
        engine::subtitles::rgbToYuv(c.r, c.g, c.b, y, u, v);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(u, c.u);
        EXPECT_EQ(v, c.v);
    }
}

} // namespace
