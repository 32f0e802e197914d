#include "kits/social/login/jx_social_auth_view_controller.h"
#include "kits/social/login/jx_social_base_view_controller.h"
#include "kits/social/login/jx_social_config.h"
#include "kits/social/login/jx_social_libraries.h"
#include "kits/social/login/jx_social_user_vector.h"
#include "kits/social/login/jx_social_waiting_hud.h"
#include "kits/social/share/jx_social_share_sdk.h"
#include "kits/social/social_fixture.h"
#include "kits/social/social_ui_fixture.h"

#include "devservice/social/social_endpoints.h"
#include "platform/net/reachability.h"
#include "platform/runtime/dispatch.h"
#include "platform/storage/user_defaults.h"
#include "platform/ui/label.h"
#include "platform/ui/screen.h"
#include "platform/ui/web_view.h"
#include "platform/ui/window.h"
#include "support/app_world.h"
#include "support/ui_driver.h"
#include "support/wait.h"

#include <QUrlQuery>

#include <limits>

#include <gtest/gtest.h>

using namespace social;
using namespace socialtest;
using namespace std::chrono_literals;

namespace {

class AuthPage : public ::testing::Test {
protected:
    AuthPage() { registerKit({"sinaweibo", "renren", "copy"}); }

    /// Opens the page for RenRen and waits until the service's form is on it.
    JXSocialAuthBaseViewController* open(Outcome& outcome)
    {
        JXSocialShareSDK_Internal::authorizeWithShareType(QStringLiteral("renren"), {26, false, &delegate}, {}, {},
                                                          recordInto(outcome));
        auto* window = JXSocialBaseViewController::currentWindow();
        EXPECT_NE(window, nullptr);
        auto* page = static_cast<JXSocialAuthBaseViewController*>(window->root());
        EXPECT_TRUE(testsupport::waitUntil(
            [page] { return page->webView()->title() == QStringLiteral("授权") && !page->webView()->isLoading(); }));
        driver.settle();
        return page;
    }

    void press(JXSocialAuthBaseViewController* page, const char* button)
    {
        page->webView()->evaluateJavaScript(QStringLiteral("document.getElementById('%1').click()").arg(button));
    }

    ScreenWatch delegate; // outlives the kit's screens, which tell it when they go
    testsupport::AppWorld world;
    testsupport::UiDriver driver;
};

} // namespace

TEST_F(AuthPage, RenRenIsBoundThroughTheWebPageAndStaysBoundAfterARestart)
{
    ui::Window* appWindow = &driver.window();
    Outcome outcome;
    auto* page = open(outcome);
    EXPECT_NE(driver.findByText(QStringLiteral("登录帐号")), nullptr);
    driver.advance(std::chrono::milliseconds(800));
    driver.screenshot(QStringLiteral("social-auth-page"));
    press(page, "allow");
    WAIT_UNTIL(outcome.calls == 1);
    EXPECT_EQ(outcome.code, 0);
    EXPECT_EQ(outcome.platform, QStringLiteral("renren"));
    WAIT_UNTIL(JXSocialBaseViewController::currentWindow() == nullptr);
    EXPECT_TRUE(appWindow->isKeyWindow());
    EXPECT_EQ(delegate.calls, (QStringList{"willShow 0", "didShow 0", "willClose 0", "didClose 0"}));

    JXSocialUserVector::destroyUserVector();
    EXPECT_TRUE(JXSocialShareSDK_Internal::isAccessTokenValidWithShareType(QStringLiteral("renren")));
    const QVariantMap defaults = platform::UserDefaults::standard().dictionary();
    for (auto it = defaults.begin(); it != defaults.end(); ++it) {
        EXPECT_FALSE(it.key().startsWith(QLatin1String("share_sdk_renren")));
    }
}

TEST_F(AuthPage, DecliningOrGoingBackReportsACancelOnce)
{
    Outcome declined;
    auto* page = open(declined);
    press(page, "decline");
    WAIT_UNTIL(declined.calls == 1);
    EXPECT_EQ(declined.code, 2);
    EXPECT_FALSE(declined.error);
    WAIT_UNTIL(JXSocialBaseViewController::currentWindow() == nullptr);

    Outcome back;
    page = open(back);
    auto* button = page->view()->viewWithTag(JXSocialAuthorizeView::kBackTag);
    ASSERT_NE(button, nullptr);
    tapWhenReachable(driver, button);
    driver.tap(button);
    WAIT_UNTIL(JXSocialBaseViewController::currentWindow() == nullptr);
    EXPECT_EQ(back.calls, 1);
    EXPECT_EQ(back.code, 2);
    EXPECT_FALSE(JXSocialShareSDK_Internal::isAccessTokenValidWithShareType(QStringLiteral("renren")));
}

TEST_F(AuthPage, AnErrorCodeBeyondThirtyTwoBitsIsAnErrorNeverTheDeclineItsLowBitsSpell)
{
    Outcome outcome;
    auto* page = open(outcome);
    // 2^32 + 150: cut to 32 bits it reads as 150, the user's decline.
    EXPECT_FALSE(page->shouldStartLoad(QUrl(JXSocialAuthBaseViewController::errorUrl() + "?error_code=4294967446")));
    WAIT_UNTIL(outcome.calls == 1);
    EXPECT_EQ(outcome.code, 1);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code, std::numeric_limits<int>::max());
    WAIT_UNTIL(JXSocialBaseViewController::currentWindow() == nullptr);
}

TEST_F(AuthPage, AWeChatShareWaitsUnderTheKitsHudWhileTheLinkIsConverted)
{
    auto wechat = std::make_shared<WeChatStandIn>();
    JXSocialLibraries::shared().add(QStringLiteral("WXApi"), wechat);
    JXSocialShareSDK_Internal::registerApiKey(QString::fromLatin1(devservice::DefaultSocialApiKey),
                                              QStringList{QStringLiteral("weixin_session")});
    JXSocialShareSDK_Internal::registerWXApp(QStringLiteral("wxc09f31d2a8e45b06"));
    world.service.faults().add({.path = "/social/api/2.0/share/back/url", .delay = std::chrono::milliseconds(600)});
    Outcome outcome;
    JXSocialShareSDK_Internal::shareWithShareType(
        QStringLiteral("weixin_session"),
        JXSocialShareContent::shareContentWithDescription({}, QStringLiteral("http://v.reelix/s/2"),
                                                          QStringLiteral("视频")),
        {2, false, nullptr}, recordInto(outcome));
    ASSERT_NE(JXSocialWaitingHUD::current(), nullptr);
    EXPECT_EQ(JXSocialWaitingHUD::current()->text(), QStringLiteral("请稍后"));
    EXPECT_NE(driver.findByText(QStringLiteral("请稍后")), nullptr);
    driver.screenshot(QStringLiteral("social-wechat-wait"));
    WAIT_UNTIL(outcome.calls == 1);
    EXPECT_EQ(outcome.code, 0);
    EXPECT_EQ(wechat->sent.size(), 1u);
    EXPECT_EQ(JXSocialWaitingHUD::current(), nullptr);
}

TEST_F(AuthPage, AWeiboAppTooOldForSignOnLeavesTheWebPage)
{
    struct OldWeibo final : WeiboSDK {
        int requests = 0;
        bool registerApp(const QString&) override { return true; }
        bool isWeiboAppInstalled() override { return true; }
        QString getWeiboAppSupportMaxSDKVersion() override { return QStringLiteral("2.0"); }
        bool sendRequest(const WBAuthorizeRequest&) override { return ++requests > 0; }
        bool handleOpenURL(const QUrl&, WeiboSDKDelegate*) override { return false; }
    };
    auto weibo = std::make_shared<OldWeibo>();
    JXSocialLibraries::shared().add(QStringLiteral("WeiboSDK"), weibo);
    JXSocialShareSDK_Internal::registerSinaWeiboApp(QStringLiteral("483105728"));
    JXSocialShareSDK_Internal::authorizeWithShareType(QStringLiteral("sinaweibo"), {}, {}, {}, {});
    auto* window = JXSocialBaseViewController::currentWindow();
    ASSERT_NE(window, nullptr);
    auto* page = dynamic_cast<JXSocialAuthBaseViewController*>(window->root());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->platformType(), QStringLiteral("sinaweibo"));
    EXPECT_EQ(weibo->requests, 0);
    page->close(false);
    WAIT_UNTIL(JXSocialBaseViewController::currentWindow() == nullptr);
}
