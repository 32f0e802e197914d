#include "devservice/player/player_media.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/mathematics.h>
}

namespace devservice {

namespace {

struct Encoder {
    AVCodecContext* context = nullptr;
    AVStream* stream = nullptr;
    AVFrame* frame = nullptr;
    int64_t next = 0;
    ~Encoder()
    {
        av_frame_free(&frame);
        avcodec_free_context(&context);
    }
};

int drain(AVFormatContext* out, Encoder& encoder, AVFrame* frame)
{
    int error = avcodec_send_frame(encoder.context, frame);
    if (error < 0) {
        return error;
    }
    AVPacket* packet = av_packet_alloc();
    while ((error = avcodec_receive_packet(encoder.context, packet)) == 0) {
        av_packet_rescale_ts(packet, encoder.context->time_base, encoder.stream->time_base);
        packet->stream_index = encoder.stream->index;
        av_interleaved_write_frame(out, packet);
    }
    av_packet_free(&packet);
    return error == AVERROR(EAGAIN) || error == AVERROR_EOF ? 0 : error;
}

} // namespace

std::string encodeClip(const std::string& path, const ClipSpec& spec)
{
    AVFormatContext* out = nullptr;
    if (avformat_alloc_output_context2(&out, nullptr, spec.format.c_str(), path.c_str()) < 0) {
        return "no muxer";
    }
    Encoder video, audio;
    if (spec.video) {
        const AVCodec* codec = spec.videoCodec == "h264" ? avcodec_find_encoder(AV_CODEC_ID_H264)
                                                         : avcodec_find_encoder(AV_CODEC_ID_MPEG4);
        if (!codec) {
            avformat_free_context(out);
            return "no video encoder";
        }
        video.context = avcodec_alloc_context3(codec);
        video.context->width = spec.width;
        video.context->height = spec.height;
        video.context->time_base = AVRational{1, spec.fps};
        video.context->framerate = AVRational{spec.fps, 1};
        video.context->pix_fmt = AV_PIX_FMT_YUV420P;
        video.context->gop_size = spec.fps;
        video.context->bit_rate = spec.videoBitRate;
        if (out->oformat->flags & AVFMT_GLOBALHEADER) {
            video.context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        if (avcodec_open2(video.context, codec, nullptr) < 0) {
            avformat_free_context(out);
            return "no video encoder";
        }
        video.stream = avformat_new_stream(out, nullptr);
        video.stream->time_base = video.context->time_base;
        avcodec_parameters_from_context(video.stream->codecpar, video.context);
        if (spec.rotation) {
            auto* matrix = reinterpret_cast<int32_t*>(
                av_stream_new_side_data(video.stream, AV_PKT_DATA_DISPLAYMATRIX, sizeof(int32_t) * 9));
            av_display_rotation_set(matrix, -spec.rotation);
        }
        video.frame = av_frame_alloc();
        video.frame->format = AV_PIX_FMT_YUV420P;
        video.frame->width = spec.width;
        video.frame->height = spec.height;
        av_frame_get_buffer(video.frame, 0);
        video.next = static_cast<int64_t>(std::llround(spec.startSeconds * spec.fps));
    }
    if (spec.audio) {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
        audio.context = avcodec_alloc_context3(codec);
        audio.context->sample_rate = spec.sampleRate;
        av_channel_layout_default(&audio.context->ch_layout, spec.channels);
        audio.context->sample_fmt = AV_SAMPLE_FMT_FLTP;
        audio.context->bit_rate = 96000;
        audio.context->time_base = AVRational{1, spec.sampleRate};
        if (out->oformat->flags & AVFMT_GLOBALHEADER) {
            audio.context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        if (avcodec_open2(audio.context, codec, nullptr) < 0) {
            avformat_free_context(out);
            return "no audio encoder";
        }
        audio.stream = avformat_new_stream(out, nullptr);
        audio.stream->time_base = audio.context->time_base;
        avcodec_parameters_from_context(audio.stream->codecpar, audio.context);
        audio.frame = av_frame_alloc();
        audio.frame->format = AV_SAMPLE_FMT_FLTP;
        audio.frame->nb_samples = audio.context->frame_size;
        av_channel_layout_copy(&audio.frame->ch_layout, &audio.context->ch_layout);
        audio.frame->sample_rate = spec.sampleRate;
        av_frame_get_buffer(audio.frame, 0);
        audio.next = static_cast<int64_t>(std::llround(spec.startSeconds * spec.sampleRate));
    }
    if (!(out->oformat->flags & AVFMT_NOFILE) && avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) {
        avformat_free_context(out);
        return "cannot write";
    }
    if (avformat_write_header(out, nullptr) < 0) {
        avio_closep(&out->pb);
        avformat_free_context(out);
        return "no header";
    }
    const int y = (263 * spec.red + 516 * spec.green + 100 * spec.blue + 16896) >> 10;
    const int u = ((-152 * spec.red - 298 * spec.green + 450 * spec.blue + 511) >> 10) + 128;
    const int v = ((450 * spec.red - 377 * spec.green - 73 * spec.blue + 511) >> 10) + 128;
    const int64_t videoEnd = static_cast<int64_t>(std::llround((spec.startSeconds + spec.seconds) * spec.fps));
    const int64_t audioEnd = static_cast<int64_t>(std::llround((spec.startSeconds + spec.seconds) * spec.sampleRate));
    for (;;) {
        const bool videoLeft = spec.video && video.next < videoEnd;
        const bool audioLeft = spec.audio && audio.next < audioEnd;
        if (!videoLeft && !audioLeft) {
            break;
        }
        const bool videoFirst = videoLeft && (!audioLeft || av_compare_ts(video.next, video.context->time_base,
                                                                          audio.next, audio.context->time_base) <= 0);
        if (videoFirst) {
            av_frame_make_writable(video.frame);
            for (int row = 0; row < spec.height; ++row) {
                uint8_t* line = video.frame->data[0] + row * video.frame->linesize[0];
                if (spec.moving) {
                    for (int column = 0; column < spec.width; ++column) {
                        line[column] = static_cast<uint8_t>(column + row + 4 * video.next);
                    }
                } else {
                    std::fill_n(line, spec.width, y);
                }
            }
            for (int row = 0; row < spec.height / 2; ++row) {
                std::fill_n(video.frame->data[1] + row * video.frame->linesize[1], spec.width / 2, u);
                std::fill_n(video.frame->data[2] + row * video.frame->linesize[2], spec.width / 2, v);
            }
            video.frame->pts = video.next++;
            drain(out, video, video.frame);
        } else {
            av_frame_make_writable(audio.frame);
            for (int i = 0; i < audio.frame->nb_samples; ++i) {
                const double t = static_cast<double>(audio.next + i) / spec.sampleRate;
                const float sample = static_cast<float>(0.5 * std::sin(2 * M_PI * spec.toneHz * t));
                for (int c = 0; c < spec.channels; ++c) {
                    reinterpret_cast<float*>(audio.frame->data[c])[i] = sample;
                }
            }
            audio.frame->pts = audio.next;
            audio.next += audio.frame->nb_samples;
            drain(out, audio, audio.frame);
        }
    }
    if (spec.video) {
        drain(out, video, nullptr);
    }
    if (spec.audio) {
        drain(out, audio, nullptr);
    }
    av_write_trailer(out);
    avio_closep(&out->pb);
    avformat_free_context(out);
    return {};
}

} // namespace devservice
