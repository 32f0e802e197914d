// The engine's small parts: packet queues, the picture buffers, the levelled log and the option parser.
#include <gtest/gtest.h>

#include "kits/player/engine/engine_log.h"
#include "kits/player/engine/engine_options.h"
#include "kits/player/engine/engine_settings.h"
#include "kits/player/engine/frame_pool.h"
#include "kits/player/engine/packet_queue.h"
#include "platform/media/library_log.h"

#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
}

using namespace player::engine;

namespace {

AVPacket* packetOf(int size)
{
    AVPacket* packet = av_packet_alloc();
    av_new_packet(packet, size);
    std::memset(packet->data, 7, static_cast<size_t>(size));
    return packet;
}

TEST(PacketQueue, AccountsEachEntryWithItsFixedOverhead)
{
    PacketQueue queue;
    queue.init();
    EXPECT_EQ(queue.count(), 1);
    EXPECT_EQ(queue.size(), 88);
    AVPacket* packet = packetOf(100);
    queue.put(packet);
    av_packet_free(&packet);
    EXPECT_EQ(queue.count(), 2);
    EXPECT_EQ(queue.size(), 88 + 100 + 88);
    QueuedPacket entry;
    ASSERT_TRUE(queue.get(entry));
    EXPECT_TRUE(entry.flush);
    ASSERT_TRUE(queue.get(entry));
    EXPECT_EQ(entry.packet->size, 100);
    PacketQueue::release(entry);
    EXPECT_EQ(queue.size(), 0);
}

TEST(PacketQueue, AnAbortedQueueKeepsItsPacketsAndStillTakesNewOnes)
{
    PacketQueue queue;
    queue.init();
    queue.abort();
    QueuedPacket entry;
    EXPECT_FALSE(queue.get(entry));
    EXPECT_EQ(queue.count(), 1);
    AVPacket* packet = packetOf(10);
    queue.put(packet);
    av_packet_free(&packet);
    EXPECT_EQ(queue.count(), 2);
    EXPECT_FALSE(queue.get(entry));
}

TEST(PacketQueue, SignalsTheReaderWhenAnEntryLeaves)
{
    PacketQueue queue;
    RoomSignal room;
    queue.setRoomSignal(&room);
    queue.init();
    uint64_t seen = room.seen();
    AVPacket* packet = packetOf(10);
    queue.put(packet); // a new entry brings no room
    av_packet_free(&packet);
    EXPECT_EQ(room.seen(), seen);
    QueuedPacket entry;
    ASSERT_TRUE(queue.tryGet(entry));
    EXPECT_GT(room.seen(), seen);
    room.waitAfter(seen, std::chrono::hours(1)); // returns at once: the signal came after `seen`
    seen = room.seen();
    queue.flush();
    EXPECT_GT(room.seen(), seen);
    seen = room.seen();
    queue.abort();
    EXPECT_GT(room.seen(), seen);
}

TEST(FramePool, ABufferComesBackOnlyAfterItsLastHolderLetsGo)
{
    FramePool pool;
    std::shared_ptr<FrameBuffer> picture = pool.take(16);
    ASSERT_EQ(picture->size(), 16u);
    const FrameBuffer* first = picture.get();
    (*picture)[0] = 42;
    CountedFrame shown = picture; // handed to the view
    picture.reset();
    std::shared_ptr<FrameBuffer> next = pool.take(16);
    EXPECT_NE(next.get(), first); // the view still shows it
    EXPECT_EQ(shown->at(0), 42);
    shown.reset();
    EXPECT_EQ(pool.idle(), 1u);
    std::shared_ptr<FrameBuffer> again = pool.take(16);
    EXPECT_EQ(again.get(), first);
    EXPECT_NE(pool.take(32).get(), first); // another size is a buffer of its own
}

TEST(FramePool, KeepsAFewBuffersAndOutlivesNoneOfItsFrames)
{
    std::vector<std::shared_ptr<FrameBuffer>> held;
    CountedFrame late;
    {
        FramePool pool;
        for (std::size_t i = 0; i < FramePool::Kept + 3; ++i) {
            held.push_back(pool.take(8));
        }
        late = pool.take(8);
        held.clear();
        EXPECT_EQ(pool.idle(), FramePool::Kept);
    }
    EXPECT_EQ(late->size(), 8u); // released after its pool ended
    late.reset();
}

struct CapturedLog {
    std::mutex mutex;
    std::vector<std::pair<int, std::string>> lines;
};
CapturedLog gCaptured;

void capture(void*, int level, const char* format, va_list arguments)
{
    char text[2048];
    vsnprintf(text, sizeof text, format, arguments);
    std::lock_guard lock(gCaptured.mutex);
    gCaptured.lines.emplace_back(level, text);
}

class EngineLog : public ::testing::Test {
protected:
    EngineLog()
    {
        av_log_set_callback(capture);
        std::lock_guard lock(gCaptured.mutex);
        gCaptured.lines.clear();
    }
    ~EngineLog() override
    {
        platform::media::installLimitedLibraryLog(av_log_default_callback);
        av_log_set_callback(av_log_default_callback);
        setSdkLogLevel(0);
    }
};

TEST_F(EngineLog, PassesLevelsByTheSdkLevelAndMapsThem)
{
    struct Case {
        int sdk;
        int engine;
        int expected;
    };
    for (const Case& c : {Case{0, 4, -1}, Case{1, 3, -1}, Case{1, 4, AV_LOG_ERROR}, Case{2, 3, AV_LOG_WARNING},
                          Case{2, 2, -1}, Case{3, 2, AV_LOG_INFO}, Case{4, 1, AV_LOG_DEBUG}, Case{4, 0, -1},
                          Case{5, 0, AV_LOG_VERBOSE}, Case{6, 4, -1}}) {
        setSdkLogLevel(c.sdk);
        EXPECT_EQ(ffmpegLevelFor(c.engine), c.expected) << c.sdk << "/" << c.engine;
    }
}

TEST_F(EngineLog, CutsLongMessagesAndKeepsPercentSigns)
{
    setSdkLogLevel(5);
    coreLog(4, "%s", std::string(600, 'x').c_str());
    coreLog(4, "%s", "http://host/a%20b%s");
    std::lock_guard lock(gCaptured.mutex);
    ASSERT_EQ(gCaptured.lines.size(), 2u);
    EXPECT_EQ(gCaptured.lines[0].second.size(), 510u);
    EXPECT_EQ(gCaptured.lines[1].second, "http://host/a%20b%s");
}

TEST_F(EngineLog, AMessageSaidAgainAndAgainIsPassedAFewTimesThenCounted)
{
    setSdkLogLevel(5);
    applyLibraryLogLevel();
    platform::media::installLimitedLibraryLog(capture);
    for (int i = 0; i < 1000; ++i) {
        av_log(nullptr, AV_LOG_ERROR, "inflate return value: %d, %s\n", -3, "incorrect header check");
        if (i % 100 == 0) {
            av_log(nullptr, AV_LOG_ERROR, "read %d\n", i); // other messages in between change nothing
        }
    }
    av_log(nullptr, AV_LOG_TRACE, "below the level\n");
    std::vector<std::string> repeated;
    {
        std::lock_guard lock(gCaptured.mutex);
        for (const auto& [level, text] : gCaptured.lines) {
            if (text.find("inflate") != std::string::npos) {
                repeated.push_back(text);
            }
        }
        EXPECT_EQ(gCaptured.lines.size(), repeated.size() + 10);
    }
    const std::string line = "inflate return value: -3, incorrect header check\n";
    EXPECT_EQ(repeated, (std::vector<std::string>{line, line, line, "message repeated 10 times: " + line,
                                                  "message repeated 100 times: " + line,
                                                  "message repeated 1000 times: " + line}));

    // A new session starts the counts again.
    applyLibraryLogLevel();
    av_log(nullptr, AV_LOG_ERROR, "%s", line.c_str());
    std::lock_guard lock(gCaptured.mutex);
    EXPECT_EQ(gCaptured.lines.back().second, line);
}

class Options : public ::testing::Test {
protected:
    ~Options() override
    {
        resetSettings();
        resetOptions();
    }

    int parse(std::vector<std::string> arguments)
    {
        arguments_ = std::move(arguments);
        argv_.clear();
        for (auto& argument : arguments_) {
            argv_.push_back(argument.data());
        }
        argv_.push_back(nullptr);
        return parseEngineOptions(argv_.data(), static_cast<int>(arguments_.size()) - 1);
    }

    std::vector<std::string> arguments_;
    std::vector<char*> argv_;
};

TEST_F(Options, TheBridgesArgumentsSetCacheAndAc3)
{
    EXPECT_EQ(settings().cacheSize, 5'242'880);
    ASSERT_EQ(parse({"sdl_app", "-cache", "5000", "-ac3", "2", "/movie.mp4"}), 0);
    EXPECT_EQ(settings().cacheSize, 5'120'000);
    EXPECT_EQ(settings().ac3, 0);
    // Large sizes do not wrap.
    ASSERT_EQ(parse({"sdl_app", "-cache", "3000000", "-ac3", "1", "/movie.mp4"}), 0);
    EXPECT_EQ(settings().cacheSize, int64_t{3'000'000} * 1024);
    EXPECT_EQ(settings().ac3, 1);
    EXPECT_LT(parse({"sdl_app", "-cache", "5000", "-ac3", "0", "/movie.mp4"}), 0);
    EXPECT_LT(parse({"sdl_app", "-cache", "lots", "-ac3", "1", "/movie.mp4"}), 0);
}

TEST_F(Options, TheInputNameIsNeverReadAsAnOption)
{
    ASSERT_EQ(parse({"sdl_app", "-cache", "5000", "-ac3", "1", "-f"}), 0);
    EXPECT_TRUE(settings().forcedFormat.empty());
    EXPECT_EQ(locateOption(argv_.data(), 5, "version"), 0);
}

TEST_F(Options, RoutesUnknownNamesToTheCodecAndFormatOptions)
{
    ASSERT_EQ(parse({"sdl_app", "-vb", "300k", "-probesize", "5000", "/movie.mp4"}), 0);
    const AVDictionaryEntry* bitrate = av_dict_get(codecOptions(), "vb", nullptr, 0);
    ASSERT_NE(bitrate, nullptr);
    EXPECT_STREQ(bitrate->value, "300k");
    EXPECT_NE(av_dict_get(formatOptions(), "probesize", nullptr, 0), nullptr);
    EXPECT_LT(parse({"sdl_app", "-nosuchoption", "1", "-ac3", "1", "/movie.mp4"}), 0);
}

TEST_F(Options, HelpLicenceAndVersionPrintTheirTextsAndEndTheSession)
{
    av_log_set_callback(capture);
    const auto printed = [this](std::vector<std::string> arguments) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(parse(std::move(arguments)), OptionExit);
        return testing::internal::GetCapturedStdout();
    };
    for (const char* help : {"-h", "-?", "-help", "--help"}) {
        const std::string text = printed({"sdl_app", help, "-cache", "5000", "/movie.mp4"});
        EXPECT_NE(text.find("usage: zavuvezudoda [options] input_file"), std::string::npos) << help;
        EXPECT_NE(text.find("-cache"), std::string::npos) << help;
        EXPECT_NE(text.find("-h topic"), std::string::npos) << help;
    }
    EXPECT_NE(printed({"sdl_app", "-h", "decoder=h264", "/movie.mp4"}).find("Decoder h264"), std::string::npos);
    EXPECT_NE(printed({"sdl_app", "-h", "demuxer=mpegts", "/movie.mp4"}).find("Demuxer mpegts"), std::string::npos);
    EXPECT_NE(printed({"sdl_app", "-L", "/movie.mp4"}).find("libavcodec"), std::string::npos);
    {
        std::lock_guard lock(gCaptured.mutex);
        gCaptured.lines.clear();
    }
    EXPECT_TRUE(printed({"sdl_app", "-version", "/movie.mp4"}).empty());
    av_log_set_callback(av_log_default_callback);
    std::string logged;
    for (const auto& line : gCaptured.lines) {
        logged += line.second;
    }
    EXPECT_NE(logged.find("zavuvezudoda version 2.2.4"), std::string::npos) << logged;
    EXPECT_NE(logged.find("libavcodec"), std::string::npos) << logged;
}

TEST(OptionParsing, LogLevelsTimesAndReportNames)
{
    int level = 0;
    bool repeat = false;
    ASSERT_TRUE(parseLogLevel("repeat+info", level, repeat));
    EXPECT_EQ(level, 32);
    EXPECT_TRUE(repeat);
    ASSERT_TRUE(parseLogLevel("24", level, repeat));
    EXPECT_EQ(level, 24);
    EXPECT_FALSE(repeat);
    EXPECT_FALSE(parseLogLevel("loud", level, repeat));
    int64_t time = 0;
    ASSERT_TRUE(parseTime("ss", "1:30", true, time));
    EXPECT_EQ(time, 90'000'000);
    EXPECT_FALSE(parseTime("ss", "soon", true, time));
    struct tm when {};
    when.tm_year = 126;
    when.tm_mon = 11;
    when.tm_mday = 28;
    when.tm_hour = 23;
    when.tm_min = 5;
    when.tm_sec = 9;
    EXPECT_EQ(expandReportName("%p-%t.log", "zavuvezudoda", when), "zavuvezudoda-20261228-230509.log");
    EXPECT_EQ(expandReportName("100%%", "x", when), "100%");
}

} // namespace
