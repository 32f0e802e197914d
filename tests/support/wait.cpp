#include "support/wait.h"

#include "platform/runtime/clock.h"
#include "platform/runtime/dispatch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace testsupport {

void processEvents()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    platform::drainMainQueue();
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
        if (elapsed.elapsed() > limit.count()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        platform::drainMainQueue();
        if (!condition()) {
            QThread::msleep(1);
        }
    }
    return true;
}

bool advanceUntil(platform::ManualClock& clock, const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    return waitUntil(
        [&] {
            if (condition()) {
                return true;
            }
            clock.advance(std::chrono::seconds(1));
            return false;
        },
        limit);
}

} // namespace testsupport
