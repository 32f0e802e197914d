#pragma once
/// Runs the statistics kit's sessions, page views and events, follows the app to the background and back, and
/// decides when the log is sent.

#include "kits/statistics/korvo_usage_stat_log_manager.h"

#include "platform/runtime/connection.h"
#include "platform/runtime/timer.h"

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>

namespace statistics {

class KorvoUsageStat;

inline constexpr const char* kLastVisitPageKey = "KorvoUsageStatLogLastVisitPageKey";
inline constexpr const char* kInvalidAppKey = "Invalid AppKey";

/// Raised when the kit records before it has been started with an app key: a fault of the integrating app.
class InvalidAppKeyException : public std::logic_error {
public:
    InvalidAppKeyException() : std::logic_error(kInvalidAppKey) {}
    QString name() const { return QString::fromLatin1(kInvalidAppKey); }
    QString reason() const { return QString::fromLatin1(kInvalidAppKey); }
};

/// One visit of the app: from its start to the moment it last went away, with the page views finished in it.
class KorvoUsageStatSession {
public:
    void start();
    /// Sets the end to now, once started.
    void end();
    void addPageView(const QVariantMap& pageView);
    QVariantMap dictionaryRepresentation() const;

    qint64 sStart() const { return sStart_; }
    qint64 sEnd() const { return sEnd_; }
    QString Id() const { return id_; }
    QVariantList pageViews() const { return pageViews_; }
    int logSentCount() const { return logSentCount_; }
    void setLogSentCount(int count) { logSentCount_ = count; }
    /// Safe from the sending thread.
    void raiseLogSentCount() { ++logSentCount_; }

private:
    qint64 sStart_ = -1;
    qint64 sEnd_ = -1;
    QString id_;
    QVariantList pageViews_;
    std::atomic_int logSentCount_{0};
};

class KorvoUsageStatController {
public:
    static constexpr int kDailySeconds = 86400;
    static constexpr int kMaxTimerHours = 24;
    static constexpr auto kDefaultTimerPeriod = std::chrono::hours(1);

    KorvoUsageStatController();
    KorvoUsageStatController(const KorvoUsageStatController&) = delete;
    KorvoUsageStatController& operator=(const KorvoUsageStatController&) = delete;

    static KorvoUsageStatController& sharedController();

    void setStatTracker(KorvoUsageStat* tracker) { statTracker_.store(tracker); }
    KorvoUsageStat* statTracker() const { return statTracker_.load(); }

    /// Marks the kit started, keeps the key and checks it.
    void setAppId(const QString& appId);
    QString appId() const { return appId_; }
    bool started() const { return started_; }
    /// Throws InvalidAppKeyException for a missing or empty key.
    void checkAppKey() const;

    void startSession();
    void endSession();
    void startPageView(const QString& name);
    void endPageView(const QString& name, bool syncToCache);
    /// Starts again the page view that going to the background ended; nothing when none was under way then.
    void startWithLastPageView();

    void logEvent(const QString& eventId, const QString& label);
    void logEventStart(const QString& eventId, const QString& label);
    void logEventEnd(const QString& eventId, const QString& label);
    void logEventWithDurationTime(const QString& eventId, const QString& label, quint64 durationMs);

    /// Applies the send strategy once, at start.
    void startSendTimer();
    void sendLog();
    /// The period of strategy 2's timer, or none when no timer runs.
    std::optional<std::chrono::seconds> sendTimerPeriod() const { return timerPeriod_; }

    void enteredBackground();
    void enteredForeground();
    void successSendLong();

    void recordLastVistePageViewName(const QString& name);
    QString getLastVisitPageViewName() const;
    void resetLastVisitPageViewName();

    std::shared_ptr<KorvoUsageStatSession> session() const;
    std::optional<QVariantMap> currentPageView() const { return currentPageView_; }
    QVariantList eventArray() const { return eventArray_; }

private:
    SendContext sendContext() const;
    bool debug() const;
    void trace(const QString& line) const;
    void setSession(std::shared_ptr<KorvoUsageStatSession> session);

    QString appId_;
    std::shared_ptr<KorvoUsageStatSession> session_;
    mutable std::mutex sessionMutex_; // the sending thread reads the session to count an upload
    std::optional<QVariantMap> currentPageView_;
    std::atomic<KorvoUsageStat*> statTracker_{nullptr}; // read on the log store's thread too
    QVariantList eventArray_;
    bool started_ = false;
    bool pageEndedByLeaving_ = false;
    platform::Timer timerSendStats_;
    std::optional<std::chrono::seconds> timerPeriod_;
    platform::Connection backgroundObserver_;
    platform::Connection foregroundObserver_;
    platform::Connection sentObserver_;
};

} // namespace statistics
