#include "kits/social/login/jx_social_api_request.h"

#include "kits/social/login/jx_social_config.h"
#include "kits/social/login/jx_social_user_vector.h"
#include "kits/social/login/jx_social_utility.h"

#include "platform/net/http_client.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/registry.h"
#include "platform/storage/deployment.h"

#include <QUrl>

#include <mutex>

namespace social {

namespace {

constexpr const char* kOpenApiHostName = "social.openapi";
constexpr const char* kMapHostName = "social.map";
constexpr const char* kMapKeyName = "social.mapKey";

struct RequestHolder {
    std::mutex mutex;
    std::unique_ptr<JXSocialAPIRequest> request;
};

QString latin(const char* text)
{
    return QString::fromLatin1(text);
}

QString path(const char* suffix)
{
    return JXSocialAPIRequest::openApiHost() + latin(suffix);
}

/// Every text value but "encode" as Base64 of its UTF-8; files stay as they are.
void encodeValues(QVariantMap& params)
{
    for (auto it = params.begin(); it != params.end(); ++it) {
        if (it.key() == QLatin1String("encode") || it.value().typeId() != QMetaType::QString) {
            continue;
        }
        const QString text = it.value().toString();
        it.value() = text.isEmpty() ? QString(QLatin1String("")) : JXSocialUtility::stringByEncodingData(text.toUtf8());
    }
}

void putIfGiven(QVariantMap& params, const char* key, const QString& value)
{
    if (!value.isNull()) {
        params.insert(latin(key), value);
    }
}

QString formatted(double value)
{
    // "%f" in the C locale: six decimals whatever the user's locale.
    return QString::number(value, 'f', 6);
}

} // namespace

JXSocialAPIRequest& JXSocialAPIRequest::shareAPIRequest()
{
    auto& holder = platform::shared<RequestHolder>();
    std::lock_guard lock(holder.mutex);
    if (!holder.request) {
        holder.request = std::make_unique<JXSocialAPIRequest>();
    }
    return *holder.request;
}

void JXSocialAPIRequest::destroyAPIRequest()
{
    std::unique_ptr<JXSocialAPIRequest> ending;
    auto& holder = platform::shared<RequestHolder>();
    {
        std::lock_guard lock(holder.mutex);
        ending = std::move(holder.request);
    }
}

JXSocialAPIRequest::JXSocialAPIRequest()
    : requestQueue_(std::make_unique<platform::OperationQueue>(QStringLiteral("social.requests")))
{}

JXSocialAPIRequest::~JXSocialAPIRequest()
{
    requestQueue_->cancelAll();
}

QString JXSocialAPIRequest::openApiHost()
{
    return platform::Deployment::shared().host(latin(kOpenApiHostName));
}

QString JXSocialAPIRequest::mapHost()
{
    return platform::Deployment::shared().host(latin(kMapHostName));
}

void JXSocialAPIRequest::enqueue(std::shared_ptr<JXSocialRequestOperation> operation,
                                 platform::Operation::Priority priority)
{
    operation->setPriority(priority);
    requestQueue_->addOperation(std::move(operation));
}

QVariantMap JXSocialAPIRequest::prepareParamsOfInternalAPIWithParams(const QVariantMap& params) const
{
    const auto& config = JXSocialConfig::currentConfig();
    QVariantMap copy = params;
    copy.insert(QStringLiteral("cuid"), config.cuid);
    copy.insert(QStringLiteral("cua"), config.cua);
    copy.insert(QStringLiteral("cut"), config.cut);
    if (!config.crd.isNull()) {
        copy.insert(QStringLiteral("crd"), config.crd);
    }
    return copy;
}

QVariantMap JXSocialAPIRequest::prepareParamsOfAuthorizeAPIWithPlatformType(const QString& platform,
                                                                            const QVariantMap& params) const
{
    QVariantMap copy = prepareParamsOfInternalAPIWithParams(params);
    const auto* info = JXSocialUserVector::defaultUserVector().getUserInfoWithPlatformType(platform);
    if (!info || info->session_key.isEmpty() || info->session_secret.isEmpty()) {
        return copy;
    }
    copy.insert(QStringLiteral("session_key"), info->session_key);
    copy.insert(QStringLiteral("timestamp"), formatted(platform::secondsSince1970()));
    copy.insert(QStringLiteral("encode"), QStringLiteral("base64"));
    copy.insert(QStringLiteral("sign"), JXSocialUtility::generateSig(copy, info->session_secret));
    encodeValues(copy);
    return copy;
}

QVariantMap JXSocialAPIRequest::prepareParamsOfAuthorizeAPIWithMultiPlatformTypes(const QStringList& platforms,
                                                                                  const QVariantMap& params) const
{
    QVariantMap copy = prepareParamsOfInternalAPIWithParams(params);
    QStringList keys;
    QString secrets;
    for (const QString& platform : platforms) {
        const auto* info = JXSocialUserVector::defaultUserVector().getUserInfoWithPlatformType(platform);
        if (info && !info->session_key.isEmpty() && !info->session_secret.isEmpty()) {
            keys << info->session_key;
            secrets += info->session_secret;
        }
    }
    copy.insert(QStringLiteral("session_keys"), keys.join(QLatin1Char(',')));
    copy.insert(QStringLiteral("timestamp"), QString::number(static_cast<qint64>(platform::secondsSince1970())));
    copy.insert(QStringLiteral("encode"), QStringLiteral("base64"));
    copy.insert(QStringLiteral("sign"), JXSocialUtility::generateSig(copy, secrets));
    encodeValues(copy);
    return copy;
}

void JXSocialAPIRequest::getUserInfoWithPlatformType(const QString& platform, JXSocialResult result)
{
    enqueue(JXSocialRequestOperation::createRequestWithPlatformType(
        platform, path("/social/api/2.0/user/info"), QStringLiteral("GET"),
        prepareParamsOfAuthorizeAPIWithPlatformType(platform, {}), std::move(result)));
}

QVariantMap JXSocialAPIRequest::shareParams(const JXSocialShareFields& fields) const
{
    QVariantMap params;
    putIfGiven(params, "title", fields.title);
    putIfGiven(params, "url", fields.url);
    putIfGiven(params, "content", fields.description);
    const int kind = fields.imageSource.typeId();
    if (kind == QMetaType::QImage || kind == QMetaType::QByteArray) {
        params.insert(QStringLiteral("pic"), fields.imageSource);
    } else if (kind == QMetaType::QString) {
        params.insert(QStringLiteral("pic_url"), fields.imageSource);
    }
    if (fields.location) {
        params.insert(QStringLiteral("lat"), formatted(fields.location->latitude));
        params.insert(QStringLiteral("long"), formatted(fields.location->longitude));
    }
    putIfGiven(params, "statis_appid", fields.appId);
    putIfGiven(params, "dovez", fields.jxuss);
    return params;
}

void JXSocialAPIRequest::singlePlatformShareWithPlatformType(const QString& platform, const JXSocialShareFields& fields,
                                                             JXSocialResult result)
{
    const QVariantMap params = shareParams(fields);
    const bool upload = params.contains(QStringLiteral("pic"));
    enqueue(JXSocialRequestOperation::createRequestWithPlatformType(
        platform, path(upload ? "/social/api/2.0/share/upload" : "/social/api/2.0/share"), QStringLiteral("POST"),
        prepareParamsOfAuthorizeAPIWithPlatformType(platform, params), std::move(result)));
}

void JXSocialAPIRequest::multiplePlatformShareWithPlatformTypes(const QStringList& platforms,
                                                                const JXSocialShareFields& fields,
                                                                JXSocialResult result)
{
    const QVariantMap params = shareParams(fields);
    const bool upload = params.contains(QStringLiteral("pic"));
    enqueue(JXSocialRequestOperation::createRequestWithPlatformType(
        platforms.join(QLatin1Char(',')),
        path(upload ? "/social/api/2.0/share_batch/upload" : "/social/api/2.0/share_batch"), QStringLiteral("POST"),
        prepareParamsOfAuthorizeAPIWithMultiPlatformTypes(platforms, params), std::move(result)));
}

void JXSocialAPIRequest::convertThirdPlatformTokenWithPlatformType(const QString& platform, const QString& mediaToken,
                                                                   const QString& mediaUid, const QString& appId,
                                                                   const QString& jxuss, JXSocialResult result)
{
    QVariantMap params{{QStringLiteral("grant_type"), QStringLiteral("media_token")},
                       {QStringLiteral("client_id"), JXSocialConfig::currentConfig().apiKey}};
    putIfGiven(params, "media_type", platform);
    putIfGiven(params, "media_token", mediaToken);
    putIfGiven(params, "media_uid", mediaUid);
    putIfGiven(params, "statis_appid", appId);
    putIfGiven(params, "dovez", jxuss);
    enqueue(JXSocialRequestOperation::createRequestWithPlatformType(
        platform, path("/social/oauth/2.0/token"), QStringLiteral("POST"), prepareParamsOfInternalAPIWithParams(params),
        std::move(result)));
}

void JXSocialAPIRequest::exchangeTokenWithDovez(const QString& dovez, JXSocialResult result)
{
    const QVariantMap params{{QStringLiteral("grant_type"), QStringLiteral("dovez")},
                             {QStringLiteral("client_id"), JXSocialConfig::currentConfig().apiKey},
                             {QStringLiteral("dovez"), dovez}};
    enqueue(JXSocialRequestOperation::createRequestWithPlatformType(
        {}, path("/social/oauth/2.0/token"), QStringLiteral("POST"), prepareParamsOfInternalAPIWithParams(params),
        std::move(result)));
}

void JXSocialAPIRequest::convertShareUrlWithStatisticsType(const QString& type, const QString& url,
                                                           const QString& appId, const QString& jxuss,
                                                           JXSocialResult result)
{
    QVariantMap params{{QStringLiteral("client_id"), JXSocialConfig::currentConfig().apiKey},
                       {QStringLiteral("media_type"), type}};
    putIfGiven(params, "url", url);
    putIfGiven(params, "statis_appid", appId);
    putIfGiven(params, "dovez", jxuss);
    enqueue(JXSocialRequestOperation::createRequestWithPlatformType(
        {}, path("/social/api/2.0/share/back/url"), QStringLiteral("POST"),
        prepareParamsOfInternalAPIWithParams(params), std::move(result)));
}

void JXSocialAPIRequest::statisticsShareUrlWithStatisticsType(const QString& type, const QString& url,
                                                              const QString& appId, const QString& jxuss,
                                                              JXSocialResult result)
{
    QVariantMap params{{QStringLiteral("client_id"), JXSocialConfig::currentConfig().apiKey},
                       {QStringLiteral("media_type"), type}};
    putIfGiven(params, "url", url);
    putIfGiven(params, "statis_appid", appId);
    putIfGiven(params, "dovez", jxuss);
    enqueue(JXSocialRequestOperation::createRequestWithPlatformType(
        type, path("/social/api/2.0/share/statistics"), QStringLiteral("POST"),
        prepareParamsOfInternalAPIWithParams(params), std::move(result)));
}

void JXSocialAPIRequest::statisticsActivateWithresult(JXSocialResult result)
{
    const QVariantMap params{{QStringLiteral("client_id"), JXSocialConfig::currentConfig().apiKey}};
    enqueue(JXSocialRequestOperation::createRequestWithPlatformType(
        {}, path("/social/api/statistics/activate_widget"), QStringLiteral("POST"),
        prepareParamsOfInternalAPIWithParams(params), std::move(result)));
}

void JXSocialAPIRequest::getGeoPositionInfoWithLocation(const JXSocialLocation& location, JXSocialResult result)
{
    const QVariantMap params{{QStringLiteral("location"),
                              QStringLiteral("%1,%2").arg(formatted(location.latitude), formatted(location.longitude))},
                             {QStringLiteral("pois"), QStringLiteral("0")},
                             {QStringLiteral("ak"), platform::Deployment::shared().value(latin(kMapKeyName))},
                             {QStringLiteral("output"), QStringLiteral("json")}};
    enqueue(JXSocialRequestOperation::createRequestWithPlatformType({}, mapHost() + QStringLiteral("/geocoder/v2/"),
                                                                    QStringLiteral("GET"), params, std::move(result)),
            platform::Operation::Priority::Low);
}

void JXSocialAPIRequest::getWebDataWithUrl(const QString& url, JXSocialResult result)
{
    const QString scheme = QUrl(url).scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        platform::mainQueue().async([result = std::move(result), url] {
            if (result) {
                result(1, {}, {},
                       platform::makeError(QString::fromLatin1(platform::HttpErrorDomain),
                                           static_cast<int>(platform::HttpErrorKind::BadUrl),
                                           QStringLiteral("only http and https links are fetched")));
            }
        });
        return;
    }
    enqueue(JXSocialRequestOperation::createRequestWithPlatformType({}, url, QStringLiteral("GET"), std::nullopt,
                                                                    std::move(result)),
            platform::Operation::Priority::Low);
}

void JXSocialAPIRequest::cancelRequest()
{
    if (requestQueue_->operationCount() > 0) {
        requestQueue_->cancelAll();
    }
}

} // namespace social
