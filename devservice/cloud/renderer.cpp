#include "devservice/cloud/renderer.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace devservice::cloud {

namespace {

constexpr int FramesPerSecond = 25;
constexpr int SampleRate = 44100;
constexpr double FadeSeconds = 0.6;
constexpr double Pi = 3.14159265358979323846;

/// Root notes of the tunes' chords (Hz); each tune walks four chords.
constexpr double Progressions[4][4] = {
    {261.63, 196.00, 220.00, 174.61}, // C G Am F
    {220.00, 174.61, 261.63, 196.00}, // Am F C G
    {293.66, 246.94, 196.00, 220.00}, // D Bm G A
    {196.00, 261.63, 293.66, 246.94},
};

float tuneSample(int tune, long index)
{
    const double t = static_cast<double>(index) / SampleRate;
    const auto& chords = Progressions[((tune % 4) + 4) % 4];
    const double beat = 0.25; // an arpeggio step
    const int step = static_cast<int>(t / beat);
    const double root = chords[(step / 8) % 4];
    static const double ratios[4] = {1.0, 1.25, 1.5, 2.0};
    const double note = root * ratios[step % 4];
    const double local = t - step * beat;
    const double envelope = std::exp(-local * 6.0);
    const double pad = 0.12 * std::sin(2 * Pi * root / 2 * t);
    return static_cast<float>(0.35 * envelope * std::sin(2 * Pi * note * t) + pad);
}

struct Deleter {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};

template <class T> using Owned = std::unique_ptr<T, Deleter>;

/// How much a picture grows over its time on screen.
constexpr double PanZoom = 0.12;

/// The picture scaled to cover the frame, zoomed and panned by `progress` (0 to 1).
void drawPanned(QPainter& painter, const QImage& picture, int width, int height, double progress, int index)
{
    if (picture.isNull()) {
        return;
    }
    const double cover =
        std::max(static_cast<double>(width) / picture.width(), static_cast<double>(height) / picture.height());
    const double zoom = cover * (1.0 + PanZoom * progress);
    const double drawnWidth = picture.width() * zoom;
    const double drawnHeight = picture.height() * zoom;
    const double direction = index % 2 == 0 ? 1.0 : -1.0;
    const double slackX = drawnWidth - width;
    const double slackY = drawnHeight - height;
    const double x = -slackX / 2 - direction * slackX / 2 * (progress - 0.5);
    const double y = -slackY / 2 + direction * slackY / 4 * (progress - 0.5);
    painter.drawImage(QRectF(x, y, drawnWidth, drawnHeight), picture);
}

QImage composeFrame(const RenderRequest& request, double time)
{
    QImage frame(request.width, request.height, QImage::Format_RGB32);
    frame.fill(Qt::black);
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const int count = static_cast<int>(request.pictures.size());
    const double slot = request.secondsPerPicture;
    const int index = std::min(count - 1, static_cast<int>(time / slot));
    const double local = time - index * slot;
    drawPanned(painter, request.pictures[index], request.width, request.height, local / (slot + FadeSeconds), index);
    if (index + 1 < count && local > slot - FadeSeconds) {
        const double into = local - (slot - FadeSeconds);
        painter.setOpacity(into / FadeSeconds);
        drawPanned(painter, request.pictures[index + 1], request.width, request.height, into / (slot + FadeSeconds),
                   index + 1);
        painter.setOpacity(1.0);
    }
    if (request.tint.alpha() > 0) {
        painter.fillRect(frame.rect(), request.tint);
    }
    return frame;
}

class Encoder {
public:
    std::string open(const QString& path, const RenderRequest& request)
    {
        if (avformat_alloc_output_context2(&format_, nullptr, "mp4", path.toUtf8().constData()) < 0 || !format_) {
            return "no MP4 muxer";
        }
        if (auto failed = openVideo(request); !failed.empty()) {
            return failed;
        }
        if (request.tune) {
            if (auto failed = openAudio(); !failed.empty()) {
                return failed;
            }
        }
        if (avio_open(&format_->pb, path.toUtf8().constData(), AVIO_FLAG_WRITE) < 0) {
            return "cannot write the video file";
        }
        if (avformat_write_header(format_, nullptr) < 0) {
            return "cannot write the MP4 header";
        }
        scaler_.reset(sws_getContext(request.width, request.height, AV_PIX_FMT_BGRA, request.width, request.height,
                                     AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr));
        return {};
    }

    ~Encoder()
    {
        if (format_) {
            if (format_->pb) {
                avio_closep(&format_->pb);
            }
            avformat_free_context(format_);
        }
    }

    bool addPicture(const QImage& image, std::int64_t index)
    {
        Owned<AVFrame> frame(av_frame_alloc());
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = image.width();
        frame->height = image.height();
        if (av_frame_get_buffer(frame.get(), 0) < 0) {
            return false;
        }
        const uint8_t* source[1] = {image.constBits()};
        const int stride[1] = {static_cast<int>(image.bytesPerLine())};
        sws_scale(scaler_.get(), source, stride, 0, image.height(), frame->data, frame->linesize);
        frame->pts = index;
        return send(videoContext_.get(), videoStream_, frame.get());
    }

    bool addSound(int tune, double seconds)
    {
        auto* a = audioContext_.get();
        const long total = static_cast<long>(seconds * SampleRate);
        const int size = a->frame_size > 0 ? a->frame_size : 1024;
        for (long at = 0; at < total; at += size) {
            Owned<AVFrame> frame(av_frame_alloc());
            frame->format = a->sample_fmt;
            frame->sample_rate = SampleRate;
            av_channel_layout_copy(&frame->ch_layout, &a->ch_layout);
            frame->nb_samples = static_cast<int>(std::min<long>(size, total - at));
            if (av_frame_get_buffer(frame.get(), 0) < 0) {
                return false;
            }
            auto* samples = reinterpret_cast<float*>(frame->data[0]);
            const double fadeOut = 0.8 * SampleRate;
            for (int i = 0; i < frame->nb_samples; ++i) {
                const long index = at + i;
                const double tail = std::min(1.0, (total - index) / fadeOut);
                samples[i] = static_cast<float>(tuneSample(tune, index) * tail);
            }
            frame->pts = at;
            if (!send(a, audioStream_, frame.get())) {
                return false;
            }
        }
        return true;
    }

    bool finish()
    {
        const bool flushed = send(videoContext_.get(), videoStream_, nullptr) &&
                             (!audioContext_ || send(audioContext_.get(), audioStream_, nullptr));
        return flushed && av_write_trailer(format_) == 0;
    }

private:
    std::string openVideo(const RenderRequest& request)
    {
        const AVCodec* video = avcodec_find_encoder_by_name("libx264");
        if (!video) {
            video = avcodec_find_encoder(AV_CODEC_ID_H264);
        }
        if (!video) {
            return "no H.264 encoder";
        }
        videoStream_ = avformat_new_stream(format_, nullptr);
        videoContext_.reset(avcodec_alloc_context3(video));
        auto* v = videoContext_.get();
        v->width = request.width;
        v->height = request.height;
        v->pix_fmt = AV_PIX_FMT_YUV420P;
        v->time_base = AVRational{1, FramesPerSecond};
        v->framerate = AVRational{FramesPerSecond, 1};
        v->gop_size = FramesPerSecond * 2;
        v->max_b_frames = 0;
        v->thread_count = 2; // a stand-in service shares the machine with the app and its tests
        av_opt_set(v->priv_data, "preset", "veryfast", 0);
        av_opt_set(v->priv_data, "crf", "24", 0);
        if (format_->oformat->flags & AVFMT_GLOBALHEADER) {
            v->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        if (avcodec_open2(v, video, nullptr) < 0) {
            return "the video encoder did not open";
        }
        avcodec_parameters_from_context(videoStream_->codecpar, v);
        videoStream_->time_base = v->time_base;
        return {};
    }

    std::string openAudio()
    {
        const AVCodec* audio = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!audio) {
            return "no AAC encoder";
        }
        audioStream_ = avformat_new_stream(format_, nullptr);
        audioContext_.reset(avcodec_alloc_context3(audio));
        auto* a = audioContext_.get();
        a->sample_fmt = AV_SAMPLE_FMT_FLTP;
        a->sample_rate = SampleRate;
        av_channel_layout_default(&a->ch_layout, 1);
        a->bit_rate = 96000;
        a->time_base = AVRational{1, SampleRate};
        if (format_->oformat->flags & AVFMT_GLOBALHEADER) {
            a->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        if (avcodec_open2(a, audio, nullptr) < 0) {
            return "the sound encoder did not open";
        }
        avcodec_parameters_from_context(audioStream_->codecpar, a);
        audioStream_->time_base = a->time_base;
        return {};
    }

    bool send(AVCodecContext* context, AVStream* stream, AVFrame* frame)
    {
        if (avcodec_send_frame(context, frame) < 0) {
            return false;
        }
        Owned<AVPacket> packet(av_packet_alloc());
        while (true) {
            const int received = avcodec_receive_packet(context, packet.get());
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) {
                return true;
            }
            if (received < 0) {
                return false;
            }
            av_packet_rescale_ts(packet.get(), context->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if (av_interleaved_write_frame(format_, packet.get()) < 0) {
                return false;
            }
        }
    }

    AVFormatContext* format_ = nullptr;
    AVStream* videoStream_ = nullptr;
    AVStream* audioStream_ = nullptr;
    Owned<AVCodecContext> videoContext_;
    Owned<AVCodecContext> audioContext_;
    Owned<SwsContext> scaler_;
};

} // namespace

QImage uprightImage(const QByteArray& bytes, QSize cover)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    if (cover.isValid() && !cover.isEmpty() && stored.isValid() && !stored.isEmpty()) {
        // Longer side against longer side, so that the factor holds whichever way the picture is turned.
        const double factor =
            std::max(double(std::max(cover.width(), cover.height())) / std::max(stored.width(), stored.height()),
                     double(std::min(cover.width(), cover.height())) / std::min(stored.width(), stored.height()));
        if (factor < 1.0) {
            reader.setScaledSize(QSize(std::max(1, int(std::ceil(stored.width() * factor))),
                                       std::max(1, int(std::ceil(stored.height() * factor)))));
        }
    }
    return reader.read();
}

QSize pictureSizeFor(const RenderRequest& request)
{
    const double most = 1.0 + PanZoom;
    return {int(std::ceil(request.width * most)), int(std::ceil(request.height * most))};
}

Rendered renderVideo(const RenderRequest& request)
{
    av_log_set_level(AV_LOG_ERROR);
    Rendered rendered;
    if (request.pictures.isEmpty()) {
        rendered.error = "no pictures";
        return rendered;
    }
    QTemporaryDir folder;
    if (!folder.isValid()) {
        rendered.error = "no temporary folder";
        return rendered;
    }
    const QString path = folder.filePath(QStringLiteral("video.mp4"));
    const double seconds = request.secondsPerPicture * request.pictures.size();
    {
        Encoder encoder;
        if (auto failed = encoder.open(path, request); !failed.empty()) {
            rendered.error = failed;
            return rendered;
        }
        const auto frames = static_cast<std::int64_t>(seconds * FramesPerSecond);
        for (std::int64_t index = 0; index < frames; ++index) {
            const QImage frame = composeFrame(request, static_cast<double>(index) / FramesPerSecond);
            if (index == 0) {
                QBuffer cover(&rendered.cover);
                cover.open(QIODevice::WriteOnly);
                frame.save(&cover, "JPEG", 85);
                rendered.coverWidth = frame.width();
                rendered.coverHeight = frame.height();
            }
            if (!encoder.addPicture(frame, index)) {
                rendered.error = "the video encoder failed";
                return rendered;
            }
        }
        if ((request.tune && !encoder.addSound(*request.tune, seconds)) || !encoder.finish()) {
            rendered.error = "the sound encoder or the muxer failed";
            return rendered;
        }
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        rendered.error = "the video file is missing";
        return rendered;
    }
    rendered.mp4 = file.readAll();
    return rendered;
}

QByteArray tuneWav(int tune, double seconds)
{
    const auto count = static_cast<quint32>(seconds * SampleRate);
    QByteArray wav;
    auto put32 = [&wav](quint32 value) {
        for (int i = 0; i < 4; ++i) {
            wav.append(static_cast<char>((value >> (8 * i)) & 0xff));
        }
    };
    auto put16 = [&wav](quint16 value) {
        wav.append(static_cast<char>(value & 0xff));
        wav.append(static_cast<char>(value >> 8));
    };
    wav.append("RIFF");
    put32(36 + count * 2);
    wav.append("WAVEfmt ");
    put32(16);
    put16(1);
    put16(1);
    put32(SampleRate);
    put32(SampleRate * 2);
    put16(2);
    put16(16);
    wav.append("data");
    put32(count * 2);
    for (quint32 i = 0; i < count; ++i) {
        const float sample = std::clamp(tuneSample(tune, static_cast<long>(i)), -1.0f, 1.0f);
        put16(static_cast<quint16>(static_cast<qint16>(sample * 32000)));
    }
    return wav;
}

} // namespace devservice::cloud
