#include "kits/player/engine/subtitles.h"

#include "kits/player/engine/engine_log.h"
#include "kits/player/engine/engine_session.h"

#include <algorithm>
#include <cstring>
#include <mutex>

extern "C" {
#include <ass/ass.h>
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace player::engine::subtitles {

namespace {

constexpr const char* DefaultFamily = "Droid Sans Fallback";

/// One lock for everything here: the track is fed by the subtitle thread and rendered by the session thread.
std::recursive_mutex gMutex;

struct State {
    std::string font;
    bool fontPresent = false;
    bool enabled = false;
    bool externalWanted = false;
    bool externalLoaded = false;
    bool renderingReady = false;
    bool internalStream = false;
    std::string external;
    bool visible = true;
    uint32_t colour = 0;
    bool colourSet = false;
    double fontScale = 0.0;
    int alignment = -1;
    int offset = 0;
    bool offsetSet = false;
    ASS_Library* library = nullptr;
    ASS_Renderer* renderer = nullptr;
    ASS_Track* track = nullptr;
    int width = 0;
    int height = 0;
};

State gState;

void messageCallback(int level, const char* format, va_list arguments, void*)
{
    if (level > 1) {
        return;
    }
    char text[1024];
    std::vsnprintf(text, sizeof text, format, arguments);
    av_log(nullptr, AV_LOG_ERROR, "%s\n", text);
}

/// The caller's colour and alignment reach every style of the track, so every event shows them.
void applyOverrides()
{
    State& s = gState;
    if (!s.track) {
        return;
    }
    if (s.fontScale > 0.1) {
        ass_set_font_scale(s.renderer, s.fontScale);
    }
    for (int i = 0; i < s.track->n_styles; ++i) {
        if (s.alignment > 0) {
            s.track->styles[i].Alignment = s.alignment;
        }
        if (s.colourSet) {
            s.track->styles[i].PrimaryColour = s.colour;
        }
    }
}

struct Planes {
    uint8_t* y;
    uint8_t* u;
    uint8_t* v;
    int stride;
};

Planes planesOf(Picture& picture)
{
    uint8_t* base = picture.pixels();
    const int w = picture.width;
    const int h = picture.height;
    return Planes{base, base + size_t(w) * h + w / 2, base + size_t(w) * h, w};
}

void blendImage(Picture& picture, const ASS_Image& image)
{
    const uint32_t colour = image.color;
    const int r = (colour >> 24) & 0xFF;
    const int g = (colour >> 16) & 0xFF;
    const int b = (colour >> 8) & 0xFF;
    const int alpha = 255 - static_cast<int>(colour & 0xFF);
    if (alpha == 0) {
        return;
    }
    int y = 0, u = 0, v = 0;
    rgbToYuv(r, g, b, y, u, v);
    const uint32_t scaled = (static_cast<uint32_t>(alpha) * 0x10307 + 3) >> 8;
    int x0 = image.dst_x, y0 = image.dst_y, x1 = image.dst_x + image.w, y1 = image.dst_y + image.h;
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, picture.width);
    y1 = std::min(y1, picture.height);
    if (x0 >= x1 || y0 >= y1) {
        return;
    }
    Planes planes = planesOf(picture);
    const auto blend = [](uint8_t& pixel, uint32_t maskSum, int shift, uint32_t scaledAlpha, int value) {
        const uint64_t a = static_cast<uint64_t>(maskSum >> shift) * scaledAlpha;
        pixel = static_cast<uint8_t>((pixel * (0x1010101ULL - a) + static_cast<uint64_t>(value) * a) >> 24);
    };
    for (int row = y0; row < y1; ++row) {
        const uint8_t* mask = image.bitmap + (row - image.dst_y) * image.stride;
        for (int col = x0; col < x1; ++col) {
            blend(planes.y[row * planes.stride + col], mask[col - image.dst_x], 0, scaled, y);
        }
    }
    for (int row = y0 & ~1; row < y1; row += 2) {
        for (int col = x0 & ~1; col < x1; col += 2) {
            uint32_t sum = 0;
            for (int dy = 0; dy < 2; ++dy) {
                for (int dx = 0; dx < 2; ++dx) {
                    const int yy = row + dy, xx = col + dx;
                    if (yy >= y0 && yy < y1 && xx >= x0 && xx < x1) {
                        sum += image.bitmap[(yy - image.dst_y) * image.stride + (xx - image.dst_x)];
                    }
                }
            }
            const int index = (row / 2) * planes.stride + col / 2;
            blend(planes.u[index], sum, 2, scaled, u);
            blend(planes.v[index], sum, 2, scaled, v);
        }
    }
}

} // namespace

void rgbToYuv(int r, int g, int b, int& y, int& u, int& v)
{
    y = (263 * r + 516 * g + 100 * b + 16896) >> 10;
    u = ((-152 * r - 298 * g + 450 * b + 511) >> 10) + 128;
    v = ((450 * r - 377 * g - 73 * b + 511) >> 10) + 128;
}

void takeSessionFiles(const char* font, const char* external)
{
    std::lock_guard lock(gMutex);
    gState.font = font ? font : "";
    if (external) {
        gState.external = external;
    }
    gState.fontPresent = font != nullptr;
    // Only a file that was named is loaded; with none, no empty path is opened.
    gState.externalWanted = font != nullptr && !gState.external.empty();
    if (!font) {
        gState.enabled = false;
    }
}

std::string fontPath()
{
    std::lock_guard lock(gMutex);
    return gState.font;
}

std::string externalPath()
{
    std::lock_guard lock(gMutex);
    return gState.external;
}

void setExternalPath(const std::string& path)
{
    std::lock_guard lock(gMutex);
    gState.external = path;
}

bool fontPresent()
{
    std::lock_guard lock(gMutex);
    return gState.fontPresent;
}

bool enabled()
{
    std::lock_guard lock(gMutex);
    return gState.enabled;
}

void setEnabled(bool value)
{
    std::lock_guard lock(gMutex);
    gState.enabled = value;
}

bool externalWanted()
{
    std::lock_guard lock(gMutex);
    return gState.externalWanted;
}

void setExternalWanted(bool wanted)
{
    std::lock_guard lock(gMutex);
    gState.externalWanted = wanted;
}

bool externalLoaded()
{
    std::lock_guard lock(gMutex);
    return gState.externalLoaded;
}

bool renderingReady()
{
    std::lock_guard lock(gMutex);
    return gState.renderingReady;
}

void setInternalStream(bool present)
{
    std::lock_guard lock(gMutex);
    gState.internalStream = present;
}

void setUpLibrary()
{
    std::lock_guard lock(gMutex);
    State& s = gState;
    if (!s.fontPresent) {
        return;
    }
    s.library = ass_library_init();
    if (!s.library) {
        CORE_LOG(Error, "ass_library_init failed!\n");
        return;
    }
    ass_set_message_cb(s.library, messageCallback, nullptr);
    ass_set_extract_fonts(s.library, 1);
    ass_set_style_overrides(s.library, nullptr);
    s.renderer = ass_renderer_init(s.library);
    if (!s.renderer) {
        CORE_LOG(Error, "ass_renderer_init failed!\n");
        return;
    }
    ass_set_use_margins(s.renderer, 0);
    ass_set_hinting(s.renderer, ASS_HINTING_LIGHT);
    ass_set_font_scale(s.renderer, 1.0);
    ass_set_line_spacing(s.renderer, 0.0);
    CORE_LOG(Info, "font=%s\n", s.font.c_str());
    ass_set_fonts(s.renderer, s.font.c_str(), DefaultFamily, ASS_FONTPROVIDER_AUTODETECT, nullptr, 1);
    s.track = ass_new_track(s.library);
    if (!s.track) {
        CORE_LOG(Error, "ass_new_track failed!\n");
        ass_clear_fonts(s.library);
    }
}

void prepareRendering(int width, int height, AVCodecContext* streamDecoder)
{
    std::lock_guard lock(gMutex);
    State& s = gState;
    if (!s.renderer || !s.track || width <= 0 || height <= 0) {
        CORE_LOG(Error, "subtitle_draw_init failed\n");
        s.renderingReady = false;
        return;
    }
    s.width = width;
    s.height = height;
    ass_set_frame_size(s.renderer, width, height);
    ass_set_storage_size(s.renderer, width, height);
    if (!s.externalWanted && streamDecoder && streamDecoder->subtitle_header) {
        ass_process_codec_private(s.track, reinterpret_cast<char*>(streamDecoder->subtitle_header),
                                  streamDecoder->subtitle_header_size);
    }
    s.renderingReady = true;
}

int loadExternalFile()
{
    std::string path;
    {
        std::lock_guard lock(gMutex);
        path = gState.external;
        if (!gState.track) {
            return AVERROR(EINVAL);
        }
    }
    AVFormatContext* input = nullptr;
    int error = avformat_open_input(&input, path.c_str(), nullptr, nullptr);
    AVCodecContext* decoder = nullptr;
    const auto finish = [&](int result) {
        avcodec_free_context(&decoder);
        avformat_close_input(&input);
        std::lock_guard lock(gMutex);
        if (result < 0) {
            char text[AV_ERROR_MAX_STRING_SIZE];
            av_strerror(result, text, sizeof text);
            av_log(nullptr, AV_LOG_ERROR, "%s: %s\n", path.c_str(), text);
            CORE_LOG(Error, "open_external_subtitle_file failed! filename=%s\n", path.c_str());
            gState.externalWanted = false;
            gState.externalLoaded = false;
        } else {
            CORE_LOG(Info, "Subtitle %s loaded\n", path.c_str());
            gState.externalLoaded = true;
        }
        return result;
    };
    if (error < 0) {
        return finish(error);
    }
    if ((error = avformat_find_stream_info(input, nullptr)) < 0) {
        return finish(error);
    }
    const int index = av_find_best_stream(input, AVMEDIA_TYPE_SUBTITLE, -1, -1, nullptr, 0);
    if (index < 0) {
        return finish(index);
    }
    const AVCodec* codec = avcodec_find_decoder(input->streams[index]->codecpar->codec_id);
    if (!codec) {
        CORE_LOG(Error, "Failed to find subtitle codec\n");
        return finish(AVERROR(EINVAL));
    }
    decoder = avcodec_alloc_context3(codec);
    if (!decoder) {
        return finish(AVERROR(ENOMEM));
    }
    avcodec_parameters_to_context(decoder, input->streams[index]->codecpar);
    decoder->pkt_timebase = input->streams[index]->time_base;
    if ((error = avcodec_open2(decoder, codec, nullptr)) < 0) {
        return finish(error);
    }
    {
        std::lock_guard lock(gMutex);
        if (decoder->subtitle_header) {
            ass_process_codec_private(gState.track, reinterpret_cast<char*>(decoder->subtitle_header),
                                      decoder->subtitle_header_size);
        }
    }
    AVPacket* packet = av_packet_alloc();
    const AVRational milliseconds{1, 1000};
    while (av_read_frame(input, packet) >= 0) {
        if (packet->stream_index == index) {
            AVSubtitle subtitle{};
            int got = 0;
            const int used = avcodec_decode_subtitle2(decoder, &subtitle, &got, packet);
            if (used < 0 || !got) {
                av_packet_unref(packet);
                break;
            }
            const AVRational base = input->streams[index]->time_base;
            const int64_t start = av_rescale_q(packet->pts, base, milliseconds);
            const int64_t duration = av_rescale_q(packet->duration, base, milliseconds);
            for (unsigned i = 0; i < subtitle.num_rects; ++i) {
                if (subtitle.rects[i]->ass) {
                    addEvent(subtitle.rects[i]->ass, start, duration);
                }
            }
            avsubtitle_free(&subtitle);
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    return finish(0);
}

void addEvent(const char* assLine, int64_t startMs, int64_t durationMs)
{
    std::lock_guard lock(gMutex);
    if (!gState.track || !assLine) {
        return;
    }
    std::string line = assLine;
    ass_process_chunk(gState.track, line.data(), static_cast<int>(line.size()), startMs, durationMs);
}

void renderInto(Picture& picture, int64_t ms)
{
    std::lock_guard lock(gMutex);
    State& s = gState;
    if (!s.renderer || !s.track || !s.renderingReady || !picture.frame) {
        return;
    }
    if (s.offsetSet) {
        ms += s.offset;
    }
    applyOverrides();
    int changed = 0;
    for (ASS_Image* image = ass_render_frame(s.renderer, s.track, ms, &changed); image; image = image->next) {
        blendImage(picture, *image);
    }
}

void convertPalette(AVSubtitle& subtitle)
{
    for (unsigned i = 0; i < subtitle.num_rects; ++i) {
        AVSubtitleRect* rect = subtitle.rects[i];
        if (!rect->data[1]) {
            continue;
        }
        auto* palette = reinterpret_cast<uint32_t*>(rect->data[1]);
        for (int j = 0; j < rect->nb_colors; ++j) {
            const uint32_t argb = palette[j];
            const int a = (argb >> 24) & 0xFF, r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
            int y = 0, u = 0, v = 0;
            rgbToYuv(r, g, b, y, u, v);
            palette[j] = (uint32_t(a) << 24) | (uint32_t(y) << 16) | (uint32_t(u) << 8) | uint32_t(v);
        }
    }
}

void blendBitmap(Picture& picture, const AVSubtitle& subtitle)
{
    Planes planes = planesOf(picture);
    for (unsigned i = 0; i < subtitle.num_rects; ++i) {
        const AVSubtitleRect* rect = subtitle.rects[i];
        if (rect->type != SUBTITLE_BITMAP || !rect->data[0] || !rect->data[1]) {
            continue;
        }
        const int x0 = std::clamp(rect->x, 0, picture.width);
        const int y0 = std::clamp(rect->y, 0, picture.height);
        const int w = std::clamp(rect->w, 0, picture.width - x0);
        const int h = std::clamp(rect->h, 0, picture.height - y0);
        const auto* palette = reinterpret_cast<const uint32_t*>(rect->data[1]);
        const auto sample = [&](int x, int y) { return palette[rect->data[0][y * rect->linesize[0] + x]]; };
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const uint32_t c = sample(x, y);
                const int a = c >> 24, yy = (c >> 16) & 0xFF;
                uint8_t& pixel = planes.y[(y0 + y) * planes.stride + x0 + x];
                pixel = static_cast<uint8_t>((pixel * (255 - a) + yy * a) / 255);
            }
        }
        for (int y = y0 & ~1; y < y0 + h; y += 2) {
            for (int x = x0 & ~1; x < x0 + w; x += 2) {
                int n = 0, aSum = 0, uSum = 0, vSum = 0;
                for (int dy = 0; dy < 2; ++dy) {
                    for (int dx = 0; dx < 2; ++dx) {
                        const int px = x + dx - x0, py = y + dy - y0;
                        if (px >= 0 && px < w && py >= 0 && py < h) {
                            const uint32_t c = sample(px, py);
                            const int a = c >> 24;
                            aSum += a;
                            uSum += (c >> 8) & 0xFF;
                            vSum += c & 0xFF;
                            ++n;
                        }
                    }
                }
                if (!n) {
                    continue;
                }
                const int s = n == 4 ? 2 : (n == 2 ? 1 : 0);
                const int a4 = aSum / 4;
                const int index = (y / 2) * planes.stride + x / 2;
                planes.u[index] = static_cast<uint8_t>(
                    std::clamp(((planes.u[index] << s) * (255 - a4) + uSum * a4) / (255 << s), 0, 255));
                planes.v[index] = static_cast<uint8_t>(
                    std::clamp(((planes.v[index] << s) * (255 - a4) + vSum * a4) / (255 << s), 0, 255));
            }
        }
    }
}

void setVisible(bool value)
{
    std::lock_guard lock(gMutex);
    gState.visible = value;
}

bool visible()
{
    std::lock_guard lock(gMutex);
    return gState.visible;
}

void setColour(uint32_t colour)
{
    std::lock_guard lock(gMutex);
    gState.colour = colour;
    gState.colourSet = true;
}

void setFontScale(double scale)
{
    std::lock_guard lock(gMutex);
    gState.fontScale = scale;
}

void setAlignment(int alignment)
{
    std::lock_guard lock(gMutex);
    gState.alignment = alignment;
}

void setTimeOffset(int milliseconds)
{
    std::lock_guard lock(gMutex);
    gState.offset = milliseconds;
    gState.offsetSet = true;
}

int switchExternal(const char* path)
{
    if (!path) {
        return -1;
    }
    CORE_LOG(Info, " OpenExtSubFile in ffmpeg path=%s\n", path);
    std::lock_guard lock(gMutex);
    State& s = gState;
    if (!s.fontPresent) {
        s.externalWanted = false;
        s.enabled = false;
        CORE_LOG(Info, " OpenExtSubFile : Font dir path is not exit!\n");
        return -2;
    }
    if (s.internalStream) {
        CORE_LOG(Info, "The file has had internal subtitle, can not play external subtitle.\n");
        s.externalWanted = false;
        return -3;
    }
    const std::string wanted = path;
    if (wanted != s.external) {
        s.external = wanted;
        if (s.track && !wanted.empty()) {
            ass_flush_events(s.track);
        }
        CORE_LOG(Info, "switch to subtitles:%s\n", path);
        s.externalWanted = true;
        s.externalLoaded = false;
        return 0;
    }
    if (!s.external.empty()) {
        CORE_LOG(Info, "The new subtitle file is same as current subtitle file.");
        return -5;
    }
    s.external = wanted;
    s.externalWanted = true;
    CORE_LOG(Info, " OpenExtSubFile in ffmpeg path=%s,%d\n", path, s.internalStream ? 1 : 0);
    return 0;
}

void resetSession()
{
    std::lock_guard lock(gMutex);
    State& s = gState;
    if (s.track) {
        ass_free_track(s.track);
    }
    if (s.renderer) {
        ass_renderer_done(s.renderer);
    }
    if (s.library) {
        ass_clear_fonts(s.library);
        ass_library_done(s.library);
    }
    s = State{};
}

} // namespace player::engine::subtitles
