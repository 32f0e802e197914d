#pragma once
/// The statistics kit's front: the app configures it, starts it with its app key and reports page views and events.

#include <QString>

#include <mutex>

namespace statistics {

/// When logs are sent.
enum class LogStrategy : int { AtStart = 0, Daily = 1, OnTimer = 2 };

class KorvoUsageStat {
public:
    static constexpr int kDefaultResumeInterval = 30;
    static constexpr int kMaxResumeInterval = 600;

    /// Made by defaultStat(), together with the controller and the log store.
    KorvoUsageStat();
    /// Lets the log store finish what is queued before the controller forgets this facade.
    ~KorvoUsageStat();
    KorvoUsageStat(const KorvoUsageStat&) = delete;
    KorvoUsageStat& operator=(const KorvoUsageStat&) = delete;

    static KorvoUsageStat& defaultStat();

    /// Ignored for an empty key or once started; fills the cuid from the kept device id unless the app set one.
    void startWithAppId(const QString& appKey);

    void pageviewStartWithName(const QString& name);
    void pageviewEndWithName(const QString& name);
    void logEvent(const QString& eventId, const QString& label);
    void eventStart(const QString& eventId, const QString& label);
    void eventEnd(const QString& eventId, const QString& label);
    void logEventWithDurationTime(const QString& eventId, const QString& label, quint64 durationMs);

    void setEnableExceptionLog(bool enabled);
    bool enableExceptionLog() const;

    /// Clamped to 0…600 seconds.
    void setSessionResumeInterval(int seconds);
    int sessionResumeInterval() const;

    void setChannelId(const QString& channelId);
    QString channelId() const;
    /// 0 at start, 1 daily, 2 on a timer; any other value sends nothing by itself.
    void setLogStrategy(int strategy);
    int logStrategy() const;
    void setLogSendInterval(int hours);
    int logSendInterval() const;
    void setLogSendWifiOnly(bool wifiOnly);
    bool logSendWifiOnly() const;
    void setEnableDebugOn(bool on);
    bool enableDebugOn() const;
    void setCuid(const QString& cuid);
    QString cuid() const;
    void setShortAppVersion(const QString& version);
    QString shortAppVersion() const;
    void setAdid(const QString& adid);
    QString adid() const;

private:
    mutable std::mutex mutex_; // the log store's thread reads the header facts
    int sessionResumeInterval_ = kDefaultResumeInterval;
    bool enableExceptionLog_ = false;
    QString channelId_;
    int logStrategy_ = static_cast<int>(LogStrategy::AtStart);
    int logSendInterval_ = 1;
    bool logSendWifiOnly_ = false;
    bool enableDebugOn_ = false;
    QString cuid_;
    QString shortAppVersion_;
    QString adid_;
};

} // namespace statistics
