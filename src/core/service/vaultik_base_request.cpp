#include "core/service/vaultik_base_request.h"

#include "core/service/default_configuration.h"
#include "core/service/service_identity.h"
#include "core/service/web_cookie_store.h"
#include "core/util/crypte_tool.h"
#include "core/util/date_helper.h"
#include "core/util/device_facts.h"
#include "core/util/localized_string.h"
#include "core/util/string_helper.h"

#include "platform/device/device_profile.h"
#include "platform/net/reachability.h"
#include "platform/runtime/log.h"
#include "platform/storage/bundle.h"
#include "platform/storage/json.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <chrono>
#include <cstdlib>

namespace {

constexpr int ErrnoServiceBusy = 100;
constexpr int ErrnoBadToken = -6;
constexpr int CodeBadToken = -100;
constexpr const char* BadTokenMessage = "用户令牌出错";

QString networkKind()
{
    switch (platform::Reachability::shared().status()) {
    case platform::NetworkStatus::ViaWiFi:
        return QStringLiteral("wifi");
    case platform::NetworkStatus::ViaCellular:
        return QStringLiteral("3g");
    case platform::NetworkStatus::NotReachable:
        break;
    }
    return {};
}

} // namespace

RequestResult BaseReply::passOn() const
{
    if (error) {
        return *error;
    }
    if (!json.isValid()) {
        return {};
    }
    if (json.typeId() == QMetaType::QVariantMap) {
        return json.toMap();
    }
    return RequestResult(std::make_shared<JsonValueModel>(json));
}

namespace servicetext {

void appendQuery(QString& url, const QString& fields)
{
    if (url.isEmpty()) {
        return;
    }
    url += url.contains('?') ? QStringLiteral("&") : QStringLiteral("?");
    url += fields;
}

QString joinFields(const std::vector<std::pair<QString, QString>>& fields)
{
    QStringList pairs;
    for (const auto& [name, value] : fields) {
        pairs << name + "=" + value;
    }
    return pairs.join('&');
}

QString jsonText(const QVariant& value)
{
    auto text = platform::writeJson(value);
    return text ? QString::fromUtf8(text.value()) : QString();
}

int intOf(const QVariant& value)
{
    BaseRequestModel reader;
    reader.setAttribute(value, QStringLiteral("v"));
    return reader.intValueForKey(QStringLiteral("v"));
}

std::optional<QString> videoIdText(const QVariant& value)
{
    static const QRegularExpression digits(QStringLiteral("^[1-9][0-9]{0,19}$"));
    QString text;
    switch (value.typeId()) {
    case QMetaType::QString:
        text = value.toString();
        break;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Long:
        text = QString::number(value.toLongLong());
        break;
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        text = QString::number(value.toULongLong());
        break;
    default:
        return std::nullopt;
    }
    bool fits = false;
    text.toULongLong(&fits);
    if (!digits.match(text).hasMatch() || !fits) {
        return std::nullopt;
    }
    return text;
}

QVariant parseBody(const QVariant& body)
{
    if (!body.isValid() || body.isNull()) {
        return {};
    }
    const QByteArray bytes = body.typeId() == QMetaType::QByteArray ? body.toByteArray() : body.toString().toUtf8();
    auto parsed = platform::parseJson(bytes);
    return parsed ? parsed.value() : QVariant();
}

QString timestampText()
{
    return QString::number(QDateTime::currentSecsSinceEpoch());
}

QString localTimeText()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmsszzz"));
}

int logRandom()
{
    return static_cast<int>(QRandomGenerator::global()->generate() % 8999u) + 1000;
}

} // namespace servicetext

void VaultikBaseRequest::internalInit()
{
    setupUrl();
    baseInit();
}

void VaultikBaseRequest::baseInit()
{
    setDomainType(DomainType::CloudApi);
    if (!url().isEmpty()) {
        initUrl();
    }
    token_ = DefaultConfiguration::sharedDefaultConfiguration().userDovez();
    if (auto cookie = loginCookie(true)) {
        setHeader(*cookie, QStringLiteral("Cookie"));
    }
}

std::optional<QString> VaultikBaseRequest::loginCookie(bool withWebCookie) const
{
    if (!token_) {
        return std::nullopt;
    }
    QString cookie = QStringLiteral("DOVEZ=") + *token_;
    if (withWebCookie) {
        if (auto web = vltCookieStr()) {
            cookie += ";" + DefaultConfiguration::vaultikCookieVltName() + "=" + *web;
        }
    }
    return cookie;
}

void VaultikBaseRequest::initUrl()
{
    const QString device = ServiceIdentity::shared().currentDeviceId().value_or(QString());
    const QString fields = servicetext::joinFields({
        {"clienttype", clientType()},
        {"channel", StringHelper::stringByEncodingURLFormat(channelText())},
        {"devuid", device},
        {"cuid", device},
        {"version", platform::Bundle::main().shortVersion()},
        {"logid", StringHelper::encodeBase64(logIdText())},
    });
    QString extended = url();
    servicetext::appendQuery(extended, fields);
    setUrl(extended);
    setHeader(QStringLiteral("vaultik"), QStringLiteral("X-Download-From"));
}

std::optional<QString> VaultikBaseRequest::vltCookieStr() const
{
    if (!token_) {
        return std::nullopt;
    }
    return webcookies::cookieForToken(*token_);
}

QString VaultikBaseRequest::channelId()
{
    static const QString cached = [] {
        auto channel = platform::Bundle::main().channel();
        if (!channel) {
            platform::logError("service", QStringLiteral("the bundle has no Channel file"));
            std::abort();
        }
        return channel.value();
    }();
    return cached;
}

QString VaultikBaseRequest::channelText()
{
    const auto& profile = platform::DeviceProfile::current();
    const QString idiom =
        profile.idiom() == platform::DeviceIdiom::Pad ? QStringLiteral("iPad") : QStringLiteral("iPhone OS");
    return QStringLiteral("%1_%2_%3_%4_%5_%6")
        .arg(idiom, profile.systemVersion(), Hardware::platformString(), QStringLiteral("mirral"), channelId(),
             networkKind());
}

QString VaultikBaseRequest::logIdText()
{
    const QString mac = Hardware::macaddress().value_or(QString());
    return QStringLiteral("%1,%2,%3")
        .arg(servicetext::localTimeText(), StringHelper::MD5(mac).value_or(QString()))
        .arg(servicetext::logRandom());
}

QString VaultikBaseRequest::signWithString(const QString& text)
{
    const QByteArray digest = dataByHmacSHA1EncryptingWithKey(
        text.toUtf8(), DefaultConfiguration::sharedDefaultConfiguration().signingKey().toUtf8());
    return QString::fromLatin1(digest.toHex()).toUpper();
}

QString VaultikBaseRequest::buildSignURLPartNotUserId() const
{
    const QString time = servicetext::timestampText();
    const QString channel = channelText();
    const QString device = ServiceIdentity::shared().currentDeviceId().value_or(QString());
    const QString sign = signWithString(clientType() + channel + device + time);
    return servicetext::joinFields({{"sign", sign},
                                    {"timestamp", time},
                                    {"devuid", device},
                                    {"version", platform::Bundle::main().shortVersion()},
                                    {"channel", StringHelper::stringByEncodingURLFormat(channel)},
                                    {"clienttype", clientType()}});
}

BaseReply VaultikBaseRequest::parseBase(const QVariant& body)
{
    BaseReply reply;
    reply.json = servicetext::parseBody(body);
    if (reply.json.typeId() == QMetaType::QVariantMap) {
        const int errorNumber = servicetext::intOf(reply.json.toMap().value(QStringLiteral("errno")));
        if (errorNumber == ErrnoServiceBusy) {
            reply.error = ZQError(ErrnoServiceBusy, localizedString(QStringLiteral("Http_Error_Tip1")));
        } else if (errorNumber == ErrnoBadToken) {
            reply.error = ZQError(CodeBadToken, QString::fromUtf8(BadTokenMessage));
        }
    }
    return reply;
}

RequestResult VaultikBaseRequest::parseResponse(const QVariant& body)
{
    return parseBase(body).passOn();
}

void QbsBaseRequest::baseInit()
{
    VaultikBaseRequest::baseInit();
    auto& configuration = DefaultConfiguration::sharedDefaultConfiguration();
    QString extended = url();
    servicetext::appendQuery(extended, "app_id=" + configuration.qbsAppId);
    setUrl(extended);
    if (auto cookie = loginCookie(false)) {
        setHeader(*cookie, QStringLiteral("Cookie"));
    }
    setHeader(configuration.storageHostHeader(), QStringLiteral("Host"));
}

void DownBaseRequest::baseInit()
{
    VaultikBaseRequest::baseInit();
    QString extended = url();
    servicetext::appendQuery(extended, "app_id=" + DefaultConfiguration::sharedDefaultConfiguration().qbsAppId);
    setUrl(extended);
    if (auto cookie = loginCookie(false)) {
        setHeader(*cookie, QStringLiteral("Cookie"));
    }
}
