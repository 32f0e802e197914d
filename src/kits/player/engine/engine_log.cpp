#include "kits/player/engine/engine_log.h"

#include "platform/media/library_log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

extern "C" {
#include <libavutil/log.h>
}

namespace player::engine {

namespace {
std::atomic_int gSdkLevel{0};

int mappedLevel(int engineLevel)
{
    switch (engineLevel) {
    case 0:
        return AV_LOG_VERBOSE;
    case 1:
        return AV_LOG_DEBUG;
    case 2:
        return AV_LOG_INFO;
    case 3:
        return AV_LOG_WARNING;
    default:
        return AV_LOG_ERROR;
    }
}
} // namespace

void setSdkLogLevel(int level)
{
    gSdkLevel = level;
}

int sdkLogLevel()
{
    return gSdkLevel;
}

int ffmpegLevelFor(int engineLevel)
{
    const int sdk = gSdkLevel;
    if (sdk <= 0 || sdk > 5 || engineLevel < 0 || engineLevel > 4) {
        return -1;
    }
    if (sdk == 1) {
        return engineLevel == 4 ? AV_LOG_ERROR : -1;
    }
    // Level 2 passes 3 and 4, level 3 passes 2 to 4, and so on.
    return engineLevel >= 5 - sdk ? mappedLevel(engineLevel) : -1;
}

void coreLog(int level, const char* format, ...)
{
    const int target = ffmpegLevelFor(level);
    if (target < 0) {
        return;
    }
    char buffer[MaxLogMessage + 2];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(buffer, MaxLogMessage + 1, format, arguments);
    va_end(arguments);
    // Passed as an argument, never as a format, so a percent sign in a URL comes out unchanged.
    av_log(nullptr, target, "%s", buffer);
}

void applyLibraryLogLevel()
{
    av_log_set_flags(AV_LOG_SKIP_REPEATED);
    av_log_set_level(gSdkLevel >= 5 ? AV_LOG_DEBUG : AV_LOG_ERROR);
    platform::media::resetLibraryLogRepeats();
    platform::media::limitLibraryLog();
}

} // namespace player::engine
