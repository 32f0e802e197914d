#include "core/service/account_requests.h"

#include "core/service/default_configuration.h"
#include "core/service/service_identity.h"
#include "core/util/device_facts.h"
#include "core/util/string_helper.h"

#include "platform/device/device_profile.h"

using servicetext::intOf;

namespace {

constexpr int ClaimGranted = 1122;
constexpr int ClaimGrantedAgain = 1123;

DefaultConfiguration& configuration()
{
    return DefaultConfiguration::sharedDefaultConfiguration();
}

int errnoOf(const QVariantMap& reply)
{
    return intOf(reply.value(QStringLiteral("errno")));
}

/// Query values from callers are percent-encoded; none is an empty value.
QString queryValue(const std::optional<QString>& value)
{
    return StringHelper::stringByEncodingURLFormat(value.value_or(QString()));
}

/// "sign" and "timestamp": the service signature over the client type, the channel, the device id and the time.
std::vector<std::pair<QString, QString>> deviceSignature()
{
    const QString time = servicetext::timestampText();
    const QString device = ServiceIdentity::shared().currentDeviceId().value_or(QString());
    return {{"sign", VaultikBaseRequest::signWithString(VaultikBaseRequest::clientType() +
                                                        VaultikBaseRequest::channelText() + device + time)},
            {"timestamp", time}};
}

} // namespace

RequestResult ReportRequest::parseResponse(const QVariant& body)
{
    const auto reply = parseBase(body);
    if (!reply.isObject()) {
        return reply.passOn();
    }
    const QVariantMap object = reply.object();
    if (errnoOf(object) != 0) {
        return ZQError(FailureCode, QString::fromUtf8(FailureMessage));
    }
    auto model = std::make_shared<BaseRequestModel>();
    model->setAttribute(object.value("errno", 0), "errno");
    return RequestResult(model);
}

void UserReportUserActiveRequest::setupUrl()
{
    setUrl(configuration().dailyActiveReportUrl);
}

void UserReportUserActiveRequest::setUp(const std::optional<QString>& reason,
                                        const std::optional<QString>& pushChannelID,
                                        const std::optional<QString>& pushBindUid)
{
    std::vector<std::pair<QString, QString>> fields{{"action", queryValue(reason)},
                                                    {"timestamp", servicetext::timestampText()},
                                                    {"channel_id", queryValue(pushChannelID)},
                                                    {"bind_uid", queryValue(pushBindUid)}};
    if (platform::DeviceProfile::compareVersions(platform::DeviceProfile::current().systemVersion(), "7.0") < 0) {
        fields.emplace_back("old_devuid", StringHelper::MD5(Hardware::macaddress().value_or(QString())).value_or(""));
    }
    QString extended = url();
    servicetext::appendQuery(extended, servicetext::joinFields(fields));
    setUrl(extended);
}

void UserReportDeviceRequest::setupUrl()
{
    setUrl(configuration().deviceReportUrl);
}

void UserReportDeviceRequest::setUp(const std::optional<QString>& action)
{
    std::vector<std::pair<QString, QString>> fields = deviceSignature();
    if (action && !action->isEmpty()) {
        fields.emplace_back("action", queryValue(action));
    }
    QString extended = url();
    servicetext::appendQuery(extended, servicetext::joinFields(fields));
    setUrl(extended);
}

void VersionRequest::setupUrl()
{
    setUrl(configuration().versionUrl);
}

RequestResult VersionRequest::parseResponse(const QVariant& body)
{
    const auto reply = parseBase(body);
    if (!reply.isObject()) {
        return reply.passOn();
    }
    const QVariantMap object = reply.object();
    if (errnoOf(object) != 0) {
        return ZQError(FailureCode, QString::fromUtf8(FailureMessage));
    }
    auto model = std::make_shared<VersionRequestModel>();
    for (const char* key : {"errno", "version", "detail", "url"}) {
        model->setAttribute(object.value(key), key);
    }
    model->setAttribute(object.value("force_update"), "forceupdate");
    return RequestResult(model);
}

void MyUserInfoRequest::setupUrl()
{
    setUrl(configuration().reelixNicknameQueryUrl());
}

RequestResult MyUserInfoRequest::parseResponse(const QVariant& body)
{
    const auto reply = parseBase(body);
    if (!reply.isObject()) {
        return reply.passOn();
    }
    if (const int code = errnoOf(reply.object()); code != 0) {
        return ZQError(code, QString(""));
    }
    return RequestResult(servicetext::modelWithKeys<UserRequestModel>(reply.object()));
}

void UserInfoRequest::setupUrl()
{
    setUrl(configuration().getUserInfoUrl);
}

void UserInfoRequest::setUp(const QVariantList& queryUKs, bool isSelfInfo)
{
    setParam(servicetext::jsonText(queryUKs), "user_list");
    if (isSelfInfo) {
        setParam(QStringLiteral("1"), "need_selfinfo");
    }
}

RequestResult UserInfoRequest::parseResponse(const QVariant& body)
{
    const auto reply = parseBase(body);
    if (!reply.isObject()) {
        return reply.passOn();
    }
    const QVariantMap object = reply.object();
    if (const int code = errnoOf(object); code != 0) {
        return ZQError(code, QString(""));
    }
    auto model = std::make_shared<BaseListRequestModel>();
    model->setAttribute(object.value("errno"), "errno");
    QVariantList users;
    const QVariant records = object.value("records");
    if (records.typeId() == QMetaType::QVariantList) {
        for (const QVariant& record : records.toList()) {
            if (record.typeId() == QMetaType::QVariantMap) {
                users << record;
            }
        }
    }
    model->setAttribute(users, "list");
    return RequestResult(model);
}

void UserGolbalConfigRequest::setupUrl()
{
    setUrl(configuration().confGlobalUrl);
}

void UserGolbalConfigRequest::setUp(const std::optional<QVariantMap>& checkDic, int checkType)
{
    setRequestType(RequestType::Plain);
    setRequestMethod(RequestMethod::FormPost);
    QString kind;
    if (checkType == 0) {
        kind = QStringLiteral("cfgcheck");
    } else if (checkType == 1) {
        kind = QStringLiteral("cfgtext");
    }
    if (!url().isEmpty()) {
        setUrl(url() + (url().contains('?') ? "&" : "?") + (kind.isEmpty() ? QString() : "type=" + kind));
    }
    if (checkDic) {
        setParam(servicetext::jsonText(*checkDic), "cfg");
    }
}

RequestResult UserGolbalConfigRequest::parseResponse(const QVariant& body)
{
    const auto reply = parseBase(body);
    if (!reply.isObject()) {
        return reply.passOn();
    }
    if (errnoOf(reply.object()) != 0) {
        return ZQError(ZQError::RequestFailed, QString(""));
    }
    return RequestResult(servicetext::modelWithKeys<UserGlobalConfigModel>(reply.object()));
}

void UserActivityConfigRequest::setupUrl()
{
    setUrl(configuration().confAdvertisesUrl);
}

RequestResult PlainModelRequest::parseResponse(const QVariant& body)
{
    const auto reply = parseBase(body);
    if (!reply.isObject()) {
        return reply.passOn();
    }
    return RequestResult(servicetext::modelWithKeys(reply.object()));
}

void AccountBusinessSetSwitchRequest::setupUrl()
{
    setUrl(configuration().accountSwitchSetUrl);
}

void AccountBusinessSetSwitchRequest::setUp(Change change, unsigned business, int distType)
{
    setParam(QString::number(business), change == Change::On ? "switch_on" : "switch_off");
    setParam(QString::number(distType), "dist_type");
}

void AccountBusinessSetSwitchRequest::setUp(unsigned switchOn, unsigned switchOff)
{
    setParam(QString::number(switchOn), "switch_on");
    setParam(QString::number(switchOff), "switch_off");
    setParam(QStringLiteral("1"), "dist_type");
}

void AccountBusinessSetSwitchRequest::setUp(Change change, unsigned business)
{
    setUp(change, business, 1);
}

void AccountBusinessGetSwitchRequest::setupUrl()
{
    setUrl(configuration().accountSwitchGetUrl);
}

void AccountBusinessGetSwitchRequest::setUp(unsigned business, int distType)
{
    setParam(QString::number(business), "switch");
    setParam(QString::number(distType), "dist_type");
}

void ChannelSwitchRequest::setupUrl()
{
    setUrl(configuration().channelSwitchUrl);
}

void ChannelSwitchRequest::setUp(int businessPosition, int businessSwitch)
{
    setParam(QString::number(businessPosition), "business_position");
    setParam(QString::number(businessSwitch), "business_switch");
}

void TaskCreateRequest::setupUrl()
{
    setUrl(configuration().taskCreateUrl);
}

void TaskCreateRequest::setUp(int type)
{
    QString extended = url();
    servicetext::appendQuery(extended, servicetext::joinFields(deviceSignature()));
    setUrl(extended);
    setParam(QString::number(type), "type");
}

void SpaceReceiveRequest::setupUrl()
{
    setUrl(configuration().userSpaceReceiveUrl);
}

void SpaceReceiveRequest::setUp(int receiveType)
{
    setRequestMethod(RequestMethod::Get);
    QString type;
    if (receiveType == 0) {
        type = QStringLiteral("volume100");
    } else if (receiveType == 1) {
        type = QStringLiteral("volume360");
    }
    setParam(type, "type");
}

RequestResult SpaceReceiveRequest::parseResponse(const QVariant& body)
{
    const auto reply = parseBase(body);
    if (!reply.isObject()) {
        return reply.passOn();
    }
    const int code = errnoOf(reply.object());
    if (code != ClaimGranted && code != ClaimGrantedAgain) {
        return ZQError(code, QString(""));
    }
    return RequestResult(servicetext::modelWithKeys(reply.object()));
}

void LogRequest::setupUrl()
{
    setUrl(configuration().logAnalyticsUrl);
}

void LogRequest::setUp(const QVariant& logs, const QVariant& version)
{
    setRequestType(RequestType::Upload);
    setRequestMethod(RequestMethod::FormPost);
    if (!url().isEmpty() && version.isValid() && !version.isNull()) {
        QString extended = url();
        servicetext::appendQuery(extended, "ver=" + version.toString());
        setUrl(extended);
    }
    setFileParam(logs, "userfile");
}

RequestResult LogRequest::parseResponse(const QVariant& body)
{
    const auto reply = parseBase(body);
    if (!reply.isObject()) {
        return reply.passOn();
    }
    return RequestResult(servicetext::modelWithKeys(reply.object()));
}
