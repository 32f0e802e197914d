// Whole sessions through the controller: HTTP sources, sound, buffering, restarts and the end of a stream.
#include <gtest/gtest.h>

#include "platform/media/media_fixtures.h"
#include "player_fixture.h"
#include "raw_http_server.h"

#include "kits/player/input/http_settings.h"
#include "kits/player/sdk/zavuve_zudoda_controller.h"
#include "kits/player/sdk/zavuvezudoda_egl_view.h"
#include "kits/player/sdk/zavuvezudoda_file_manager.h"

#include "platform/crypto/gzip.h"
#include "platform/device/application.h"
#include "support/wait.h"

#include <QFile>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <fstream>

using namespace player;
using namespace playertest;

namespace {

/// The MP4 with a "free" box of `padding` bytes in front of its media data, and the chunk offsets moved to match.
std::string withFreeBoxBeforeTheMedia(const std::string& mp4, uint32_t padding)
{
    const auto word = [&](const std::string& bytes, size_t at) {
        return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
               uint32_t(uint8_t(bytes[at + 2])) << 8 | uint32_t(uint8_t(bytes[at + 3]));
    };
    const auto putWord = [](std::string& bytes, size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            bytes[at + size_t(i)] = char(value >> (24 - 8 * i));
        }
    };
    size_t mdat = 0;
    size_t moov = 0;
    size_t moovEnd = 0;
    for (size_t at = 0; at + 8 <= mp4.size() && word(mp4, at) >= 8; at += word(mp4, at)) {
        if (mp4.compare(at + 4, 4, "mdat") == 0) {
            mdat = at;
        } else if (mp4.compare(at + 4, 4, "moov") == 0) {
            moov = at;
            moovEnd = at + word(mp4, at);
        }
    }
    EXPECT_GT(mdat, 0u);
    EXPECT_GT(moovEnd, moov);
    std::string out = mp4;
    // The chunk offset tables ("stco") lie inside "moov"; a search for their type finds them there.
    for (size_t at = out.find("stco", moov); at != std::string::npos && at < moovEnd; at = out.find("stco", at + 4)) {
        const uint32_t count = word(out, at + 8);
        for (uint32_t i = 0; i < count; ++i) {
            const size_t entry = at + 12 + 4 * size_t(i);
            if (word(out, entry) >= mdat) {
                putWord(out, entry, word(out, entry) + padding);
            }
        }
    }
    std::string freeBox(padding, '\0');
    putWord(freeBox, 0, padding);
    freeBox.replace(4, 4, "free");
    out.insert(mdat, freeBox);
    return out;
}

/// The size of the head of RawHttpServer::rangeReply's answer to a request for all of `body`, sent as compressed.
size_t replyHeadSize(const std::string& body)
{
    RawRequest whole;
    whole.head = "GET / HTTP/1.1\r\nRange: bytes=0-\r\n\r\n";
    return RawHttpServer::rangeReply(whole, body, "Content-Encoding: gzip\r\n").size() - body.size();
}

class Session : public PlayerTest {
protected:
    ~Session() override { setenv("SDL_AUDIODRIVER", "dummy", 1); }

    static std::string reply(const std::string& body)
    {
        return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    }

    bool recordWritten() const
    {
        return QFile::exists(ZavuvezudodaFileManager::sharedInstance().getUserActionStatisticsFirstFilePath()) ||
               QFile::exists(ZavuvezudodaFileManager::sharedInstance().getUserActionStatisticsSecondFilePath());
    }
};

TEST_F(Session, PlaysAnMp4OverHttpWithItsHeadersAndSound)
{
    const std::string content = readFile(movie("tone.mp4", {.seconds = 1.5, .toneHz = 1000}));
    RawHttpServer server([&](const RawRequest& request) { return RawHttpServer::rangeReply(request, content); });
    const std::string recording = folder.file(QStringLiteral("sound.raw")).toStdString();
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", recording.c_str(), 1);

    ZavuveZudodaController controller;
    std::vector<int> states;
    std::mutex statesMutex;
    auto watch =
        platform::NotificationCenter::defaultCenter().addObserver(SPXOnPrepared, [&](const platform::Notification&) {
            std::lock_guard lock(statesMutex);
            states.push_back(controller.playbackState());
        });
    controller.setCustomHttpHeader(QStringLiteral("Cookie: DOVEZ=abc\r\n"));
    controller.setUserAgent(QStringLiteral("ReelixApp/1"));
    controller.setContentString(QString::fromStdString(server.url("/tone.mp4")));
    controller.prepareToPlay();
    EXPECT_EQ(controller.playbackState(), 5);
    WAIT_UNTIL(controller.playbackState() == 1);
    WAIT_UNTIL(log.count(SPXOnCompletion) == 1);
    EXPECT_EQ(controller.playbackState(), 0);
    {
        std::lock_guard lock(statesMutex);
        EXPECT_EQ(states, std::vector<int>{4});
    }
    EXPECT_EQ(log.count(SPXOnPrepared), 1);
    EXPECT_EQ(log.count(SPXOnError), 0);
    EXPECT_EQ(log.objects(SPXOnPlayStateChange).front().toList(), (QVariantList{1, 1}));

    const std::string head = server.requests().at(0).head;
    const auto at = [&](const char* text) { return head.find(text); };
    EXPECT_LT(at("User-Agent: ReelixApp/1\r\n"), at("Accept: */*\r\n"));
    EXPECT_LT(at("Accept: */*\r\n"), at("Range: bytes=0-\r\n"));
    EXPECT_LT(at("Range: bytes=0-\r\n"), at("Connection: close\r\n"));
    EXPECT_LT(at("Connection: close\r\n"), at("Host: "));
    EXPECT_NE(at("\r\nCookie: DOVEZ=abc\r\n\r\n"), std::string::npos);

    // The recorded sound is the tone, not silence.
    const std::string sound = readFile(recording);
    ASSERT_GT(sound.size(), 44100u);
    const auto* samples = reinterpret_cast<const int16_t*>(sound.data());
    int loud = 0;
    for (size_t i = 0; i < sound.size() / 2; ++i) {
        loud += std::abs(samples[i]) > 8000;
    }
    EXPECT_GT(loud, 10000);
}

TEST_F(Session, AServerThatIgnoresRangePlaysAMovieWhoseMediaLiesBehindALargeFreeBox)
{
    const std::string content =
        withFreeBoxBeforeTheMedia(readFile(movie("tone.mp4", {.seconds = 1.0, .toneHz = 1000})), 600'000);
    RawHttpServer server([&](const RawRequest&) { return reply(content); });
    ZavuveZudodaController controller;
    controller.setContentString(QString::fromStdString(server.url("/padded.mp4")));
    controller.prepareToPlay();
    WAIT_UNTIL(log.count(SPXOnCompletion) == 1);
    EXPECT_EQ(log.count(SPXOnError), 0);
    EXPECT_EQ(log.count(SPXOnPrepared), 1);
    EXPECT_LE(server.requestCount(), 10);
}

TEST_F(Session, AMovieServedCompressedPlaysWholeFromItsStart)
{
    // A server that keeps the file compressed, says so and answers ranges of the compressed bytes. The media lies
    // behind a large box, which a reader that may seek would skip with a range of the uncompressed file.
    const std::string content =
        withFreeBoxBeforeTheMedia(readFile(movie("tone.mp4", {.seconds = 1.0, .toneHz = 1000})), 600'000);
    const QByteArray packed = platform::gzipCompress(QByteArrayView(content.data(), qsizetype(content.size())));
    const std::string stored(packed.constData(), size_t(packed.size()));
    RawHttpServer server([&](const RawRequest& request) {
        return RawHttpServer::rangeReply(request, stored, "Content-Encoding: gzip\r\n");
    });
    ZavuveZudodaController controller;
    controller.setContentString(QString::fromStdString(server.url("/kept.mp4")));
    controller.prepareToPlay();
    WAIT_UNTIL(log.count(SPXOnCompletion) == 1);
    EXPECT_EQ(log.count(SPXOnPrepared), 1);
    EXPECT_EQ(log.count(SPXOnError), 0);
    // The peek at its first bytes and the open; never a range of the compressed bytes.
    EXPECT_LE(server.requestCount(), 2);
    for (const auto& request : server.requests()) {
        EXPECT_EQ(request.header("Range"), "bytes=0-");
    }
}

TEST_F(Session, AFeedSizedMovieServedCompressedWithRangesPlaysThroughOrEndsWithAnError)
{
    // As the service writes its videos: the index after the media, so a reader goes back to the media once it has
    // read the index, far beyond what any history holds.
    const std::string content = readFile(movie(
        "feed.mp4",
        {.width = 640, .height = 480, .seconds = 3.0, .toneHz = 1000, .videoBitRate = 4'000'000, .moving = true}));
    ASSERT_GT(content.size(), 4 * 32768u); // well beyond the history and the reader's buffer
    ASSERT_LT(content.find("mdat"), content.find("moov"));
    const QByteArray packed = platform::gzipCompress(QByteArrayView(content.data(), qsizetype(content.size())));
    const std::string stored(packed.constData(), size_t(packed.size()));
    for (const bool failsOnTheWayBack : {false, true}) {
        SCOPED_TRACE(failsOnTheWayBack ? "a server that fails the second reading" : "a server that keeps serving");
        NotificationLog heard; // this case only
        std::atomic<int> served = 0;
        RawHttpServer server([&](const RawRequest& request) {
            // The open (its first bytes, peeked, come again from the history); then the way back to the media.
            if (failsOnTheWayBack && ++served > 1) {
                return std::string("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n");
            }
            return RawHttpServer::rangeReply(request, stored, "Content-Encoding: gzip\r\n");
        });
        ZavuveZudodaController controller;
        controller.setContentString(QString::fromStdString(server.url("/feed.mp4")));
        controller.prepareToPlay();
        double latestPosition = 0;
        WAIT_UNTIL((latestPosition = std::max(latestPosition, controller.currentPlaybackTime())) >= 2.5 ||
                   heard.count(SPXOnCompletion) + heard.count(SPXOnError) == 1);
        WAIT_UNTIL(heard.count(SPXOnCompletion) + heard.count(SPXOnError) == 1);
        if (failsOnTheWayBack) {
            ASSERT_EQ(heard.count(SPXOnError), 1);
            EXPECT_EQ(heard.objects(SPXOnError).front().toInt(), 302);
        } else {
            EXPECT_GE(latestPosition, 2.5);
            EXPECT_EQ(heard.count(SPXOnCompletion), 1);
            EXPECT_EQ(heard.count(SPXOnError), 0);
        }
        EXPECT_EQ(server.requestCount(), 2);
        for (const auto& request : server.requests()) {
            EXPECT_EQ(request.header("Range"), "bytes=0-");
        }
    }
}

TEST_F(Session, AMovieServedCompressedThatStopsDecodingEndsWithAnError)
{
    // What follows the damage never decodes, however often it is read, so the player says the video failed rather
    // than buffering for ever, or taking it for the end of the video. With its index last a movie meets the damage
    // while it opens; with its index first, while it plays; said to be compressed and not, at its first byte.
    const struct {
        const char* name;
        mediatest::Index index;
        bool compressed;
        bool metWhilePlaying;
    } cases[] = {
        {"index last", mediatest::Index::Last, true, false},
        {"index first", mediatest::Index::First, true, true},
        {"said to be compressed, and not", mediatest::Index::First, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.file(QStringLiteral("damaged.mp4"));
        mediatest::writeVideo(path, 4.0, {320, 240}, true, c.index);
        const std::string content = readFile(path.toStdString());
        const size_t media = content.find("mdat");
        ASSERT_NE(media, std::string::npos);
        // Past the first third of the media: far into it for a movie whose index comes first.
        const size_t decodable = media + (content.size() - media) / 3;
        size_t damagedAt = 0;
        const std::string stored = c.compressed ? gzipDamagedAfter(content, decodable, damagedAt) : content;
        NotificationLog heard; // this case only
        RawHttpServer server([&](const RawRequest& request) {
            return RawHttpServer::rangeReply(request, stored, "Content-Encoding: gzip\r\n");
        });
        if (c.metWhilePlaying) {
            // Everything up to the damage comes at once; the damage only once the video has begun.
            server.stallAfter(replyHeadSize(stored) + damagedAt);
        }
        ZavuveZudodaController controller;
        controller.setContentString(QString::fromStdString(server.url("/damaged.mp4")));
        controller.prepareToPlay();
        if (c.metWhilePlaying) {
            WAIT_UNTIL(heard.count(SPXOnPrepared) == 1);
            server.release();
        }
        WAIT_UNTIL(heard.count(SPXOnCompletion) + heard.count(SPXOnError) == 1);
        ASSERT_EQ(heard.count(SPXOnError), 1);
        EXPECT_EQ(heard.objects(SPXOnError).front().toInt(), 302);
        EXPECT_EQ(heard.count(SPXOnPrepared), c.metWhilePlaying ? 1 : 0);
        WAIT_UNTIL(heard.count(SPXOnCompletion) == 1);
        EXPECT_LE(server.requestCount(), 2);
    }
}

TEST_F(Session, ARestartedPrepareStopsTheOldSessionAndAStopCancelsTheRestart)
{
    const std::string path = movie("long.mp4", {.seconds = 20});
    ZavuveZudodaController controller;
    controller.setContentString(QString::fromStdString(path));
    controller.prepareToPlay();
    controller.setContentString(QString::fromStdString(path) + "?b");
    controller.prepareToPlay();
    controller.stop();
    WAIT_UNTIL(log.count(SPXOnCompletion) == 1);
    WAIT_UNTIL(recordWritten());
    EXPECT_EQ(controller.playbackState(), 0);
    EXPECT_EQ(log.count(SPXOnCompletion), 1);
}

TEST_F(Session, ARestartedPreparePlaysTheNewSourceWithItsUserAgent)
{
    const std::string content = readFile(movie("clip.mp4", {.seconds = 1.0}));
    RawHttpServer server([&](const RawRequest& request) { return RawHttpServer::rangeReply(request, content); });
    ZavuveZudodaController controller;
    controller.setUserAgent(QStringLiteral("AgentA"));
    controller.setContentString(QString::fromStdString(server.url("/a.mp4")));
    controller.prepareToPlay();
    controller.setUserAgent(QStringLiteral("AgentB"));
    controller.setContentString(QString::fromStdString(server.url("/b.mp4")));
    controller.prepareToPlay();
    WAIT_UNTIL(log.count(SPXOnCompletion) == 2);
    std::string agentOfB;
    for (const auto& request : server.requests()) {
        if (request.path == "/b.mp4") {
            agentOfB = request.header("User-Agent");
        }
    }
    EXPECT_EQ(agentOfB, "AgentB");
}

TEST_F(Session, WithoutAutoplayItWaitsInPreparedAndTogglesOnlyOnChanges)
{
    const std::string path = movie("clip.mp4", {.seconds = 3});
    ZavuveZudodaController controller;
    controller.setShouldAutoplay(false);
    controller.setContentString(QString::fromStdString(path));
    controller.prepareToPlay();
    WAIT_UNTIL(log.count(SPXOnPrepared) == 1);
    EXPECT_EQ(controller.playbackState(), 4);
    controller.pause(); // nothing to pause yet
    platform::NotificationCenter::defaultCenter().post(
        QString::fromLatin1(platform::kApplicationWillEnterForegroundNotification));
    controller.play();
    controller.play(); // a second start must not pause
    WAIT_UNTIL(controller.playbackState() == 1);
    controller.pause();
    WAIT_UNTIL(controller.playbackState() == 2);
    controller.play();
    WAIT_UNTIL(log.count(SPXOnPlayStateChange) == 3);
    const auto changes = log.objects(SPXOnPlayStateChange);
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[0].toList(), (QVariantList{1, 1}));
    EXPECT_EQ(changes[1].toList(), (QVariantList{2, 2}));
    EXPECT_EQ(changes[2].toList(), (QVariantList{1, 1}));
    controller.stop();
    WAIT_UNTIL(log.count(SPXOnCompletion) == 1);
}

TEST_F(Session, ASeekToTheEndCompletesAndAStreamEndingLongBeforeItsDurationFails)
{
    const std::string path = movie("short.mp4", {.seconds = 2});
    ZavuveZudodaController controller;
    controller.setContentString(QString::fromStdString(path));
    controller.prepareToPlay();
    WAIT_UNTIL(controller.playbackState() == 1);
    controller.seekTo(500);
    WAIT_UNTIL(log.count(SPXOnCompletion) == 1);
    EXPECT_EQ(log.count(SPXOnError), 0);

    // A playlist that announces 600 seconds but holds two.
    const std::string segment = movie("segment.ts", {.seconds = 2, .format = "mpegts"});
    const std::string playlist = folder.file(QStringLiteral("long.m3u8")).toStdString();
    std::ofstream(playlist) << "#EXTM3U\n#EXT-X-TARGETDURATION:300\n#EXTINF:300.0,\n"
                            << segment << "\n#EXTINF:300.0,\n"
                            << segment << "\n#EXT-X-ENDLIST\n";
    controller.setContentString(QString::fromStdString(playlist));
    controller.prepareToPlay();
    WAIT_UNTIL(log.count(SPXOnCompletion) == 2);
    ASSERT_EQ(log.count(SPXOnError), 1);
    EXPECT_EQ(log.objects(SPXOnError).front().toInt(), 305);
}

TEST_F(Session, ASourceThatCannotOpenReportsAnErrorThenCompletes)
{
    ZavuveZudodaController controller;
    controller.setContentString(QStringLiteral("/no/such/movie.mp4"));
    controller.prepareToPlay();
    WAIT_UNTIL(log.count(SPXOnCompletion) == 1);
    ASSERT_EQ(log.count(SPXOnError), 1);
    EXPECT_EQ(log.objects(SPXOnError).front().toInt(), 302);
    const auto names = log.names();
    EXPECT_EQ(names.back(), SPXOnCompletion);
    EXPECT_EQ(controller.playbackState(), 0);

    // Six characters start nothing.
    controller.setContentString(QStringLiteral("/a.mp4"));
    controller.prepareToPlay();
    EXPECT_EQ(controller.playbackState(), 0);
}

TEST_F(Session, AStalledNetworkSourceBuffersAndStillAnswers)
{
    const std::string content = readFile(movie("stream.ts", {.seconds = 20, .format = "mpegts"}));
    RawHttpServer server([&](const RawRequest& request) { return RawHttpServer::rangeReply(request, content); });
    ZavuveZudodaController controller;
    controller.setContentString(QString::fromStdString(server.url("/stream.ts")));
    controller.prepareToPlay();
    WAIT_UNTIL(controller.playbackState() == 1);
    // Playback may have buffered already at its start; what follows counts from here.
    WAIT_UNTIL(log.count(SPXOnCache) % 2 == 0);
    const size_t cacheBase = static_cast<size_t>(log.count(SPXOnCache));
    const size_t percentBase = static_cast<size_t>(log.count(SPXOnCachePercent));
    // The server stalls; the seek's new request hangs, and the engine buffers.
    server.stallAfter(0);
    controller.seekTo(10);
    WAIT_UNTIL(log.count(SPXOnCache) > static_cast<int>(cacheBase));
    EXPECT_EQ(log.objects(SPXOnCache).at(cacheBase).toInt(), 1);
    EXPECT_EQ(log.objects(SPXOnCachePercent).at(percentBase).toInt(), 0);
    // The event loop answers during the stall.
    controller.pause();
    WAIT_UNTIL(controller.playbackState() == 2);
    controller.play();
    WAIT_UNTIL(controller.playbackState() == 1);
    server.release();
    WAIT_UNTIL(log.count(SPXOnCache) > static_cast<int>(cacheBase + 1));
    EXPECT_EQ(log.objects(SPXOnCache).at(cacheBase + 1).toInt(), 0);
    // The end of buffering reports 100 right after it.
    WAIT_UNTIL(!log.objects(SPXOnCachePercent).empty() && log.objects(SPXOnCachePercent).back().toInt() == 100);
    const auto all = log.objects(SPXOnCachePercent);
    const std::vector<QVariant> percents(all.begin() + static_cast<long>(percentBase), all.end());
    // Progress in between rises from the last computed value; a dip lowers that base without a report.
    for (const QVariant& percent : percents) {
        EXPECT_GE(percent.toInt(), 0);
        EXPECT_LE(percent.toInt(), 100);
    }
    EXPECT_GT(percents.size(), 2u) << "progress was reported while the queues filled";
    WAIT_UNTIL(log.count(SPXOnSeek) == 1);
    controller.stop();
    WAIT_UNTIL(log.count(SPXOnCompletion) == 1);
    EXPECT_EQ(log.count(SPXOnError), 0);
}

TEST_F(Session, PlayAfterASeekMadeWhilePausedBringsTheSoundBack)
{
    const std::string content = readFile(movie("stream.ts", {.seconds = 20, .format = "mpegts"}));
    RawHttpServer server([&](const RawRequest& request) { return RawHttpServer::rangeReply(request, content); });
    ZavuveZudodaController controller;
    controller.setContentString(QString::fromStdString(server.url("/stream.ts")));
    controller.prepareToPlay();
    WAIT_UNTIL(controller.playbackState() == 1);
    controller.pause(); // closes the sound device
    WAIT_UNTIL(controller.playbackState() == 2);
    // A seek while paused drops the input's parsers; the server holds the seek's reply, so no packet brings them
    // back before the play.
    const int requests = server.requestCount();
    server.stallAfter(0);
    controller.seekTo(10);
    WAIT_UNTIL(server.requestCount() > requests);
    controller.play();
    WAIT_UNTIL(controller.playbackState() == 1);
    server.release();
    // The seek completes only once the sound takes its first packet after it.
    WAIT_UNTIL(log.count(SPXOnSeek) == 1);
    WAIT_UNTIL(controller.currentPlaybackTime() > 10.5);
    controller.stop();
    WAIT_UNTIL(log.count(SPXOnCompletion) == 1);
}

TEST_F(Session, AStopDuringAStallEndsTheSession)
{
    const std::string content = readFile(movie("stream.ts", {.seconds = 20, .format = "mpegts"}));
    RawHttpServer server([&](const RawRequest& request) { return RawHttpServer::rangeReply(request, content); });
    ZavuveZudodaController controller;
    controller.setContentString(QString::fromStdString(server.url("/stream.ts")));
    controller.prepareToPlay();
    WAIT_UNTIL(controller.playbackState() == 1);
    WAIT_UNTIL(log.count(SPXOnCache) % 2 == 0);
    const int cacheBase = log.count(SPXOnCache);
    server.stallAfter(0);
    controller.seekTo(10);
    WAIT_UNTIL(log.count(SPXOnCache) > cacheBase);
    controller.stop();
    WAIT_UNTIL(log.count(SPXOnCompletion) == 1);
    EXPECT_EQ(log.count(SPXOnError), 0);
    server.release();
}

} // namespace
