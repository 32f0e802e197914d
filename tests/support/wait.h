#pragma once
/// Waiting in tests: the main thread keeps running its event loop and main queue while a condition is awaited.

#include <chrono>
#include <functional>

namespace platform {
class ManualClock;
}

namespace testsupport {

/// Runs the event loop until `condition` holds or `limit` of real time has passed; returns whether it held.
/// The limit is a safety net against hangs, not a measure of speed.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(20));

/// Moves a manual clock on a second at a time, with the event loop running between steps, until `condition`
/// holds (or the real-time limit passes). For time-outs that another thread arms on its own time: one step
/// may come before that thread has noted its last activity, so a single jump could fall short.
bool advanceUntil(platform::ManualClock& clock, const std::function<bool()>& condition,
                  std::chrono::milliseconds limit = std::chrono::seconds(20));

/// Runs the event loop for the work that is ready now.
void processEvents();

} // namespace testsupport

#define WAIT_UNTIL(condition)                                                                                          \
    ASSERT_TRUE(::testsupport::waitUntil([&] { return static_cast<bool>(condition); }))                                \
        << "never became true: " #condition
