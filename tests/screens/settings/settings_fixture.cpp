#include "settings_fixture.h"

#include "core/account/jx_account_manage.h"
#include "core/account/jx_user.h"
#include "core/usage/log_manage.h"
#include "screens/common/base_view_controller.h"
#include "screens/common/share_manage.h"
#include "screens/shell/ui_manage.h"

#include "platform/net/reachability.h"
#include "platform/storage/deployment.h"
#include "platform/storage/sandbox.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/window.h"
#include "support/login/login_page.h"
#include "support/wait.h"

#include <QUrl>

SettingsWorld::SettingsWorld(std::shared_ptr<platform::Sandbox> sandbox, testsupport::ServiceFixture& service)
{
    qputenv("REELIX_KEYCHAIN", "file");
    platform::Sandbox::setCurrent(std::move(sandbox));
    (void)platform::Deployment::shared().setServiceBase(QUrl(service.baseUrl()));
    platform::Reachability::shared().setOverride(platform::NetworkStatus::ViaWiFi);
    // The app's share set-up registers the social kit at launch.
    ShareManage::registerShareSDK();
}

SettingsTest::SettingsTest()
{
    sandbox = platform::Sandbox::open(data.path()).value();
    world = std::make_unique<SettingsWorld>(sandbox, service);
    JXAccountManage::sharedJXAccountManage().handleApplicationLaunched({});
}

SettingsTest::~SettingsTest()
{
    for (auto* alert : ui::AlertController::visibleAlerts()) {
        alert->choose(0);
    }
    driver.window().setRootViewController(nullptr);
    navigation.reset();
    driver.settle();
    world.reset();
}

void SettingsTest::show(std::unique_ptr<ui::ViewController> root)
{
    auto next = std::make_unique<AppNavigationController>(std::move(root));
    driver.window().setRootViewController(next.get());
    UIManage::sharedUIManage().setRootViewController(next.get());
    navigation = std::move(next);
    driver.settle();
}

void SettingsTest::logIn(const QString& name)
{
    ASSERT_TRUE(testsupport::logInThroughTheLoginPage(service.url(QStringLiteral("/passport/login")), name));
    WAIT_UNTIL(JXUser::isLogin());
}

bool SettingsTest::choose(const QString& title)
{
    for (auto* alert : ui::AlertController::visibleAlerts()) {
        const auto& actions = alert->actions();
        for (std::size_t i = 0; i < actions.size(); ++i) {
            if (actions[i].title == title) {
                alert->choose(i);
                driver.settle();
                return true;
            }
        }
    }
    return false;
}

QStringList SettingsTest::countedSettingSources()
{
    QStringList sources;
    const QVariantMap records = LogManage::sharedLogManage().records();
    const QVariantMap counted = records.value(QString::fromLatin1(ZQLog_Video_Setting)).toMap();
    for (auto it = counted.cbegin(); it != counted.cend(); ++it) {
        sources.append(it.key() + QLatin1Char(' ') + it.value().toString());
    }
    return sources;
}

void SettingsTest::pause()
{
    testsupport::waitUntil([] { return false; }, std::chrono::milliseconds(150));
    driver.settle();
}
