#pragma once
/// Keeps the statistics log (sessions, events, crash records) in the user defaults and uploads it, gzip-compressed,
/// to the statistics endpoint; every put and send runs in call order on one queue of its own.

#include "platform/runtime/dispatch.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <optional>

namespace statistics {

// User-defaults keys of the log.
inline constexpr const char* kLogKey = "KorvoUsageStatLogKey";
inline constexpr const char* kOldLogsKey = "KorvoUsageStatLogOldKey";
inline constexpr const char* kInprogressSessionKey = "KorvoUsageStatLogInprogressSession";
inline constexpr const char* kLastSendKey = "KorvoUsageStatLogLastTS";
inline constexpr const char* kSentIndexKey = "KorvoUsageStatLogIndexPerSession";

/// Posted (no object) on the sending queue after each successful upload.
inline constexpr const char* kSuccessSendLongNotification = "KorvUsageStatSuccessSendLong";

inline constexpr qsizetype kRollOverSize = 204800;
inline constexpr qsizetype kCrashRecordsCap = 5120;
inline constexpr auto kUploadTimeout = std::chrono::seconds(10);
inline constexpr const char* kKitVersion = "3.3.2.2";

/// What the header of an upload says of the app, taken from the facade when the send is asked for.
struct SendContext {
    QString channelId;
    QString cuid;
    QString shortAppVersion;
    QString adid;
    bool wifiOnly = false;
    qint64 sessionStart = 0; // ms; 0 without a session
    bool debug = false;
};

/// Milliseconds since 1970 by the platform clock, rounded.
qint64 nowMs();

class KorvoUsageStatLogManager {
public:
    KorvoUsageStatLogManager();
    ~KorvoUsageStatLogManager(); // finishes what is queued
    KorvoUsageStatLogManager(const KorvoUsageStatLogManager&) = delete;
    KorvoUsageStatLogManager& operator=(const KorvoUsageStatLogManager&) = delete;

    /// The manager of the current registry. Its creation folds crash records spooled by the last run into "ex".
    static KorvoUsageStatLogManager& sharedManager();

    /// Each put takes the record as it is at the call and applies it after the puts before it.
    void putSession(const QVariantMap& sessionRecord);
    void putEvent(const QVariantMap& event);
    void putEventWithDurationTime(const QVariantMap& event);
    /// Applied at once on the calling thread.
    void putException(const QVariantMap& crashRecord);

    void putInprogressSession(const QString& sessionId);
    /// The current log's session record whose "i" is the stored Id, or none.
    std::optional<QVariantMap> getInprogressSession() const;

    /// Sends the old logs, then the current one, after what is queued.
    void sendLog(const SendContext& context);

    /// Waits until every put and send asked for so far has run; for orderly ends and tests.
    void waitUntilIdle();

    qint64 lastSendTimestamp() const; // ms; -1 when never sent
    void setLastSendTimestamp(qint64 ms);
    int logSentIndexPerSession() const;
    void setLogSentIndexPerSession(int index);
    /// Queued after the puts and sends asked for before it.
    void resetLogSentIndexPerSession();

    void setAppId(const QString& appId);
    QString appId() const;
    void setDebug(bool on) { debug_ = on; }

    static QVariantMap createBlankLog();
    QVariantMap createLogHeader(const SendContext& context) const;
    /// Length in bytes of the current log written as JSON.
    qsizetype logSize() const;
    /// Length of a map, list or text written as JSON; 0 for anything else or when writing fails.
    static qsizetype getOBJSizeForJSON(const QVariant& value);
    /// gzip with the default level; empty data stays empty.
    static QByteArray gzipDeflate(const QByteArray& data);

private:
    void syncPutSession(const QVariantMap& record);
    void syncPutEvent(QVariantMap event);
    void syncPutEventWithDurationTime(const QVariantMap& event);
    void syncPutException(const QVariantMap& record);
    void syncSendAllLog(const SendContext& context);
    bool syncSendLog(const QVariantMap& log, const SendContext& context);
    QVariantMap currentLog() const;
    void storeCurrentLog(const QVariantMap& log);
    void trace(const QString& line) const;

    struct State;
    std::unique_ptr<State> state_;
    std::atomic_bool debug_{false};
};

} // namespace statistics
