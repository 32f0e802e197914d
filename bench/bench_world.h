#pragma once
/// What the service-bound figures share: a temporary data folder opened as the app's sandbox, and ways to wait and
/// to read the process's CPU time.

#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <memory>

namespace platform {
class Registry;
class Sandbox;
} // namespace platform

namespace bench {

class BenchWorld {
public:
    BenchWorld();
    ~BenchWorld();
    BenchWorld(const BenchWorld&) = delete;
    BenchWorld& operator=(const BenchWorld&) = delete;

    /// Empty when the folder and the sandbox opened; else what failed.
    QString failure() const { return failure_; }
    /// A path inside the temporary folder.
    QString file(const QString& name) const;

private:
    QTemporaryDir folder_;
    std::unique_ptr<platform::Registry> registry_;
    std::shared_ptr<platform::Sandbox> sandbox_;
    QString failure_;
};

/// How often the wait looks at its condition between events.
constexpr std::chrono::milliseconds DefaultLookPeriod{10};

/// Runs the event loop and the main queue until `done` holds or `limitSeconds` pass; whether it held. Conditions
/// that other threads change without an event are looked at every `lookPeriod`; a caller whose condition wakes
/// the main queue when it changes can pass a long period, so that the wait itself costs next to nothing.
bool runUntil(const std::function<bool()>& done, double limitSeconds,
              std::chrono::milliseconds lookPeriod = DefaultLookPeriod);

/// CPU seconds used by every thread of this process so far.
double processCpuSeconds();

} // namespace bench
