// The engine's own HLS reader: private duration tag, AES segments, discontinuities, live modes and refusals.
#include <gtest/gtest.h>

#include "player_fixture.h"
#include "raw_http_server.h"

#include "kits/player/input/hls_source.h"
#include "kits/player/input/http_settings.h"
#include "kits/player/sdk/zavuve_zudoda_controller.h"

#include "support/wait.h"

#include <algorithm>
#include <fstream>
#include <mutex>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/aes.h>
#include <libavutil/mem.h>
}

using namespace player;
using namespace playertest;

namespace {

const std::string Key = "0123456789abcdef";

std::string encrypt(const std::string& plain, const std::string& key, uint8_t iv[16])
{
    std::string padded = plain;
    const size_t padding = 16 - plain.size() % 16;
    padded.append(padding, static_cast<char>(padding));
    AVAES* aes = av_aes_alloc();
    av_aes_init(aes, reinterpret_cast<const uint8_t*>(key.data()), 128, 0);
    auto* bytes = reinterpret_cast<uint8_t*>(padded.data());
    av_aes_crypt(aes, bytes, bytes, static_cast<int>(padded.size() / 16), iv, 0);
    av_free(aes);
    return padded;
}

class Hls : public PlayerTest {
protected:
    /// Three 2-second MPEG-TS segments; the second is encrypted, the third restarts its clock after a discontinuity.
    void makeSegments()
    {
        for (int i = 0; i < 3; ++i) {
            ClipSpec spec{.width = 160, .height = 120, .seconds = 2.0, .format = "mpegts"};
            spec.startSeconds = i == 2 ? 0.0 : 2.0 * i;
            spec.red = i == 0 ? 255 : 0;
            spec.green = i == 1 ? 255 : 0;
            spec.blue = i == 2 ? 255 : 0;
            segments[i] = readFile(movie("segment" + std::to_string(i) + ".ts", spec));
        }
        uint8_t iv[16] = {};
        iv[15] = 1; // the segment's sequence number, as the playlist gives no IV
        encrypted = encrypt(segments[1], Key, iv);
    }

    std::string playlist(const std::string& base, bool finished = true, int count = 3) const
    {
        std::string text = "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:0\n" +
                           std::string(input::HlsSource::DurationTag) + "95.50\n";
        for (int i = 0; i < count; ++i) {
            if (i == 1) {
                text += "#EXT-X-KEY:METHOD=AES-128,URI=\"" + base + "key.bin\"\n";
            } else if (i == 2) {
                text += "#EXT-X-KEY:METHOD=NONE\n#EXT-X-DISCONTINUITY\n";
            }
            text += "#EXTINF:2.0,\n" + base + "segment" + std::to_string(i) + ".ts\n";
        }
        if (finished) {
            text += "#EXT-X-ENDLIST\n";
        }
        return text;
    }

    std::string serve(const RawRequest& request)
    {
        const auto reply = [](const std::string& body) {
            return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        };
        if (failsNow(request.path)) {
            return std::string("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
        }
        if (request.path == "/index.m3u8") {
            return reply(playlistText);
        }
        if (request.path == "/key.bin") {
            return reply(Key);
        }
        for (int i = 0; i < 3; ++i) {
            if (request.path == "/segment" + std::to_string(i) + ".ts") {
                return reply(i == 1 ? encrypted : segments[i]);
            }
        }
        return std::string("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
    }

    static constexpr int Always = -1;

    /// `path` answers 404 to its next `times` requests (Always: until told otherwise).
    void failWith(const std::string& path, int times)
    {
        std::lock_guard lock(failMutex);
        failingPath = path;
        failuresLeft = times;
    }

    bool failsNow(const std::string& path)
    {
        std::lock_guard lock(failMutex);
        if (path != failingPath || failuresLeft == 0) {
            return false;
        }
        if (failuresLeft > 0) {
            --failuresLeft;
        }
        return true;
    }

    static int requestsOf(const RawHttpServer& server, const std::string& path, size_t from = 0)
    {
        const auto requests = server.requests();
        return static_cast<int>(std::count_if(requests.begin() + static_cast<std::ptrdiff_t>(from), requests.end(),
                                              [&](const RawRequest& request) { return request.path == path; }));
    }

    std::vector<std::string> segmentRequests(const RawHttpServer& server) const
    {
        std::vector<std::string> paths;
        for (const auto& request : server.requests()) {
            if (request.path.find("segment") != std::string::npos) {
                paths.push_back(request.path);
            }
        }
        return paths;
    }

    std::string segments[3];
    std::string encrypted;
    std::string playlistText;
    std::mutex failMutex; // the server answers on its own thread
    std::string failingPath;
    int failuresLeft = 0;
};

TEST_F(Hls, ReadsThePrivateDurationAesAndDiscontinuities)
{
    makeSegments();
    RawHttpServer server([&](const RawRequest& request) { return serve(request); });
    playlistText = playlist(server.url("/"));
    std::unique_ptr<input::MediaSource> source;
    input::SourceOptions options;
    options.url = server.url("/index.m3u8");
    options.network = true;
    ASSERT_EQ(input::openMediaSource(options, source), 0);
    auto* hls = dynamic_cast<input::HlsSource*>(source.get());
    ASSERT_NE(hls, nullptr);
    EXPECT_EQ(hls->mode(), 0);
    EXPECT_DOUBLE_EQ(source->announcedDuration(), 95.5);
    EXPECT_EQ(source->context()->duration, 6'000'000);
    AVFormatContext* context = source->context();
    const int video = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    ASSERT_GE(video, 0);
    AVPacket* packet = av_packet_alloc();
    double last = -1, first = -1;
    int videoPackets = 0;
    while (source->read(packet) == 0) {
        if (packet->stream_index == video && packet->dts != AV_NOPTS_VALUE) {
            const double at = packet->dts * av_q2d(context->streams[video]->time_base);
            if (first < 0) {
                first = at;
            }
            EXPECT_GE(at, last) << "timestamps go back across the discontinuity";
            last = at;
            ++videoPackets;
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    EXPECT_EQ(videoPackets, 150);
    EXPECT_NEAR(last - first, 6.0 - 0.04, 0.1);
    EXPECT_EQ(segmentRequests(server), (std::vector<std::string>{"/segment0.ts", "/segment1.ts", "/segment2.ts"}));
}

TEST_F(Hls, RelativeNamesCountFromThePlaylistsRedirectedAddress)
{
    makeSegments();
    playlistText = playlist(""); // segments and key named relative to the playlist
    RawHttpServer server([&](const RawRequest& request) {
        if (request.path == "/index.m3u8") {
            return std::string("HTTP/1.1 302 Found\r\nLocation: /moved/index.m3u8\r\nContent-Length: 0\r\n\r\n");
        }
        if (request.path.rfind("/moved/", 0) != 0) {
            return std::string("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
        }
        RawRequest moved = request;
        moved.path = request.path.substr(6);
        return serve(moved);
    });
    std::unique_ptr<input::MediaSource> source;
    input::SourceOptions options;
    options.url = server.url("/index.m3u8");
    options.network = true;
    ASSERT_EQ(input::openMediaSource(options, source), 0);
    AVPacket* packet = av_packet_alloc();
    int packets = 0;
    while (source->read(packet) == 0) {
        ++packets;
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    EXPECT_GT(packets, 150);
    EXPECT_EQ(segmentRequests(server),
              (std::vector<std::string>{"/moved/segment0.ts", "/moved/segment1.ts", "/moved/segment2.ts"}));
}

TEST_F(Hls, SegmentAndKeyRequestsCarryThePlaylistInputsCookiesAndHeaderLines)
{
    makeSegments();
    RawHttpServer server([&](const RawRequest& request) {
        if (request.path == "/index.m3u8") {
            return "HTTP/1.1 200 OK\r\nSet-Cookie: edge=abc; Path=/\r\nContent-Length: " +
                   std::to_string(playlistText.size()) + "\r\n\r\n" + playlistText;
        }
        return serve(request);
    });
    playlistText = playlist(server.url("/"));
    AVDictionary* formatOptions = nullptr;
    av_dict_set(&formatOptions, "headers", "X-Trace: 7\r\n", 0);
    av_dict_set(&formatOptions, "cookies", "given=1; path=/", 0);
    std::unique_ptr<input::MediaSource> source;
    input::SourceOptions options;
    options.url = server.url("/index.m3u8");
    options.network = true;
    options.formatOptions = &formatOptions;
    ASSERT_EQ(input::openMediaSource(options, source), 0);
    EXPECT_EQ(av_dict_count(formatOptions), 0) << "the HTTP input's options are its own";
    av_dict_free(&formatOptions);
    AVPacket* packet = av_packet_alloc();
    while (source->read(packet) == 0) {
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    int checked = 0;
    for (const auto& request : server.requests()) {
        EXPECT_EQ(request.header("X-Trace"), "7") << request.path;
        if (request.path == "/index.m3u8") {
            continue; // asked once, before any cookie was set
        }
        EXPECT_EQ(request.header("Cookie"), "given=1; edge=abc") << request.path;
        ++checked;
    }
    EXPECT_EQ(checked, 4) << "three segments and the key";
}

TEST_F(Hls, OnlyTheVariantWhoseStreamsArePlayedKeepsFetchingSegments)
{
    makeSegments();
    RawHttpServer server([&](const RawRequest& request) {
        const auto reply = [](const std::string& body) {
            return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        };
        if (request.path == "/master.m3u8") {
            return reply("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=400000\nhigh.m3u8\n"
                         "#EXT-X-STREAM-INF:BANDWIDTH=200000\nlow.m3u8\n");
        }
        for (const std::string variant : {"high", "low"}) {
            if (request.path == "/" + variant + ".m3u8") {
                return reply("#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2.0,\n" + variant +
                             "/segment0.ts\n#EXTINF:2.0,\n" + variant + "/segment1.ts\n#EXT-X-ENDLIST\n");
            }
            for (int i = 0; i < 2; ++i) {
                if (request.path == "/" + variant + "/segment" + std::to_string(i) + ".ts") {
                    return reply(segments[i]);
                }
            }
        }
        return std::string("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
    });
    std::unique_ptr<input::MediaSource> source;
    input::SourceOptions options;
    options.url = server.url("/master.m3u8");
    options.network = true;
    ASSERT_EQ(input::openMediaSource(options, source), 0);
    AVFormatContext* context = source->context();
    ASSERT_EQ(context->nb_streams, 4u) << "video and sound of each variant";
    EXPECT_EQ(context->programs[0]->nb_stream_indexes, 2u);
    // As the engine does: every stream is discarded but those it plays, here the first variant's.
    context->streams[2]->discard = AVDISCARD_ALL;
    context->streams[3]->discard = AVDISCARD_ALL;
    AVPacket* packet = av_packet_alloc();
    int videoPackets = 0, unplayedPackets = 0;
    while (source->read(packet) == 0) {
        videoPackets += packet->stream_index == 0 ? 1 : 0;
        unplayedPackets += packet->stream_index >= 2 ? 1 : 0;
        av_packet_unref(packet);
    }
    EXPECT_EQ(videoPackets, 100);
    EXPECT_EQ(unplayedPackets, 0);
    ASSERT_EQ(source->seek(-1, INT64_MIN, 3'000'000, INT64_MAX, 0), 0) << "a seek leaves the unplayed variant alone";
    while (source->read(packet) == 0) {
        unplayedPackets += packet->stream_index >= 2 ? 1 : 0;
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    EXPECT_EQ(unplayedPackets, 0);
    EXPECT_EQ(segmentRequests(server), (std::vector<std::string>{"/high/segment0.ts", "/low/segment0.ts",
                                                                 "/high/segment1.ts", "/high/segment1.ts"}))
        << "the unplayed variant fetched only the segment that showed its streams";
}

TEST_F(Hls, LivePlaylistsStartAtTheirFirstSegmentOnlyFromOwnHosts)
{
    makeSegments();
    RawHttpServer server([&](const RawRequest& request) { return serve(request); });
    // Five segments, the last two repeating, so the foreign start (three from the end) is segment 2.
    playlistText = "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:0\n";
    for (int i : {0, 0, 2, 0, 0}) {
        playlistText += "#EXTINF:2.0,\n" + server.url("/segment" + std::to_string(i) + ".ts") + "\n";
    }
    for (bool own : {true, false}) {
        input::setOwnSourcePrefixes(own ? std::vector<std::string>{server.url("/")} : std::vector<std::string>{});
        std::unique_ptr<input::MediaSource> source;
        input::SourceOptions options;
        options.url = server.url("/index.m3u8");
        options.network = true;
        const int before = static_cast<int>(segmentRequests(server).size());
        ASSERT_EQ(input::openMediaSource(options, source), 0);
        auto* hls = dynamic_cast<input::HlsSource*>(source.get());
        EXPECT_EQ(hls->mode(), own ? 2 : 1);
        EXPECT_EQ(segmentRequests(server).at(before), own ? "/segment0.ts" : "/segment2.ts");
        EXPECT_EQ(source->context()->duration, own ? 10'000'000 : 0);
        EXPECT_LT(source->seek(-1, INT64_MIN, 2'000'000, INT64_MAX, 0), 0) << "live playlists do not seek";
    }
    input::setOwnSourcePrefixes({});
}

TEST_F(Hls, AKeyLineWhoseIvIsNoHexNumberFailsItsSegmentInsteadOfStopping)
{
    makeSegments();
    RawHttpServer server([&](const RawRequest& request) { return serve(request); });
    // The encrypted segment alone; its IV is 1, as the generated one for sequence number 1.
    for (auto [iv, opens] : {std::pair{"0x00000000000000000000000000000001", true},
                             std::pair{"0x000000000000000000000000000000zz", false}, std::pair{"0x-1", false}}) {
        SCOPED_TRACE(iv);
        playlistText = "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXT-X-KEY:METHOD=AES-128,URI=\"" + server.url("/key.bin") +
                       "\",IV=" + iv + "\n#EXTINF:2.0,\n" + server.url("/segment1.ts") + "\n#EXT-X-ENDLIST\n";
        std::unique_ptr<input::MediaSource> source;
        input::SourceOptions options;
        options.url = server.url("/index.m3u8");
        options.network = true;
        EXPECT_EQ(input::openMediaSource(options, source) == 0, opens);
    }
}

TEST_F(Hls, AMiddleSegmentOrKeyThatFailsIsAnErrorOfTheReadAndIsAskedForAgainNeverTheEnd)
{
    makeSegments();
    RawHttpServer server([&](const RawRequest& request) { return serve(request); });
    playlistText = playlist(server.url("/"));
    constexpr int ReadsTried = 5;
    struct Case {
        const char* path;
        int failures;
    };
    for (const auto [path, failures] : {Case{"/segment1.ts", 2}, Case{"/key.bin", 2}, Case{"/segment1.ts", Always}}) {
        SCOPED_TRACE(std::string(path) + " fails " + std::to_string(failures));
        failWith(path, failures);
        const size_t before = server.requests().size();
        std::unique_ptr<input::MediaSource> source;
        input::SourceOptions options;
        options.url = server.url("/index.m3u8");
        options.network = true;
        ASSERT_EQ(input::openMediaSource(options, source), 0);
        const int video = av_find_best_stream(source->context(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        AVPacket* packet = av_packet_alloc();
        int errors = 0, videoPackets = 0;
        bool ended = false;
        while (!ended && errors < ReadsTried) {
            const int result = source->read(packet);
            ended = result == AVERROR_EOF;
            if (result < 0 && !ended) {
                EXPECT_EQ(result, AVERROR(EIO));
                EXPECT_FALSE(source->endOfFileMark());
                ++errors;
            }
            videoPackets += result == 0 && packet->stream_index == video ? 1 : 0;
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
        if (failures == Always) {
            EXPECT_FALSE(ended);
            EXPECT_EQ(requestsOf(server, path, before), ReadsTried) << "each read asks for the segment again";
            EXPECT_EQ(requestsOf(server, "/segment2.ts", before), 0) << "the failed segment is not skipped";
        } else {
            EXPECT_TRUE(ended);
            EXPECT_EQ(errors, failures);
            EXPECT_EQ(videoPackets, 150) << "all three segments are read";
            EXPECT_EQ(requestsOf(server, path, before), failures + 1);
        }
    }
}

TEST_F(Hls, WhileAMiddleSegmentAnswers404ThePlayerWaitsForItThenPlaysOnToTheEnd)
{
    makeSegments();
    RawHttpServer server([&](const RawRequest& request) { return serve(request); });
    playlistText = playlist(server.url("/"));
    failWith("/segment1.ts", Always);
    ZavuveZudodaController controller;
    controller.setContentString(QString::fromStdString(server.url("/index.m3u8")));
    controller.prepareToPlay();
    WAIT_UNTIL(requestsOf(server, "/segment1.ts") >= 4);
    EXPECT_EQ(log.count(SPXOnCompletion), 0) << "a failed segment is no end of the video";
    EXPECT_EQ(log.count(SPXOnError), 0);

    failWith("/segment1.ts", 0);
    // Waits for the end, noting meanwhile the furthest point that playback reached.
    double latest = 0;
    const auto endedNotingTheFurthestPoint = [&] {
        latest = std::max(latest, controller.currentPlaybackTime());
        return log.count(SPXOnCompletion) == 1;
    };
    WAIT_UNTIL(endedNotingTheFurthestPoint());
    EXPECT_EQ(log.count(SPXOnError), 0);
    EXPECT_EQ(segmentRequests(server).back(), "/segment2.ts");
    EXPECT_GE(latest, 4.5) << "the segments after it play";
}

TEST_F(Hls, NumbersBeyondWhatMediaHoldsAreHeldToTheirBoundsAndThePlaylistStillOpens)
{
    makeSegments();
    RawHttpServer server([&](const RawRequest& request) { return serve(request); });
    for (const char* number : {"99999999999999999999999", "1e300", "-5", "nan"}) {
        SCOPED_TRACE(number);
        playlistText = std::string("#EXTM3U\n#EXT-X-TARGETDURATION:") + number + "\n#EXT-X-MEDIA-SEQUENCE:" + number +
                       "\n#EXTINF:" + number + ",\n" + server.url("/segment0.ts") + "\n#EXT-X-ENDLIST\n";
        std::unique_ptr<input::MediaSource> source;
        input::SourceOptions options;
        options.url = server.url("/index.m3u8");
        options.network = true;
        EXPECT_EQ(input::openMediaSource(options, source), 0);
    }
}

TEST_F(Hls, AWebPlaylistCannotNameLocalFiles)
{
    makeSegments();
    const std::string local = folder.file(QStringLiteral("segment0.ts")).toStdString();
    RawHttpServer server([&](const RawRequest& request) {
        const std::string body = "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2.0,\nfile:" + local + "\n#EXT-X-ENDLIST\n";
        (void)request;
        return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    });
    std::unique_ptr<input::MediaSource> source;
    input::SourceOptions options;
    options.url = server.url("/index.m3u8");
    options.network = true;
    EXPECT_LT(input::openMediaSource(options, source), 0);
}

TEST_F(Hls, TheControllerShowsTheAnnouncedDurationAndSeeksToTheRightSegment)
{
    makeSegments();
    RawHttpServer server([&](const RawRequest& request) { return serve(request); });
    playlistText = playlist(server.url("/"));
    ZavuveZudodaController controller;
    controller.setContentString(QString::fromStdString(server.url("/index.m3u8")));
    controller.prepareToPlay();
    WAIT_UNTIL(controller.playbackState() == 1);
    EXPECT_DOUBLE_EQ(controller.infoDuration(), 95.5);
    // The reader runs ahead through all three; a seek back fetches the segment that holds the target.
    WAIT_UNTIL(segmentRequests(server).size() == 3);
    controller.seekTo(2.5);
    WAIT_UNTIL(log.count(SPXOnSeek) == 1);
    const auto requested = segmentRequests(server);
    ASSERT_GT(requested.size(), 3u);
    EXPECT_EQ(requested.at(3), "/segment1.ts");
    controller.stop();
    WAIT_UNTIL(log.count(SPXOnCompletion) == 1);
}

} // namespace
