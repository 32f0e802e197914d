#pragma once
/// A measuring aid: when REELIX_FRAME_TIMES names a file, every frame the screen shows appends one line to it,
/// the CPU time in microseconds that the main thread spent since the frame before. Benchmarks read it; without
/// the variable nothing is measured or written.

#include <QFile>

#include <ctime>
#include <memory>

namespace ui {

class FrameTimeLog {
public:
    /// The log named by the environment, or null; made on the main thread, whose time it measures.
    static std::unique_ptr<FrameTimeLog> fromEnvironment();

    /// Called once per frame shown, from any thread.
    void frameShown();

private:
    FrameTimeLog(const QString& path, clockid_t mainThreadClock);

    QFile file_;
    clockid_t mainThreadClock_;
    long long lastMicroseconds_ = 0;
};

} // namespace ui
