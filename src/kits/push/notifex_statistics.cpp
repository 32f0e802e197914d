#include "kits/push/notifex_statistics.h"

#include "kits/push/notifex_utility.h"

#include "platform/crypto/base64.h"
#include "platform/crypto/gzip.h"
#include "platform/device/device_profile.h"
#include "platform/net/http_client.h"
#include "platform/net/reachability.h"
#include "platform/runtime/log.h"
#include "platform/runtime/registry.h"
#include "platform/storage/bundle.h"
#include "platform/storage/deployment.h"
#include "platform/storage/json.h"
#include "platform/storage/keychain.h"
#include "platform/storage/property_list.h"
#include "platform/storage/sandbox.h"
#include "platform/storage/user_defaults.h"

#include <QFile>
#include <QUrl>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

namespace push {

namespace {

constexpr const char* kCategory = "push";
constexpr const char* kHostName = "push.statistics";
constexpr const char* kPostPath = "/pushlog";
constexpr const char* kProtocolVersion = "1.0";
constexpr const char* kPushVersion = "4";
constexpr const char* kFirstTriggerKey = "push_statictics_first_trigger";
constexpr char kAlteredMagic[] = {0x75, 0x7B};

QString latin(const char* text)
{
    return QString::fromLatin1(text);
}

std::optional<QString> textValue(const QVariantMap& map, const char* key)
{
    const QVariant value = map.value(latin(key));
    if (!value.isValid() || value.isNull() || value.metaType().id() == QMetaType::QVariantMap ||
        value.metaType().id() == QMetaType::QVariantList) {
        return std::nullopt;
    }
    return value.toString();
}

void insertPresent(QVariantMap& map, const char* key, const std::optional<QString>& value)
{
    if (value) {
        map.insert(latin(key), *value);
    }
}

QString actionNameFor(const QString& method)
{
    if (method == QLatin1String("bind")) {
        return QStringLiteral("020101");
    }
    if (method == QLatin1String("unbind")) {
        return QStringLiteral("020301");
    }
    if (method == QLatin1String("set_tag")) {
        return QStringLiteral("020401");
    }
    if (method == QLatin1String("del_tag")) {
        return QStringLiteral("020501");
    }
    return QStringLiteral("029901");
}

QString accessType()
{
    if (NotifexUtility::isWIFIEnabled()) {
        return QStringLiteral("wifi");
    }
    return NotifexUtility::is3GEnabled() ? QStringLiteral("3gnet") : QString();
}

} // namespace

// Actions

Behavior::Behavior(ActionType type) : type_(type)
{
    timestamp_ = NotifexUtility::timeIntervalSince1970();
    const QString access = accessType();
    netStatus_ = access.isEmpty() ? QStringLiteral("connectionless") : access;
}

std::shared_ptr<Behavior> Behavior::BehaviorFromDictionary(const QVariantMap& dictionary)
{
    switch (dictionary.value(QStringLiteral("action_type")).toInt()) {
    case static_cast<int>(ActionType::Push): {
        auto action = std::make_shared<PushBehavior>();
        action->initWithDictionary(dictionary);
        return action;
    }
    case static_cast<int>(ActionType::Api): {
        auto action = std::make_shared<ApiBehavior>();
        action->initWithDictionary(dictionary);
        return action;
    }
    default:
        return nullptr;
    }
}

std::shared_ptr<Behavior> Behavior::BehaviorFromCache(const QVariantMap& cached)
{
    switch (cached.value(QStringLiteral("action_type")).toInt()) {
    case static_cast<int>(ActionType::Push): {
        auto action = std::make_shared<PushBehavior>();
        action->initByCache(cached);
        return action;
    }
    case static_cast<int>(ActionType::Api): {
        auto action = std::make_shared<ApiBehavior>();
        action->initByCache(cached);
        return action;
    }
    default:
        return nullptr;
    }
}

QVariantMap Behavior::dumpCache() const
{
    QVariantMap cached = toDictionary();
    cached.insert(QStringLiteral("action_type"), static_cast<int>(type_));
    return cached;
}

void Behavior::restoreBase(const QVariantMap& cached)
{
    timestamp_ = cached.value(QStringLiteral("timestamp")).toString().toLongLong();
    netStatus_ = cached.value(QStringLiteral("network_status")).toString();
    actionName_ = cached.value(QStringLiteral("action_name")).toString();
}

QVariantMap Behavior::baseDictionary() const
{
    QVariantMap dictionary{{QStringLiteral("timestamp"), QString::number(timestamp_)}};
    if (!netStatus_.isNull()) {
        dictionary.insert(QStringLiteral("network_status"), netStatus_);
    }
    if (!actionName_.isNull()) {
        dictionary.insert(QStringLiteral("action_name"), actionName_);
    }
    return dictionary;
}

void ApiBehavior::initWithDictionary(const QVariantMap& dictionary)
{
    actionName_ = actionNameFor(dictionary.value(QStringLiteral("method")).toString());
    requestId = textValue(dictionary, "request_id");
    errorCode = textValue(dictionary, "err_code");
}

void ApiBehavior::initByCache(const QVariantMap& cached)
{
    restoreBase(cached);
    requestId = textValue(cached, "request_id");
    errorCode = textValue(cached, "err_code");
}

QVariantMap ApiBehavior::toDictionary() const
{
    QVariantMap dictionary = baseDictionary();
    insertPresent(dictionary, "request_id", requestId);
    insertPresent(dictionary, "err_code", errorCode);
    return dictionary;
}

void PushBehavior::initWithDictionary(const QVariantMap& dictionary)
{
    actionName_ = QStringLiteral("010201");
    msgLength = textValue(dictionary, "msg_len");
}

void PushBehavior::initByCache(const QVariantMap& cached)
{
    restoreBase(cached);
    msgLength = textValue(cached, "msg_len");
}

QVariantMap PushBehavior::toDictionary() const
{
    QVariantMap dictionary = baseDictionary();
    insertPresent(dictionary, "msg_len", msgLength);
    return dictionary;
}

// Poster

NotifexStatisticsResponse NotifexStatisticsPoster::sendLogData(const QByteArray& body)
{
    platform::HttpRequest request(platform::Deployment::shared().host(latin(kHostName)) + QLatin1String(kPostPath));
    request.body = body;
    request.bodyContentType = QStringLiteral("application/x-www-form-urlencoded");
    request.headers.set(QStringLiteral("Cache-Control"), QStringLiteral("no-cache"));
    request.idleTimeout = kPostTimeout;
    request.totalTimeout = kPostTimeout; // a trickling server must not hold the queue
    request.useCookieStore = false;
    request.hideActivityIndicator = true;
    auto reply = platform::HttpClient::shared().run(std::move(request));
    NotifexStatisticsResponse response{-1, {}};
    if (!reply) {
        response.errorMessage = reply.error().message;
        return response;
    }
    auto parsed = platform::parseJson(reply->body);
    const QVariantMap answer = parsed ? parsed->toMap() : QVariantMap();
    const QVariant code = answer.value(QStringLiteral("error_code"));
    response.errorMessage = answer.value(QStringLiteral("error_msg")).toString();
    const int type = code.metaType().id();
    if (!code.isValid() || code.isNull() || type == QMetaType::QVariantMap || type == QMetaType::QVariantList) {
        response.errorCode = -1;
        return response;
    }
    bool numeric = false;
    const int value = code.toString().toInt(&numeric);
    response.errorCode = numeric ? value : -1;
    return response;
}

// Manager

NotifexStatisticsManager::NotifexStatisticsManager()
{
    // What the queue uses is made first, so that the registry ends it after this manager's last post.
    platform::HttpClient::shared();
    platform::Deployment::shared();
    platform::Reachability::shared();
    platform::Keychain::shared();
    (void)platform::DeviceProfile::current();
    for (const QVariant& entry : readCache()) {
        if (auto action = Behavior::BehaviorFromCache(entry.toMap())) {
            actions_.push_back(std::move(action));
        } else {
            NotifexUtility::debugLog(QStringLiteral("Get Undefined action from CacheDB"));
        }
    }
}

NotifexStatisticsManager::~NotifexStatisticsManager()
{
    waitUntilIdle();
}

NotifexStatisticsManager& NotifexStatisticsManager::sharedManager()
{
    return platform::shared<NotifexStatisticsManager>();
}

void NotifexStatisticsManager::addAction(const std::shared_ptr<Behavior>& action)
{
    if (action) {
        sharedManager().add(action);
    }
}

void NotifexStatisticsManager::add(std::shared_ptr<Behavior> action)
{
    if (!NotifexUtility::isEnableStats()) {
        NotifexUtility::debugLog(QStringLiteral("addAction, stats disabled"));
        return;
    }
    queue_.async([this, action = std::move(action)] {
        std::lock_guard lock(mutex_);
        actions_.push_back(action);
        QVariantList cache = readCache();
        cache.append(action->dumpCache());
        writeCache(cache);
        checkStatSend();
    });
}

void NotifexStatisticsManager::waitUntilIdle()
{
    queue_.sync([] {});
}

int NotifexStatisticsManager::actionCount() const
{
    std::lock_guard lock(mutex_);
    return static_cast<int>(actions_.size());
}

void NotifexStatisticsManager::checkStatSend()
{
    if (actions_.empty()) {
        return;
    }
    const NotifexStatisticsResponse answer = NotifexStatisticsPoster::sendLogData(generateEneryptData());
    if (answer.errorCode == 0 || answer.errorCode == kStatsDisabledCode) {
        if (answer.errorCode == kStatsDisabledCode) {
            NotifexUtility::disableStats();
        }
        actions_.clear();
        writeCache({});
    }
}

QVariantMap NotifexStatisticsManager::generateWholeJsonData() const
{
    return {{QStringLiteral("version"), generateProtocolVersionData()},
            {QStringLiteral("common"), generateCommonData()},
            {QStringLiteral("application_info"), generateAppinfoData()}};
}

QVariantMap NotifexStatisticsManager::generateCommonData() const
{
    return {{QStringLiteral("user_device"), generateUserDevice()},
            {QStringLiteral("user_network"), generateUserNetwork()},
            {QStringLiteral("push_channel"), generateChannelInfo()}};
}

QVariantMap NotifexStatisticsManager::generateUserDevice() const
{
    return {{QStringLiteral("os_name"), QStringLiteral("ios")},
            {QStringLiteral("model"), platformString()},
            {QStringLiteral("brisk_deviceid"), NotifexUtility::GetSharedDeviceID()},
            {QStringLiteral("brisk_cuid"), NotifexUtility::GetUniqueDeviceID()},
            {QStringLiteral("firmware"), platform::DeviceProfile::current().systemVersion()}};
}

QVariantMap NotifexStatisticsManager::generateUserNetwork() const
{
    QVariantMap network;
    if (const QString access = accessType(); !access.isEmpty()) {
        network.insert(QStringLiteral("access_type"), access);
    }
    const NetworkInfoData carrier = getCellularProviderName();
    if (!carrier.providerName.isEmpty()) {
        network.insert(QStringLiteral("detail"), carrier.providerName);
    }
    network.insert(QStringLiteral("mcc"), carrier.mcc.toInt());
    network.insert(QStringLiteral("mnc"), carrier.mnc.toInt());
    network.insert(QStringLiteral("user_ip"), getIPAddress());
    return network;
}

QVariantMap NotifexStatisticsManager::generateChannelInfo() const
{
    QVariantMap channel{{QStringLiteral("push_running_version"), latin(kPushVersion)}};
    insertPresent(channel, "channel_id", NotifexUtility::setting(kChannelIdKey));
    return channel;
}

QVariantList NotifexStatisticsManager::generateAppinfoData() const
{
    const auto& bundle = platform::Bundle::main();
    QVariantMap info{{QStringLiteral("push_action"), generateUserActionData()},
                     {QStringLiteral("app_push_version"), latin(kPushVersion)}};
    const auto present = [&info](const char* key, const QString& value) {
        if (!value.isNull()) {
            info.insert(latin(key), value);
        }
    };
    present("app_vername", bundle.shortVersion());
    present("app_package_name", bundle.identifier());
    present("app_name", bundle.infoValue(QStringLiteral("CFBundleDisplayName")).toString());
    insertPresent(info, "user_id", NotifexUtility::setting(kUserIdKey));
    insertPresent(info, "app_appid", NotifexUtility::setting(kAppIdKey));
    QString channel = NotifexUtility::getBundlePlist(latin(kConfigFile), QStringLiteral("NOTIFEX_CHANNEL")).toString();
    if (channel.isEmpty()) {
        channel = bundle.channel().valueOr(QString());
    }
    present("app_cfrom", channel);
    return {info};
}

QVariantList NotifexStatisticsManager::generateUserActionData() const
{
    QVariantList list;
    for (const auto& action : actions_) {
        list.append(action->toDictionary());
    }
    return list;
}

QString NotifexStatisticsManager::generateProtocolVersionData()
{
    return latin(kProtocolVersion);
}

QByteArray NotifexStatisticsManager::generateZipData(const QByteArray& json)
{
    QByteArray zipped = platform::gzipCompress(json);
    if (zipped.size() >= 2) {
        zipped[0] = kAlteredMagic[0];
        zipped[1] = kAlteredMagic[1];
    }
    return zipped;
}

QByteArray NotifexStatisticsManager::generateEneryptData() const
{
    const QByteArray json = platform::writeJson(generateWholeJsonData()).valueOr(QByteArray("{}"));
    const QByteArray coded = platform::base64Encode(generateZipData(json));
    const QString body = QStringLiteral("stats=") + encodeURL(QString::fromLatin1(coded)) + QStringLiteral("&os=ios") +
                         QStringLiteral("&pbVer=%1").arg(latin(kProtocolVersion));
    return body.toUtf8();
}

QString NotifexStatisticsManager::encodeURL(const QString& text)
{
    // Unreserved characters but the tilde stay; every reserved or unsafe one, and any other byte, is escaped.
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArray(), QByteArrayLiteral("~")));
}

NetworkInfoData NotifexStatisticsManager::getCellularProviderName()
{
    NetworkInfoData data;
    if (const auto& carrier = platform::DeviceProfile::current().carrier()) {
        data.providerName = carrier->name;
        data.mcc = carrier->mobileCountryCode;
        data.mnc = carrier->mobileNetworkCode;
    }
    return data;
}

QString NotifexStatisticsManager::getIPAddress()
{
    QString wifi;
    QString cellular;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return QStringLiteral("0.0.0.0");
    }
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // Only IPv4 entries have a dotted form.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) {
            continue;
        }
        char text[INET_ADDRSTRLEN] = {};
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        if (!inet_ntop(AF_INET, &address->sin_addr, text, sizeof text)) {
            continue;
        }
        const QByteArray name(entry->ifa_name);
        if (name == "en0") {
            wifi = QString::fromLatin1(text);
        } else if (name == "pdp_ip0") {
            cellular = QString::fromLatin1(text);
        }
    }
    freeifaddrs(list);
    if (!wifi.isEmpty()) {
        return wifi;
    }
    return cellular.isEmpty() ? QStringLiteral("0.0.0.0") : cellular;
}

QString NotifexStatisticsManager::platformString()
{
    return platform::DeviceProfile::current().machine();
}

bool NotifexStatisticsManager::checkFirstTimeUpload()
{
    auto& defaults = platform::UserDefaults::standard();
    if (defaults.stringValue(latin(kFirstTriggerKey)) == QLatin1String("trigger")) {
        return false;
    }
    (void)defaults.setValue(latin(kFirstTriggerKey), QStringLiteral("trigger"));
    return true;
}

QString NotifexStatisticsManager::cachePath()
{
    if (!platform::Sandbox::hasCurrent()) {
        return {};
    }
    return NotifexUtility::documentsPath(latin(kStatisticsCacheFile));
}

QVariantList NotifexStatisticsManager::readCache()
{
    const QString path = cachePath();
    if (path.isEmpty()) {
        return {};
    }
    auto read = platform::readPropertyListFile(path);
    return read ? read->toList() : QVariantList();
}

void NotifexStatisticsManager::writeCache(const QVariantList& cache)
{
    const QString path = cachePath();
    if (path.isEmpty()) {
        NotifexUtility::debugLog(QStringLiteral("the Documents folder was not found"));
        return;
    }
    if (auto written = platform::writePropertyListFile(path, cache); !written) {
        platform::logError(
            kCategory,
            QStringLiteral("the push statistics cache could not be written: %1").arg(written.error().message));
    }
}

} // namespace push
