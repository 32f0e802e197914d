#include "settings_fixture.h"

#include "screens/settings/social_account_view_controller.h"

#include "kits/social/login/jx_social_auth_view_controller.h"
#include "kits/social/login/jx_social_base_view_controller.h"
#include "kits/social/login/jx_social_config.h"

#include "platform/net/reachability.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/controls.h"
#include "platform/ui/image_view.h"
#include "platform/ui/table_view.h"
#include "platform/ui/web_view.h"
#include "support/wait.h"

namespace {

class SocialAccounts : public SettingsTest {
protected:
    SocialAccountViewController& open()
    {
        show(std::make_unique<SocialAccountViewController>());
        driver.settle();
        return static_cast<SocialAccountViewController&>(*navigation->rootViewController());
    }

    ui::Switch* accountSwitch(SocialAccountViewController& screen, int row)
    {
        driver.settle();
        auto* cell = screen.tableView()->cellForRow({0, row});
        return cell ? dynamic_cast<ui::Switch*>(cell->accessoryView()) : nullptr;
    }
};

} // namespace

TEST_F(SocialAccounts, BindingWithoutANetworkRestoresTheSwitch)
{
    auto& screen = open();
    EXPECT_TRUE(ui::AlertController::visibleAlerts().empty());
    auto* sina = accountSwitch(screen, 0);
    ASSERT_NE(sina, nullptr);
    EXPECT_FALSE(sina->isOn());
    platform::Reachability::shared().setOverride(platform::NetworkStatus::NotReachable);
    driver.tap(sina);
    driver.settle();
    WAIT_UNTIL(driver.findByText(QStringLiteral("网络连接出错")) != nullptr);
    EXPECT_FALSE(accountSwitch(screen, 0)->isOn());
    EXPECT_TRUE(countedSettingSources().isEmpty());
}

TEST_F(SocialAccounts, EachRowShowsItsPlatformsIconInsideTheRow)
{
    auto& screen = open();
    for (int row = 0; row < 2; ++row) {
        auto* cell = screen.tableView()->cellForRow({0, row});
        ASSERT_NE(cell, nullptr);
        const ui::Image icon = cell->imageView()->image();
        ASSERT_FALSE(icon.isNull()) << "row " << row;
        EXPECT_LE(cell->imageView()->frame().height(), cell->bounds().height()) << "row " << row;
        EXPECT_GT(cell->imageView()->frame().minX(), 0) << "row " << row;
    }
}

TEST_F(SocialAccounts, RenRenIsBoundThroughTheKitsWebPageWithThisScreenAsItsDelegate)
{
    auto& screen = open();
    driver.tap(accountSwitch(screen, 1));
    WAIT_UNTIL(social::JXSocialBaseViewController::currentWindow() != nullptr);
    EXPECT_EQ(social::JXSocialConfig::currentConfig().uiDelegate, &screen);
    auto* page = dynamic_cast<social::JXSocialAuthBaseViewController*>(
        social::JXSocialBaseViewController::currentWindow()->root());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->platformType(), QStringLiteral("renren"));
    WAIT_UNTIL(page->webView()->title() == QStringLiteral("授权") && !page->webView()->isLoading());
    page->webView()->evaluateJavaScript(QStringLiteral("document.getElementById('allow').click()"));
    WAIT_UNTIL(social::JXSocialBaseViewController::currentWindow() == nullptr);
    EXPECT_TRUE(SocialAccountViewController::isAuthorizedForPlatform(QStringLiteral("renren")));
    EXPECT_TRUE(accountSwitch(screen, 1)->isOn());
    EXPECT_FALSE(accountSwitch(screen, 0)->isOn());
    EXPECT_EQ(countedSettingSources(), QStringList{QStringLiteral("source=renren_authorize op=videosetting@#count=1")});
}
