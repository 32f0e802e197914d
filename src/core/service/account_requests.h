#pragma once
/// The cloud-API calls that move no files or videos: the reports, the version check, profiles, the
/// configuration in two steps, the business and channel switches, the free-space claim and the usage log.

#include "core/service/vaultik_base_request.h"

#include <QByteArray>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

class UserRequestModel : public BaseRequestModel {
public:
    std::optional<QString> userUK() const { return stringValueForKey("uk"); }
    std::optional<QString> userName() const { return stringValueForKey("uname"); }
    std::optional<QString> userNickName() const { return stringValueForKey("nickname"); }
    int userType() const { return intValueForKey("user_type"); }
    QVariant userDesc() const { return attributeForKey("intro"); }
    QVariant userAvatarUrl() const { return attributeForKey("avatar_url"); }
    int userRelation() const { return intValueForKey("type"); }
    std::optional<QString> reelixName() const { return stringValueForKey("reelix_name"); }
    bool isNickNameLimit() const { return intValueForKey("nickname_limit") != 0; }
    bool isReelxNameLimit() const { return intValueForKey("dname_limit") != 0; }
    QString className() const override { return QStringLiteral("UserRequestModel"); }
};

class VersionRequestModel : public BaseRequestModel {
public:
    std::optional<QString> version() const { return stringValueForKey("version"); }
    std::optional<QString> detail() const { return stringValueForKey("detail"); }
    std::optional<QString> url() const { return stringValueForKey("url"); }
    bool forceupdate() const { return boolValueForKey("forceupdate"); }
    QString className() const override { return QStringLiteral("VersionRequestModel"); }
};

class UserGlobalConfigModel : public BaseRequestModel {
public:
    std::optional<QVariantMap> globalConfigDic() const { return dictionaryValueForKey("cfg"); }
    QString className() const override { return QStringLiteral("UserGlobalConfigModel"); }
};

/// The two reports: errno 0 gives a model with the errno alone, any other -611.
class ReportRequest : public VaultikBaseRequest {
public:
    static constexpr int FailureCode = -611;
    static constexpr const char* FailureMessage = "上报失败";
    RequestResult parseResponse(const QVariant& body) override;
};

class UserReportUserActiveRequest : public ReportRequest {
public:
    void setUp(const std::optional<QString>& reason, const std::optional<QString>& pushChannelID,
               const std::optional<QString>& pushBindUid);

protected:
    void setupUrl() override;
};

class UserReportDeviceRequest : public ReportRequest {
public:
    void setUp(const std::optional<QString>& action);

protected:
    void setupUrl() override;
};

class VersionRequest : public VaultikBaseRequest {
public:
    static constexpr int FailureCode = -511;
    static constexpr const char* FailureMessage = "获取版本失败";
    RequestResult parseResponse(const QVariant& body) override;

protected:
    void setupUrl() override;
};

class MyUserInfoRequest : public VaultikBaseRequest {
public:
    RequestResult parseResponse(const QVariant& body) override;

protected:
    void setupUrl() override;
};

class UserInfoRequest : public VaultikBaseRequest {
public:
    void setUp(const QVariantList& queryUKs, bool isSelfInfo);
    RequestResult parseResponse(const QVariant& body) override;

protected:
    void setupUrl() override;
};

class UserGolbalConfigRequest : public VaultikBaseRequest {
public:
    void setUp(const std::optional<QVariantMap>& checkDic, int checkType);
    RequestResult parseResponse(const QVariant& body) override;

protected:
    void setupUrl() override;
};

class UserActivityConfigRequest : public UserGolbalConfigRequest {
protected:
    void setupUrl() override;
};

/// Switches and the channel switch: the reply object with every key; the caller reads the errno.
class PlainModelRequest : public VaultikBaseRequest {
public:
    RequestResult parseResponse(const QVariant& body) override;
};

class AccountBusinessSetSwitchRequest : public PlainModelRequest {
public:
    enum class Change { On, Off };
    void setUp(Change change, unsigned business, int distType);
    /// The forms the facade does not use: both lists, or one, with dist type 1.
    void setUp(unsigned switchOn, unsigned switchOff);
    void setUp(Change change, unsigned business);

protected:
    void setupUrl() override;
};

class AccountBusinessGetSwitchRequest : public PlainModelRequest {
public:
    void setUp(unsigned business, int distType);

protected:
    void setupUrl() override;
};

class ChannelSwitchRequest : public PlainModelRequest {
public:
    void setUp(int businessPosition, int businessSwitch);

protected:
    void setupUrl() override;
};

/// Asks the service to create a server task of a type for the user: a form post of "type", signed like the device
/// report; the reply object with every key, whose errno the caller reads.
class TaskCreateRequest : public PlainModelRequest {
public:
    void setUp(int type);

protected:
    void setupUrl() override;
};

class SpaceReceiveRequest : public VaultikBaseRequest {
public:
    void setUp(int receiveType);
    RequestResult parseResponse(const QVariant& body) override;

protected:
    void setupUrl() override;
};

/// The usage-log file upload.
class LogRequest : public VaultikBaseRequest {
public:
    void setUp(const QVariant& logs, const QVariant& version);
    RequestResult parseResponse(const QVariant& body) override;

protected:
    void setupUrl() override;
};
