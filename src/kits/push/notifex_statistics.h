#pragma once
/// Push statistics: what happens to the push kit is counted as actions, kept in a cache file until delivered,
/// and posted with device, network and app facts to the push statistics endpoint.

#include "platform/runtime/dispatch.h"

#include <QByteArray>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace push {

inline constexpr const char* kStatisticsCacheFile = "push_statistics_log.plist";
inline constexpr int kStatsDisabledCode = 50009;
inline constexpr auto kPostTimeout = std::chrono::seconds(500);

enum class ActionType : int { Push = 1, Api = 2 };

/// One counted action, stamped with its time and the network at its creation.
class Behavior {
public:
    virtual ~Behavior() = default;

    /// A fresh action from {"action_type": 1 or 2, …}; none for any other type.
    static std::shared_ptr<Behavior> BehaviorFromDictionary(const QVariantMap& dictionary);
    /// An action restored from its cached form; none for any other type.
    static std::shared_ptr<Behavior> BehaviorFromCache(const QVariantMap& cached);

    /// The action as it is posted; entries without a value are left out.
    virtual QVariantMap toDictionary() const = 0;
    /// The posted form plus "action_type".
    QVariantMap dumpCache() const;
    ActionType getActionType() const { return type_; }

    qint64 timestamp() const { return timestamp_; }
    QString netStatus() const { return netStatus_; }
    QString actionName() const { return actionName_; }

protected:
    explicit Behavior(ActionType type);
    void restoreBase(const QVariantMap& cached);
    QVariantMap baseDictionary() const;

    qint64 timestamp_ = 0;
    QString netStatus_;
    ActionType type_;
    QString actionName_;
};

class ApiBehavior final : public Behavior {
public:
    ApiBehavior() : Behavior(ActionType::Api) {}
    void initWithDictionary(const QVariantMap& dictionary);
    void initByCache(const QVariantMap& cached);
    QVariantMap toDictionary() const override;

    std::optional<QString> requestId;
    std::optional<QString> errorCode;
};

class PushBehavior final : public Behavior {
public:
    PushBehavior() : Behavior(ActionType::Push) {}
    void initWithDictionary(const QVariantMap& dictionary);
    void initByCache(const QVariantMap& cached);
    QVariantMap toDictionary() const override;

    std::optional<QString> msgLength;
};

struct NotifexStatisticsResponse {
    int errorCode = 0;
    QString errorMessage;
};

struct NetworkInfoData {
    QString providerName;
    QString mcc;
    QString mnc;
};

class NotifexStatisticsPoster {
public:
    /// Posts the body to "/pushlog" and waits for the answer: -1 without an "error_code", else that code.
    static NotifexStatisticsResponse sendLogData(const QByteArray& body);
};

class NotifexStatisticsManager {
public:
    /// Loads the undelivered actions of the cache file.
    NotifexStatisticsManager();
    ~NotifexStatisticsManager(); // finishes what is queued
    NotifexStatisticsManager(const NotifexStatisticsManager&) = delete;
    NotifexStatisticsManager& operator=(const NotifexStatisticsManager&) = delete;

    static NotifexStatisticsManager& sharedManager();

    /// Keeps the action and tries to deliver everything, on the manager's own queue. Dropped while statistics
    /// are off; none is ignored.
    static void addAction(const std::shared_ptr<Behavior>& action);
    void add(std::shared_ptr<Behavior> action);

    /// Waits until what was asked so far has run; for orderly ends and tests.
    void waitUntilIdle();
    int actionCount() const;

    /// The upload JSON and the form body that carries it.
    QVariantMap generateWholeJsonData() const;
    QByteArray generateEneryptData() const;
    static QByteArray generateZipData(const QByteArray& json);
    static QString encodeURL(const QString& text);
    static NetworkInfoData getCellularProviderName();
    /// The IPv4 address of "en0", else of "pdp_ip0", else "0.0.0.0".
    static QString getIPAddress();
    static QString platformString();

    /// Answers YES once.
    static bool checkFirstTimeUpload();

private:
    void checkStatSend();
    QVariantMap generateCommonData() const;
    QVariantMap generateUserDevice() const;
    QVariantMap generateUserNetwork() const;
    QVariantMap generateChannelInfo() const;
    QVariantList generateAppinfoData() const;
    QVariantList generateUserActionData() const;
    static QString generateProtocolVersionData();
    static QString cachePath();
    static QVariantList readCache();
    static void writeCache(const QVariantList& cache);

    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Behavior>> actions_;
    platform::SerialQueue queue_{QStringLiteral("push.statistics")};
};

} // namespace push
