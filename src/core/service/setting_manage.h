#pragma once
/// Keeps the app in step with the service's settings: the application configuration in the settings
/// store, the user's daily activity report, the video-notification switch, the one free-space claim and
/// the version check.

#include "core/network/network_state.h"
#include "core/util/base_manage.h"

#include "core/network/base_request.h"

#include "platform/runtime/connection.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class SettingManage : public BaseManage {
public:
    static constexpr std::int32_t NoRequest = 2147483647;
    static constexpr unsigned VideoNotifySwitch = 2048;

    using Time = std::chrono::system_clock::time_point;
    using CallBack = std::shared_ptr<HttpCallBack>;

    SettingManage();
    static SettingManage& sharedSettingManage();

    void addNotification() override;

    RequestTag reportUserActiveWithReason(const std::optional<QString>& reason, CallBack callback);
    RequestTag reportUserDeActiveWithReason(const std::optional<QString>& reason, CallBack callback);
    void sendUserActiveLog();
    void sendVaultikActivelog();
    bool checkReportAvailable() const;

    void handleLogIn();
    void handleLogOut();
    void handleApplicationLaunched();
    void handleApplicationDidBecomeActive();

    void setupBusinessSwitch(bool on, unsigned business, CallBack callback);
    void getBusinessSwitchType(unsigned business, CallBack callback);
    void updateLocalSwtichType(unsigned business, bool on);

    RequestTag getVersion(CallBack callback);
    /// Asks the service to create a server task of this type for the user; the publishing manager sends type 11
    /// after a successful publish, without callback.
    RequestTag createTaskWithType(int type, CallBack callback);

    void refreshServerCfgConfig(int type);
    void updateUserConfig(const QVariantMap& names, int type);
    void sendConfigReuqest(const QVariantMap& dictionary, int type, int checkType, CallBack callback);
    bool isConfigRequestOngoing(int type) const;
    std::optional<QVariantMap> getCfgConfigDic(int type) const;
    void updateCfgConfigDicWithType(int type, const QVariantMap& dictionary);
    QVariant getGlobalConfig(const QString& name) const;
    bool isOnlyWifiUploadLog() const;

    std::int32_t receiveFreeSpaceTask(CallBack callback, int type);

    std::int32_t userActvieRequestID() const { return userActvieRequestID_; }
    std::int32_t receiveTaskSpaceRequestID() const { return receiveTaskSpaceRequestID_; }
    std::optional<Time> lastReportDate() const { return lastReportDate_; }
    bool isHasReportActiveLog() const { return isHasReportActiveLog_; }

    /// A text or number read as the app reads booleans from replies.
    static bool readsAsTrue(const QVariant& value);

private:
    std::map<int, QStringList> configKeyDic_;
    std::map<int, RequestTag> configRequestDic_;
    std::int32_t userActvieRequestID_ = NoRequest;
    std::int32_t receiveTaskSpaceRequestID_ = NoRequest;
    std::optional<Time> lastReportDate_;
    bool isHasReportActiveLog_ = false;
    std::vector<platform::Connection> observers_;
    std::vector<platform::Connection> callbacks_; // keeps this manager's own callbacks tied to it
};
