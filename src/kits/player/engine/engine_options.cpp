#include "kits/player/engine/engine_options.h"

#include "kits/player/engine/engine_log.h"
#include "kits/player/engine/engine_settings.h"
#include "kits/player/engine/subtitles.h"
#include "platform/media/library_log.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <mutex>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
#include <libavutil/avstring.h>
#include <libavutil/cpu.h>
#include <libavutil/eval.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libavutil/parseutils.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace player::engine {

namespace {

constexpr const char* ProgramName = "zavuvezudoda";

enum Flags : int {
    HasArg = 1 << 0,
    Bool = 1 << 1,
    Expert = 1 << 2,
    Exit = 1 << 3,
    Video = 1 << 4,
    Audio = 1 << 5,
    Subtitle = 1 << 6,
    OptionalArg = 1 << 7, // takes the next entry when it is no option, and leaves it in place
};

using Handler = std::function<int(const char* option, const char* argument)>;

struct OptionDef {
    const char* name;
    int flags;
    Handler handler;
    const char* help;
    const char* argumentName;
};

AVDictionary* gFormatOptions = nullptr;
AVDictionary* gCodecOptions = nullptr;
SwsContext* gScaler = nullptr;
FILE* gReport = nullptr;
std::mutex gReportMutex;

Handler integer(int& target, double minimum, double maximum)
{
    return [&target, minimum, maximum](const char* option, const char* argument) {
        double value = 0;
        if (!parseNumber(option, argument, true, minimum, maximum, value)) {
            return AVERROR(EINVAL);
        }
        target = static_cast<int>(value);
        return 0;
    };
}

Handler flag(int& target)
{
    return [&target](const char*, const char* argument) {
        target = argument ? std::atoi(argument) : 1;
        return 0;
    };
}

Handler boolean(bool& target)
{
    return [&target](const char*, const char* argument) {
        target = argument ? std::atoi(argument) != 0 : true;
        return 0;
    };
}

Handler text(std::string& target)
{
    return [&target](const char*, const char* argument) {
        target = argument ? argument : "";
        return 0;
    };
}

Handler time(int64_t& target)
{
    return [&target](const char* option, const char* argument) {
        int64_t value = 0;
        if (!parseTime(option, argument, true, value)) {
            return AVERROR(EINVAL);
        }
        target = value;
        return 0;
    };
}

Handler ignoredNumber()
{
    return [](const char* option, const char* argument) {
        double value = 0;
        return parseNumber(option, argument, true, 0, INT_MAX, value) ? 0 : AVERROR(EINVAL);
    };
}

void reportLogCallback(void* context, int level, const char* format, va_list arguments)
{
    va_list copy;
    va_copy(copy, arguments);
    av_log_default_callback(context, level, format, arguments);
    if (level <= av_log_get_level()) {
        std::lock_guard lock(gReportMutex);
        if (gReport) {
            std::vfprintf(gReport, format, copy);
            std::fflush(gReport);
        }
    }
    va_end(copy);
}

int openReport(const char* environment)
{
    if (gReport) {
        return 0;
    }
    std::string pattern = "%p-%t.log";
    if (environment) {
        std::string spec = environment;
        size_t start = 0;
        while (start < spec.size()) {
            auto end = spec.find(':', start);
            if (end == std::string::npos) {
                end = spec.size();
            }
            const std::string pair = spec.substr(start, end - start);
            start = end + 1;
            const auto equals = pair.find('=');
            if (equals == std::string::npos) {
                char reason[AV_ERROR_MAX_STRING_SIZE];
                av_strerror(AVERROR(EINVAL), reason, sizeof reason);
                av_log(nullptr, AV_LOG_ERROR, "Failed to parse PLAYER_REPORT environment variable: %s\n", reason);
                break;
            }
            if (pair.substr(0, equals) == "file") {
                pattern = pair.substr(equals + 1);
            } else {
                av_log(nullptr, AV_LOG_ERROR, "Unknown key '%s' in PLAYER_REPORT\n", pair.substr(0, equals).c_str());
            }
        }
    }
    const std::time_t now = std::time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    const std::string name = expandReportName(pattern, ProgramName, local);
    FILE* file = std::fopen(name.c_str(), "w");
    if (!file) {
        av_log(nullptr, AV_LOG_ERROR, "Failed to open report \"%s\": %s\n", name.c_str(), std::strerror(errno));
        return AVERROR(errno);
    }
    {
        std::lock_guard lock(gReportMutex);
        gReport = file;
    }
    platform::media::installLimitedLibraryLog(reportLogCallback);
    av_log(nullptr, AV_LOG_INFO, "%s started on %04d-%02d-%02d at %02d:%02d:%02d\nReport written to \"%s\"\n",
           ProgramName, local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
           local.tm_sec, name.c_str());
    return 0;
}

int printListing(const char* option)
{
    const std::string name = option;
    if (name == "formats" || name == "demuxers" || name == "muxers") {
        std::printf("File formats:\n D. = Demuxing supported\n .E = Muxing supported\n --\n");
        void* opaque = nullptr;
        while (const AVInputFormat* format = av_demuxer_iterate(&opaque)) {
            std::printf(" D  %-15s %s\n", format->name, format->long_name ? format->long_name : " ");
        }
        opaque = nullptr;
        while (const AVOutputFormat* format = av_muxer_iterate(&opaque)) {
            std::printf("  E %-15s %s\n", format->name, format->long_name ? format->long_name : " ");
        }
    } else if (name == "codecs" || name == "decoders" || name == "encoders") {
        void* opaque = nullptr;
        while (const AVCodec* codec = av_codec_iterate(&opaque)) {
            const bool decoder = av_codec_is_decoder(codec);
            if ((name == "decoders" && !decoder) || (name == "encoders" && decoder)) {
                continue;
            }
            std::printf(" %c%c %-20s %s\n", decoder ? 'D' : '.', decoder ? '.' : 'E', codec->name,
                        codec->long_name ? codec->long_name : "");
        }
    } else if (name == "bsfs") {
        std::printf("Bitstream filters:\n");
        void* opaque = nullptr;
        while (const AVBitStreamFilter* filter = av_bsf_iterate(&opaque)) {
            std::printf("%s\n", filter->name);
        }
    } else if (name == "protocols") {
        std::printf("Supported file protocols:\nInput:\n");
        void* opaque = nullptr;
        while (const char* protocol = avio_enum_protocols(&opaque, 0)) {
            std::printf("  %s\n", protocol);
        }
        std::printf("Output:\n");
        opaque = nullptr;
        while (const char* protocol = avio_enum_protocols(&opaque, 1)) {
            std::printf("  %s\n", protocol);
        }
    } else if (name == "filters") {
        // The engine is built without filters.
        std::printf("Filters:\n");
    } else if (name == "pix_fmts") {
        std::printf("Pixel formats:\n");
        for (const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_next(nullptr); descriptor;
             descriptor = av_pix_fmt_desc_next(descriptor)) {
            std::printf("%-16s %d %d\n", descriptor->name, descriptor->nb_components,
                        av_get_bits_per_pixel(descriptor));
        }
    } else if (name == "layouts") {
        std::printf("Standard channel layouts:\nNAME           DECOMPOSITION\n");
        void* opaque = nullptr;
        while (const AVChannelLayout* layout = av_channel_layout_standard(&opaque)) {
            char description[128];
            av_channel_layout_describe(layout, description, sizeof description);
            std::printf("%s\n", description);
        }
    } else if (name == "sample_fmts") {
        for (int format = -1; format < AV_SAMPLE_FMT_NB; ++format) {
            char line[128];
            std::printf("%s\n", av_get_sample_fmt_string(line, sizeof line, static_cast<AVSampleFormat>(format)));
        }
    } else if (name == "colors") {
        std::printf("%-32s #RRGGBB\n", "name");
        const char* colourName = nullptr;
        const uint8_t* rgb = nullptr;
        for (int i = 0; (colourName = av_get_known_color_name(i, &rgb)); ++i) {
            std::printf("%-32s #%02x%02x%02x\n", colourName, rgb[0], rgb[1], rgb[2]);
        }
    }
    return OptionExit;
}

void printLibraryVersions(int level)
{
    av_log(nullptr, level, "%slib%-11s %2d.%3d.%3d / %2d.%3d.%3d\n", "  ", "avutil", LIBAVUTIL_VERSION_MAJOR,
           LIBAVUTIL_VERSION_MINOR, LIBAVUTIL_VERSION_MICRO, avutil_version() >> 16, (avutil_version() >> 8) & 0xFF,
           avutil_version() & 0xFF);
    av_log(nullptr, level, "%slib%-11s %2d.%3d.%3d / %2d.%3d.%3d\n", "  ", "avcodec", LIBAVCODEC_VERSION_MAJOR,
           LIBAVCODEC_VERSION_MINOR, LIBAVCODEC_VERSION_MICRO, avcodec_version() >> 16, (avcodec_version() >> 8) & 0xFF,
           avcodec_version() & 0xFF);
    av_log(nullptr, level, "%slib%-11s %2d.%3d.%3d / %2d.%3d.%3d\n", "  ", "avformat", LIBAVFORMAT_VERSION_MAJOR,
           LIBAVFORMAT_VERSION_MINOR, LIBAVFORMAT_VERSION_MICRO, avformat_version() >> 16,
           (avformat_version() >> 8) & 0xFF, avformat_version() & 0xFF);
    av_log(nullptr, level, "%slib%-11s %2d.%3d.%3d / %2d.%3d.%3d\n", "  ", "swscale", LIBSWSCALE_VERSION_MAJOR,
           LIBSWSCALE_VERSION_MINOR, LIBSWSCALE_VERSION_MICRO, swscale_version() >> 16, (swscale_version() >> 8) & 0xFF,
           swscale_version() & 0xFF);
    av_log(nullptr, level, "%slib%-11s %2d.%3d.%3d / %2d.%3d.%3d\n", "  ", "swresample", LIBSWRESAMPLE_VERSION_MAJOR,
           LIBSWRESAMPLE_VERSION_MINOR, LIBSWRESAMPLE_VERSION_MICRO, swresample_version() >> 16,
           (swresample_version() >> 8) & 0xFF, swresample_version() & 0xFF);
}

void printBanner()
{
    av_log(nullptr, AV_LOG_INFO, "%s version 2.2.4", ProgramName);
    av_log(nullptr, AV_LOG_INFO, "%sbuilt on %s %s with %s\n", "\n  ", __DATE__, __TIME__, "gcc");
    printLibraryVersions(AV_LOG_INFO);
}

std::vector<OptionDef> buildTable();

/// The licence text: the engine is the app's own, and each library it decodes with says its own licence.
void printLicence()
{
    std::printf("%s is the playback engine of Reelix. The libraries it plays through come under these licences:\n",
                ProgramName);
    std::printf("  libavutil      %s\n", avutil_license());
    std::printf("  libavcodec     %s\n", avcodec_license());
    std::printf("  libavformat    %s\n", avformat_license());
    std::printf("  libswscale     %s\n", swscale_license());
    std::printf("  libswresample  %s\n", swresample_license());
}

void printOptionRows(const std::vector<OptionDef>& table, bool expert)
{
    for (const auto& entry : table) {
        if (((entry.flags & Expert) != 0) != expert) {
            continue;
        }
        std::string left = entry.name;
        if (entry.argumentName) {
            left += std::string(" ") + entry.argumentName;
        }
        std::printf("-%-17s  %s\n", left.c_str(), entry.help ? entry.help : "");
    }
}

void printPrivateOptions(const AVClass* privateClass, int flags)
{
    if (privateClass) {
        av_opt_show2(&privateClass, nullptr, flags, 0);
    }
}

void printCodecHelp(const std::string& name, bool decoder)
{
    const AVCodec* codec =
        decoder ? avcodec_find_decoder_by_name(name.c_str()) : avcodec_find_encoder_by_name(name.c_str());
    if (!codec) {
        av_log(nullptr, AV_LOG_ERROR, "There is no %s named '%s'.\n", decoder ? "decoder" : "encoder", name.c_str());
        return;
    }
    std::printf("%s %s (%s)\n", decoder ? "Decoder" : "Encoder", codec->name, codec->long_name ? codec->long_name : "");
    std::printf("    Type: %s\n", av_get_media_type_string(codec->type) ? av_get_media_type_string(codec->type) : "?");
    const bool threaded = codec->capabilities & (AV_CODEC_CAP_FRAME_THREADS | AV_CODEC_CAP_SLICE_THREADS);
    std::printf("    Runs on several threads: %s\n", threaded ? "yes" : "no");
    printPrivateOptions(codec->priv_class, decoder ? AV_OPT_FLAG_DECODING_PARAM : AV_OPT_FLAG_ENCODING_PARAM);
}

/// The name, long name and extensions of a demuxer or muxer; false, with the reason logged, when there is none.
template <class Format> bool printFormatHeading(const char* kind, const Format* format, const std::string& name)
{
    if (!format) {
        av_log(nullptr, AV_LOG_ERROR, "No %s is named '%s'.\n", kind, name.c_str());
        return false;
    }
    std::printf("%s %s (%s)\n", kind, format->name, format->long_name ? format->long_name : "");
    if (format->extensions) {
        std::printf("    File name endings: %s\n", format->extensions);
    }
    return true;
}

void printFormatHelp(const std::string& name, bool demuxer)
{
    if (demuxer) {
        const AVInputFormat* format = av_find_input_format(name.c_str());
        if (printFormatHeading("Demuxer", format, name)) {
            printPrivateOptions(format->priv_class, AV_OPT_FLAG_DECODING_PARAM);
        }
        return;
    }
    const AVOutputFormat* format = av_guess_format(name.c_str(), nullptr, nullptr);
    if (!printFormatHeading("Muxer", format, name)) {
        return;
    }
    if (format->mime_type) {
        std::printf("    Media types: %s\n", format->mime_type);
    }
    if (format->video_codec != AV_CODEC_ID_NONE) {
        std::printf("    Video written as: %s\n", avcodec_get_name(format->video_codec));
    }
    if (format->audio_codec != AV_CODEC_ID_NONE) {
        std::printf("    Sound written as: %s\n", avcodec_get_name(format->audio_codec));
    }
    printPrivateOptions(format->priv_class, AV_OPT_FLAG_ENCODING_PARAM);
}

/// The help of "-h": the option table, then the codec and format options; a topic "decoder=", "encoder=",
/// "demuxer=" or "muxer=" with a name prints that component instead.
int printHelp(const char* topic)
{
    const std::string text = topic ? topic : "";
    const auto equals = text.find('=');
    const std::string kind = text.substr(0, equals);
    const std::string name = equals == std::string::npos ? std::string() : text.substr(equals + 1);
    if (!name.empty() && (kind == "decoder" || kind == "encoder")) {
        printCodecHelp(name, kind == "decoder");
        return OptionExit;
    }
    if (!name.empty() && (kind == "demuxer" || kind == "muxer")) {
        printFormatHelp(name, kind == "demuxer");
        return OptionExit;
    }
    const auto table = buildTable();
    std::printf("The Reelix playback engine\nusage: %s [options] input_file\n\n", ProgramName);
    std::printf("Main options:\n");
    printOptionRows(table, false);
    std::printf("\nAdvanced options:\n");
    printOptionRows(table, true);
    std::printf("\nSee -h decoder=NAME, encoder=NAME, demuxer=NAME or muxer=NAME for one component.\n");
    std::fflush(stdout);
    printPrivateOptions(avcodec_get_class(), AV_OPT_FLAG_DECODING_PARAM);
    printPrivateOptions(avformat_get_class(), AV_OPT_FLAG_DECODING_PARAM);
    printPrivateOptions(sws_get_class(), AV_OPT_FLAG_VIDEO_PARAM);
    printPrivateOptions(swr_get_class(), AV_OPT_FLAG_AUDIO_PARAM);
    return OptionExit;
}

/// Routes an unknown option to the codec, format, scaler or resampler options.
int catchAll(const char* option, const char* argument)
{
    std::string name = option;
    if (const auto colon = name.find(':'); colon != std::string::npos) {
        name.erase(colon);
    }
    const AVClass* codecClass = avcodec_get_class();
    const AVClass* formatClass = avformat_get_class();
    const AVClass* scalerClass = sws_get_class();
    const AVClass* resamplerClass = swr_get_class();
    bool consumed = false;
    const auto findIn = [](const AVClass* cls, const char* optionName) {
        return av_opt_find(const_cast<AVClass**>(&cls), optionName, nullptr, 0,
                           AV_OPT_SEARCH_CHILDREN | AV_OPT_SEARCH_FAKE_OBJ);
    };
    const AVOption* codecOption = findIn(codecClass, name.c_str());
    if (!codecOption && (name[0] == 'v' || name[0] == 'a' || name[0] == 's')) {
        codecOption = findIn(codecClass, name.c_str() + 1);
    }
    if (codecOption) {
        av_dict_set(&gCodecOptions, option, argument, codecOption->type == AV_OPT_TYPE_FLAGS ? AV_DICT_APPEND : 0);
        consumed = true;
    }
    if (const AVOption* formatOption = findIn(formatClass, name.c_str())) {
        if (consumed) {
            av_log(nullptr, AV_LOG_VERBOSE, "Routing option %s to both codec and muxer layer\n", option);
        }
        av_dict_set(&gFormatOptions, option, argument, formatOption->type == AV_OPT_TYPE_FLAGS ? AV_DICT_APPEND : 0);
        consumed = true;
    }
    if (!consumed && findIn(scalerClass, name.c_str())) {
        if (!gScaler) {
            gScaler = sws_alloc_context();
        }
        if (av_opt_set(gScaler, name.c_str(), argument, 0) < 0) {
            av_log(nullptr, AV_LOG_ERROR, "Error setting option %s.\n", option);
            return AVERROR(EINVAL);
        }
        consumed = true;
    }
    if (!consumed && findIn(resamplerClass, name.c_str())) {
        SwrContext* resampler = swr_alloc();
        const int error = av_opt_set(resampler, name.c_str(), argument, 0);
        swr_free(&resampler);
        if (error < 0) {
            av_log(nullptr, AV_LOG_ERROR, "Error setting option %s.\n", option);
            return AVERROR(EINVAL);
        }
        consumed = true;
    }
    if (name == "debug" || name == "fdebug") {
        av_log_set_level(AV_LOG_DEBUG);
    }
    return consumed ? 0 : AVERROR_OPTION_NOT_FOUND;
}

std::vector<OptionDef> buildTable()
{
    EngineSettings& s = settings();
    std::vector<OptionDef> table = {
        {"L", Exit,
         [](const char*, const char*) {
             printLicence();
             return OptionExit;
         },
         "show license", nullptr},
        {"h", Exit | OptionalArg, [](const char*, const char* topic) { return printHelp(topic); }, "show help",
         "topic"},
        {"?", Exit | OptionalArg, [](const char*, const char* topic) { return printHelp(topic); }, "show help",
         "topic"},
        {"help", Exit | OptionalArg, [](const char*, const char* topic) { return printHelp(topic); }, "show help",
         "topic"},
        {"-help", Exit | OptionalArg, [](const char*, const char* topic) { return printHelp(topic); }, "show help",
         "topic"},
        {"version", Exit,
         [](const char*, const char*) {
             printBanner();
             return OptionExit;
         },
         "show version", nullptr},
        {"buildconf", Exit,
         [](const char*, const char*) {
             std::printf("%s\n", avformat_configuration());
             return OptionExit;
         },
         "show build configuration", nullptr},
        {"loglevel", HasArg,
         [](const char*, const char* argument) {
             int level = 0;
             bool repeat = false;
             if (!parseLogLevel(argument, level, repeat)) {
                 return AVERROR(EINVAL);
             }
             av_log_set_flags(repeat ? 0 : AV_LOG_SKIP_REPEATED);
             if (level != INT_MIN) {
                 av_log_set_level(level);
             }
             return 0;
         },
         "set logging level", "loglevel"},
        {"report", 0, [](const char*, const char*) { return openReport(nullptr); }, "generate a report", nullptr},
        {"max_alloc", HasArg,
         [](const char*, const char* argument) {
             char* end = nullptr;
             const unsigned long long value = std::strtoull(argument, &end, 10);
             if (!end || *end) {
                 av_log(nullptr, AV_LOG_FATAL, "Invalid max_alloc \"%s\".\n", argument);
                 return AVERROR(EINVAL);
             }
             av_max_alloc(value);
             return 0;
         },
         "set maximum size of a single allocated block", "bytes"},
        {"cpuflags", HasArg | Expert,
         [](const char*, const char* argument) {
             unsigned flags = av_get_cpu_flags();
             if (av_parse_cpu_caps(&flags, argument) < 0) {
                 return AVERROR(EINVAL);
             }
             av_force_cpu_flags(static_cast<int>(flags));
             return 0;
         },
         "force specific cpu flags", "flags"},
        {"hide_banner", Bool | Expert, boolean(s.hideBanner), "do not show program banner", "hide_banner"},
        {"cache", HasArg,
         [&s](const char* option, const char* argument) {
             // A trace of every session's start, not an error: shown only at the debug level.
             av_log(nullptr, AV_LOG_DEBUG, "opt_cachesize opt=%s,arg=%s\n", option, argument);
             double value = 0;
             if (!parseNumber(option, argument, true, 1, INT_MAX, value)) {
                 return AVERROR(EINVAL);
             }
             // Kilobytes; computed in 64 bits so that large sizes do not wrap.
             s.cacheSize = static_cast<int64_t>(value) * 1024;
             return 0;
         },
         "set buffer size", "KB"},
        {"ac3", HasArg,
         [&s](const char* option, const char* argument) {
             double value = 0;
             if (!parseNumber(option, argument, true, 1, INT_MAX, value)) {
                 return AVERROR(EINVAL);
             }
             s.ac3 = value == 1 ? 1 : 0;
             return 0;
         },
         "set ac3 enable", "flag"},
        {"x", HasArg, ignoredNumber(), "force displayed width", "width"},
        {"y", HasArg, ignoredNumber(), "force displayed height", "height"},
        {"s", HasArg | Video,
         [](const char* option, const char* argument) {
             av_log(nullptr, AV_LOG_WARNING, "Option -s is deprecated, use -video_size.\n");
             return catchAll("video_size", argument) < 0 ? catchAll(option, argument) : 0;
         },
         "set frame size (WxH or abbreviation)", "size"},
        {"fs", Bool, boolean(s.fullScreen), "force full screen", nullptr},
        {"an", Bool, boolean(s.audioDisabled), "disable audio", nullptr},
        {"vn", Bool, boolean(s.videoDisabled), "disable video", nullptr},
        {"ast", HasArg | Expert, integer(s.wantedStream[0], -1, INT_MAX), "select desired audio stream",
         "stream_number"},
        {"vst", HasArg | Expert, integer(s.wantedStream[1], -1, INT_MAX), "select desired video stream",
         "stream_number"},
        {"sst", HasArg | Expert, integer(s.wantedStream[2], -1, INT_MAX), "select desired subtitle stream",
         "stream_number"},
        {"ss", HasArg, time(s.startTime), "seek to a given position in seconds", "pos"},
        {"t", HasArg, time(s.playDuration), "play  \"duration\" seconds of audio/video", "duration"},
        {"bytes", HasArg, integer(s.seekByBytes, INT_MIN, INT_MAX), "seek by bytes 0=off 1=on -1=auto", "val"},
        {"nodisp", Bool, boolean(s.displayDisabled), "disable graphical display", nullptr},
        {"f", HasArg,
         [&s](const char*, const char* argument) {
             if (!av_find_input_format(argument)) {
                 std::fprintf(stderr, "Unknown input format: %s\n", argument);
                 return AVERROR(EINVAL);
             }
             s.forcedFormat = argument;
             return 0;
         },
         "force format", "fmt"},
        {"pix_fmt", HasArg | Expert | Video,
         [](const char*, const char* argument) {
             av_log(nullptr, AV_LOG_WARNING, "Option -pix_fmt is deprecated, use -pixel_format.\n");
             return catchAll("pixel_format", argument);
         },
         "set pixel format", "format"},
        {"stats", Bool | Expert, boolean(s.showStatus), "show status", ""},
        {"bug", HasArg | Expert, integer(s.workaroundBugs, INT_MIN, INT_MAX), "workaround bugs", ""},
        {"fast", Bool | Expert, flag(s.fast), "non spec compliant optimizations", ""},
        {"genpts", Bool | Expert, flag(s.genpts), "generate pts", ""},
        {"drp", HasArg | Expert, integer(s.decoderReorderPts, INT_MIN, INT_MAX),
         "let decoder reorder pts 0=off 1=on -1=auto", ""},
        {"lowres", HasArg | Expert, integer(s.lowres, INT_MIN, INT_MAX), "", ""},
        {"skiploop", HasArg | Expert, integer(s.skipLoopFilter, INT_MIN, INT_MAX), "", ""},
        {"skipframe", HasArg | Expert, integer(s.skipFrame, INT_MIN, INT_MAX), "", ""},
        {"skipidct", HasArg | Expert, integer(s.skipIdct, INT_MIN, INT_MAX), "", ""},
        {"idct", HasArg | Expert, integer(s.idct, INT_MIN, INT_MAX), "set idct algo", "algo"},
        {"ec", HasArg | Expert, integer(s.errorConcealment, INT_MIN, INT_MAX), "set error concealment options",
         "bit_mask"},
        {"sync", HasArg | Expert,
         [&s](const char* option, const char* argument) {
             const std::string value = argument;
             if (value == "audio") {
                 s.sync = SyncType::Audio;
             } else if (value == "video") {
                 s.sync = SyncType::Video;
             } else if (value == "ext") {
                 s.sync = SyncType::External;
             } else {
                 std::fprintf(stderr, "Unknown value for %s: %s\n", option, argument);
                 return AVERROR(EINVAL);
             }
             return 0;
         },
         "set audio-video sync. type (type=audio/video/ext)", "type"},
        {"autoexit", Bool | Expert, flag(s.autoexit), "exit at the end", ""},
        {"exitonkeydown", Bool | Expert, flag(s.exitOnKeyDown), "exit on key down", ""},
        {"exitonmousedown", Bool | Expert, flag(s.exitOnMouseDown), "exit on mouse down", ""},
        {"loop", HasArg | Expert, integer(s.loop, INT_MIN, INT_MAX), "set number of times the playback shall be looped",
         "loop count"},
        {"framedrop", Bool | Expert, flag(s.frameDrop), "drop frames when cpu is too slow", ""},
        {"window_title", HasArg, text(s.windowTitle), "set window title", "window title"},
        {"rdftspeed", HasArg | Audio | Expert, integer(s.rdftSpeedMs, INT_MIN, INT_MAX), "rdft speed", "msecs"},
        {"showmode", HasArg,
         [&s](const char* option, const char* argument) {
             const std::string value = argument;
             if (value == "video") {
                 s.showMode = ShowMode::Video;
             } else if (value == "waves") {
                 s.showMode = ShowMode::Waves;
             } else if (value == "rdft") {
                 s.showMode = ShowMode::Rdft;
             } else {
                 double number = 0;
                 if (!parseNumber(option, argument, true, 0, 2, number)) {
                     return AVERROR(EINVAL);
                 }
                 s.showMode = static_cast<ShowMode>(static_cast<int>(number));
             }
             return 0;
         },
         "select show mode (0 = video, 1 = waves, 2 = RDFT)", "mode"},
        {"default", HasArg | Audio | Video | Expert, catchAll, "generic catch all option", ""},
        {"i", Bool, [](const char*, const char*) { return 0; }, "read specified file", "input_file"},
        {"codec", HasArg,
         [&s](const char* option, const char* argument) {
             const std::string name = option;
             switch (name.back()) {
             case 'a':
                 s.audioCodecName = argument;
                 break;
             case 's':
                 s.subtitleCodecName = argument;
                 break;
             case 'v':
                 s.videoCodecName = argument;
                 break;
             default:
                 break;
             }
             return 0;
         },
         "force decoder", "decoder_name"},
        {"acodec", HasArg | Expert, text(s.audioCodecName), "force audio decoder", "decoder_name"},
        {"scodec", HasArg | Expert, text(s.subtitleCodecName), "force subtitle decoder", "decoder_name"},
        {"vcodec", HasArg | Expert, text(s.videoCodecName), "force video decoder", "decoder_name"},
        {"subfile", HasArg,
         [](const char*, const char* argument) {
             subtitles::setExternalPath(argument ? argument : "");
             return 0;
         },
         "set external subtitle file", "filename"},
    };
    for (const char* listing : {"formats", "codecs", "decoders", "encoders", "bsfs", "protocols", "filters", "pix_fmts",
                                "layouts", "sample_fmts", "colors"}) {
        table.push_back({listing, Exit, [](const char* option, const char*) { return printListing(option); },
                         "show available items", nullptr});
    }
    table.push_back({"v", HasArg, table[7].handler, "set logging level", "loglevel"});
    return table;
}

const OptionDef* findOption(const std::vector<OptionDef>& table, const char* name)
{
    const char* colon = std::strchr(name, ':');
    const size_t length = colon ? static_cast<size_t>(colon - name) : std::strlen(name);
    for (const auto& entry : table) {
        if (std::strlen(entry.name) == length && std::strncmp(entry.name, name, length) == 0) {
            return &entry;
        }
    }
    return nullptr;
}

} // namespace

AVDictionary*& formatOptions()
{
    return gFormatOptions;
}

AVDictionary*& codecOptions()
{
    return gCodecOptions;
}

void resetOptions()
{
    av_dict_free(&gFormatOptions);
    av_dict_free(&gCodecOptions);
    if (gScaler) {
        sws_freeContext(gScaler);
        gScaler = nullptr;
    }
}

bool parseNumber(const char* context, const char* text, bool integer, double minimum, double maximum, double& out)
{
    if (!text) {
        av_log(nullptr, AV_LOG_FATAL, "Expected number for %s but found: %s\n", context, "(null)");
        return false;
    }
    char* end = nullptr;
    const double value = av_strtod(text, &end);
    if (!end || end == text || *end) {
        av_log(nullptr, AV_LOG_FATAL, "Expected number for %s but found: %s\n", context, text);
        return false;
    }
    if (value < minimum || value > maximum) {
        av_log(nullptr, AV_LOG_FATAL, "The value for %s was %s which is not within %f - %f\n", context, text, minimum,
               maximum);
        return false;
    }
    if (integer && static_cast<double>(static_cast<int64_t>(value)) != value) {
        av_log(nullptr, AV_LOG_FATAL, "Expected int for %s but found %s\n", context, text);
        return false;
    }
    out = value;
    return true;
}

bool parseTime(const char* context, const char* text, bool isDuration, int64_t& out)
{
    int64_t value = 0;
    if (!text || av_parse_time(&value, text, isDuration ? 1 : 0) < 0) {
        av_log(nullptr, AV_LOG_FATAL, "Invalid %s specification for %s: %s\n", isDuration ? "duration" : "date",
               context, text ? text : "");
        return false;
    }
    out = value;
    return true;
}

bool parseLogLevel(const char* value, int& level, bool& repeatSkipped)
{
    static const struct {
        const char* name;
        int level;
    } levels[] = {{"quiet", AV_LOG_QUIET},     {"panic", AV_LOG_PANIC},     {"fatal", AV_LOG_FATAL},
                  {"error", AV_LOG_ERROR},     {"warning", AV_LOG_WARNING}, {"info", AV_LOG_INFO},
                  {"verbose", AV_LOG_VERBOSE}, {"debug", AV_LOG_DEBUG}};
    if (!value) {
        return false;
    }
    std::string rest = value;
    repeatSkipped = false;
    if (rest.find("repeat") != std::string::npos) {
        repeatSkipped = true;
    }
    if (rest.rfind("repeat", 0) == 0) {
        rest = rest.substr(6);
        if (!rest.empty() && rest[0] == '+') {
            rest = rest.substr(1);
        }
        if (rest.empty()) {
            level = INT_MIN; // only the repeat flag changes
            return true;
        }
    }
    for (const auto& entry : levels) {
        if (rest == entry.name) {
            level = entry.level;
            return true;
        }
    }
    char* end = nullptr;
    const long number = std::strtol(rest.c_str(), &end, 10);
    if (end && *end == '\0' && !rest.empty()) {
        level = static_cast<int>(number);
        return true;
    }
    av_log(nullptr, AV_LOG_FATAL, "Invalid loglevel \"%s\". Possible levels are numbers or:\n", value);
    for (const auto& entry : levels) {
        av_log(nullptr, AV_LOG_FATAL, "\"%s\"\n", entry.name);
    }
    return false;
}

std::string expandReportName(const std::string& pattern, const std::string& program, const struct tm& time)
{
    std::string name;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size()) {
            const char next = pattern[++i];
            if (next == 'p') {
                name += program;
            } else if (next == 't') {
                char stamp[32];
                std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", time.tm_year + 1900, time.tm_mon + 1,
                              time.tm_mday, time.tm_hour, time.tm_min, time.tm_sec);
                name += stamp;
            } else if (next == '%') {
                name += '%';
            } else {
                name += '%';
                name += next;
            }
        } else {
            name += pattern[i];
        }
    }
    return name;
}

int locateOption(char** argv, int count, const char* name)
{
    const auto table = buildTable();
    for (int i = 1; i < count; ++i) {
        const char* current = argv[i];
        if (!current || current[0] != '-') {
            continue;
        }
        const char* candidate = current + 1;
        if (std::strcmp(candidate, name) == 0 ||
            (std::strncmp(candidate, "no", 2) == 0 && std::strcmp(candidate + 2, name) == 0)) {
            return i;
        }
        const OptionDef* entry = findOption(table, candidate);
        if (!entry && std::strncmp(candidate, "no", 2) == 0) {
            entry = findOption(table, candidate + 2);
        }
        if (entry && (entry->flags & HasArg)) {
            ++i;
        }
    }
    return 0;
}

int parseEngineOptions(char** argv, int count)
{
    // Pre-scan: the report option or its environment variable open the report first.
    if (const char* environment = std::getenv("PLAYER_REPORT")) {
        openReport(environment);
    }
    const auto table = buildTable();
    for (int i = 1; i < count; ++i) {
        const char* current = argv[i];
        if (!current) {
            continue;
        }
        if (current[0] != '-' || current[1] == '\0') {
            // Only the fixed input entry names the input; a stray name here is no option and is ignored.
            std::fprintf(stderr, "Argument '%s' provided as input filename, but '%s' was already specified.\n", current,
                         argv[count] ? argv[count] : "");
            continue;
        }
        const char* name = current + 1;
        const OptionDef* entry = findOption(table, name);
        bool negated = false;
        if (!entry && std::strncmp(name, "no", 2) == 0) {
            entry = findOption(table, name + 2);
            negated = entry && (entry->flags & Bool);
            if (!negated) {
                entry = nullptr;
            }
        }
        const char* argument = nullptr;
        if (!entry || (entry->flags & HasArg)) {
            if (i + 1 >= count || !argv[i + 1]) {
                av_log(nullptr, AV_LOG_ERROR, "Missing argument for option '%s'\n", name);
                return AVERROR(EINVAL);
            }
            argument = argv[++i];
        } else if (entry->flags & Bool) {
            argument = negated ? "0" : "1";
        } else if ((entry->flags & OptionalArg) && i + 1 < count && argv[i + 1] && argv[i + 1][0] != '-') {
            argument = argv[i + 1]; // seen, not taken: the entry after stays what it is
        }
        int result = 0;
        if (entry) {
            result = entry->handler(name, argument);
        } else {
            result = catchAll(name, argument);
            if (result == AVERROR_OPTION_NOT_FOUND) {
                av_log(nullptr, AV_LOG_ERROR, "Unrecognized option '%s'\n", name);
            }
        }
        if (result != 0) {
            return result;
        }
    }
    if (!locateOption(argv, count, "version") && !settings().hideBanner) {
        printBanner();
    }
    return 0;
}

AVDictionary* filterCodecOptions(AVDictionary* options, int codecId, AVFormatContext* context, AVStream* stream,
                                 const AVCodec* codec)
{
    AVDictionary* result = nullptr;
    const AVClass* codecClass = avcodec_get_class();
    if (!codec) {
        codec = avcodec_find_decoder(static_cast<AVCodecID>(codecId));
    }
    char prefix = 0;
    switch (stream->codecpar->codec_type) {
    case AVMEDIA_TYPE_VIDEO:
        prefix = 'v';
        break;
    case AVMEDIA_TYPE_AUDIO:
        prefix = 'a';
        break;
    case AVMEDIA_TYPE_SUBTITLE:
        prefix = 's';
        break;
    default:
        break;
    }
    const AVDictionaryEntry* entry = nullptr;
    while ((entry = av_dict_get(options, "", entry, AV_DICT_IGNORE_SUFFIX))) {
        std::string key = entry->key;
        if (const auto colon = key.find(':'); colon != std::string::npos) {
            const int match = avformat_match_stream_specifier(context, stream, key.c_str() + colon + 1);
            if (match < 0) {
                av_log(nullptr, AV_LOG_ERROR, "Invalid stream specifier: %s.\n", key.c_str() + colon + 1);
                continue;
            }
            if (match == 0) {
                continue;
            }
            key.erase(colon);
        }
        const auto found = [&](const char* name) {
            return av_opt_find(const_cast<AVClass**>(&codecClass), name, nullptr, 0,
                               AV_OPT_SEARCH_CHILDREN | AV_OPT_SEARCH_FAKE_OBJ) != nullptr ||
                   (codec && codec->priv_class &&
                    av_opt_find(const_cast<AVClass**>(&codec->priv_class), name, nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ) !=
                        nullptr);
        };
        if (found(key.c_str())) {
            av_dict_set(&result, key.c_str(), entry->value, 0);
        } else if (prefix && key[0] == prefix && found(key.c_str() + 1)) {
            av_dict_set(&result, key.c_str() + 1, entry->value, 0);
        }
    }
    return result;
}

AVDictionary** streamInfoOptions(AVFormatContext* context, AVDictionary* options)
{
    if (!context->nb_streams) {
        return nullptr;
    }
    auto** result = static_cast<AVDictionary**>(av_calloc(context->nb_streams, sizeof(AVDictionary*)));
    if (!result) {
        return nullptr;
    }
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        result[i] =
            filterCodecOptions(options, context->streams[i]->codecpar->codec_id, context, context->streams[i], nullptr);
    }
    return result;
}

void freeStreamOptions(AVDictionary** options, int count)
{
    if (!options) {
        return;
    }
    for (int i = 0; i < count; ++i) {
        av_dict_free(&options[i]);
    }
    av_free(options);
}

} // namespace player::engine
