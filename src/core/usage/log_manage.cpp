#include "core/usage/log_manage.h"

#include "core/account/account_notifications.h"
#include "core/account/jx_user.h"
#include "core/network/network_state.h"
#include "core/service/account_requests.h"
#include "core/service/http_facade.h"
#include "core/service/setting_manage.h"
#include "core/util/crypte_tool.h"
#include "kits/statistics/korvo_usage_stat.h"
#include "kits/statistics/korvo_usage_stat_controller.h"

#include "platform/crypto/gzip.h"
#include "platform/device/application.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/log.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/registry.h"
#include "platform/storage/deployment.h"
#include "platform/storage/property_list.h"
#include "platform/storage/sandbox.h"

#include <QFileInfo>
#include <QHash>

#include <algorithm>

namespace {

constexpr const char* LogFileName = "loglist.plist";
constexpr const char* VideoLogFileName = "videologlist.plist";
constexpr const char* LogKeySetting = "usage.logKey";
constexpr const char* SourcePrefix = "source=";
constexpr const char* VideoStutterHead = "op=video_stutter@#value=";

/// The one serial queue of both stores.
struct UsageLogQueue {
    platform::SerialQueue queue{QStringLiteral("logQueue")};
};

/// Made before the first store, so that the registry ends it after the stores.
platform::SerialQueue& logQueue()
{
    return platform::shared<UsageLogQueue>().queue;
}

using KeyTable = QHash<QString, QString>;

const KeyTable& simpleTable()
{
    static const KeyTable table = {
        {ZQLog_User_Active, "op=useractive@#count=0"},
        {ZQLog_User_Bg_Active, "op=userbgactive@#count=0"},
        {ZQLog_OnlyWifi_Accept, "op=acceptwifi@#count=0"},
        {ZQLog_OnlyWifi_Reject, "op=rejectwifi@#count=0"},
        {ZQLog_Upload_Success, "op=uploadsuccess@#count=0"},
        {ZQLog_Download_Success, "op=downsuccess@#count=0"},
        {ZQLog_Download_Fail, "op=downfail@#count=0"},
        {ZQLog_UploadFail_WWANTimeOut, "op=uploadfail@#reason=1@#count=0"},
        {ZQLog_UploadFail_WIFITimeOut, "op=uploadfail@#reason=2@#count=0"},
        {ZQLog_UploadFail_QBSFail, "op=uploadfail@#reason=3@#count=0"},
        {ZQLog_UploadFail_FileNotExist, "op=uploadfail@#reason=4@#count=0"},
        {ZQLog_UploadFail_CloudFull, "op=uploadfail@#reason=5@#count=0"},
        {ZQLog_UploadFail_AblumFail, "op=uploadfail@#reason=6@#count=0"},
        {ZQLog_UploadFail_ServerError, "op=uploadfail@#reason=7@#count=0"},
        {ZQLog_UploadFail_NetWorkError, "op=uploadfail@#reason=8@#count=0"},
        {ZQLog_UploadFail_GerrnalError, "op=uploadfail@#reason=9@#count=0"},
        {ZQLog_UploadFail_CancelFail, "op=uploadfail@#reason=10@#count=0"},
        {ZQLog_UploadFail_TokenError, "op=uploadfail@#reason=15@#count=0"},
        {ZQLog_User_Logout, "op=userlogout@#count=0"},
        {ZQLog_LogOut_TokenExpired, "op=korvokickout@#count=0"},
    };
    return table;
}

const KeyTable& codeTable()
{
    static const KeyTable table = {
        {ZQLog_UploadFail_QBSUploadFail, "op=uploadfail@#reason=3"},
        {ZQLog_UploadFail_PrecreateFail, "op=uploadfail@#reason=11"},
        {ZQLog_UploadFail_CreateFail, "op=uploadfail@#reason=12"},
        {ZQLog_Download_FailByReason, "op=downfail"},
    };
    return table;
}

const KeyTable& sourceTable()
{
    static const KeyTable table = {
        {ZQLog_Core_Data, "op=coredata@#count=0"},
        {ZQLog_UnloginUser_Convert, "op=unloginconvert@#count=0"},
        {ZQLog_LoginUser_Convert, "op=loginconvert@#count=0"},
        {ZQLog_Video_Edit, "op=videoedit@#count=0"},
        {ZQLog_Video_Publish, "op=videopublish@#count=0"},
        {ZQLog_Video_Share, "op=videoshare@#count=0"},
        {ZQLog_Video_Hot, "op=videohot@#count=0"},
        {ZQLog_Video_Operation, "op=videooperation@#count=0"},
        {ZQLog_Video_Setting, "op=videosetting@#count=0"},
        {ZQLog_Video_Service, "op=videoservice@#count=0"},
        {ZQLog_Video_Album, "op=videoalbum@#count=0"},
        {ZQLog_Video_Subject, "op=videosubject@#count=0"},
    };
    return table;
}

bool isText(const QVariant& value)
{
    return value.typeId() == QMetaType::QString;
}

bool isMap(const QVariant& value)
{
    return value.typeId() == QMetaType::QVariantMap;
}

/// A stored counter record, when it is one: a text with a count after its last "=". An empty or other record
/// counts as absent, so that the key starts again from its initial record.
std::optional<QString> counterRecord(const QVariant& stored)
{
    if (!isText(stored) || !stored.toString().contains(QLatin1Char('='))) {
        return std::nullopt;
    }
    return stored.toString();
}

/// The count after the last "=" of a record (0 when no digits follow it).
qint64 countOf(const QString& record)
{
    const auto equals = record.lastIndexOf(QLatin1Char('='));
    if (equals < 0) {
        return 0;
    }
    const QString tail = record.mid(equals + 1);
    qsizetype digits = 0;
    while (digits < tail.size() && tail.at(digits).isDigit()) {
        ++digits;
    }
    return digits == 0 ? 0 : tail.left(digits).toLongLong();
}

/// The record with the number after its last "=" raised by `count`; a record without "=" stays as it is.
QString raised(const QString& record, qint64 count)
{
    const auto equals = record.lastIndexOf(QLatin1Char('='));
    if (equals < 0) {
        return record;
    }
    return record.left(equals + 1) + QString::number(countOf(record) + count);
}

qint64 numberOf(const QVariant& value)
{
    bool ok = false;
    const qint64 number = value.toLongLong(&ok);
    const bool numeric = value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int ||
                         value.typeId() == QMetaType::Double || value.typeId() == QMetaType::ULongLong;
    return ok && numeric ? number : 0;
}

/// What is left of a record once the part that was uploaded is taken away; none when nothing is left.
std::optional<QVariant> remainderOf(const QVariant& now, const QVariant& sent)
{
    if (isText(now) && isText(sent)) {
        const qint64 left = countOf(now.toString()) - countOf(sent.toString());
        return left > 0 ? std::optional<QVariant>(raised(now.toString(), -countOf(sent.toString()))) : std::nullopt;
    }
    if (now.typeId() == QMetaType::QVariantList && sent.typeId() == QMetaType::QVariantList) {
        // Values are only appended, so those sent are the first ones.
        const QVariantList values = now.toList().mid(sent.toList().size());
        return values.isEmpty() ? std::nullopt : std::optional<QVariant>(values);
    }
    if (isMap(now) && isMap(sent)) {
        QVariantMap entries = now.toMap();
        const QVariantMap gone = sent.toMap();
        for (auto it = gone.cbegin(); it != gone.cend(); ++it) {
            const QVariant current = entries.value(it.key());
            std::optional<QVariant> left;
            if (isText(current)) {
                left = remainderOf(current, it.value());
            } else if (current.isValid()) {
                const qint64 count = numberOf(current) - numberOf(it.value());
                left = count > 0 ? std::optional<QVariant>(count) : std::nullopt;
            }
            if (left) {
                entries.insert(it.key(), *left);
            } else {
                entries.remove(it.key());
            }
        }
        return entries.isEmpty() ? std::nullopt : std::optional<QVariant>(entries);
    }
    return std::nullopt;
}

QString nullText(const std::optional<QString>& value)
{
    return value && !value->isEmpty() ? *value : QStringLiteral("(null)");
}

} // namespace

/// The store's data; touched on "logQueue" only.
struct LogManage::State {
    QString filePath;
    QVariantMap dictLog;
    int addCount = 0;
    bool isSending = false;
    bool alive = true; // false once the store's object is going away

    bool write()
    {
        if (auto written = platform::writePropertyListFile(filePath, dictLog); !written) {
            platform::logWarning("usage",
                                 QStringLiteral("the usage log could not be written: ") + written.error().message);
            return false;
        }
        return true;
    }
};

/// What an upload is sent as, taken on the main thread when it is triggered: the line prefix with the user and
/// token of that moment, and the request, whose login cookie is taken when it is made.
struct LogManage::Snapshot {
    QString prefix;
    std::shared_ptr<LogRequest> request;
};

LogManage::LogManage() : LogManage(QString::fromLatin1(LogFileName)) {}

LogManage::LogManage(const QString& fileName) : queue_(logQueue()), state_(std::make_shared<State>())
{
    state_->filePath = platform::Sandbox::current().documents() + QLatin1Char('/') + fileName;
    // A file that is missing, empty or no dictionary starts an empty store.
    if (auto loaded = platform::readPropertyListFile(state_->filePath); loaded && isMap(loaded.value())) {
        state_->dictLog = loaded.value().toMap();
    }
    auto& center = platform::NotificationCenter::defaultCenter();
    auto observe = [&](const char* name, void (LogManage::*handler)()) {
        observers_.push_back(center.addObserver(
            QString::fromLatin1(name), [this, handler](const platform::Notification&) { (this->*handler)(); }));
    };
    observe(ZQUserWillLogoutNotification, &LogManage::handleStartLogoutNotification);
    observe(platform::kApplicationDidEnterBackgroundNotification, &LogManage::handleEnterBackgroundNotification);
    observe(platform::kApplicationDidFinishLaunchingNotification, &LogManage::handleAppLanuchNotification);
}

LogManage::~LogManage()
{
    shutDown();
}

void LogManage::shutDown()
{
    observers_.clear();
    callbacks_.clear();
    alive_.reset();
    auto state = state_;
    queue_.sync([state] { state->alive = false; });
}

LogManage& LogManage::sharedLogManage()
{
    return platform::shared<LogManage>();
}

QString LogManage::filePath() const
{
    return state_->filePath;
}

void LogManage::queue(std::function<void(State&)> work)
{
    auto state = state_;
    queue_.async([state, work = std::move(work)] {
        if (state->alive) {
            work(*state);
        }
    });
}

void LogManage::addLogKey(const QString& key, int count, bool uploadImmediately)
{
    queue([this, key, count, uploadImmediately](State& state) {
        if (!simpleTable().contains(key)) {
            return;
        }
        const QString record = counterRecord(state.dictLog.value(key)).value_or(simpleTable().value(key));
        state.dictLog.insert(key, raised(record, count));
        state.addCount += count;
        synchronize(state, uploadImmediately, std::nullopt);
    });
}

void LogManage::addMutiLogKey(const QString& key, int errcode)
{
    queue([this, key, errcode](State& state) {
        if (!codeTable().contains(key)) {
            return;
        }
        const QVariant stored = state.dictLog.value(key);
        QVariantMap codes = isMap(stored) ? stored.toMap() : QVariantMap();
        const QString code = QString::number(errcode);
        codes.insert(code, numberOf(codes.value(code)) + 1);
        state.dictLog.insert(key, codes);
        state.addCount += 1;
        synchronize(state, false, std::nullopt);
    });
}

void LogManage::addMutiLogKey(const QString& key, int count, const QString& source)
{
    queue([this, key, count, source](State& state) {
        const QString initial = sourceTable().value(key);
        if (initial.isEmpty()) {
            return;
        }
        const QString sourceKey = QString::fromLatin1(SourcePrefix) + source;
        const QVariant stored = state.dictLog.value(key);
        QVariantMap sources = isMap(stored) ? stored.toMap() : QVariantMap();
        sources.insert(sourceKey, raised(counterRecord(sources.value(sourceKey)).value_or(initial), count));
        state.dictLog.insert(key, sources);
        state.addCount += 1;
        synchronize(state, false, std::nullopt);
    });
}

void LogManage::appendLogKey(const QString& key, const QString& value)
{
    if (key.isEmpty() || value.isEmpty()) {
        return;
    }
    queue([this, key, value](State& state) {
        const QVariant stored = state.dictLog.value(key);
        QVariantList values = stored.typeId() == QMetaType::QVariantList ? stored.toList() : QVariantList();
        values.append(value);
        state.dictLog.insert(key, values);
        state.addCount += 1;
        synchronize(state, false, std::nullopt);
    });
}

void LogManage::synchronizeAndImmediateSend(bool immediate)
{
    queue([this, immediate](State& state) { synchronize(state, immediate, std::nullopt); });
}

void LogManage::synchronize(State& state, bool immediate, const std::optional<Snapshot>& snapshot)
{
    if (state.addCount < BatchSize && !immediate) {
        return;
    }
    if (!state.write()) {
        return;
    }
    state.addCount = 0;
    if (!immediate && QFileInfo(state.filePath).size() <= UploadFileSize) {
        return;
    }
    if (snapshot) {
        sendOnQueue(state, *snapshot);
        return;
    }
    // The user and token of an upload are read on the main thread, where a logout changes them.
    std::weak_ptr<char> alive = aliveToken_;
    platform::mainQueue().async([this, alive] {
        if (!alive.expired()) {
            sendLog();
        }
    });
}

bool LogManage::isLogCanSend() const
{
    return JXUser::isLogin();
}

std::optional<LogManage::Snapshot> LogManage::takeSnapshot() const
{
    if (!isLogCanSend()) {
        return std::nullopt;
    }
    Snapshot snapshot;
    snapshot.prefix =
        QStringLiteral("username=%1@#jxuss=%2@#").arg(nullText(JXUser::userId()), nullText(JXUser::dovez()));
    snapshot.request = BaseRequest::create<LogRequest>(QVariant(), QVariant(UploadVersion));
    // A logout cancels every running request in the same turn; the last upload of the user is spared.
    snapshot.request->setSurvivesCancelAll(true);
    return snapshot;
}

void LogManage::sendLog()
{
    if (!platform::isMainThread()) {
        std::weak_ptr<char> alive = aliveToken_;
        platform::mainQueue().async([this, alive] {
            if (!alive.expired()) {
                sendLog();
            }
        });
        return;
    }
    auto snapshot = takeSnapshot();
    if (!snapshot) {
        return;
    }
    queue([this, snapshot = std::move(*snapshot)](State& state) { sendOnQueue(state, snapshot); });
}

void LogManage::sendOnQueue(State& state, const Snapshot& snapshot)
{
    if (state.isSending) {
        return;
    }
    state.isSending = true;
    const QString text = assembleLogWithPrefix(snapshot.prefix, state.dictLog);
    const QByteArray compressed = text.isEmpty() ? QByteArray() : platform::gzipCompress(text.toUtf8());
    if (compressed.isEmpty()) {
        state.isSending = false;
        notifySendLogReslut();
        return;
    }
    const QByteArray key = platform::Deployment::shared().value(QString::fromLatin1(LogKeySetting)).toLatin1();
    Rc4State cipher{};
    rc4Setup(cipher, reinterpret_cast<const std::uint8_t*>(key.constData()), static_cast<std::size_t>(key.size()));
    QByteArray enciphered(compressed.size(), Qt::Uninitialized);
    rc4Crypt(cipher, reinterpret_cast<const std::uint8_t*>(compressed.constData()),
             reinterpret_cast<std::uint8_t*>(enciphered.data()), static_cast<std::size_t>(compressed.size()));
    snapshot.request->setFileParam(enciphered, QStringLiteral("userfile"));
    const QVariantMap sent = state.dictLog;
    std::weak_ptr<char> alive = aliveToken_;
    platform::mainQueue().async([this, alive, snapshot, sent] {
        if (!alive.expired()) {
            upload(snapshot, sent);
        }
    });
}

void LogManage::upload(const Snapshot& snapshot, const QVariantMap& sent)
{
    auto callback = std::make_shared<HttpCallBack>();
    callback->setDoneBlock([this, sent](const RequestResult& result, RequestTag) {
        // Only a reply of the service means the records arrived; an error or an unreadable reply keeps them.
        finishUpload(result.model() != nullptr, sent);
    });
    callbacks_.push_back(callback->tieToOwner());
    HTTPFacade::sendRequest(snapshot.request, callback);
}

void LogManage::finishUpload(bool delivered, const QVariantMap& sent)
{
    queue([this, delivered, sent](State& state) {
        if (delivered) {
            // What was counted while the upload was in flight stays for the next one.
            for (auto it = sent.cbegin(); it != sent.cend(); ++it) {
                if (auto left = remainderOf(state.dictLog.value(it.key()), it.value())) {
                    state.dictLog.insert(it.key(), *left);
                } else {
                    state.dictLog.remove(it.key());
                }
            }
            (void)state.write();
        }
        state.isSending = false;
        notifySendLogReslut();
    });
}

void LogManage::notifySendLogReslut()
{
    std::weak_ptr<char> alive = aliveToken_;
    platform::mainQueue().async([alive] {
        if (!alive.expired()) {
            platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(ZQLogUploadCompleteNotification));
        }
    });
}

void LogManage::saveLog()
{
    queue([](State& state) { (void)state.write(); });
}

void LogManage::clearLog()
{
    queue([](State& state) {
        state.dictLog.clear();
        (void)state.write();
    });
}

void LogManage::waitForQueuedWork()
{
    queue_.sync([] {});
}

QVariantMap LogManage::records()
{
    QVariantMap copy;
    auto state = state_;
    queue_.sync([&] { copy = state->dictLog; });
    return copy;
}

int LogManage::addCount()
{
    int count = 0;
    auto state = state_;
    queue_.sync([&] { count = state->addCount; });
    return count;
}

bool LogManage::isSending()
{
    bool sending = false;
    auto state = state_;
    queue_.sync([&] { sending = state->isSending; });
    return sending;
}

QString LogManage::assembleLogWithPrefix(const QString& prefix, const QVariantMap& records) const
{
    const QString end = QStringLiteral("\r\n");
    QString text;
    for (auto it = records.cbegin(); it != records.cend(); ++it) {
        const QString& key = it.key();
        const QVariant& record = it.value();
        if (simpleTable().contains(key) && counterRecord(record)) {
            text += prefix + record.toString() + end;
        } else if (codeTable().contains(key) && isMap(record)) {
            const QString head = codeTable().value(key);
            const QVariantMap codes = record.toMap();
            for (auto code = codes.cbegin(); code != codes.cend(); ++code) {
                text += prefix + head +
                        QStringLiteral("@#errcode=%1@#count=%2").arg(code.key()).arg(numberOf(code.value())) + end;
            }
        } else if (sourceTable().contains(key) && isMap(record)) {
            const QVariantMap sources = record.toMap();
            for (auto source = sources.cbegin(); source != sources.cend(); ++source) {
                if (counterRecord(source.value())) {
                    text += prefix + source.value().toString() + QStringLiteral("@#") + source.key() + end;
                }
            }
        }
    }
    return text;
}

void LogManage::handleStartLogoutNotification()
{
    auto snapshot = takeSnapshot();
    queue([this, snapshot](State& state) { synchronize(state, true, snapshot); });
}

void LogManage::handleEnterBackgroundNotification()
{
    handleStartLogoutNotification();
}

void LogManage::handleAppLanuchNotification()
{
    sendLog();
}

bool LogManage::tallyoRunning()
{
    return statistics::KorvoUsageStatController::sharedController().started();
}

void LogManage::tallyoLogEvent(const QString& eventId, const QString& label)
{
    if (tallyoRunning()) {
        statistics::KorvoUsageStat::defaultStat().logEvent(eventId, label);
    }
}

void LogManage::tallyoPageviewStartWithName(const QString& name)
{
    if (tallyoRunning()) {
        statistics::KorvoUsageStat::defaultStat().pageviewStartWithName(name);
    }
}

void LogManage::tallyoPageviewEndWithName(const QString& name)
{
    if (tallyoRunning()) {
        statistics::KorvoUsageStat::defaultStat().pageviewEndWithName(name);
    }
}

VideoLogManage::VideoLogManage() : LogManage(QString::fromLatin1(VideoLogFileName)) {}

VideoLogManage::~VideoLogManage()
{
    shutDown();
}

VideoLogManage& VideoLogManage::sharedVideoLogManage()
{
    return platform::shared<VideoLogManage>();
}

void VideoLogManage::addVideoPlayLog(const QString& key, const QString& value)
{
    if (key != QLatin1String(ZQLog_Video_Play_SpeedInfo)) {
        return;
    }
    const QFileInfo file(filePath());
    if (file.exists() && file.size() >= MaximumFileSize) {
        return;
    }
    appendLogKey(QString::fromLatin1(VideoStutterHead), value);
}

QString VideoLogManage::assembleLogWithPrefix(const QString& prefix, const QVariantMap& records) const
{
    QString text;
    for (auto it = records.cbegin(); it != records.cend(); ++it) {
        if (it.value().typeId() != QMetaType::QVariantList) {
            continue;
        }
        for (const QVariant& value : it.value().toList()) {
            text += prefix + it.key() + value.toString() + QStringLiteral("\r\n");
        }
    }
    return text;
}

bool VideoLogManage::isLogCanSend() const
{
    return NetWorkUtility::wifiCheck() || !SettingManage::sharedSettingManage().isOnlyWifiUploadLog();
}
