#pragma once
/// Crash capture of the statistics kit: fatal signals and uncaught exceptions leave a raw record in a spool file,
/// which the next launch turns into a crash record of the log before anything is sent.

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <vector>

namespace statistics {

inline constexpr const char* kSignalExceptionName = "UncaughtExceptionHandlerSignalExceptionName";
/// Crashes of one process beyond this many are not recorded; the process still ends by its own signal.
inline constexpr int kMaxHandledCrashes = 10;

class KorvoUsageStatExceptionHandler {
public:
    /// Handles abort, illegal instruction, segmentation fault, floating-point error and bus error on an alternate
    /// stack, and uncaught exceptions through the terminate handler. Broken pipes stay ignored, as the toolkit needs.
    /// The spool lies in the current sandbox's Library folder.
    static void registerUncaughtExceptionHandler();
    /// Back to the default action for those signals, and to the terminate handler that was there before.
    static void unregisterUncaughtExceptionHandler();
    static bool isRegistered();
    /// A hook that runs first when a crash is handled; it does nothing.
    static void validateAndSaveCriticalApplicationData();

    /// The "v" of later crash records.
    static void setRecordedVersion(const QString& version);

    /// Crash records ("t", "c", "y", "v") spooled by earlier runs; the spool is removed.
    static std::vector<QVariantMap> takeSpooledCrashRecords();

    /// The readable report of a crash; a signal has no exception, so name and reason print as "(null)".
    static QString report(const QString& name, const QString& reason, const QStringList& stackLines);
};

} // namespace statistics
