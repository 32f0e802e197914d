#include "platform/media/media_input.h"

#include "platform/media/library_log.h"
#include "platform/media/read_stall_guard.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryFile>

#include <openssl/x509.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/common.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <map>
#include <mutex>
#include <vector>

namespace platform::media {

namespace {

constexpr const char* NetworkTimeoutMicroseconds = "15000000";
constexpr int VideoDecoderThreads = 2;
QString describe(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

QByteArray systemCertificates()
{
    QByteArray path = qgetenv(X509_get_default_cert_file_env());
    if (path.isEmpty()) {
        path = X509_get_default_cert_file();
    }
    QFile file(QString::fromLocal8Bit(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// The TLS layer takes one CA file and trusts only it, so an extra authority is added to a copy of the
/// system's bundle. Copies live for the process, one per distinct extra file content.
Result<QString> trustFileWith(const QString& extraCaFile)
{
    QFile extra(extraCaFile);
    if (!extra.open(QIODevice::ReadOnly)) {
        return mediaError(MediaError::CannotOpen, QStringLiteral("cannot read the CA file %1").arg(extraCaFile));
    }
    const QByteArray authorities = extra.readAll();
    static std::mutex mutex;
    static std::map<QByteArray, std::unique_ptr<QTemporaryFile>> bundles;
    std::lock_guard lock(mutex);
    auto& bundle = bundles[authorities];
    if (!bundle) {
        auto file = std::make_unique<QTemporaryFile>();
        if (!file->open() || file->write(systemCertificates() + '\n' + authorities) < 0 || !file->flush()) {
            return mediaError(MediaError::CannotOpen, QStringLiteral("cannot write the trusted CA bundle"));
        }
        bundle = std::move(file);
    }
    return bundle->fileName();
}

/// The rules of the source, for the opens a container makes by itself (a playlist's segments), and where those
/// opens are kept while they read.
struct Rules {
    QByteArray protocols;
    bool network = false;
    QByteArray caFile;
    std::vector<const AVIOContext*>* nestedOpen = nullptr;
};

void applyNetworkRules(AVDictionary** options, const Rules& rules)
{
    av_dict_set(options, "protocol_whitelist", rules.protocols.constData(), 0);
    if (rules.network) {
        av_dict_set(options, "rw_timeout", NetworkTimeoutMicroseconds, 0);
        av_dict_set(options, "tls_verify", "1", 0);
        if (!rules.caFile.isEmpty()) {
            av_dict_set(options, "ca_file", rules.caFile.constData(), 0);
        }
    }
}

} // namespace

struct MediaInput::NestedRules {
    Rules rules;
};

/// What the library polls while it reads. It tries a read that came back empty again at once, so a source that
/// answers every try with nothing (a compressed body asked for from an offset, which no longer decodes) would be
/// tried for ever: the guard ends such a run.
struct MediaInput::ReadWatch {
    std::function<bool()> interrupted;
    const AVIOContext* io = nullptr;        // once opened: its position moves as bytes arrive
    std::vector<const AVIOContext*> nested; // a playlist's segments, read apart from the source itself
    ReadStallGuard guard;

    bool shouldEnd()
    {
        if (guard.stalled() || (interrupted && interrupted())) {
            return true;
        }
        return guard.poll(bytesRead());
    }

    /// Moves whenever a byte arrives on the source or on a segment open now.
    int64_t bytesRead() const
    {
        int64_t read = io != nullptr ? io->pos : 0;
        for (const AVIOContext* segment : nested) {
            read += segment->pos;
        }
        return read;
    }
    bool stalled() const { return guard.stalled(); }
};

namespace {

int openNested(AVFormatContext* format, AVIOContext** io, const char* url, int flags, AVDictionary** options)
{
    const auto* rules = static_cast<const Rules*>(format->opaque);
    AVDictionary* mine = nullptr;
    if (options != nullptr && *options != nullptr) {
        av_dict_copy(&mine, *options, 0);
    }
    applyNetworkRules(&mine, *rules);
    const int code = avio_open2(io, url, flags, &format->interrupt_callback, &mine);
    if (options != nullptr) {
        av_dict_free(options);
        *options = mine; // what was not used, as the caller expects
    } else {
        av_dict_free(&mine);
    }
    if (code >= 0 && rules->nestedOpen != nullptr) {
        rules->nestedOpen->push_back(*io);
    }
    return code;
}

int closeNested(AVFormatContext* format, AVIOContext* io)
{
    if (auto* open = static_cast<const Rules*>(format->opaque)->nestedOpen) {
        std::erase(*open, io);
    }
    return avio_close(io);
}

const AVCodec* decoderFor(AVStream* stream)
{
    return avcodec_find_decoder(stream->codecpar->codec_id);
}

int firstStream(AVFormatContext* format, AVMediaType type)
{
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        AVStream* stream = format->streams[i];
        if (stream->codecpar->codec_type == type && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC) &&
            decoderFor(stream) != nullptr) {
            return int(i);
        }
    }
    return -1;
}

AVCodecContext* openDecoder(AVStream* stream, int threads)
{
    AVCodecContext* context = avcodec_alloc_context3(decoderFor(stream));
    if (context == nullptr) {
        return nullptr;
    }
    context->pkt_timebase = stream->time_base;
    context->thread_count = threads;
    if (avcodec_parameters_to_context(context, stream->codecpar) < 0 ||
        avcodec_open2(context, decoderFor(stream), nullptr) < 0) {
        avcodec_free_context(&context);
    }
    return context;
}

int refuseNested(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**)
{
    return AVERROR(EPERM);
}

} // namespace

Error mediaError(MediaError code, const QString& message)
{
    return makeError(QString::fromLatin1(MediaErrorDomain), int(code), message);
}

int MediaInput::pollWatch(void* watch)
{
    return static_cast<ReadWatch*>(watch)->shouldEnd() ? 1 : 0;
}

namespace {

Error stallError()
{
    return mediaError(MediaError::Broken,
                      QStringLiteral("reading stopped: the source answers every read with nothing (as a compressed "
                                     "reply does when it is read from an offset)"));
}

} // namespace

Result<std::unique_ptr<MediaInput>> MediaInput::open(const ClipSource& source, Wants wants,
                                                     std::function<bool()> interrupted)
{
    limitLibraryLog(); // a read that fails the same way again and again must not flood the log
    const QUrl& url = source.url;
    const QString scheme = url.scheme().toLower();
    const bool local = url.isLocalFile();
    if (!local && scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        return mediaError(MediaError::UnsupportedAddress,
                          QStringLiteral("clips come from files or http/https, not %1").arg(url.toString()));
    }

    std::unique_ptr<MediaInput> input(new MediaInput);
    input->watch_ = std::make_unique<ReadWatch>();
    input->watch_->interrupted = std::move(interrupted);
    const AVIOInterruptCB interrupt{&pollWatch, input->watch_.get()};
    // A failure of the library while a stall ended its read is that stall.
    const auto failure = [&input](MediaError code, const QString& message) {
        return input->watch_->stalled() ? stallError() : mediaError(code, message);
    };
    // Only the protocols of the source's own kind: a probed playlist cannot reach into local files.
    const char* protocols = local ? "file" : "http,https,tcp,tls";

    Rules rules{protocols, !local, {}};
    if (!local && !source.extraCaFile.isEmpty()) {
        auto trust = trustFileWith(source.extraCaFile);
        if (!trust) {
            return trust.error();
        }
        rules.caFile = trust->toLocal8Bit();
    }
    AVDictionary* options = nullptr;
    applyNetworkRules(&options, rules);
    // "file:" in front keeps a colon in a path from naming a protocol.
    const QByteArray location =
        local ? "file:" + QFile::encodeName(url.toLocalFile()) : url.toString(QUrl::FullyEncoded).toUtf8();
    AVIOContext* io = nullptr;
    int code = avio_open2(&io, location.constData(), AVIO_FLAG_READ, &interrupt, &options);
    av_dict_free(&options);
    if (code < 0) {
        return mediaError(
            MediaError::CannotOpen,
            QStringLiteral("cannot open %1: %2").arg(url.toDisplayString(QUrl::RemoveUserInfo), describe(code)));
    }
    input->watch_->io = io;

    // Probed by content alone: an empty name gives the prober no extension to go by.
    const AVInputFormat* container = nullptr;
    code = av_probe_input_buffer2(io, &container, "", nullptr, 0, 0);
    if (code < 0) {
        avio_closep(&io);
        return failure(MediaError::NotMedia, QStringLiteral("no media format recognised: %1").arg(describe(code)));
    }
    input->format_ = avformat_alloc_context();
    input->format_->pb = io;
    input->format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    input->format_->interrupt_callback = interrupt;
    // A playlist opens its segments itself: they get the same protocols, verification and trust.
    rules.nestedOpen = &input->watch_->nested;
    input->nested_ = std::make_unique<NestedRules>(NestedRules{rules});
    input->format_->opaque = &input->nested_->rules;
    input->format_->io_open = &openNested;
    input->format_->io_close2 = &closeNested;
    AVDictionary* formatOptions = nullptr;
    av_dict_set(&formatOptions, "protocol_whitelist", protocols, 0);
    code = avformat_open_input(&input->format_, "", container, &formatOptions);
    av_dict_free(&formatOptions);
    if (code < 0) {
        avio_closep(&io);
        return failure(MediaError::NotMedia, QStringLiteral("cannot read the media: %1").arg(describe(code)));
    }
    code = avformat_find_stream_info(input->format_, nullptr);
    if (code < 0) {
        return failure(MediaError::NotMedia, QStringLiteral("no streams found: %1").arg(describe(code)));
    }

    AVFormatContext* format = input->format_;
    if (format->nb_streams == 0) {
        return mediaError(MediaError::NotMedia, QStringLiteral("the container holds no streams"));
    }
    if (wants.audio) {
        input->audioIndex_ = firstStream(format, AVMEDIA_TYPE_AUDIO);
    }
    if (wants.video) {
        input->videoIndex_ = firstStream(format, AVMEDIA_TYPE_VIDEO);
        if (input->videoIndex_ < 0) {
            return mediaError(MediaError::NoVideo, QStringLiteral("the clip has no playable picture"));
        }
    } else if (input->audioIndex_ < 0) {
        return mediaError(MediaError::NoAudio, QStringLiteral("the clip has no playable sound"));
    }
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (int(i) != input->audioIndex_ && int(i) != input->videoIndex_) {
            format->streams[i]->discard = AVDISCARD_ALL;
        }
    }
    if (input->audioIndex_ >= 0) {
        input->audio_ = openDecoder(format->streams[input->audioIndex_], 1);
        if (input->audio_ == nullptr) {
            return mediaError(MediaError::NoAudio, QStringLiteral("cannot decode the clip's sound"));
        }
    }
    if (input->videoIndex_ >= 0) {
        input->video_ = openDecoder(format->streams[input->videoIndex_], VideoDecoderThreads);
        if (input->video_ == nullptr) {
            return mediaError(MediaError::NoVideo, QStringLiteral("cannot decode the clip's picture"));
        }
    }
    return Result<std::unique_ptr<MediaInput>>(std::move(input));
}

Status checkClipFile(const QString& path)
{
    limitLibraryLog();
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    AVIOContext* io = nullptr;
    const QByteArray location = "file:" + QFile::encodeName(path); // a colon in the path names no protocol
    int code = avio_open2(&io, location.constData(), AVIO_FLAG_READ, nullptr, &options);
    av_dict_free(&options);
    if (code < 0) {
        return mediaError(MediaError::CannotOpen, QStringLiteral("cannot open %1: %2").arg(path, describe(code)));
    }
    AVFormatContext* format = avformat_alloc_context();
    format->pb = io;
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    format->io_open = &refuseNested;
    // Probed by content alone, as the players do.
    code = avformat_open_input(&format, "", nullptr, nullptr);
    if (code >= 0) {
        code = avformat_find_stream_info(format, nullptr);
    }
    const bool playable =
        code >= 0 && (firstStream(format, AVMEDIA_TYPE_VIDEO) >= 0 || firstStream(format, AVMEDIA_TYPE_AUDIO) >= 0);
    avformat_close_input(&format); // on a failed open it is freed already, and null
    avio_closep(&io);
    if (code < 0) {
        return mediaError(MediaError::NotMedia, QStringLiteral("%1 is no clip: %2").arg(path, describe(code)));
    }
    if (!playable) {
        return mediaError(MediaError::NotMedia, QStringLiteral("%1 holds no playable sound or picture").arg(path));
    }
    return {};
}

MediaInput::~MediaInput()
{
    avcodec_free_context(&audio_);
    avcodec_free_context(&video_);
    if (format_ != nullptr) {
        AVIOContext* io = format_->pb;
        avformat_close_input(&format_);
        avio_closep(&io);
    }
}

int MediaInput::readPacket(AVPacket* packet)
{
    const int code = av_read_frame(format_, packet);
    atStart_ = atStart_ && code < 0;
    return code;
}

std::optional<Error> MediaInput::readFailure(int code) const
{
    if (watch_->stalled()) {
        return stallError();
    }
    const int sourceError = format_->pb->error;
    if (sourceError < 0 && sourceError != AVERROR_EOF) {
        return mediaError(MediaError::Broken, QStringLiteral("reading the clip failed: %1").arg(describe(sourceError)));
    }
    if (atStart_) {
        return mediaError(MediaError::Broken,
                          QStringLiteral("not one packet can be read from the clip: %1").arg(describe(code)));
    }
    if (code == AVERROR_EOF) {
        return std::nullopt;
    }
    if (!avio_feof(format_->pb)) {
        return mediaError(MediaError::Broken, QStringLiteral("reading the clip failed: %1").arg(describe(code)));
    }
    return std::nullopt; // at the end of a clip cut short: it plays as far as it goes
}

AVStream* MediaInput::stream(int index) const
{
    return index >= 0 ? format_->streams[index] : nullptr;
}

std::optional<Microseconds> MediaInput::duration() const
{
    if (format_->duration != AV_NOPTS_VALUE && format_->duration > 0) {
        return Microseconds(format_->duration);
    }
    return std::nullopt;
}

QSize MediaInput::displaySize() const
{
    const AVStream* picture = stream(videoIndex_);
    if (picture == nullptr) {
        return {};
    }
    const int width = picture->codecpar->width;
    const int height = picture->codecpar->height;
    AVRational aspect = av_guess_sample_aspect_ratio(format_, const_cast<AVStream*>(picture), nullptr);
    if (aspect.num <= 0 || aspect.den <= 0) {
        return {width, height};
    }
    return {std::max(1, int(std::lround(double(width) * aspect.num / aspect.den))), height};
}

std::optional<Microseconds> MediaInput::frameTime(const AVFrame* frame, int streamIndex) const
{
    const int64_t stamp = frame->best_effort_timestamp;
    if (stamp == AV_NOPTS_VALUE) {
        return std::nullopt;
    }
    const int64_t start = format_->start_time != AV_NOPTS_VALUE ? format_->start_time : 0;
    return Microseconds(av_rescale_q(stamp, stream(streamIndex)->time_base, AV_TIME_BASE_Q) - start);
}

bool MediaInput::seek(Microseconds position)
{
    atStart_ = false;
    const int64_t start = format_->start_time != AV_NOPTS_VALUE ? format_->start_time : 0;
    const bool moved = av_seek_frame(format_, -1, start + position.count(), AVSEEK_FLAG_BACKWARD) >= 0;
    if (audio_ != nullptr) {
        avcodec_flush_buffers(audio_);
    }
    if (video_ != nullptr) {
        avcodec_flush_buffers(video_);
    }
    return moved;
}

namespace {
constexpr int ScalerBlockBytes = 64;     // 16 RGB0 pixels
constexpr std::size_t ScalerSlack = 256; // beyond the last line
} // namespace

FrameConverter::~FrameConverter()
{
    sws_freeContext(scaler_);
}

QImage FrameConverter::convert(const AVFrame* frame, QSize size)
{
    scaler_ = sws_getCachedContext(scaler_, frame->width, frame->height, AVPixelFormat(frame->format), size.width(),
                                   size.height(), AV_PIX_FMT_RGB0, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (scaler_ == nullptr) {
        return {};
    }
    // The scaler's vector code writes whole blocks of pixels, past the end of a line whose width is not a multiple
    // of the block, and so past the end of the last line: lines are padded to a block and the buffer has slack.
    const int stride = FFALIGN(size.width() * 4, ScalerBlockBytes);
    auto* buffer = static_cast<uint8_t*>(av_malloc(std::size_t(stride) * std::size_t(size.height()) + ScalerSlack));
    if (buffer == nullptr) {
        return {};
    }
    QImage image(buffer, size.width(), size.height(), stride, QImage::Format_RGBX8888, av_free, buffer);
    uint8_t* planes[4] = {buffer, nullptr, nullptr, nullptr};
    int strides[4] = {stride, 0, 0, 0};
    sws_scale(scaler_, frame->data, frame->linesize, 0, frame->height, planes, strides);
    return image;
}

QSize fitInside(QSize natural, QSize box, bool mayGrow)
{
    if (box.isEmpty() || natural.isEmpty()) {
        return natural;
    }
    double factor = std::min(double(box.width()) / natural.width(), double(box.height()) / natural.height());
    if (!mayGrow) {
        factor = std::min(factor, 1.0);
    }
    return {std::max(1, int(std::lround(natural.width() * factor))),
            std::max(1, int(std::lround(natural.height() * factor)))};
}

} // namespace platform::media
