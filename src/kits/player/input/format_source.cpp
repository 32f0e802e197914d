#include "kits/player/input/format_source.h"

#include "kits/player/input/hls_source.h"
#include "kits/player/input/http_input.h"
#include "kits/player/input/http_settings.h"

#include <cstdio>
#include <cstring>
#include <mutex>

extern "C" {
#include <libavformat/avformat.h>
}

namespace player::input {

namespace {

constexpr int PeekSize = 16;

/// The nested inputs a context opened through us, so that they are closed with it.
struct IoRouter {
    bool networkOnly = false;
    int (*defaultOpen)(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) = nullptr;
    std::map<AVIOContext*, std::unique_ptr<HttpInput>> inputs;
};

std::mutex gRoutersMutex;
std::map<const AVFormatContext*, std::unique_ptr<IoRouter>> gRouters;

IoRouter* routerOf(const AVFormatContext* context)
{
    std::lock_guard lock(gRoutersMutex);
    const auto found = gRouters.find(context);
    return found == gRouters.end() ? nullptr : found->second.get();
}

int routedOpen(AVFormatContext* context, AVIOContext** pb, const char* url, int flags, AVDictionary** options)
{
    IoRouter* router = routerOf(context);
    if (!router) {
        return AVERROR(EINVAL);
    }
    if (isHttpUrl(url)) {
        HttpRequestOptions request;
        if (options) {
            if (auto* entry = av_dict_get(*options, "user-agent", nullptr, 0)) {
                request.userAgent = entry->value;
            }
            if (auto* entry = av_dict_get(*options, "cookies", nullptr, 0)) {
                request.cookies = entry->value;
            }
            if (auto* entry = av_dict_get(*options, "headers", nullptr, 0)) {
                request.headers = entry->value;
            }
        }
        int error = 0;
        auto input = HttpInput::open(url, request, &context->interrupt_callback, error);
        if (!input) {
            return error;
        }
        AVIOContext* io = input->ioContext();
        if (!io) {
            return AVERROR(ENOMEM);
        }
        *pb = io;
        router->inputs[io] = std::move(input);
        return 0;
    }
    if (router->networkOnly) {
        av_log(context, AV_LOG_ERROR, "refusing a non-web input of a network source\n");
        return AVERROR(EPERM);
    }
    return router->defaultOpen(context, pb, url, flags, options);
}

int routedClose(AVFormatContext* context, AVIOContext* pb)
{
    IoRouter* router = routerOf(context);
    if (router) {
        if (auto found = router->inputs.find(pb); found != router->inputs.end()) {
            router->inputs.erase(found); // frees its buffer and context itself
            return 0;
        }
    }
    return avio_close(pb);
}

void removeRouter(const AVFormatContext* context)
{
    std::unique_ptr<IoRouter> router;
    {
        std::lock_guard lock(gRoutersMutex);
        if (auto found = gRouters.find(context); found != gRouters.end()) {
            router = std::move(found->second);
            gRouters.erase(found);
        }
    }
}

} // namespace

std::string MediaSource::location() const
{
    const AVFormatContext* ctx = context();
    if (!ctx) {
        return {};
    }
    const AVDictionaryEntry* entry = av_dict_get(ctx->metadata, "location", nullptr, 0);
    return entry ? entry->value : std::string();
}

bool MediaSource::discontinuousTimestamps() const
{
    const AVFormatContext* ctx = context();
    return ctx && ctx->iformat && (ctx->iformat->flags & AVFMT_TS_DISCONT);
}

AVCodecParserContext* MediaSource::parserOf(int streamIndex) const
{
    const AVFormatContext* ctx = context();
    if (!ctx || streamIndex < 0 || streamIndex >= static_cast<int>(ctx->nb_streams)) {
        return nullptr;
    }
    return av_stream_get_parser(ctx->streams[streamIndex]);
}

bool MediaSource::endOfFileMark() const
{
    const AVFormatContext* ctx = context();
    return ctx && ctx->pb && ctx->pb->eof_reached;
}

void MediaSource::clearEndOfFile()
{
    AVFormatContext* ctx = context();
    if (ctx && ctx->pb) {
        ctx->pb->eof_reached = 0;
        ctx->pb->error = 0;
    }
}

bool MediaSource::isRtsp() const
{
    const AVFormatContext* ctx = context();
    return ctx && ctx->iformat && ctx->iformat->name && std::strcmp(ctx->iformat->name, "rtsp") == 0;
}

bool looksLikePlaylist(const std::string& head)
{
    return head.rfind("#EXTM3U", 0) == 0;
}

void FormatSource::installIoHooks(AVFormatContext* context, bool networkOnly)
{
    auto router = std::make_unique<IoRouter>();
    router->networkOnly = networkOnly;
    router->defaultOpen = context->io_open;
    {
        std::lock_guard lock(gRoutersMutex);
        gRouters[context] = std::move(router);
    }
    context->io_open = routedOpen;
    context->io_close2 = routedClose;
    // Network sources never reach local files, whatever a server names.
    av_freep(&context->protocol_whitelist);
    context->protocol_whitelist = av_strdup(networkOnly ? "http,https,tcp,tls,rtmp,rtsp,rtp,udp,srtp"
                                                        : "file,pipe,http,https,tcp,tls,crypto,data");
}

int FormatSource::open(const SourceOptions& options, std::unique_ptr<HttpInput> head, std::unique_ptr<MediaSource>& out)
{
    std::unique_ptr<FormatSource> source(new FormatSource());
    AVFormatContext* context = avformat_alloc_context();
    if (!context) {
        return AVERROR(ENOMEM);
    }
    if (options.interrupt) {
        context->interrupt_callback = *options.interrupt;
    }
    installIoHooks(context, options.network);
    if (head) {
        context->pb = head->ioContext();
        context->flags |= AVFMT_FLAG_CUSTOM_IO;
        source->http_ = std::move(head);
    }
    const int error = avformat_open_input(&context, options.url.c_str(), options.forcedFormat, options.formatOptions);
    if (error < 0) {
        // avformat_open_input freed the context on failure.
        removeRouter(context);
        return error;
    }
    if (options.generatePts) {
        context->flags |= AVFMT_FLAG_GENPTS;
    }
    if (source->http_) {
        av_dict_set(&context->metadata, "location", source->http_->remoteUrl().c_str(), 0);
    }
    source->context_ = context;
    out = std::move(source);
    return 0;
}

FormatSource::~FormatSource()
{
    if (context_) {
        const AVFormatContext* key = context_;
        avformat_close_input(&context_);
        removeRouter(key);
    }
    http_.reset();
}

int FormatSource::findStreamInfo(AVDictionary** perStreamOptions)
{
    return avformat_find_stream_info(context_, perStreamOptions);
}

int FormatSource::read(AVPacket* packet)
{
    return av_read_frame(context_, packet);
}

int FormatSource::seek(int streamIndex, int64_t minimum, int64_t target, int64_t maximum, int flags)
{
    return avformat_seek_file(context_, streamIndex, minimum, target, maximum, flags);
}

int FormatSource::readPause()
{
    return av_read_pause(context_);
}

int FormatSource::readPlay()
{
    return av_read_play(context_);
}

std::string FormatSource::location() const
{
    return MediaSource::location();
}

bool FormatSource::cannotGoOn() const
{
    return http_ && http_->gaveUp();
}

namespace {

/// The HTTP input's own options among the format options ("user_agent" or "user-agent", "cookies", "headers"),
/// taken out of them: they are the input's to use, and no format takes them.
HttpRequestOptions takeHttpOptions(AVDictionary** formatOptions)
{
    HttpRequestOptions request;
    if (!formatOptions) {
        return request;
    }
    const auto take = [formatOptions](const char* key, std::string& into) {
        if (const AVDictionaryEntry* entry = av_dict_get(*formatOptions, key, nullptr, AV_DICT_MATCH_CASE)) {
            into = entry->value;
            av_dict_set(formatOptions, key, nullptr, AV_DICT_MATCH_CASE);
        }
    };
    take("user-agent", request.userAgent);
    take("user_agent", request.userAgent);
    take("cookies", request.cookies);
    take("headers", request.headers);
    return request;
}

} // namespace

int openMediaSource(const SourceOptions& options, std::unique_ptr<MediaSource>& source)
{
    std::string head;
    std::unique_ptr<HttpInput> http;
    if (isHttpUrl(options.url)) {
        const HttpRequestOptions request = takeHttpOptions(options.formatOptions);
        int error = 0;
        http = HttpInput::open(options.url, request, options.interrupt, error);
        if (!http) {
            return error;
        }
        uint8_t bytes[PeekSize];
        const int got = http->read(bytes, PeekSize);
        if (got > 0) {
            head.assign(reinterpret_cast<const char*>(bytes), got);
        }
        // Serve the peeked bytes again from the start.
        if (http->seek(0, SEEK_SET) < 0) {
            http = HttpInput::open(options.url, request, options.interrupt, error);
            if (!http) {
                return error;
            }
        }
    } else if (options.network) {
        // Other network schemes are left to FFmpeg's own protocols.
    } else {
        std::string path = options.url;
        if (path.rfind("file:", 0) == 0) {
            path = path.substr(5);
        }
        if (FILE* file = std::fopen(path.c_str(), "rb")) {
            char bytes[PeekSize];
            const size_t got = std::fread(bytes, 1, PeekSize, file);
            head.assign(bytes, got);
            std::fclose(file);
        }
    }
    if (looksLikePlaylist(head) && !options.forcedFormat) {
        return HlsSource::open(options, std::move(http), source);
    }
    return FormatSource::open(options, std::move(http), source);
}

} // namespace player::input
