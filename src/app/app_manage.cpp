#include "app/app_manage.h"

#include "core/service/service_identity.h"
#include "kits/statistics/korvo_usage_stat.h"
#include "screens/shell/ui_manage.h"

#include "platform/runtime/registry.h"
#include "platform/storage/deployment.h"

AppManage& AppManage::sharedAppManage()
{
    return platform::shared<AppManage>();
}

void AppManage::initializeUsageStat()
{
    auto& stat = statistics::KorvoUsageStat::defaultStat();
    stat.setEnableExceptionLog(false);
    stat.setChannelId(UIManage::sharedUIManage().channelId());
    stat.setEnableExceptionLog(true);
    stat.setLogSendWifiOnly(true);
    // The app key is a deployment value, never built in.
    stat.startWithAppId(platform::Deployment::shared().value(QStringLiteral("statistics.appKey")));
    // Every cloud request carries and signs with the kit's device id, so that both speak of one device.
    ServiceIdentity::shared().deviceId = [] { return statistics::KorvoUsageStat::defaultStat().cuid(); };
}
