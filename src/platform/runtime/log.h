#pragma once
/// Levelled logging to standard error, with a sink that tests can replace. Never log tokens or keys.

#include <QString>

#include <functional>

namespace platform {

enum class LogLevel : int { Debug = 0, Info = 1, Warning = 2, Error = 3 };

void log(LogLevel level, const char* category, const QString& message);

inline void logDebug(const char* category, const QString& message)
{
    log(LogLevel::Debug, category, message);
}
inline void logInfo(const char* category, const QString& message)
{
    log(LogLevel::Info, category, message);
}
inline void logWarning(const char* category, const QString& message)
{
    log(LogLevel::Warning, category, message);
}
inline void logError(const char* category, const QString& message)
{
    log(LogLevel::Error, category, message);
}

/// Messages below this level are dropped; REELIX_LOG=debug|info|warning|error sets it at start.
void setLogLevel(LogLevel level);

using LogSink = std::function<void(LogLevel, const char* category, const QString& message)>;
/// Replaces the standard-error sink; an empty sink restores it.
void setLogSink(LogSink sink);

} // namespace platform
