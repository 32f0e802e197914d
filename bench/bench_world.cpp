#include "bench_world.h"

#include "platform/runtime/dispatch.h"
#include "platform/runtime/registry.h"
#include "platform/storage/sandbox.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <chrono>

#include <sys/resource.h>

#include <cstdlib>

namespace bench {

BenchWorld::BenchWorld() : registry_(std::make_unique<platform::Registry>())
{
    // The keychain lives in the data folder; the desktop's secret service is not asked.
    setenv("REELIX_KEYCHAIN", "file", 1);
    if (!folder_.isValid()) {
        failure_ = QStringLiteral("no temporary folder");
        return;
    }
    auto opened = platform::Sandbox::open(file(QStringLiteral("data")));
    if (!opened) {
        failure_ = QStringLiteral("the data folder did not open");
        return;
    }
    sandbox_ = opened.value();
    platform::Sandbox::setCurrent(sandbox_);
}

BenchWorld::~BenchWorld()
{
    platform::Sandbox::setCurrent(nullptr);
    sandbox_.reset();
    registry_.reset();
}

QString BenchWorld::file(const QString& name) const
{
    return folder_.filePath(name);
}

bool runUntil(const std::function<bool()>& done, double limitSeconds, std::chrono::milliseconds lookPeriod)
{
    QElapsedTimer elapsed;
    elapsed.start();
    // The loop sleeps until an event comes (the main queue's turns are events); the timer looks at `done` now and
    // then, for conditions that other threads change without an event.
    QTimer look;
    look.start(lookPeriod);
    while (!done()) {
        if (elapsed.elapsed() > limitSeconds * 1000) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        platform::drainMainQueue();
    }
    return true;
}

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

} // namespace bench
