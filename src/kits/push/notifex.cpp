#include "kits/push/notifex.h"

#include "kits/push/notifex_statistics.h"
#include "kits/push/notifex_utility.h"

#include "platform/device/application.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/log.h"
#include "platform/runtime/registry.h"
#include "platform/storage/deployment.h"
#include "platform/storage/json.h"

#include <QSysInfo>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace push {

namespace {

constexpr const char* kCategory = "push";
constexpr int kDeviceType = 4;
constexpr int kFirstErrorStatus = 400;
constexpr int kSdkVersion = 4;
constexpr const char* kApiVersion = "2";
constexpr const char* kApiKeyName = "push.apiKey";
constexpr const char* kSaltName = "push.vcodeSalt";
constexpr qint64 kNoSuchBindingCode = 30608; // the channel's refusal of a binding it does not hold

QString encoded(const QString& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString latin(const char* text)
{
    return QString::fromLatin1(text);
}

/// A reply value as text: texts as they are, numbers in decimal; null, objects and arrays count as missing.
std::optional<QString> replyText(const QVariantMap& reply, const QString& key)
{
    const QVariant value = reply.value(key);
    switch (value.metaType().id()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Int:
        return value.toString();
    case QMetaType::Double: {
        // Whole numbers within 64 bits are written as such; any other (a fraction, one beyond the range) as a real.
        const double number = value.toDouble();
        const bool whole = std::trunc(number) == number && std::abs(number) < 0x1p63;
        return whole ? QString::number(static_cast<qint64>(number)) : QString::number(number, 'g', 17);
    }
    default:
        return std::nullopt;
    }
}

/// Only the code 0 is a success: a code beyond 64 bits or one that is no number at all is a failure, never 0.
bool readsAsZero(const QString& code)
{
    bool ok = false;
    return code.toLongLong(&ok) == 0 && ok;
}

void insertPresent(QVariantMap& map, const char* key, const std::optional<QString>& value)
{
    if (value) {
        map.insert(latin(key), *value);
    }
}

QVariantMap networkFailure()
{
    return {{latin("error_code"), latin(kNetworkErrorCode)}, {latin("error_msg"), latin(kNetworkErrorMessage)}};
}

bool isObject(const std::optional<QVariant>& reply)
{
    return reply && reply->metaType().id() == QMetaType::QVariantMap;
}

QString deviceName()
{
    return QSysInfo::machineHostName();
}

/// A payload in the log: its beginning and its size, so that a large one does not fill the log.
QString loggedPayload(const QByteArray& json)
{
    constexpr qsizetype LoggedCharacters = 300;
    const QString text = QString::fromUtf8(json);
    if (text.size() <= LoggedCharacters) {
        return text;
    }
    // Cut between characters: half of a surrogate pair would not be text.
    const qsizetype cut = text.at(LoggedCharacters - 1).isHighSurrogate() ? LoggedCharacters - 1 : LoggedCharacters;
    return QStringLiteral("%1… (%2 bytes)").arg(text.left(cut)).arg(json.size());
}

} // namespace

Notifex::Notifex()
{
    // Made first, so that the registry ends them after this instance and its requests.
    platform::HttpClient::shared();
    NotifexStatisticsManager::sharedManager();
}

Notifex& Notifex::sharedInstance()
{
    return platform::shared<Notifex>();
}

void Notifex::setupChannel(const platform::LaunchOptions& launchOptions)
{
    sharedInstance().doSetupChannel(launchOptions);
}

void Notifex::setDelegate(NotifexDelegate* delegate)
{
    sharedInstance().delegate_ = delegate;
}

void Notifex::registerDeviceToken(const QByteArray& token)
{
    sharedInstance().doRegisterDeviceToken(token);
}

void Notifex::bindChannel()
{
    sharedInstance().doBindChannel();
}

void Notifex::unbindChannel()
{
    // Nothing more is received for the binding that ends here, whatever the channel answers.
    if (auto* application = platform::Application::current()) {
        application->stopListeningForRemoteNotifications();
    }
    // Until the channel has heard of it, the unbind is owed: else the binding would outlive the user it names.
    if (!NotifexUtility::setting(kChannelIdKey).value_or(QString()).isEmpty()) {
        NotifexUtility::setSetting(kUnbindOwedKey, QStringLiteral("YES"));
    }
    auto& instance = sharedInstance();
    instance.send(QStringLiteral("unbind"), instance.buildUnbindParams());
}

bool Notifex::isUnbindOwed()
{
    return NotifexUtility::setting(kUnbindOwedKey) == QLatin1String("YES");
}

bool Notifex::isUnbindUnderWay() const
{
    return std::any_of(connectors_.begin(), connectors_.end(), [](const std::shared_ptr<MethodConnector>& held) {
        return held->requestMethod() == QLatin1String("unbind");
    });
}

void Notifex::sendOwedUnbind(bool thenBind)
{
    bindAfterUnbind_ = bindAfterUnbind_ || thenBind;
    if (!isUnbindUnderWay()) {
        platform::logInfo(kCategory, QStringLiteral("sending the unbind that has not reached the channel yet"));
        send(QStringLiteral("unbind"), buildUnbindParams());
    }
}

void Notifex::endBinding()
{
    NotifexUtility::setSetting(kChannelIdKey, QString());
    NotifexUtility::setSetting(kUserIdKey, QString());
    NotifexUtility::setSetting(kAppIdKey, QString());
    NotifexUtility::setSetting(kUnbindOwedKey, QString());
}

void Notifex::bindAfterUnbind(const QString& method, const QVariantMap& unbindResponse)
{
    if (method != QLatin1String("unbind") || !bindAfterUnbind_ || isUnbindUnderWay()) {
        return;
    }
    bindAfterUnbind_ = false;
    if (isUnbindOwed()) {
        // The channel did not take the unbind; for the same reason it would not have taken the bind either.
        delegate_->onMethod(QStringLiteral("bind"), unbindResponse);
        return;
    }
    doBindChannel();
}

void Notifex::setTag(const QString& tag)
{
    setTags(QStringList{tag});
}

void Notifex::setTags(const QStringList& tags)
{
    if (tags.isEmpty()) {
        NotifexUtility::debugLog(QStringLiteral("setTags: tags is empty."));
        return;
    }
    auto& instance = sharedInstance();
    instance.send(QStringLiteral("set_tag"), instance.buildSetTagsParams(tags));
}

void Notifex::delTag(const QString& tag)
{
    delTags(QStringList{tag});
}

void Notifex::delTags(const QStringList& tags)
{
    if (tags.isEmpty()) {
        NotifexUtility::debugLog(QStringLiteral("delTags: tags is empty."));
        return;
    }
    auto& instance = sharedInstance();
    instance.send(QStringLiteral("del_tag"), instance.buildDelTagsParams(tags));
}

void Notifex::listTags()
{
    auto& instance = sharedInstance();
    instance.send(QStringLiteral("list_tag"), instance.buildListTagsParams());
}

void Notifex::setAccessToken(const QString& accessToken)
{
    NotifexUtility::setCredential(Credential::AccessToken, accessToken);
}

void Notifex::setDovez(const QString& dovez, const QString& appId)
{
    NotifexUtility::setCredential(Credential::Dovez, dovez);
    NotifexUtility::setSetting(kAppIdKey, appId);
}

void Notifex::handleNotification(const QVariantMap& userInfo)
{
    sharedInstance().doHandleNotification(userInfo);
}

std::optional<QString> Notifex::getChannelId()
{
    return NotifexUtility::setting(kChannelIdKey);
}

std::optional<QString> Notifex::getUserId()
{
    return NotifexUtility::setting(kUserIdKey);
}

std::optional<QString> Notifex::getAppId()
{
    return NotifexUtility::setting(kAppIdKey);
}

void Notifex::doSetupChannel(const platform::LaunchOptions& launchOptions)
{
    NotifexUtility::copyPlistToDocuments(latin(kSettingsName));
    if (NotifexUtility::isFirstLaunch()) {
        NotifexUtility::enableStats();
        NotifexUtility::debugLog(QStringLiteral("setupChannel, isFirstLaunch"));
    } else {
        NotifexUtility::debugLog(QStringLiteral("setupChannel, NOT isFirstLaunch"));
    }
    if (launchOptions.remoteNotification) {
        doHandleNotification(*launchOptions.remoteNotification);
    }
}

void Notifex::doRegisterDeviceToken(const QByteArray& token)
{
    mDeviceToken_ = QString::fromLatin1(token.toHex());
    NotifexUtility::setSetting(kDeviceTokenKey, mDeviceToken_);
    NotifexUtility::debugLog(
        QStringLiteral("register device token: %1").arg(NotifexUtility::maskedToken(mDeviceToken_)));
    if (waitingForToken_) {
        doBindChannel();
    } else if (isUnbindOwed()) {
        sendOwedUnbind(false); // instead of waiting at a binding that has ended
    } else if (NotifexUtility::setting(kDeviceTokenOldKey) == mDeviceToken_ &&
               NotifexUtility::setting(kUdidOldKey) == NotifexKorvoUDID::value()) {
        listenForMessages(); // bound by an earlier run
    }
}

void Notifex::listenForMessages()
{
    auto* application = platform::Application::current();
    if (!application || isUnbindOwed() || NotifexUtility::setting(kChannelIdKey).value_or(QString()).isEmpty()) {
        return;
    }
    application->listenForRemoteNotifications(QUrl(MethodConnector::address() + QStringLiteral("/messages")));
}

void Notifex::doBindChannel()
{
    waitingForToken_ = false;
    QString token = mDeviceToken_;
    if (token.isEmpty()) {
        token = NotifexUtility::setting(kDeviceTokenKey).value_or(QString());
        NotifexUtility::debugLog(QStringLiteral("use device token: %1").arg(NotifexUtility::maskedToken(token)));
    }
    if (token.isEmpty()) {
        platform::logInfo(kCategory, QStringLiteral("enter bind, device token is null"));
        waitingForToken_ = true;
        return;
    }

    // The binding of the user before ends first: a bind that reached the channel ahead of its unbind would keep it.
    if (isUnbindOwed()) {
        sendOwedUnbind(true);
        return;
    }
    const QString deviceId = NotifexKorvoUDID::value();
    const QString channelId = NotifexUtility::setting(kChannelIdKey).value_or(QString());
    if (!channelId.isEmpty() && NotifexUtility::setting(kUdidOldKey) == deviceId &&
        NotifexUtility::setting(kDeviceTokenOldKey) == NotifexUtility::setting(kDeviceTokenKey)) {
        NotifexUtility::debugLog(QStringLiteral("Has bind and still available"));
        listenForMessages();
        if (delegate_) {
            QVariantMap cached{{latin("request_id"), latin(kCachedRequestId)},
                               {latin("error_code"), QStringLiteral("0")}};
            insertPresent(cached, "app_id", NotifexUtility::setting(kAppIdKey));
            insertPresent(cached, "user_id", NotifexUtility::setting(kUserIdKey));
            insertPresent(cached, "channel_id", channelId);
            delegate_->onMethod(QStringLiteral("bind"), cached);
        }
        return;
    }

    const qint64 now = NotifexUtility::getCurrentSenconds();
    const qint64 oldest = bindRing_.front();
    std::rotate(bindRing_.begin(), bindRing_.begin() + 1, bindRing_.end());
    bindRing_.back() = now;
    if (now - oldest <= kBindWindowSeconds) {
        NotifexUtility::debugLog(QStringLiteral("Bind too often, return with nothing"));
        if (delegate_) {
            delegate_->onMethod(QStringLiteral("bind"), {{latin("error_code"), latin(kTooFrequentCode)},
                                                         {latin("error_msg"), latin(kTooFrequentMessage)}});
        }
        return;
    }
    // The token and device id count as bound only once the service has said so.
    send(QStringLiteral("bind"), buildBindParams(token, deviceId),
         {{latin(kDeviceTokenOldKey), token}, {latin(kUdidOldKey), deviceId}});
}

void Notifex::doHandleNotification(const QVariantMap& userInfo)
{
    const QVariant alert = userInfo.value(QStringLiteral("aps")).toMap().value(QStringLiteral("alert"));
    const int length = alert.metaType().id() == QMetaType::QString ? static_cast<int>(alert.toString().size()) : 0;
    NotifexStatisticsManager::addAction(Behavior::BehaviorFromDictionary(
        {{QStringLiteral("action_type"), 1}, {QStringLiteral("msg_len"), QString::number(length)}}));
    const QByteArray json = platform::writeJson(userInfo).valueOr(QByteArray("{}"));
    platform::logInfo(kCategory,
                      QStringLiteral("handle notify info json %1, msg length %2").arg(loggedPayload(json)).arg(length));
}

void Notifex::send(const QString& method, const QString& body, const QVariantMap& userInfo)
{
    auto connector = MethodConnector::request(method, body, this);
    connector->userInfo = userInfo;
    connectors_.push_back(connector);
    connector->startTask();
}

QString Notifex::buildGeneralParams() const
{
    QString params = QStringLiteral("&device_type=%1").arg(kDeviceType);
    params += QStringLiteral("&device_name=") + encoded(deviceName());
    const QString dovez = NotifexUtility::credential(Credential::Dovez);
    const QString accessToken = NotifexUtility::credential(Credential::AccessToken);
    if (!dovez.isEmpty()) {
        params += QStringLiteral("&jxuss=") + encoded(dovez) + QStringLiteral("&appid=") +
                  encoded(NotifexUtility::setting(kAppIdKey).value_or(QString()));
    } else if (!accessToken.isEmpty()) {
        params += QStringLiteral("&access_token=") + encoded(accessToken);
    } else {
        QString apiKey = NotifexUtility::getBundlePlist(latin(kConfigFile), QStringLiteral("API_KEY")).toString();
        if (apiKey.isEmpty()) {
            apiKey = platform::Deployment::shared().value(latin(kApiKeyName));
        }
        params += QStringLiteral("&apikey=") + encoded(apiKey);
    }
    const QString time = QString::number(NotifexUtility::getCurrentSenconds());
    params += QStringLiteral("&timestamp=") + time;
    params += QStringLiteral("&v=%1").arg(latin(kApiVersion)) + QStringLiteral("&sdk_version=%1").arg(kSdkVersion);
    const QString salt = platform::Deployment::shared().value(latin(kSaltName));
    params += QStringLiteral("&vcode=") + NotifexUtility::md5(encoded(time + salt));
    return params;
}

QString Notifex::buildBindParams(const QString& token, const QString& deviceId) const
{
    return QStringLiteral("method=bind") + buildGeneralParams() + QStringLiteral("&device_id=") + encoded(deviceId) +
           QStringLiteral("&device_token=") + encoded(token) + QStringLiteral("&bind_name=") + encoded(deviceName()) +
           QStringLiteral("&is_product=") + QString::number(NotifexUtility::getProductionMode());
}

QString Notifex::buildUnbindParams() const
{
    return QStringLiteral("method=unbind") + buildGeneralParams();
}

QString Notifex::buildSetTagsParams(const QStringList& tags) const
{
    return QStringLiteral("method=settags") + buildGeneralParams() + QStringLiteral("&tags=") +
           encoded(buildTagsParams(tags));
}

QString Notifex::buildDelTagsParams(const QStringList& tags) const
{
    return QStringLiteral("method=deltags") + buildGeneralParams() + QStringLiteral("&tags=") +
           encoded(buildTagsParams(tags));
}

QString Notifex::buildTagsParams(const QStringList& tags)
{
    QVariantList list;
    for (const QString& tag : tags) {
        list.append(tag);
    }
    return QString::fromUtf8(platform::writeJson(list).valueOr(QByteArray("[]")));
}

QString Notifex::buildListTagsParams() const
{
    return QStringLiteral("method=listags") + buildGeneralParams();
}

void Notifex::onResponse(MethodConnector& connector, const QByteArray& data, CompletionCode code)
{
    // The connector is let go on a later turn: its own report is what called us.
    auto found = std::find_if(connectors_.begin(), connectors_.end(),
                              [&](const std::shared_ptr<MethodConnector>& held) { return held.get() == &connector; });
    if (found != connectors_.end()) {
        platform::mainQueue().async([held = std::move(*found)] {});
        connectors_.erase(found);
    }

    std::optional<QVariant> reply;
    if (code == CompletionCode::Finished) {
        if (auto parsed = platform::parseJson(data)) {
            reply = *parsed;
        }
    }
    NotifexUtility::debugLog(QStringLiteral("HTTP Response: %1").arg(QString::fromUtf8(data)));
    if (!delegate_) {
        return;
    }
    const QString method = connector.requestMethod();
    if (method == QLatin1String("unbind") && unbindTaken(connector, reply, code)) {
        endBinding();
    }
    const QVariantMap response = responseFor(connector, reply, code);
    delegate_->onMethod(method, response);
    countApiAction(method, isObject(reply) ? reply : std::nullopt);
    bindAfterUnbind(method, response);
}

bool Notifex::unbindTaken(const MethodConnector& connector, const std::optional<QVariant>& reply, CompletionCode code)
{
    if (!channelAnswered(connector, reply, code)) {
        return false;
    }
    // A refusal for any other reason (credentials, signature, a busy channel) leaves the binding, and the unbind owed.
    const auto errorCode = replyText(reply->toMap(), QStringLiteral("error_code"));
    return !errorCode || readsAsZero(*errorCode) || errorCode->toLongLong() == kNoSuchBindingCode;
}

bool Notifex::channelAnswered(const MethodConnector& connector, const std::optional<QVariant>& reply,
                              CompletionCode code)
{
    // An error page or any other body that is no JSON object says nothing of the binding, nor does a refusal
    // without the API's own code (a proxy's or server's error).
    return code == CompletionCode::Finished && isObject(reply) &&
           (replyText(reply->toMap(), QStringLiteral("error_code")) || connector.httpStatus() < kFirstErrorStatus);
}

QVariantMap Notifex::responseFor(const MethodConnector& connector, const std::optional<QVariant>& reply,
                                 CompletionCode code)
{
    const QString method = connector.requestMethod();
    const QVariantMap& userInfo = connector.userInfo;
    if (!channelAnswered(connector, reply, code)) {
        return networkFailure();
    }
    const QVariantMap body = reply->toMap();
    const auto requestId = replyText(body, QStringLiteral("request_id"));
    const auto errorCode = replyText(body, QStringLiteral("error_code"));
    QVariantMap response;
    if (errorCode && !readsAsZero(*errorCode)) {
        insertPresent(response, "request_id", requestId);
        insertPresent(response, "error_code", errorCode);
        insertPresent(response, "error_msg", replyText(body, QStringLiteral("error_msg")));
        return response;
    }
    const QVariant params = body.value(QStringLiteral("response_params"));
    const QVariantMap paramsMap = params.toMap();
    if (method == QLatin1String("bind")) {
        const auto channelId = replyText(paramsMap, QStringLiteral("channel_id"));
        const auto userId = replyText(paramsMap, QStringLiteral("user_id"));
        const auto appId = replyText(paramsMap, QStringLiteral("appid"));
        if (params.metaType().id() != QMetaType::QVariantMap || !channelId || !userId) {
            return networkFailure();
        }
        NotifexUtility::setSetting(kChannelIdKey, channelId);
        NotifexUtility::setSetting(kUserIdKey, userId);
        NotifexUtility::setSetting(kAppIdKey, appId);
        NotifexUtility::setSetting(kDeviceTokenOldKey, userInfo.value(latin(kDeviceTokenOldKey)).toString());
        NotifexUtility::setSetting(kUdidOldKey, userInfo.value(latin(kUdidOldKey)).toString());
        insertPresent(response, "request_id", requestId);
        response.insert(QStringLiteral("error_code"), QStringLiteral("0"));
        insertPresent(response, "app_id", appId);
        insertPresent(response, "user_id", userId);
        insertPresent(response, "channel_id", channelId);
        response.insert(QStringLiteral("response_params"), params);
        listenForMessages();
        return response;
    }
    insertPresent(response, "request_id", requestId);
    response.insert(QStringLiteral("error_code"), QStringLiteral("0"));
    if (params.isValid()) {
        response.insert(QStringLiteral("response_params"), params);
    }
    return response;
}

void Notifex::countApiAction(const QString& method, const std::optional<QVariant>& reply)
{
    QVariantMap action{{QStringLiteral("action_type"), 2}, {QStringLiteral("method"), method}};
    const QVariantMap body = reply ? reply->toMap() : QVariantMap();
    // Without a request id the error code is left out too, so a transport failure is not counted as "0".
    if (const auto requestId = replyText(body, QStringLiteral("request_id"))) {
        action.insert(QStringLiteral("request_id"), *requestId);
        const auto errorCode = replyText(body, QStringLiteral("error_code"));
        action.insert(QStringLiteral("err_code"),
                      errorCode && errorCode->toLongLong() != 0 ? *errorCode : QStringLiteral("0"));
    }
    NotifexStatisticsManager::addAction(Behavior::BehaviorFromDictionary(action));
}

} // namespace push
