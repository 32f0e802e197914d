#include "kits/player/sdk/zavuvezudoda_user_statistics_manager.h"

#include "kits/player/sdk/player_deployment.h"
#include "kits/player/sdk/zavuvezudoda_file_manager.h"
#include "kits/player/sdk/zavuvezudoda_id_manager.h"
#include "kits/player/sdk/zavuvezudoda_network.h"
#include "kits/player/sdk/zavuvezudoda_utils.h"
#include "kits/player/sdk/zavuvezudoda_version.h"

#include "platform/net/http_client.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/log.h"
#include "platform/runtime/registry.h"
#include "platform/storage/deployment.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QScreen>
#include <QUrl>

#include <limits>
#include <optional>

#include <unistd.h>
#include <zlib.h>

namespace player {

namespace {

constexpr const char* LogCategory = "player.statistics";
constexpr double DayMs = 86'400'000.0;
constexpr int DefaultThresholdBytes = 3072;
constexpr std::chrono::seconds UploadTimeout{30};
constexpr const char* ExtraEscaped = ":/?#[]@!$ &'()*+,;=\"<>%{}|\\^~`";

std::mutex gKeyMutex;
QString gDeveloperKey;

QString developerKey()
{
    {
        std::lock_guard lock(gKeyMutex);
        if (!gDeveloperKey.isEmpty()) {
            return gDeveloperKey;
        }
    }
    return deployment::developerKey();
}

/// A switch's whole value when it is a number within 32 bits; none for anything else. A number beyond the range is
/// malformed, never the number its low bits spell (2^32 as 0, 2^32 + 1 as 1).
std::optional<int> int32Of(const QVariant& value)
{
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok || !(number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max())) {
        return std::nullopt;
    }
    return static_cast<int>(number);
}

double nowMs()
{
    return platform::secondsSince1970() * 1000.0;
}

QByteArray gzip(const QByteArray& data)
{
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        return {};
    }
    QByteArray out(static_cast<int>(deflateBound(&stream, static_cast<uLong>(data.size()))), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(static_cast<int>(stream.total_out));
    deflateEnd(&stream);
    return out;
}

} // namespace

ZavuvezudodaUserStatisticsManager::ZavuvezudodaUserStatisticsManager()
    : files_(ZavuvezudodaFileManager::sharedInstance()), ids_(ZavuvezudodaIDManager::sharedInstance()),
      network_(ZavuvezudodaNetwork::sharedInstance()),
      background_(std::make_unique<platform::SerialQueue>(QStringLiteral("player.statistics")))
{
    // What an upload on the queue reaches is made before this manager, so that the registry ends it after the queue
    // has drained: the client it posts through and the deployment that names the host and the developer key.
    (void)platform::HttpClient::shared();
    (void)platform::Deployment::shared();
    transport_ = [this](const QString& url, const QByteArray& body, std::function<void(int, const QByteArray&)> done) {
        post(url, body, std::move(done));
    };
    readSwitchFile();
}

void ZavuvezudodaUserStatisticsManager::post(const QString& url, const QByteArray& body,
                                             std::function<void(int, const QByteArray&)> done)
{
    platform::HttpRequest request(url);
    request.body = body; // sent as application/x-www-form-urlencoded
    request.idleTimeout = UploadTimeout;
    request.hideActivityIndicator = true;
    platform::HttpReports reports;
    reports.finished = [done](const platform::HttpReply& reply) { done(reply.status, reply.body); };
    reports.failed = [done](const platform::Error&, const platform::HttpReply&) { done(0, {}); };
    platform::HttpTask task = platform::HttpClient::shared().start(std::move(request), std::move(reports));
    // A new request replaces the previous one, which then reports nothing.
    std::lock_guard lock(uploadMutex_);
    upload_ = std::move(task);
}

ZavuvezudodaUserStatisticsManager::~ZavuvezudodaUserStatisticsManager()
{
    background_.reset();
}

ZavuvezudodaUserStatisticsManager& ZavuvezudodaUserStatisticsManager::sharedInstance()
{
    return platform::shared<ZavuvezudodaUserStatisticsManager>();
}

void ZavuvezudodaUserStatisticsManager::setDeveloperKey(const QString& key)
{
    std::lock_guard lock(gKeyMutex);
    gDeveloperKey = key;
}

void ZavuvezudodaUserStatisticsManager::setTransport(Transport transport)
{
    std::lock_guard lock(mutex_);
    transport_ = std::move(transport);
}

std::optional<QVariantMap> ZavuvezudodaUserStatisticsManager::switchInfo() const
{
    std::lock_guard lock(mutex_);
    return switch_;
}

bool ZavuvezudodaUserStatisticsManager::isUploading() const
{
    std::lock_guard lock(mutex_);
    return uploading_;
}

void ZavuvezudodaUserStatisticsManager::readSwitchFile()
{
    auto& files = files_;
    std::lock_guard lock(mutex_);
    std::lock_guard fileLock(files.filesLock());
    const QString path = files.getUSSwitchInfoFilePath();
    if (!QFile::exists(path)) {
        const float now = static_cast<float>(nowMs());
        files.generateJson(QVariantMap{{"master", 1}, {"timeupstart", now}, {"timeoutstart", now}}, path);
    }
    const QVariant stored = files.readFileAndGenerateObject(path);
    if (stored.typeId() == QMetaType::QVariantMap) {
        switch_ = stored.toMap();
    }
}

int ZavuvezudodaUserStatisticsManager::days(const char* key, int minimum, int maximum, int fallback) const
{
    if (!switch_ || !switch_->contains(QLatin1String(key))) {
        return fallback;
    }
    const auto value = int32Of(switch_->value(QLatin1String(key)));
    return value && *value >= minimum && *value <= maximum ? *value : fallback;
}

int ZavuvezudodaUserStatisticsManager::batchThresholdBytes() const
{
    std::lock_guard lock(mutex_);
    if (!switch_ || !switch_->contains(QStringLiteral("threshold"))) {
        return DefaultThresholdBytes;
    }
    const auto kilobytes = int32Of(switch_->value(QStringLiteral("threshold")));
    return kilobytes && *kilobytes >= 1 && *kilobytes <= 300 ? *kilobytes * 1024 : DefaultThresholdBytes;
}

void ZavuvezudodaUserStatisticsManager::addupUserAction(const QVariantMap& record)
{
    std::lock_guard lock(mutex_);
    if (!switch_ || int32Of(switch_->value(QStringLiteral("master"))) != 1) {
        return;
    }
    QVariantMap entry = record;
    if (!entry.contains(QStringLiteral("02"))) {
        entry[QStringLiteral("02")] = getCurrentTimestampWithMS();
    }
    if (!entry.contains(QStringLiteral("03"))) {
        entry[QStringLiteral("03")] = network_.getCurrentNewtorkType();
    }
    pending_.append(entry);
    persist();
}

void ZavuvezudodaUserStatisticsManager::addupUserActionID(int action, int subAction, const QVariantMap& values)
{
    QVariantMap record = values;
    record[QStringLiteral("01")] =
        QStringLiteral("01%1%2").arg(action, 2, 10, QLatin1Char('0')).arg(subAction, 2, 10, QLatin1Char('0'));
    addupUserAction(record);
}

void ZavuvezudodaUserStatisticsManager::persist()
{
    auto& files = files_;
    std::lock_guard fileLock(files.filesLock());
    const QString collecting = files.getUserActionStatisticsFirstFilePath();
    const QString upload = files.getUserActionStatisticsSecondFilePath();
    if (!pending_.isEmpty()) {
        const QVariant stored = files.readFileAndGenerateObject(collecting);
        // A file that holds no array starts a new one, so that new records are never swallowed.
        QVariantList records = stored.typeId() == QMetaType::QVariantList ? stored.toList() : QVariantList{};
        records.append(pending_);
        if (files.generateJson(records, collecting)) {
            pending_.clear();
        }
    }
    const qint64 size = QFile(collecting).size();
    if (QFile::exists(collecting) && size >= batchThresholdBytes() && !uploading_) {
        // A full batch replaces one that was not sent yet.
        QFile::remove(upload);
        QFile::rename(collecting, upload);
    }
}

bool ZavuvezudodaUserStatisticsManager::timeIsUp() const
{
    if (!switch_ || !switch_->contains(QStringLiteral("timeupstart"))) {
        return true;
    }
    return nowMs() - switch_->value(QStringLiteral("timeupstart")).toDouble() >= days("timeup", 1, 10, 1) * DayMs;
}

bool ZavuvezudodaUserStatisticsManager::timedOut() const
{
    if (!switch_ || !switch_->contains(QStringLiteral("timeoutstart"))) {
        return false;
    }
    return nowMs() - switch_->value(QStringLiteral("timeoutstart")).toDouble() >= days("timeout", 7, 30, 12) * DayMs;
}

void ZavuvezudodaUserStatisticsManager::sendFinalUserStatisticsData()
{
    background_->async([this] { uploadStep(); });
}

void ZavuvezudodaUserStatisticsManager::waitForBackgroundWork()
{
    background_->sync([] {});
}

QVariantMap ZavuvezudodaUserStatisticsManager::uploadDocument(const QVariantList& records,
                                                              const QString& deviceId) const
{
    QVariantMap document;
    if (!switch_) {
        return document;
    }
    document[QStringLiteral("01")] = QStringLiteral("1.1");
    const QString platformName = ZavuvezudodaUtils::platform();
    QVariantMap device{{"01", "iOS"},
                       {"02", ZavuvezudodaUtils::deviceFamily(platformName)},
                       {"03", ZavuvezudodaUtils::platformString(platformName)},
                       {"04", deviceId}};
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0) {
        device[QStringLiteral("06")] = QString::number((static_cast<qulonglong>(pages) * pageSize) >> 20);
    }
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()); gui && gui->primaryScreen()) {
        const QSize size = gui->primaryScreen()->size();
        device[QStringLiteral("07")] = QString::number(std::max(size.width(), size.height()));
        device[QStringLiteral("08")] = QString::number(std::min(size.width(), size.height()));
    }
    QVariantMap versions{{"03", ZavuvezudodaVersion::getCoreVersion()}, {"10", ZavuvezudodaVersion::getSDKVersion()}};
    if (!QCoreApplication::applicationName().isEmpty()) {
        versions[QStringLiteral("01")] = QCoreApplication::applicationName();
    }
    if (!QCoreApplication::applicationVersion().isEmpty()) {
        versions[QStringLiteral("02")] = QCoreApplication::applicationVersion();
        versions[QStringLiteral("04")] = QCoreApplication::applicationVersion();
    }
    QVariantMap app{{"09", getCurrentTimestampWithMS()}};
    if (!QCoreApplication::organizationDomain().isEmpty()) {
        app[QStringLiteral("05")] = QCoreApplication::organizationDomain();
    }
    if (const QString key = developerKey(); !key.isEmpty()) {
        app[QStringLiteral("08")] = key;
    }
    QVariantMap network{{"03", network_.getCurrentNewtorkType()}};
    const QString address = ZavuvezudodaUtils::localIPAddress();
    if (!address.isEmpty()) {
        network[QStringLiteral("06")] = address;
    }
    document[QStringLiteral("02")] = QVariantMap{{"01", device}, {"02", versions}, {"03", app}, {"04", network}};
    document[QStringLiteral("03")] = records;
    return document;
}

QByteArray ZavuvezudodaUserStatisticsManager::encodeBody(const QVariantMap& document)
{
    if (document.isEmpty()) {
        return {};
    }
    QByteArray compressed = gzip(QJsonDocument::fromVariant(document).toJson(QJsonDocument::Compact));
    if (compressed.size() < 2) {
        return {};
    }
    compressed[0] = static_cast<char>(0x75);
    compressed[1] = static_cast<char>(0x7B);
    return "records=" + QUrl::toPercentEncoding(QString::fromLatin1(compressed.toBase64()), {}, ExtraEscaped);
}

void ZavuvezudodaUserStatisticsManager::uploadStep()
{
    auto& files = files_;
    QByteArray body;
    Transport transport;
    // Read before the locks: the keychain lives in the registry, which takes its own lock.
    const QString deviceId = ids_.readUIDValue();
    {
        std::lock_guard lock(mutex_);
        std::lock_guard fileLock(files.filesLock());
        const QString collecting = files.getUserActionStatisticsFirstFilePath();
        const QString upload = files.getUserActionStatisticsSecondFilePath();
        if (timedOut()) {
            QFile::remove(collecting);
            QFile::remove(upload);
            QVariantMap dictionary = switch_.value_or(QVariantMap{});
            const float now = static_cast<float>(nowMs());
            dictionary[QStringLiteral("timeoutstart")] = now;
            dictionary[QStringLiteral("timeupstart")] = now;
            files.generateJson(dictionary, files.getUSSwitchInfoFilePath());
            pending_.clear();
            switch_ = dictionary;
            return;
        }
        if (uploading_) {
            return;
        }
        const bool collectingOn = switch_ && int32Of(switch_->value(QStringLiteral("master"))) == 1;
        if (timeIsUp() && collectingOn && !QFile::exists(upload)) {
            persist();
            if (QFile::exists(collecting)) {
                QFile::rename(collecting, upload);
            }
        }
        if (!QFile::exists(upload)) {
            return;
        }
        const QVariant records = files.readFileAndGenerateObject(upload);
        body = encodeBody(uploadDocument(records.toList(), deviceId));
        if (body.isEmpty()) {
            return;
        }
        uploading_ = true;
        transport = transport_;
    }
    QString url = files.getUSLogServerUrl();
    url += QStringLiteral("&ak=%1&uuid=%2&platform=iOS").arg(developerKey(), deviceId);
    platform::logDebug(LogCategory, QStringLiteral(">>>> current thread = statistics"));
    transport(url, body, [this](int status, const QByteArray& reply) { onReply(status, reply); });
}

void ZavuvezudodaUserStatisticsManager::storeSwitch(QVariantMap dictionary)
{
    auto& files = files_;
    const float now = static_cast<float>(nowMs());
    dictionary[QStringLiteral("timeupstart")] = now;
    dictionary[QStringLiteral("timeoutstart")] = now;
    files.generateJson(dictionary, files.getUSSwitchInfoFilePath());
    const QVariant stored = files.readFileAndGenerateObject(files.getUSSwitchInfoFilePath());
    if (stored.typeId() == QMetaType::QVariantMap) {
        switch_ = stored.toMap();
    }
}

void ZavuvezudodaUserStatisticsManager::onReply(int status, const QByteArray& body)
{
    auto& files = files_;
    std::lock_guard lock(mutex_);
    std::lock_guard fileLock(files.filesLock());
    uploading_ = false;
    if (status < 200 || status > 299) {
        return; // the batch stays for the next upload
    }
    // The whole body is read, so that the service's switch applies.
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    const bool isJson = error.error == QJsonParseError::NoError && !body.trimmed().isEmpty();
    if (isJson && document.isObject()) {
        QVariantMap reply = document.toVariant().toMap();
        // An error that is not the number 0 (another number, one beyond its field, a text) is a batch not taken.
        const bool failed =
            reply.contains(QStringLiteral("error")) && int32Of(reply.value(QStringLiteral("error"))) != 0;
        if (failed) {
            return; // the service did not take the batch: keep it and the switches
        }
        const auto master = int32Of(reply.value(QStringLiteral("master")));
        QFile::remove(files.getUserActionStatisticsSecondFilePath());
        switch_.reset();
        if (!reply.contains(QStringLiteral("master")) || (master != 0 && master != 1)) {
            return;
        }
        reply.remove(QStringLiteral("message"));
        storeSwitch(reply);
        return;
    }
    QFile::remove(files.getUserActionStatisticsSecondFilePath());
    if (isJson) {
        switch_.reset();
        return;
    }
    const QVariant stored = files.readFileAndGenerateObject(files.getUSSwitchInfoFilePath());
    storeSwitch(stored.typeId() == QMetaType::QVariantMap ? stored.toMap() : QVariantMap{});
}

void ZavuvezudodaUserStatisticsManager::writeFileAndCleanCacheWhenEnterBackground()
{
    std::lock_guard lock(mutex_);
    persist();
    pending_.clear();
}

void ZavuvezudodaUserStatisticsManager::deleteFilesAccordingSwitch()
{
    std::lock_guard lock(mutex_);
    if (switch_) {
        return; // switch 3 is on whenever a switch dictionary is loaded
    }
    auto& files = files_;
    pending_.clear();
    QFile::remove(files.getUserActionStatisticsFirstFilePath());
    QFile::remove(files.getUserActionStatisticsSecondFilePath());
}

QString ZavuvezudodaUserStatisticsManager::md5(const QString& text)
{
    return ZavuvezudodaFileManager::md5(text);
}

float ZavuvezudodaUserStatisticsManager::getEffectiveNumber(double seconds)
{
    return QString::asprintf("%.6f", seconds * 1000).toFloat();
}

QString ZavuvezudodaUserStatisticsManager::getCurrentTimestampWithMS()
{
    return QString::asprintf("%.0f", nowMs());
}

} // namespace player
