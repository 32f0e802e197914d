#pragma once
/// What the service-bound figures share: a temporary data folder opened as the app's sandbox, and ways to wait and
/// to read the process's CPU time.

#include <QString>
#include <QTemporaryDir>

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

/// Runs the event loop and the main queue until `done` holds or `limitSeconds` pass; whether it held.
bool runUntil(const std::function<bool()>& done, double limitSeconds);

/// CPU seconds used by every thread of this process so far.
double processCpuSeconds();

} // namespace bench
