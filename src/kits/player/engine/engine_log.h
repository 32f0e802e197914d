#pragma once
/// The engine's levelled log: formats a message and passes it to FFmpeg's log as the SDK log level allows.

#include <string>

namespace player::engine {

enum class EngineLogLevel : int { Verbose = 0, Debug = 1, Info = 2, Warning = 3, Error = 4 };

/// Longest message passed on; longer ones are cut.
constexpr int MaxLogMessage = 510;

/// The SDK log level from argument entry 11: 0 (or above 5) passes nothing, 1 errors only, 5 everything.
void setSdkLogLevel(int level);
int sdkLogLevel();

/// FFmpeg's log level for an engine level that the SDK level passes on, or -1 when it is dropped.
int ffmpegLevelFor(int engineLevel);

void coreLog(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

/// Sets FFmpeg's process-wide level for a session (error, or debug when the SDK level is 5 or more) and puts the
/// platform's repeat limit in front of its log, its counts cleared.
void applyLibraryLogLevel();

} // namespace player::engine

#define CORE_LOG(level, ...)                                                                                           \
    ::player::engine::coreLog(static_cast<int>(::player::engine::EngineLogLevel::level), __VA_ARGS__)
