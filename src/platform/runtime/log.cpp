#include "platform/runtime/log.h"

#include <QDateTime>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace platform {

namespace {

LogLevel levelFromEnvironment()
{
    const char* text = std::getenv("REELIX_LOG");
    if (!text) {
        return LogLevel::Warning;
    }
    if (std::strcmp(text, "debug") == 0) {
        return LogLevel::Debug;
    }
    if (std::strcmp(text, "info") == 0) {
        return LogLevel::Info;
    }
    if (std::strcmp(text, "error") == 0) {
        return LogLevel::Error;
    }
    return LogLevel::Warning;
}

std::atomic<LogLevel> minimumLevel{levelFromEnvironment()};
std::mutex sinkMutex;
LogSink customSink;

const char* levelName(LogLevel level)
{
    switch (level) {
    case LogLevel::Debug:
        return "debug";
    case LogLevel::Info:
        return "info";
    case LogLevel::Warning:
        return "warning";
    case LogLevel::Error:
        return "error";
    }
    return "?";
}

} // namespace

void log(LogLevel level, const char* category, const QString& message)
{
    if (level < minimumLevel.load()) {
        return;
    }
    std::lock_guard lock(sinkMutex);
    if (customSink) {
        customSink(level, category, message);
        return;
    }
    const auto stamp = QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz")).toUtf8();
    std::fprintf(stderr, "%s %s [%s] %s\n", stamp.constData(), levelName(level), category,
                 message.toUtf8().constData());
}

void setLogLevel(LogLevel level)
{
    minimumLevel.store(level);
}

void setLogSink(LogSink sink)
{
    std::lock_guard lock(sinkMutex);
    customSink = std::move(sink);
}

} // namespace platform
