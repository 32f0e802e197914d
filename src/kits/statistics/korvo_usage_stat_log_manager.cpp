#include "kits/statistics/korvo_usage_stat_log_manager.h"

#include "kits/statistics/korvo_tallyo_udid.h"
#include "kits/statistics/korvo_usage_stat_exception_handler.h"

#include "platform/crypto/gzip.h"
#include "platform/net/http_client.h"
#include "platform/net/reachability.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/log.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/registry.h"
#include "platform/storage/deployment.h"
#include "platform/storage/json.h"
#include "platform/storage/keychain.h"
#include "platform/storage/user_defaults.h"

#include <cmath>
#include <map>
#include <mutex>

namespace statistics {

namespace {

constexpr const char* kCategory = "statistics";
constexpr const char* kHostName = "statistics";
constexpr const char* kUploadPath = "/app.gif";
constexpr int kSuccessStatus = 200;
constexpr qint64 kMsPerHour = 3600000;

platform::UserDefaults& defaults()
{
    return platform::UserDefaults::standard();
}

QString key(const char* name)
{
    return QString::fromLatin1(name);
}

QVariantList listOf(const QVariantMap& log, const char* name)
{
    return log.value(key(name)).toList();
}

/// The hour a record falls in: its time divided by an hour, rounded to the nearest whole hour.
qint64 hourOf(const QVariant& time)
{
    return static_cast<qint64>(std::llround(time.toDouble() / kMsPerHour));
}

} // namespace

qint64 nowMs()
{
    return static_cast<qint64>(std::llround(platform::secondsSince1970() * 1000.0));
}

struct KorvoUsageStatLogManager::State {
    mutable std::mutex lock; // held by every put and send, so a put never sees a half-sent log
    mutable std::mutex appIdMutex;
    QString appId;
    // The last record put for each session id, kept until its put has run: a read right after a put
    // sees what was put, not the stored log that still waits behind a send.
    mutable std::mutex pendingMutex;
    std::map<QString, std::pair<QVariantMap, quint64>> pendingSessions; // id -> record, its put's number
    quint64 putCount = 0;
    platform::SerialQueue queue{QStringLiteral("statistics.log")};
};

KorvoUsageStatLogManager::KorvoUsageStatLogManager() : state_(std::make_unique<State>())
{
    // What the queue uses is made first, so that the registry ends it after this manager's last send.
    platform::HttpClient::shared();
    platform::Deployment::shared();
    platform::Reachability::shared();
    platform::Keychain::shared();
    if (!defaults().contains(key(kLogKey))) {
        storeCurrentLog(createBlankLog());
    }
    // Crashes of the last run were spooled raw; they join "ex" before anything can be sent.
    for (const QVariantMap& record : KorvoUsageStatExceptionHandler::takeSpooledCrashRecords()) {
        putException(record);
    }
}

KorvoUsageStatLogManager::~KorvoUsageStatLogManager()
{
    waitUntilIdle();
}

KorvoUsageStatLogManager& KorvoUsageStatLogManager::sharedManager()
{
    return platform::shared<KorvoUsageStatLogManager>();
}

void KorvoUsageStatLogManager::putSession(const QVariantMap& sessionRecord)
{
    const QString id = sessionRecord.value(QStringLiteral("i")).toString();
    quint64 number = 0;
    {
        std::lock_guard lock(state_->pendingMutex);
        number = ++state_->putCount;
        state_->pendingSessions[id] = {sessionRecord, number};
    }
    state_->queue.async([this, sessionRecord, id, number] {
        syncPutSession(sessionRecord);
        std::lock_guard lock(state_->pendingMutex);
        auto pending = state_->pendingSessions.find(id);
        if (pending != state_->pendingSessions.end() && pending->second.second == number) {
            state_->pendingSessions.erase(pending);
        }
    });
}

void KorvoUsageStatLogManager::putEvent(const QVariantMap& event)
{
    state_->queue.async([this, event] { syncPutEvent(event); });
}

void KorvoUsageStatLogManager::putEventWithDurationTime(const QVariantMap& event)
{
    state_->queue.async([this, event] { syncPutEventWithDurationTime(event); });
}

void KorvoUsageStatLogManager::putException(const QVariantMap& crashRecord)
{
    syncPutException(crashRecord);
}

void KorvoUsageStatLogManager::putInprogressSession(const QString& sessionId)
{
    (void)defaults().setValue(key(kInprogressSessionKey), sessionId);
}

std::optional<QVariantMap> KorvoUsageStatLogManager::getInprogressSession() const
{
    const QString id = defaults().stringValue(key(kInprogressSessionKey));
    if (id.isEmpty()) {
        return std::nullopt;
    }
    {
        std::lock_guard lock(state_->pendingMutex);
        if (auto pending = state_->pendingSessions.find(id); pending != state_->pendingSessions.end()) {
            return pending->second.first;
        }
    }
    for (const QVariant& record : listOf(currentLog(), "pr")) {
        if (record.toMap().value(QStringLiteral("i")).toString() == id) {
            return record.toMap();
        }
    }
    return std::nullopt;
}

void KorvoUsageStatLogManager::sendLog(const SendContext& context)
{
    state_->queue.async([this, context] { syncSendAllLog(context); });
}

void KorvoUsageStatLogManager::waitUntilIdle()
{
    state_->queue.sync([] {});
}

qint64 KorvoUsageStatLogManager::lastSendTimestamp() const
{
    const QVariant stored = defaults().value(key(kLastSendKey));
    return stored.isValid() ? static_cast<qint64>(stored.toDouble()) : -1;
}

void KorvoUsageStatLogManager::setLastSendTimestamp(qint64 ms)
{
    (void)defaults().setValue(key(kLastSendKey), ms);
    trace(QStringLiteral("LastSendTimestamp %1").arg(ms));
}

int KorvoUsageStatLogManager::logSentIndexPerSession() const
{
    return static_cast<int>(defaults().integerValue(key(kSentIndexKey), 0));
}

void KorvoUsageStatLogManager::setLogSentIndexPerSession(int index)
{
    (void)defaults().setValue(key(kSentIndexKey), index);
    trace(QStringLiteral("LogSentIndexPerSession %1").arg(index));
}

void KorvoUsageStatLogManager::resetLogSentIndexPerSession()
{
    // A queued send reads the index and writes it plus one; the reset takes its turn among them.
    state_->queue.async([this] {
        std::lock_guard lock(state_->lock);
        trace(QStringLiteral("resetLogSentIndexPerSession"));
        setLogSentIndexPerSession(0);
    });
}

void KorvoUsageStatLogManager::setAppId(const QString& appId)
{
    std::lock_guard lock(state_->appIdMutex);
    state_->appId = appId;
}

QString KorvoUsageStatLogManager::appId() const
{
    std::lock_guard lock(state_->appIdMutex);
    return state_->appId;
}

QVariantMap KorvoUsageStatLogManager::createBlankLog()
{
    return {{QStringLiteral("pr"), QVariantList()},
            {QStringLiteral("ev"), QVariantList()},
            {QStringLiteral("ex"), QVariantList()}};
}

QVariantMap KorvoUsageStatLogManager::createLogHeader(const SendContext& context) const
{
    const QString mac = KorvoTallyoUDID::macAddress();
    const QSize screen = KorvoUsageStatDeviceInfo::getScreenResolution();
    const QString version =
        context.shortAppVersion.isEmpty() ? KorvoUsageStatDeviceInfo::getBundleVersion() : context.shortAppVersion;
    const QVariantMap header{
        {QStringLiteral("t"), nowMs()},
        {QStringLiteral("op"), KorvoUsageStatDeviceInfo::getNOP().value_or(QString())},
        {QStringLiteral("d"), mac},
        {QStringLiteral("wl"), mac},
        {QStringLiteral("c"), context.channelId.isEmpty() ? QStringLiteral("AppStore") : context.channelId},
        {QStringLiteral("a"), 0},
        {QStringLiteral("n"), version},
        {QStringLiteral("o"), QStringLiteral("iOS")},
        {QStringLiteral("l"), KorvoUsageStatDeviceInfo::getInternetConnection()},
        {QStringLiteral("m"), KorvoUsageStatDeviceInfo::platform()},
        {QStringLiteral("k"), appId()},
        {QStringLiteral("i"), context.cuid},
        {QStringLiteral("h"), screen.height()},
        {QStringLiteral("w"), screen.width()},
        {QStringLiteral("v"), QString::fromLatin1(kKitVersion)},
        {QStringLiteral("gl"), QString()},
        {QStringLiteral("s"), KorvoUsageStatDeviceInfo::systemVersion()},
        {QStringLiteral("cl"), QString()},
        {QStringLiteral("ad"), context.adid},
        {QStringLiteral("vd"), QString()},
        {QStringLiteral("sq"), logSentIndexPerSession()},
        {QStringLiteral("ss"), context.sessionStart},
    };
    trace(QStringLiteral("ad=%1, vd=%2").arg(context.adid, QString()));
    return header;
}

qsizetype KorvoUsageStatLogManager::logSize() const
{
    return getOBJSizeForJSON(currentLog());
}

qsizetype KorvoUsageStatLogManager::getOBJSizeForJSON(const QVariant& value)
{
    const int type = value.metaType().id();
    if (type != QMetaType::QVariantMap && type != QMetaType::QVariantList && type != QMetaType::QString) {
        return 0;
    }
    auto json = platform::writeJson(value);
    return json ? json->size() : 0;
}

QByteArray KorvoUsageStatLogManager::gzipDeflate(const QByteArray& data)
{
    return data.isEmpty() ? data : platform::gzipCompress(data);
}

QVariantMap KorvoUsageStatLogManager::currentLog() const
{
    const QVariantMap log = defaults().value(key(kLogKey)).toMap();
    return log.isEmpty() ? createBlankLog() : log;
}

void KorvoUsageStatLogManager::storeCurrentLog(const QVariantMap& log)
{
    if (auto stored = defaults().setValue(key(kLogKey), log); !stored) {
        platform::logError(kCategory,
                           QStringLiteral("the statistics log could not be stored: %1").arg(stored.error().message));
    }
}

void KorvoUsageStatLogManager::syncPutSession(const QVariantMap& record)
{
    std::lock_guard lock(state_->lock);
    QVariantMap log = currentLog();
    const qsizetype before = getOBJSizeForJSON(log);
    const qsizetype size = before + getOBJSizeForJSON(record);
    const QString id = record.value(QStringLiteral("i")).toString();
    trace(QStringLiteral("Put Session %1 Size Check %2=>%3").arg(id).arg(before).arg(size));

    QVariantList sessions = listOf(log, "pr");
    for (qsizetype i = 0; i < sessions.size(); ++i) {
        if (sessions.at(i).toMap().value(QStringLiteral("i")).toString() == id) {
            sessions.removeAt(i);
            break;
        }
    }
    if (size < kRollOverSize) {
        trace(QStringLiteral("split log- append new"));
        sessions.append(record);
        log.insert(QStringLiteral("pr"), sessions);
        storeCurrentLog(log);
        return;
    }
    trace(QStringLiteral("split log- add new"));
    log.insert(QStringLiteral("pr"), sessions);
    QVariantList old = defaults().value(key(kOldLogsKey)).toList();
    old.append(log);
    (void)defaults().setValue(key(kOldLogsKey), old);
    QVariantMap fresh = createBlankLog();
    fresh.insert(QStringLiteral("pr"), QVariantList{record});
    storeCurrentLog(fresh);
}

void KorvoUsageStatLogManager::syncPutEvent(QVariantMap event)
{
    std::lock_guard lock(state_->lock);
    trace(QStringLiteral("put event %1").arg(event.value(QStringLiteral("i")).toString()));
    QVariantMap log = currentLog();
    QVariantList events = listOf(log, "ev");
    const QString id = event.value(QStringLiteral("i")).toString();
    const QString label = event.value(QStringLiteral("l")).toString();
    const QVariant time = event.value(QStringLiteral("t"));
    const qint64 hour = hourOf(time);
    bool merged = false;
    for (QVariant& entry : events) {
        QVariantMap stored = entry.toMap();
        // A timed record ("s" of "0") never takes a count: its offsets text would no longer read.
        if (stored.value(QStringLiteral("s")).toString() == QLatin1String("0")) {
            continue;
        }
        if (stored.value(QStringLiteral("i")).toString() != id ||
            stored.value(QStringLiteral("l")).toString() != label ||
            hourOf(stored.value(QStringLiteral("t"))) != hour) {
            continue;
        }
        stored.insert(QStringLiteral("c"), stored.value(QStringLiteral("c")).toLongLong() + 1);
        const qint64 offset = std::llabs(time.toLongLong() - stored.value(QStringLiteral("t")).toLongLong());
        const QVariant offsets = stored.value(QStringLiteral("s"));
        stored.insert(QStringLiteral("s"),
                      offsets.isValid() ? offsets.toString() + QString::number(offset) + u'|' : QStringLiteral("0|"));
        entry = stored;
        merged = true;
        break;
    }
    if (!merged) {
        events.append(event);
    }
    log.insert(QStringLiteral("ev"), events);
    storeCurrentLog(log);
}

void KorvoUsageStatLogManager::syncPutEventWithDurationTime(const QVariantMap& event)
{
    std::lock_guard lock(state_->lock);
    QVariantMap log = currentLog();
    QVariantList events = listOf(log, "ev");
    events.append(event);
    log.insert(QStringLiteral("ev"), events);
    storeCurrentLog(log);
}

void KorvoUsageStatLogManager::syncPutException(const QVariantMap& record)
{
    std::lock_guard lock(state_->lock);
    trace(QStringLiteral("put ex %1").arg(record.value(QStringLiteral("y")).toString()));
    QVariantMap log = currentLog();
    QVariantList crashes = listOf(log, "ex");
    crashes.append(record);
    if (crashes.size() >= 2 && getOBJSizeForJSON(crashes) > kCrashRecordsCap) {
        crashes.removeFirst();
    }
    log.insert(QStringLiteral("ex"), crashes);
    storeCurrentLog(log);
    trace(QStringLiteral("put ex"));
}

void KorvoUsageStatLogManager::syncSendAllLog(const SendContext& context)
{
    std::lock_guard lock(state_->lock);
    setLastSendTimestamp(nowMs());
    if (context.wifiOnly && KorvoUsageStatDeviceInfo::getInternetConnection() != QLatin1String("wifi")) {
        return;
    }
    QVariantList unsent;
    for (const QVariant& old : defaults().value(key(kOldLogsKey)).toList()) {
        if (!syncSendLog(old.toMap(), context)) {
            unsent.append(old);
        }
    }
    (void)defaults().setValue(key(kOldLogsKey), unsent);
    if (syncSendLog(currentLog(), context)) {
        storeCurrentLog(createBlankLog());
    }
    (void)defaults().synchronize();
}

bool KorvoUsageStatLogManager::syncSendLog(const QVariantMap& log, const SendContext& context)
{
    QVariantMap body = log;
    body.insert(QStringLiteral("he"), createLogHeader(context));
    auto json = platform::writeJson(body);
    if (!json) {
        platform::logError(kCategory,
                           QStringLiteral("the statistics log has no JSON form: %1").arg(json.error().message));
        return false;
    }
    if (debug_) {
        // The log without its header, which carries the app key.
        trace(QStringLiteral("--------------------------------"));
        trace(QString::fromUtf8(platform::writeJson(log).valueOr(QByteArray())));
    }

    platform::HttpRequest request(platform::Deployment::shared().host(QString::fromLatin1(kHostName)) +
                                  QLatin1String(kUploadPath));
    request.body = gzipDeflate(*json);
    request.idleTimeout = kUploadTimeout;
    request.totalTimeout = kUploadTimeout; // a trickling server must not hold the queue
    request.useCookieStore = false;
    request.hideActivityIndicator = true;
    auto reply = platform::HttpClient::shared().run(std::move(request));
    if (!reply || reply->status != kSuccessStatus) {
        trace(QStringLiteral("send log error"));
        return false;
    }
    platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(kSuccessSendLongNotification));
    setLogSentIndexPerSession(logSentIndexPerSession() + 1);
    trace(QStringLiteral("send log success %1").arg(reply->status));
    return true;
}

void KorvoUsageStatLogManager::trace(const QString& line) const
{
    if (debug_) {
        platform::logInfo(kCategory, line);
    }
}

} // namespace statistics
