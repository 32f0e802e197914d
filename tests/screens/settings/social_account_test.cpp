#include "settings_fixture.h"

#include "kits/social/login/jx_social_auth_view_controller.h"
#include "kits/social/login/jx_social_base_view_controller.h"
#include "kits/social/login/jx_social_config.h"
#include "kits/social/login/jx_social_login_sdk.h"
#include "kits/social/login/jx_social_user_vector.h"
#include "screens/settings/social_account_view_controller.h"

#include "platform/net/cookie_store.h"
#include "platform/net/reachability.h"
#include "platform/storage/deployment.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/controls.h"
#include "platform/ui/image_view.h"
#include "platform/ui/table_view.h"
#include "platform/ui/web_cookie_store.h"
#include "platform/ui/web_view.h"
#include "support/wait.h"

#include <QUrl>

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

/// Gives the platform a valid token, as a finished authorisation leaves it.
void bind(const QString& platform)
{
    QVariantMap token;
    token.insert(QStringLiteral("access_token"), QString(platform + QStringLiteral("-token")));
    token.insert(QStringLiteral("expires_in"), 3600);
    token.insert(QStringLiteral("session_key"), QStringLiteral("session"));
    token.insert(QStringLiteral("session_secret"), QStringLiteral("secret"));
    social::JXSocialUserInfo info;
    info.storeTokenInfo(token);
    social::JXSocialUserVector::defaultUserVector().updateUserInfo(info, platform);
}

/// The cookies of a domain in the HTTP client's store and in the web views' store, where sign-on pages keep theirs.
std::size_t cookiesOf(const QString& domain)
{
    const auto all = platform::CookieStore::shared().cookies();
    const auto web = ui::WebCookieStore::shared().cookies();
    return static_cast<std::size_t>(
        std::count_if(all.begin(), all.end(), [&](const auto& cookie) { return cookie.domain == domain; }) +
        std::count_if(web.begin(), web.end(), [&](const auto& cookie) { return cookie.domain() == domain; }));
}

} // namespace

TEST_F(SocialAccounts, UnbindingAsksFirstCancelKeepsTheTokenAndOnlyRenRenLosesItsCookies)
{
    bind(QStringLiteral("sinaweibo"));
    bind(QStringLiteral("renren"));
    const QString renrenDomain = QUrl(platform::Deployment::shared().host(QStringLiteral("renren.web"))).host();
    ASSERT_FALSE(renrenDomain.isEmpty());
    const QString otherDomain = QStringLiteral("weibo.example");
    for (const QString& domain : {renrenDomain, otherDomain}) {
        platform::Cookie cookie;
        cookie.name = QStringLiteral("session");
        cookie.value = QStringLiteral("v");
        cookie.domain = domain;
        platform::CookieStore::shared().setCookie(cookie);
        QNetworkCookie pageCookie("page", "v");
        pageCookie.setDomain(domain);
        ui::WebCookieStore::shared().setCookie(pageCookie);
    }
    auto& screen = open();
    ASSERT_TRUE(accountSwitch(screen, 0)->isOn());

    // Cancel: the switch comes back on and the token stays, though the unbinding was counted.
    driver.tap(accountSwitch(screen, 0));
    driver.settle();
    ASSERT_TRUE(choose(QStringLiteral("取消")));
    WAIT_UNTIL(accountSwitch(screen, 0)->isOn());
    EXPECT_TRUE(social::JXSocialLoginSDK::isAccessTokenValidWithPlatformType(QStringLiteral("sinaweibo")));
    EXPECT_EQ(countedSettingSources(),
              QStringList{QStringLiteral("source=sinaweibo_clearAuthorize op=videosetting@#count=1")});

    // Confirmed: Sina Weibo forgets its token and no cookie goes.
    driver.tap(accountSwitch(screen, 0));
    driver.settle();
    ASSERT_TRUE(choose(QStringLiteral("解除绑定")));
    WAIT_UNTIL(!accountSwitch(screen, 0)->isOn());
    EXPECT_FALSE(social::JXSocialLoginSDK::isAccessTokenValidWithPlatformType(QStringLiteral("sinaweibo")));
    EXPECT_EQ(cookiesOf(renrenDomain), 2u);
    EXPECT_EQ(cookiesOf(otherDomain), 2u);

    // RenRen also takes the cookies of its web domain.
    driver.tap(accountSwitch(screen, 1));
    driver.settle();
    ASSERT_TRUE(choose(QStringLiteral("解除绑定")));
    WAIT_UNTIL(!accountSwitch(screen, 1)->isOn());
    EXPECT_FALSE(social::JXSocialLoginSDK::isAccessTokenValidWithPlatformType(QStringLiteral("renren")));
    EXPECT_EQ(cookiesOf(renrenDomain), 0u);
    EXPECT_EQ(cookiesOf(otherDomain), 2u);
}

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
        auto* accountSwitch = dynamic_cast<ui::Switch*>(cell->accessoryView());
        ASSERT_NE(accountSwitch, nullptr);
        EXPECT_EQ(accountSwitch->frame().size, ui::Switch::DefaultSize) << "row " << row;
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
