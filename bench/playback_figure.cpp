// Playback: the CPU time of a 720p H.264 and AAC clip played to its end through the player kit, against decoding
// the same clip with libavcodec as the player's decoders are set up (their own choice of threads), converting its
// pictures with swscale and its sound with swresample into what the player shows and plays, at the clip's own rate
// as a player must; and, for reference, against the same work as fast as it goes.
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
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>
#include <variant>
#include <vector>

namespace bench {

namespace {

constexpr double ClipSeconds = 10;
/// The player against decoding as fast as it goes, for reference: real time costs the same decoding more.
constexpr double FlatOutGoal = 2.0;
/// Rounds of each side: a single pass of a ten-second clip varies by a tenth from one to the next.
constexpr int PlaybackRounds = 3;
/// The wait is woken by the player's notifications; the timer is only a safety net.
constexpr std::chrono::milliseconds WokenLookPeriod{1000};

/// How the bare decode runs: flat out, or as a player must, each picture converted no sooner than its time.
enum class Pace { FlatOut, ClipRate };

/// Opens the stream's decoder as the player does: with its own choice of threads ("auto") and the stream's time base.
AVCodecContext* openDecoder(const AVStream& stream)
{
    const AVCodec* codec = avcodec_find_decoder(stream.codecpar->codec_id);
    if (!codec) {
        return nullptr;
    }
    AVCodecContext* decoder = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(decoder, stream.codecpar);
    decoder->pkt_timebase = stream.time_base;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "threads", "auto", 0);
    if (avcodec_open2(decoder, codec, &options) < 0) {
        avcodec_free_context(&decoder);
    }
    av_dict_free(&options);
    return decoder;
}

/// What the player makes of each decoded frame before it is seen or heard: pictures in planar 4:2:0 at their own
/// size, sound as 16-bit samples in at most two channels at its own rate.
class Conversion {
public:
    Conversion() : picture_(av_frame_alloc()) {}
    ~Conversion()
    {
        sws_freeContext(scaler_);
        swr_free(&resampler_);
        av_frame_free(&picture_);
    }
    Conversion(const Conversion&) = delete;
    Conversion& operator=(const Conversion&) = delete;

    void picture(const AVFrame& frame)
    {
        scaler_ =
            sws_getCachedContext(scaler_, frame.width, frame.height, static_cast<AVPixelFormat>(frame.format),
                                 frame.width, frame.height, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
        if (!picture_->data[0]) {
            picture_->format = AV_PIX_FMT_YUV420P;
            picture_->width = frame.width;
            picture_->height = frame.height;
            av_frame_get_buffer(picture_, 0);
        }
        sws_scale(scaler_, frame.data, frame.linesize, 0, frame.height, picture_->data, picture_->linesize);
        ++pictures_;
    }

    void sound(AVFrame& frame)
    {
        if (!resampler_) {
            AVChannelLayout target{};
            av_channel_layout_default(&target, std::min(frame.ch_layout.nb_channels, 2));
            swr_alloc_set_opts2(&resampler_, &target, AV_SAMPLE_FMT_S16, frame.sample_rate, &frame.ch_layout,
                                static_cast<AVSampleFormat>(frame.format), frame.sample_rate, 0, nullptr);
            channels_ = target.nb_channels;
            av_channel_layout_uninit(&target);
            swr_init(resampler_);
        }
        const int room = static_cast<int>(samples_.size()) / channels_;
        uint8_t* out[] = {reinterpret_cast<uint8_t*>(samples_.data())};
        swr_convert(resampler_, out, room, const_cast<const uint8_t**>(frame.extended_data), frame.nb_samples);
    }

    int pictures() const { return pictures_; }

private:
    AVFrame* picture_;
    SwsContext* scaler_ = nullptr;
    SwrContext* resampler_ = nullptr;
    int channels_ = 2;
    int pictures_ = 0;
    std::vector<int16_t> samples_ = std::vector<int16_t>(384'000);
};

/// Decodes every packet of both streams with the player's decoder settings and converts each picture and each
/// block of sound as the player does; false when it could not.
bool bareDecode(const std::string& path, Pace pace)
{
    AVFormatContext* input = nullptr;
    if (avformat_open_input(&input, path.c_str(), nullptr, nullptr) < 0) {
        return false;
    }
    avformat_find_stream_info(input, nullptr);
    std::vector<AVCodecContext*> decoders(input->nb_streams, nullptr);
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        decoders[i] = openDecoder(*input->streams[i]);
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    Conversion conversion;
    const auto start = std::chrono::steady_clock::now();
    std::optional<double> firstTime;
    // Paced: the picture waits until its time after the first picture's, as the player's display would.
    const auto waitForTimeOf = [&](const AVFrame& decoded, AVRational timeBase) {
        if (pace != Pace::ClipRate || decoded.best_effort_timestamp == AV_NOPTS_VALUE) {
            return;
        }
        const double time = static_cast<double>(decoded.best_effort_timestamp) * av_q2d(timeBase);
        firstTime = firstTime.value_or(time);
        std::this_thread::sleep_until(start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                  std::chrono::duration<double>(time - *firstTime)));
    };
    const auto receive = [&](AVCodecContext* decoder, AVRational timeBase) {
        while (avcodec_receive_frame(decoder, frame) == 0) {
            if (decoder->codec_type == AVMEDIA_TYPE_VIDEO) {
                waitForTimeOf(*frame, timeBase);
                conversion.picture(*frame);
            } else if (decoder->codec_type == AVMEDIA_TYPE_AUDIO) {
                conversion.sound(*frame);
            }
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(input, packet) >= 0) {
        AVCodecContext* decoder = decoders[packet->stream_index];
        if (decoder && avcodec_send_packet(decoder, packet) >= 0) {
            receive(decoder, input->streams[packet->stream_index]->time_base);
        }
        av_packet_unref(packet);
    }
    for (unsigned i = 0; i < decoders.size(); ++i) {
        if (decoders[i]) {
            avcodec_send_packet(decoders[i], nullptr);
            receive(decoders[i], input->streams[i]->time_base);
        }
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    for (AVCodecContext*& decoder : decoders) {
        avcodec_free_context(&decoder);
    }
    avformat_close_input(&input);
    return conversion.pictures() > 0;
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

    const auto bareCpu = [&](Pace pace) -> std::optional<double> {
        const double start = processCpuSeconds();
        if (!bareDecode(clip, pace)) {
            return std::nullopt;
        }
        return processCpuSeconds() - start;
    };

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
    const auto playerCpu = [&]() -> std::variant<double, QString> {
        completed = false;
        failed = false;
        player::ZavuveZudodaController controller;
        const double playStart = processCpuSeconds();
        controller.setContentString(QString::fromStdString(clip));
        controller.prepareToPlay();
        const bool ended = runUntil([&] { return completed || failed; }, ClipSeconds * 4, WokenLookPeriod);
        const double seconds = processCpuSeconds() - playStart;
        controller.stop();
        if (!ended || failed) {
            return failed ? QStringLiteral("the player reported an error") : QStringLiteral("the clip never ended");
        }
        return seconds;
    };

    // The sides take turns, the player first in every other round, so that both see the same machine.
    std::vector<double> player, paced, flatOut;
    for (int round = 0; round < PlaybackRounds; ++round) {
        for (const bool playerTurn : {round % 2 == 0, round % 2 == 1}) {
            if (playerTurn) {
                const auto played = playerCpu();
                if (const auto* fault = std::get_if<QString>(&played)) {
                    m.missing = *fault;
                    return m;
                }
                player.push_back(std::get<double>(played));
                continue;
            }
            const std::optional<double> atClipRate = bareCpu(Pace::ClipRate);
            const std::optional<double> flat = bareCpu(Pace::FlatOut);
            if (!atClipRate || !flat) {
                m.missing = QStringLiteral("the clip did not decode");
                return m;
            }
            paced.push_back(*atClipRate);
            flatOut.push_back(*flat);
        }
    }
    m.subject = median(player);
    m.baseline = median(paced);
    m.reference = Reference{QStringLiteral("against the bare decode flat out"), median(flatOut), FlatOutGoal};
    m.note = QStringLiteral("medians of %1 alternated rounds; player %2, paced %3, flat out %4 CPU s")
                 .arg(PlaybackRounds)
                 .arg(spread(player), spread(paced), spread(flatOut));
    return m;
}

} // namespace bench
