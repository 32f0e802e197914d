// Playback: the CPU time of a 720p H.264 and AAC clip played to its end through the player kit, against decoding
// the same clip with libavcodec and converting its pictures with swscale, as fast as they go.
#include "bench_world.h"
#include "figures.h"

#include "devservice/player/player_media.h"
#include "kits/player/sdk/player_notifications.h"
#include "kits/player/sdk/zavuve_zudoda_controller.h"
#include "kits/player/sdk/zavuvezudoda_file_manager.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/notification_center.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <atomic>
#include <cstdlib>

namespace bench {

namespace {

constexpr double ClipSeconds = 10;
/// The wait is woken by the player's notifications; the timer is only a safety net.
constexpr std::chrono::milliseconds WokenLookPeriod{1000};

/// Decodes every packet of both streams and converts each picture the way the engine does; false when it could not.
bool bareDecode(const std::string& path)
{
    AVFormatContext* input = nullptr;
    if (avformat_open_input(&input, path.c_str(), nullptr, nullptr) < 0) {
        return false;
    }
    avformat_find_stream_info(input, nullptr);
    std::vector<AVCodecContext*> decoders(input->nb_streams, nullptr);
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVCodec* codec = avcodec_find_decoder(input->streams[i]->codecpar->codec_id);
        if (!codec) {
            continue;
        }
        decoders[i] = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(decoders[i], input->streams[i]->codecpar);
        if (avcodec_open2(decoders[i], codec, nullptr) < 0) {
            avcodec_free_context(&decoders[i]);
        }
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    AVFrame* picture = av_frame_alloc();
    SwsContext* scaler = nullptr;
    int pictures = 0;
    const auto receive = [&](AVCodecContext* decoder) {
        while (avcodec_receive_frame(decoder, frame) == 0) {
            if (decoder->codec_type == AVMEDIA_TYPE_VIDEO) {
                scaler = sws_getCachedContext(scaler, frame->width, frame->height,
                                              static_cast<AVPixelFormat>(frame->format), frame->width, frame->height,
                                              AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
                if (!picture->data[0]) {
                    picture->format = AV_PIX_FMT_YUV420P;
                    picture->width = frame->width;
                    picture->height = frame->height;
                    av_frame_get_buffer(picture, 0);
                }
                sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, picture->data, picture->linesize);
                ++pictures;
            }
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(input, packet) >= 0) {
        AVCodecContext* decoder = decoders[packet->stream_index];
        if (decoder && avcodec_send_packet(decoder, packet) >= 0) {
            receive(decoder);
        }
        av_packet_unref(packet);
    }
    for (AVCodecContext* decoder : decoders) {
        if (decoder) {
            avcodec_send_packet(decoder, nullptr);
            receive(decoder);
        }
    }
    sws_freeContext(scaler);
    av_frame_free(&picture);
    av_frame_free(&frame);
    av_packet_free(&packet);
    for (AVCodecContext*& decoder : decoders) {
        avcodec_free_context(&decoder);
    }
    avformat_close_input(&input);
    return pictures > 0;
}

} // namespace

Measurement measurePlayback()
{
    Measurement m;
    m.unit = QStringLiteral("CPU s");
    BenchWorld world;
    if (!world.failure().isEmpty()) {
        m.missing = world.failure();
        return m;
    }
    player::ZavuvezudodaFileManager::setDocumentDir(world.file(QStringLiteral("Documents")));
    if (!std::getenv("SDL_AUDIODRIVER")) {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    const std::string clip = world.file(QStringLiteral("clip.mp4")).toStdString();
    devservice::ClipSpec spec;
    spec.width = 1280;
    spec.height = 720;
    spec.seconds = ClipSeconds;
    spec.fps = 30;
    spec.format = "mp4";
    spec.videoCodec = "h264";
    spec.videoBitRate = 2'500'000;
    spec.moving = true;
    if (const std::string failed = devservice::encodeClip(clip, spec); !failed.empty()) {
        m.missing = QStringLiteral("the clip was not encoded: %1").arg(QString::fromStdString(failed));
        return m;
    }

    const double bareStart = processCpuSeconds();
    if (!bareDecode(clip)) {
        m.missing = QStringLiteral("the clip did not decode");
        return m;
    }
    m.baseline = processCpuSeconds() - bareStart;

    // The player's notifications come on its own threads: each wakes the main loop, so that the wait does not
    // look at the flags every few milliseconds and the player side counts the player alone.
    std::atomic<bool> completed = false, failed = false;
    const auto settle = [](std::atomic<bool>& flag) {
        flag = true;
        platform::mainQueue().async([] {});
    };
    auto& center = platform::NotificationCenter::defaultCenter();
    auto onEnd = center.addObserver(player::SPXOnCompletion, [&](const platform::Notification&) { settle(completed); });
    auto onError = center.addObserver(player::SPXOnError, [&](const platform::Notification&) { settle(failed); });
    {
        player::ZavuveZudodaController controller;
        const double playStart = processCpuSeconds();
        controller.setContentString(QString::fromStdString(clip));
        controller.prepareToPlay();
        const bool ended = runUntil([&] { return completed || failed; }, ClipSeconds * 4, WokenLookPeriod);
        m.subject = processCpuSeconds() - playStart;
        if (!ended || failed) {
            m.missing =
                failed ? QStringLiteral("the player reported an error") : QStringLiteral("the clip never ended");
        }
        controller.stop();
    }
    return m;
}

} // namespace bench
