#include "app/app_manage.h"

#include "core/service/service_identity.h"
#include "kits/statistics/korvo_tallyo_udid.h"
#include "kits/statistics/korvo_usage_stat.h"
#include "kits/statistics/korvo_usage_stat_controller.h"
#include "screens/shell/ui_manage.h"

#include "platform/runtime/log.h"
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
    // The app key is a deployment value, never built in. The kit leaves itself unstarted for an empty one and
    // raises at its first record; the check raises here instead, once, and the app runs without statistics.
    try {
        stat.startWithAppId(platform::Deployment::shared().value(QStringLiteral("statistics.appKey")));
        statistics::KorvoUsageStatController::sharedController().checkAppKey();
    } catch (const statistics::InvalidAppKeyException& refused) {
        platform::logError("app", QStringLiteral("statistics are off: the statistics kit refused the deployment value "
                                                 "\"statistics.appKey\" (%1)")
                                      .arg(refused.reason()));
        if (stat.cuid().isEmpty()) {
            stat.setCuid(statistics::KorvoTallyoUDID::value()); // the device keeps its one id all the same
        }
    }
    // Every cloud request carries and signs with the kit's device id, so that both speak of one device.
    ServiceIdentity::shared().deviceId = [] { return statistics::KorvoUsageStat::defaultStat().cuid(); };
}
