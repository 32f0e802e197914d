#include "platform/ui/frame_time_log.h"

#include "platform/runtime/log.h"

#include <pthread.h>

namespace ui {

namespace {

long long microsecondsOf(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

} // namespace

std::unique_ptr<FrameTimeLog> FrameTimeLog::fromEnvironment()
{
    const QString path = qEnvironmentVariable("REELIX_FRAME_TIMES");
    clockid_t clock{};
    if (path.isEmpty() || pthread_getcpuclockid(pthread_self(), &clock) != 0) {
        return nullptr;
    }
    std::unique_ptr<FrameTimeLog> log(new FrameTimeLog(path, clock));
    if (!log->file_.isOpen()) {
        platform::logWarning("ui", "the frame times cannot be written to " + path);
        return nullptr;
    }
    return log;
}

FrameTimeLog::FrameTimeLog(const QString& path, clockid_t mainThreadClock)
    : file_(path), mainThreadClock_(mainThreadClock), lastMicroseconds_(microsecondsOf(mainThreadClock))
{
    (void)file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text);
}

void FrameTimeLog::frameShown()
{
    const long long now = microsecondsOf(mainThreadClock_);
    file_.write(QByteArray::number(now - lastMicroseconds_) + '\n');
    file_.flush();
    lastMicroseconds_ = now;
}

} // namespace ui
