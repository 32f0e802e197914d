#include "media_fixtures.h"

#include "platform/crypto/gzip.h"

#include <httplib.h>

#include <QFile>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

#include <cmath>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace mediatest {

namespace {

constexpr int ToneRate = 44100;
constexpr double ToneFrequency = 440.0;
constexpr int PicturesPerSecond = 25;

void check(bool ok, const char* what)
{
    if (!ok) {
        throw std::runtime_error(what);
    }
}

/// One container being written with one encoder per stream.
class Writer {
public:
    Writer(const QString& path, const char* container)
    {
        av_log_set_level(AV_LOG_ERROR);
        check(avformat_alloc_output_context2(&format_, nullptr, container, QFile::encodeName(path).constData()) >= 0,
              "container");
        check(avio_open(&format_->pb, QFile::encodeName(path).constData(), AVIO_FLAG_WRITE) >= 0, "file");
    }

    ~Writer()
    {
        avcodec_free_context(&sound_);
        avcodec_free_context(&picture_);
        avio_closep(&format_->pb);
        avformat_free_context(format_);
    }

    void addSound(const char* encoderName)
    {
        const AVCodec* encoder = avcodec_find_encoder_by_name(encoderName);
        check(encoder != nullptr, "sound encoder");
        sound_ = avcodec_alloc_context3(encoder);
        sound_->sample_rate = ToneRate;
        sound_->sample_fmt = AV_SAMPLE_FMT_FLTP;
        sound_->bit_rate = 96000;
        av_channel_layout_default(&sound_->ch_layout, 1);
        soundStream_ = open(sound_, encoder, {1, ToneRate});
    }

    void addPicture(QSize size)
    {
        const AVCodec* encoder = avcodec_find_encoder_by_name("libx264");
        check(encoder != nullptr, "picture encoder");
        picture_ = avcodec_alloc_context3(encoder);
        picture_->width = size.width();
        picture_->height = size.height();
        picture_->pix_fmt = AV_PIX_FMT_YUV420P;
        picture_->gop_size = 10;
        picture_->max_b_frames = 0;
        av_opt_set(picture_->priv_data, "preset", "ultrafast", 0);
        pictureStream_ = open(picture_, encoder, {1, PicturesPerSecond});
        pictureStream_->avg_frame_rate = {PicturesPerSecond, 1};
    }

    void begin(Index index = Index::First)
    {
        AVDictionary* options = nullptr;
        if (index == Index::First) {
            av_dict_set(&options, "movflags", "+faststart", 0);
        }
        check(avformat_write_header(format_, &options) >= 0, "header");
        av_dict_free(&options);
    }

    void writeTone(double seconds)
    {
        AVFrame* frame = av_frame_alloc();
        const int total = int(seconds * ToneRate);
        int64_t done = 0;
        while (done < total) {
            frame->nb_samples = std::min(sound_->frame_size > 0 ? sound_->frame_size : 1024, int(total - done));
            frame->format = sound_->sample_fmt;
            frame->sample_rate = ToneRate;
            av_channel_layout_copy(&frame->ch_layout, &sound_->ch_layout);
            check(av_frame_get_buffer(frame, 0) >= 0, "sound buffer");
            auto* samples = reinterpret_cast<float*>(frame->data[0]);
            for (int i = 0; i < frame->nb_samples; ++i) {
                samples[i] = float(0.5 * std::sin(2 * M_PI * ToneFrequency * double(done + i) / ToneRate));
            }
            frame->pts = done;
            done += frame->nb_samples;
            encode(sound_, soundStream_, frame);
            av_frame_unref(frame);
        }
        av_frame_free(&frame);
    }

    void writePictures(double seconds)
    {
        const int total = int(seconds * PicturesPerSecond);
        AVFrame* frame = av_frame_alloc();
        for (int i = 0; i < total; ++i) {
            frame->format = picture_->pix_fmt;
            frame->width = picture_->width;
            frame->height = picture_->height;
            check(av_frame_get_buffer(frame, 0) >= 0, "picture buffer");
            const bool red = i < total / 2;
            // Limited-range BT.601 values of pure red and pure blue.
            const int planes[3] = {red ? 81 : 41, red ? 90 : 240, red ? 240 : 110};
            for (int p = 0; p < 3; ++p) {
                const int rows = p == 0 ? frame->height : (frame->height + 1) / 2;
                for (int y = 0; y < rows; ++y) {
                    memset(frame->data[p] + y * frame->linesize[p], planes[p], size_t(frame->linesize[p]));
                }
            }
            frame->pts = i;
            encode(picture_, pictureStream_, frame);
            av_frame_unref(frame);
        }
        av_frame_free(&frame);
    }

    void end()
    {
        if (sound_ != nullptr) {
            encode(sound_, soundStream_, nullptr);
        }
        if (picture_ != nullptr) {
            encode(picture_, pictureStream_, nullptr);
        }
        check(av_write_trailer(format_) >= 0, "trailer");
    }

private:
    AVStream* open(AVCodecContext* context, const AVCodec* encoder, AVRational timeBase)
    {
        context->time_base = timeBase;
        if (format_->oformat->flags & AVFMT_GLOBALHEADER) {
            context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        check(avcodec_open2(context, encoder, nullptr) >= 0, "encoder");
        AVStream* stream = avformat_new_stream(format_, nullptr);
        check(avcodec_parameters_from_context(stream->codecpar, context) >= 0, "parameters");
        stream->time_base = timeBase;
        return stream;
    }

    void encode(AVCodecContext* context, AVStream* stream, const AVFrame* frame)
    {
        check(avcodec_send_frame(context, frame) >= 0, "encode");
        AVPacket* packet = av_packet_alloc();
        while (avcodec_receive_packet(context, packet) >= 0) {
            av_packet_rescale_ts(packet, context->time_base, stream->time_base);
            packet->stream_index = stream->index;
            check(av_interleaved_write_frame(format_, packet) >= 0, "write");
        }
        av_packet_free(&packet);
    }

    AVFormatContext* format_ = nullptr;
    AVCodecContext* sound_ = nullptr;
    AVCodecContext* picture_ = nullptr;
    AVStream* soundStream_ = nullptr;
    AVStream* pictureStream_ = nullptr;
};

} // namespace

void writeTone(const QString& path, double seconds)
{
    Writer writer(path, "mp3");
    writer.addSound("libmp3lame");
    writer.begin();
    writer.writeTone(seconds);
    writer.end();
}

void writeVideo(const QString& path, double seconds, QSize size, bool withSound, Index index)
{
    Writer writer(path, "mp4");
    writer.addPicture(size);
    if (withSound) {
        writer.addSound("aac");
    }
    writer.begin(index);
    writer.writePictures(seconds);
    if (withSound) {
        writer.writeTone(seconds);
    }
    writer.end();
}

Certificate makeCertificate(const QString& folder)
{
    EVP_PKEY* key = EVP_RSA_gen(2048);
    X509* certificate = X509_new();
    X509_set_version(certificate, X509_VERSION_3);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 3600 * 24);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                               0);
    X509_set_issuer_name(certificate, name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    const std::pair<int, const char*> extensions[] = {{NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost"},
                                                      {NID_basic_constraints, "critical,CA:TRUE"}};
    for (const auto& [nid, value] : extensions) {
        X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
        X509_add_ext(certificate, extension, -1);
        X509_EXTENSION_free(extension);
    }
    X509_sign(certificate, key, EVP_sha256());

    Certificate files{folder + QStringLiteral("/server.crt"), folder + QStringLiteral("/server.key")};
    FILE* out = fopen(QFile::encodeName(files.certificateFile).constData(), "w");
    PEM_write_X509(out, certificate);
    fclose(out);
    out = fopen(QFile::encodeName(files.keyFile).constData(), "w");
    PEM_write_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
    fclose(out);
    X509_free(certificate);
    EVP_PKEY_free(key);
    return files;
}

struct WebServer::State {
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    int port = 0;
    QString scheme;
    std::mutex mutex;
    std::condition_variable released;
    size_t holdAfter = SIZE_MAX;
    Sending sending = Sending::AsStored;
    int requests = 0;
};

WebServer::WebServer(const QString& folder, const Certificate* tls) : state_(std::make_unique<State>())
{
    if (tls != nullptr) {
        state_->server = std::make_unique<httplib::SSLServer>(QFile::encodeName(tls->certificateFile).constData(),
                                                              QFile::encodeName(tls->keyFile).constData());
        state_->scheme = QStringLiteral("https");
    } else {
        state_->server = std::make_unique<httplib::Server>();
        state_->scheme = QStringLiteral("http");
    }
    State* state = state_.get();
    state->server->Get("/(.+)", [state, folder](const httplib::Request& request, httplib::Response& response) {
        Sending sending = Sending::AsStored;
        {
            std::lock_guard lock(state->mutex);
            ++state->requests;
            sending = state->sending;
        }
        QFile file(folder + QLatin1Char('/') + QString::fromStdString(request.matches[1].str()));
        if (!file.open(QIODevice::ReadOnly)) {
            response.status = 404;
            return;
        }
        auto body = std::make_shared<QByteArray>(file.readAll());
        const bool page = file.fileName().endsWith(QLatin1String(".html"));
        const char* type = page ? "text/html" : "application/octet-stream";
        if (sending != Sending::AsStored) {
            if (sending != Sending::MislabelledCompressed) {
                *body = platform::gzipCompress(*body);
            }
            response.set_header("Content-Encoding", "gzip");
        }
        if (sending == Sending::CompressedWhole) {
            // Chunked, so that the server library applies no range to it.
            response.set_chunked_content_provider(type, [body](size_t offset, httplib::DataSink& sink) {
                if (offset < size_t(body->size())) {
                    return sink.write(body->constData() + offset, size_t(body->size()) - offset);
                }
                sink.done();
                return true;
            });
            return;
        }
        response.set_content_provider(size_t(body->size()), type,
                                      [state, body](size_t offset, size_t length, httplib::DataSink& sink) {
                                          std::unique_lock lock(state->mutex);
                                          if (offset >= state->holdAfter) {
                                              state->released.wait(lock, [&] { return offset < state->holdAfter; });
                                          }
                                          const size_t end = std::min(offset + length, state->holdAfter);
                                          lock.unlock();
                                          return sink.write(body->constData() + offset, end - offset);
                                      });
    });
    state_->port = state_->server->bind_to_any_port("127.0.0.1");
    state_->thread = std::thread([state] { state->server->listen_after_bind(); });
}

WebServer::~WebServer()
{
    release();
    state_->server->stop();
    state_->thread.join();
}

QString WebServer::url(const QString& name) const
{
    return QStringLiteral("%1://127.0.0.1:%2/%3").arg(state_->scheme).arg(state_->port).arg(name);
}

void WebServer::holdAfter(size_t bytes)
{
    std::lock_guard lock(state_->mutex);
    state_->holdAfter = bytes;
}

void WebServer::send(Sending sending)
{
    std::lock_guard lock(state_->mutex);
    state_->sending = sending;
}

int WebServer::requestCount() const
{
    std::lock_guard lock(state_->mutex);
    return state_->requests;
}

void WebServer::release()
{
    {
        std::lock_guard lock(state_->mutex);
        state_->holdAfter = SIZE_MAX;
    }
    state_->released.notify_all();
}

} // namespace mediatest
