#include "media_fixtures.h"

#include "platform/media/clip_player.h"
#include "platform/media/frame_sink.h"
#include "support/sandbox.h"
#include "support/wait.h"

#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/log.h>
}

#include <algorithm>

#include <mutex>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
/// The leak check names a leak by the frames that allocated it. The media library keeps no frame pointers, so the
/// quick unwinding stops inside it; the full one reaches the library call that the suppression of its playlist
/// reader's own leak names (scripts/lsan.supp). The variable ASAN_OPTIONS still overrides this.
extern "C" const char* __asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}
#endif

using namespace std::chrono_literals;
using platform::AudioClipPlayer;
using platform::ClipSource;
using platform::ClipState;
using platform::VideoClipPlayer;

namespace {

/// A player with its callbacks counted.
template <class Player> struct Watched {
    explicit Watched(ClipSource source) : player(std::move(source))
    {
        prepared = player.onPrepared([this] { ++preparedCount; });
        finished = player.onFinished([this] { ++finishedCount; });
        failed = player.onFailed([this](const platform::Error& e) { errors.push_back(e); });
    }

    Player player;
    int preparedCount = 0;
    int finishedCount = 0;
    std::vector<platform::Error> errors;
    platform::Connection prepared, finished, failed;
};

struct Sink final : platform::FrameSink {
    void present(const QImage& frame, std::chrono::microseconds position) override
    {
        std::lock_guard lock(mutex);
        frames.push_back({frame, position});
    }
    size_t count()
    {
        std::lock_guard lock(mutex);
        return frames.size();
    }
    std::mutex mutex;
    std::vector<std::pair<QImage, std::chrono::microseconds>> frames;
};

bool isRed(QRgb pixel)
{
    return qRed(pixel) > 200 && qGreen(pixel) < 60 && qBlue(pixel) < 60;
}
bool isBlue(QRgb pixel)
{
    return qBlue(pixel) > 200 && qRed(pixel) < 60 && qGreen(pixel) < 60;
}

class ClipPlayerTest : public testing::Test {
protected:
    testsupport::TemporaryFolder folder;
};

TEST_F(ClipPlayerTest, PlaysASoundProbedByContentToItsEnd)
{
    const QString path = folder.file("tone.mp4"); // the name lies: the content is MP3
    mediatest::writeTone(path, 1.0);
    Watched<AudioClipPlayer> clip(ClipSource::file(path));
    clip.player.play();

    WAIT_UNTIL(clip.preparedCount == 1);
    ASSERT_TRUE(clip.player.duration());
    EXPECT_NEAR(std::chrono::duration<double>(*clip.player.duration()).count(), 1.0, 0.1);
    WAIT_UNTIL(clip.player.currentTime() > 300ms);
    EXPECT_TRUE(clip.player.isPlaying());
    WAIT_UNTIL(clip.finishedCount == 1);
    EXPECT_EQ(clip.player.state(), ClipState::Finished);
    EXPECT_GE(clip.player.currentTime(), 900ms);
    EXPECT_TRUE(clip.errors.empty());

    clip.player.play(); // from the start again
    WAIT_UNTIL(clip.finishedCount == 2);
}

TEST_F(ClipPlayerTest, LoopsACountedNumberOfTimesThenEndlesslyUntilStopped)
{
    const QString path = folder.file("short.mp3");
    mediatest::writeTone(path, 0.3);

    Watched<AudioClipPlayer> counted(ClipSource::file(path));
    counted.player.setLoops(2);
    counted.player.play();
    WAIT_UNTIL(counted.finishedCount == 1);
    EXPECT_EQ(counted.player.loopsPlayed(), 2);

    Watched<AudioClipPlayer> endless(ClipSource::file(path));
    endless.player.setLoops(-1);
    endless.player.setVolume(0);
    endless.player.play();
    WAIT_UNTIL(endless.player.loopsPlayed() >= 4);
    EXPECT_TRUE(endless.player.isPlaying());
    endless.player.stop();
    EXPECT_EQ(endless.player.state(), ClipState::Ready);
    EXPECT_EQ(endless.player.currentTime(), 0us);
    EXPECT_EQ(endless.finishedCount, 0);
}

TEST_F(ClipPlayerTest, AShortLoopPlaysOnFromMemoryOnceItHasBeenRead)
{
    mediatest::writeTone(folder.file("mute"), 0.25);
    auto server = std::make_unique<mediatest::WebServer>(folder.path());
    Watched<AudioClipPlayer> loop({QUrl(server->url("mute")), {}});
    loop.player.setLoops(-1);
    loop.player.play();
    WAIT_UNTIL(loop.player.loopsPlayed() >= 1);
    server.reset(); // nothing more can be read
    WAIT_UNTIL(loop.player.loopsPlayed() >= 4);
    EXPECT_TRUE(loop.errors.empty());
    EXPECT_TRUE(loop.player.isPlaying());
}

TEST_F(ClipPlayerTest, PauseHoldsTheTimeAndSeekMovesIt)
{
    const QString path = folder.file("long.mp3");
    mediatest::writeTone(path, 3.0);
    Watched<AudioClipPlayer> clip(ClipSource::file(path));
    clip.player.play();
    WAIT_UNTIL(clip.player.currentTime() > 100ms);
    clip.player.seek(2s);
    WAIT_UNTIL(clip.player.currentTime() > 2050ms);
    clip.player.pause();
    const auto held = clip.player.currentTime();
    EXPECT_LT(held, 2600ms);

    // Real time passes while another clip plays to its end; the paused one stays where it was.
    const QString other = folder.file("other.mp3");
    mediatest::writeTone(other, 0.5);
    Watched<AudioClipPlayer> second(ClipSource::file(other));
    second.player.play();
    WAIT_UNTIL(second.finishedCount == 1);
    EXPECT_EQ(clip.player.currentTime(), held);
    EXPECT_EQ(clip.player.state(), ClipState::Ready);

    clip.player.play();
    WAIT_UNTIL(clip.finishedCount == 1);
}

TEST_F(ClipPlayerTest, WithoutASoundDeviceTimeRunsOnAndTheClipEnds)
{
    const QByteArray driver = qgetenv("SDL_AUDIODRIVER");
    qputenv("SDL_AUDIODRIVER", "no-such-driver");
    const QString path = folder.file("tone.mp3");
    mediatest::writeTone(path, 0.5);
    Watched<AudioClipPlayer> clip(ClipSource::file(path));
    clip.player.play();
    WAIT_UNTIL(clip.finishedCount == 1);
    EXPECT_FALSE(clip.player.hasSoundDevice());
    EXPECT_GE(clip.player.currentTime(), 400ms);
    qputenv("SDL_AUDIODRIVER", driver);
}

TEST_F(ClipPlayerTest, NoCallbackReachesAnOwnerAfterThePlayerIsGone)
{
    const QString path = folder.file("tone.mp3");
    mediatest::writeTone(path, 0.2);
    bool called = false;
    {
        AudioClipPlayer player(ClipSource::file(path));
        auto finished = player.onFinished([&] { called = true; });
        player.play();
        WAIT_UNTIL(player.currentTime() > 0us);
    }
    Watched<AudioClipPlayer> later(ClipSource::file(path));
    later.player.play();
    WAIT_UNTIL(later.finishedCount == 1);
    EXPECT_FALSE(called);
}

TEST_F(ClipPlayerTest, BadSourcesFailCleanly)
{
    QFile text(folder.file("notes.mp3"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write(QByteArray("{\"these\": \"are not sounds\"}\n").repeated(200));
    text.close();
    mediatest::writeVideo(folder.file("whole.mp4"), 1.0, {64, 48}, true);
    QFile whole(folder.file("whole.mp4"));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    QFile cut(folder.file("cut.mp4"));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write(whole.read(40)); // the container's signature and little more
    cut.close();
    mediatest::writeTone(folder.file("tone.mp3"), 0.2);

    struct Case {
        const char* name;
        ClipSource source;
        bool video;
        platform::MediaError error;
    };
    const Case cases[] = {
        {"text", ClipSource::file(folder.file("notes.mp3")), false, platform::MediaError::NotMedia},
        {"cut", ClipSource::file(folder.file("cut.mp4")), true, platform::MediaError::NotMedia},
        {"missing", ClipSource::file(folder.file("nothing.mp3")), false, platform::MediaError::CannotOpen},
        {"scheme", {QUrl("ftp://127.0.0.1/tone.mp3"), {}}, false, platform::MediaError::UnsupportedAddress},
        {"sound only", ClipSource::file(folder.file("tone.mp3")), true, platform::MediaError::NoVideo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<platform::ClipPlayer> player;
        if (c.video) {
            player = std::make_unique<VideoClipPlayer>(c.source);
        } else {
            player = std::make_unique<AudioClipPlayer>(c.source);
        }
        std::vector<platform::Error> errors;
        bool prepared = false;
        auto onFailed = player->onFailed([&](const platform::Error& e) { errors.push_back(e); });
        auto onPrepared = player->onPrepared([&] { prepared = true; });
        player->play();
        WAIT_UNTIL(!errors.empty());
        EXPECT_EQ(errors.front().domain, QString::fromLatin1(platform::MediaErrorDomain));
        EXPECT_EQ(errors.front().code, int(c.error)) << errors.front().message.toStdString();
        EXPECT_EQ(player->state(), ClipState::Failed);
        EXPECT_FALSE(prepared);
        player->play(); // a failed player stays failed
        EXPECT_EQ(player->state(), ClipState::Failed);
    }
}

TEST_F(ClipPlayerTest, StreamsOverHttpBeforeTheWholeFileHasArrived)
{
    mediatest::writeTone(folder.file("song"), 20.0);
    mediatest::WebServer server(folder.path());
    server.holdAfter(size_t(QFile(folder.file("song")).size() / 2));

    Watched<AudioClipPlayer> clip({QUrl(server.url("song")), {}});
    clip.player.setVolume(0.2f);
    clip.player.play();
    WAIT_UNTIL(clip.player.currentTime() > 500ms);
    EXPECT_EQ(clip.preparedCount, 1);
    {
        AudioClipPlayer stalled({QUrl(server.url("song")), {}});
        stalled.play();
        WAIT_UNTIL(stalled.state() == ClipState::Playing);
    }                      // gone while its read waits for data that is held back
    clip.player.seek(19s); // past what has arrived: playback waits for it
    server.release();
    WAIT_UNTIL(clip.finishedCount == 1);
    EXPECT_TRUE(clip.errors.empty());
}

TEST_F(ClipPlayerTest, HttpsTrustsTheSystemAndAnExtraAuthorityOnly)
{
    mediatest::writeTone(folder.file("tone"), 0.3);
    const auto certificate = mediatest::makeCertificate(folder.path());
    mediatest::WebServer server(folder.path(), &certificate);

    Watched<AudioClipPlayer> untrusted({QUrl(server.url("tone")), {}});
    untrusted.player.play();
    WAIT_UNTIL(!untrusted.errors.empty());
    EXPECT_EQ(untrusted.errors.front().code, int(platform::MediaError::CannotOpen));

    Watched<AudioClipPlayer> trusted({QUrl(server.url("tone")), certificate.certificateFile});
    trusted.player.play();
    WAIT_UNTIL(trusted.finishedCount == 1);
    EXPECT_TRUE(trusted.errors.empty());
}

TEST_F(ClipPlayerTest, APlaylistsSegmentsAreVerifiedLikeTheClip)
{
    // The playlist comes over plain http; its segment lies on a server whose certificate only the CA file trusts.
    mediatest::writeTone(folder.file("tone.mp3"), 0.3);
    const auto certificate = mediatest::makeCertificate(folder.path());
    mediatest::WebServer secure(folder.path(), &certificate);
    mediatest::WebServer plain(folder.path());
    QFile playlist(folder.file("list.m3u8"));
    ASSERT_TRUE(playlist.open(QIODevice::WriteOnly));
    playlist.write("#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n#EXT-X-MEDIA-SEQUENCE:0\n#EXTINF:0.3,\n" +
                   secure.url("tone.mp3").toUtf8() + "\n#EXT-X-ENDLIST\n");
    playlist.close();

    Watched<AudioClipPlayer> untrusted({QUrl(plain.url("list.m3u8")), {}});
    untrusted.player.play();
    WAIT_UNTIL(!untrusted.errors.empty() || untrusted.finishedCount > 0);
    EXPECT_FALSE(untrusted.errors.empty());
    EXPECT_EQ(untrusted.finishedCount, 0);

    Watched<AudioClipPlayer> trusted({QUrl(plain.url("list.m3u8")), certificate.certificateFile});
    trusted.player.play();
    WAIT_UNTIL(trusted.finishedCount == 1 || !trusted.errors.empty());
    EXPECT_TRUE(trusted.errors.empty()) << trusted.errors.front().message.toStdString();
    EXPECT_EQ(trusted.finishedCount, 1);
}

TEST_F(ClipPlayerTest, APausedVideoShowsThePictureAtItsPosition)
{
    const QString path = folder.file("clip.mp4");
    mediatest::writeVideo(path, 2.0, {64, 48}, true);
    Sink sink;
    Watched<VideoClipPlayer> clip(ClipSource::file(path));
    clip.player.setFrameSink(&sink);
    clip.player.prepare();
    WAIT_UNTIL(sink.count() == 1);
    {
        std::lock_guard lock(sink.mutex);
        EXPECT_TRUE(isRed(sink.frames.back().first.pixel(32, 24)));
        EXPECT_EQ(sink.frames.back().first.size(), QSize(64, 48));
    }

    clip.player.seek(1500ms);
    WAIT_UNTIL(sink.count() == 2);
    std::lock_guard lock(sink.mutex);
    EXPECT_TRUE(isBlue(sink.frames.back().first.pixel(32, 24)));
    EXPECT_NEAR(double(sink.frames.back().second.count()), 1.5e6, 50e3);
    EXPECT_EQ(clip.player.state(), ClipState::Ready);
}

TEST_F(ClipPlayerTest, VideoFramesReachTheSinkOnTimeAtTheAskedSize)
{
    struct Case {
        const char* name;
        bool withSound;
    };
    for (const Case c : {Case{"with sound", true}, Case{"silent", false}}) {
        SCOPED_TRACE(c.name);
        const QString path = folder.file(QString::fromLatin1(c.name) + ".bin");
        mediatest::writeVideo(path, 1.0, {160, 120}, c.withSound);
        Sink sink;
        Watched<VideoClipPlayer> clip(ClipSource::file(path));
        clip.player.setFrameSink(&sink);
        clip.player.setFrameSize({100, 100});
        clip.player.setLoops(1);
        clip.player.play();
        WAIT_UNTIL(clip.finishedCount == 1);
        EXPECT_EQ(clip.player.videoSize(), QSize(160, 120));
        EXPECT_EQ(clip.player.loopsPlayed(), 1);
        std::lock_guard lock(sink.mutex);
        ASSERT_GE(sink.frames.size(), 20u); // two passes of 25 pictures, a few may be skipped when late
        for (const auto& [frame, position] : sink.frames) {
            EXPECT_EQ(frame.size(), QSize(100, 75));
            const QRgb pixel = frame.pixel(50, 37);
            if (position < 400ms) {
                EXPECT_TRUE(isRed(pixel)) << position.count();
            } else if (position > 600ms) {
                EXPECT_TRUE(isBlue(pixel)) << position.count();
            }
        }
        EXPECT_LT(sink.frames.front().second, 100ms);
    }
}

/// The first error's text, for a message.
template <class Player> std::string firstError(const Watched<Player>& clip)
{
    return clip.errors.empty() ? std::string() : clip.errors.front().message.toStdString();
}

// A server that keeps a clip compressed sends it with "Content-Encoding: gzip" whatever was asked for, and a range
// then counts bytes of the compressed form: such a reply can be read only whole, from its start. A clip that needs
// no more plays, and goes back to its start by asking for it again. One whose index comes after its pictures plays
// if the library can go back in what it holds, and otherwise fails at once. Each asks a request per pass at most,
// where reads from an offset spun without end. A reply said to be compressed that is not fails the same way: the
// library answers each try at once with nothing, and the read ends.
TEST_F(ClipPlayerTest, ACompressedReplyPlaysFromItsStartOrFailsAtOnce)
{
    using Sending = mediatest::WebServer::Sending;
    mediatest::writeVideo(folder.file("streamable.mp4"), 1.5, {1280, 720}, true);
    mediatest::writeVideo(folder.file("recorded.mp4"), 3, {1280, 720}, true, mediatest::Index::Last);
    struct Case {
        const char* name;
        const char* file;
        Sending sending;
        bool mustPlay;
    };
    const Case cases[] = {
        {"with ranges", "streamable.mp4", Sending::CompressedWithRanges, true},
        {"whole", "streamable.mp4", Sending::CompressedWhole, true},
        {"index last, with ranges", "recorded.mp4", Sending::CompressedWithRanges, false},
        {"index last, whole", "recorded.mp4", Sending::CompressedWhole, false},
        {"said to be compressed, and not", "streamable.mp4", Sending::MislabelledCompressed, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mediatest::WebServer server(folder.path());
        server.send(c.sending);
        Watched<VideoClipPlayer> clip({QUrl(server.url(QString::fromLatin1(c.file))), {}});
        clip.player.setLoops(1);
        clip.player.play();
        WAIT_UNTIL(clip.finishedCount > 0 || !clip.errors.empty());
        if (c.mustPlay || clip.errors.empty()) {
            EXPECT_TRUE(clip.errors.empty()) << firstError(clip);
            EXPECT_EQ(clip.finishedCount, 1);
            EXPECT_EQ(clip.player.loopsPlayed(), 1); // both passes, not an end taken for the last one
        } else {
            EXPECT_EQ(clip.errors.size(), 1u);
            EXPECT_FALSE(clip.errors.front().message.isEmpty());
            EXPECT_EQ(clip.player.state(), ClipState::Failed);
            EXPECT_EQ(clip.finishedCount, 0);
        }
        EXPECT_LE(server.requestCount(), 2);
    }
}

// The media library's log is one for the whole process. Once a clip has opened, a message that the library says
// again and again (a read failing the same way each time) is logged three times, then counted at 10, 100 and 1000.
TEST_F(ClipPlayerTest, AMessageTheLibraryRepeatsIsLoggedAFewTimesThenCounted)
{
    mediatest::writeTone(folder.file("tone.mp3"), 0.2);
    Watched<AudioClipPlayer> clip(ClipSource::file(folder.file("tone.mp3")));
    clip.player.prepare();
    WAIT_UNTIL(clip.preparedCount == 1);
    testing::internal::CaptureStderr();
    for (int i = 0; i < 1000; ++i) {
        av_log(nullptr, AV_LOG_ERROR, "inflate return value: %d, %s\n", -3, "incorrect header check");
    }
    const std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 6) << logged;
    EXPECT_NE(logged.find("message repeated 1000 times: inflate return value: -3"), std::string::npos) << logged;
}

} // namespace
