#include "core/usage/ui_log_manager.h"

#include "core/usage/log_manage.h"

#include "core/account/jx_account_manage.h"
#include "core/account/jx_user.h"
#include "core/service/account_requests.h"
#include "core/service/http_facade.h"
#include "core/service/setting_manage.h"
#include "core/service/zq_settings.h"

#include "platform/device/application.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/registry.h"

UILogManager& UILogManager::sharedUILogManager()
{
    return platform::shared<UILogManager>();
}

void UILogManager::addNotification()
{
    auto& center = platform::NotificationCenter::defaultCenter();
    for (const char* name : {platform::kApplicationWillEnterForegroundNotification,
                             platform::kApplicationDidFinishLaunchingNotification, ZQUserLoginInNotification}) {
        observers_.push_back(
            center.addObserver(QString::fromLatin1(name), [this](const platform::Notification&) { handleEvent(); }));
    }
    LogManage::sharedLogManage().addLogMonitor();
    JXAccountManage::hooks().countLoginSource = [](const QString& source) {
        LogManage::sharedLogManage().addMutiLogKey(QString::fromLatin1(ZQLog_UnloginUser_Convert), 1, source);
    };
}

void UILogManager::handleEvent()
{
    sendDeviceActivedRequest();
    if (JXUser::isLogin()) {
        SettingManage::sharedSettingManage().reportUserActiveWithReason(QString::fromLatin1(ClientName), nullptr);
    }
}

void UILogManager::sendDeviceActivedRequest()
{
    if (ZQSettings::isDeviceActived()) {
        return;
    }
    auto callback = std::make_shared<HttpCallBack>();
    callback->setDoneBlock([](const RequestResult& result, RequestTag) {
        if (auto model = result.model(); model && model->errorno() == 0) {
            ZQSettings::setDeviceActived(true);
        }
    });
    callbacks_.push_back(callback->tieToOwner());
    HTTPFacade::reportDeviceActive(QString::fromLatin1(ClientName), callback);
}

void UILogManager::saveLog()
{
    // The process ends right after this call: both files are on disk before it returns.
    auto& log = LogManage::sharedLogManage();
    auto& videoLog = VideoLogManage::sharedVideoLogManage();
    log.saveLog();
    videoLog.saveLog();
    videoLog.waitForQueuedWork();
}
