#include "kits/social/login/jx_social_base_view_controller.h"
#include "kits/social/login/jx_social_libraries.h"
#include "kits/social/login/jx_social_user_vector.h"
#include "kits/social/share/jx_social_share_edit_view_controller.h"
#include "kits/social/share/jx_social_share_menu_view_controller.h"
#include "kits/social/share/jx_social_share_sdk.h"
#include "kits/social/share/jx_social_share_widgets.h"
#include "kits/social/social_fixture.h"
#include "kits/social/social_ui_fixture.h"

#include "devservice/social/social_endpoints.h"
#include "platform/device/device_profile.h"
#include "platform/device/pasteboard.h"
#include "platform/net/reachability.h"
#include "platform/runtime/dispatch.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/button.h"
#include "platform/ui/screen.h"
#include "platform/ui/status_bar.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"
#include "support/app_world.h"
#include "support/ui_driver.h"
#include "support/wait.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace social;
using namespace socialtest;
using namespace std::chrono_literals;

namespace {

class ShareMenus : public ::testing::Test {
protected:
    explicit ShareMenus(bool pad = false) : driver(pad)
    {
        platform::DeviceProfile::setCurrent(
            platform::DeviceProfile::transient(pad ? platform::DeviceIdiom::Pad : platform::DeviceIdiom::Phone));
        registerKit();
        JXSocialShareSDK_Internal::registerWXApp(QStringLiteral("wxc09f31d2a8e45b06"));
        JXSocialShareSDK_Internal::registerQQApp(QStringLiteral("1175328640"), true);
    }
    ~ShareMenus() override
    {
        platform::DeviceProfile::setCurrent(platform::DeviceProfile::transient(platform::DeviceIdiom::Phone));
    }

    JXSocialShareContentPtr content() const
    {
        return JXSocialShareContent::shareContentWithDescription(
            QStringLiteral("看看我的视频"), QStringLiteral("http://v.reelix/s/1"), QStringLiteral("我的视频"));
    }

    /// Opens the menu and waits until it has slid in, however long that takes on a busy machine.
    JXSocialShareMenuViewController* open(const QStringList& keys, Outcome& outcome, bool hideMulti = false,
                                          ui::View* target = nullptr)
    {
        const int shownBefore = watch.shown;
        JXSocialShareSDK_Internal::showShareMenuWithShareContent(content(), keys, hideMulti, {26, false, &watch},
                                                                 target, recordInto(outcome));
        auto* window = JXSocialBaseViewController::currentWindow();
        EXPECT_NE(window, nullptr);
        auto* menu = window ? dynamic_cast<JXSocialShareMenuViewController*>(window->root()) : nullptr;
        EXPECT_TRUE(testsupport::waitUntil([&] { return watch.shown > shownBefore; }));
        driver.settle();
        return menu;
    }

    void closeAndWait()
    {
        JXSocialBaseViewController::closeAll();
        WAIT_UNTIL(JXSocialBaseViewController::currentWindow() == nullptr);
        driver.settle();
    }

    ScreenWatch watch; // outlives the kit's screens, which tell it when they go
    testsupport::AppWorld world;
    testsupport::UiDriver driver;
};

class ShareMenusOnPad : public ShareMenus {
protected:
    ShareMenusOnPad() : ShareMenus(true) {}
};

} // namespace

TEST_F(ShareMenus, TheFacadeChoosesTheMenuAndItsSizeFromThePlatformCount)
{
    struct Case {
        QStringList keys;
        bool hideMulti;
        bool grid;
        double height;
        QString first;
    };
    QStringList thirteen = kAppPlatforms;
    for (int i = 0; i < 6; ++i) {
        thirteen << QStringLiteral("custom_%1").arg(i);
    }
    const Case cases[] = {
        {{"weixin_session", "sinaweibo", "renren", "copy"}, false, false, 261, "weixin_session"},
        {{"copy"}, false, false, 117, "copy"},
        {{"weixin_session", "weixin_timeline", "sinaweibo", "renren", "copy"}, false, true, 242, "multi"},
        {{"weixin_session", "weixin_timeline", "sinaweibo", "renren", "copy"}, true, true, 242, "weixin_session"},
        {kAppPlatforms + QStringList{"custom_a", "custom_b", "custom_c", "custom_d"}, false, true, 320, "multi"},
        {thirteen, true, true, 330, "weixin_session"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys.join(',').toStdString());
        Outcome outcome;
        auto* menu = open(c.keys, outcome, c.hideMulti);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(dynamic_cast<JXSocialShareMatrixMenuView*>(menu->panel()) != nullptr, c.grid);
        EXPECT_EQ(menu->panel()->bounds().size.height, c.height);
        EXPECT_EQ(menu->supportPlatforms().first(), c.first);
        EXPECT_EQ(menu->panel()->frame().maxY(), menu->view()->bounds().size.height);
        if (c.keys.size() == 13) {
            const double w = menu->panel()->bounds().size.width;
            ui::View* button = menu->panel()->viewWithTag(JXSocialShareMatrixMenuView::kFirstButtonTag + 12);
            EXPECT_EQ(button->frame().origin.x, w + 8);
            EXPECT_EQ(button->frame().origin.y, 0);
            auto* dots = menu->panel()->viewWithTag(JXSocialShareMatrixMenuView::kPageControlTag);
            EXPECT_FALSE(dots->isHidden());
        }
        if (c.height == 242 && !c.hideMulti) {
            driver.screenshot(QStringLiteral("social-grid-menu"));
        } else if (c.height == 261) {
            driver.screenshot(QStringLiteral("social-list-menu"));
        }
        closeAndWait();
        EXPECT_EQ(outcome.calls, 0);
    }
    Outcome refused;
    JXSocialShareSDK_Internal::showShareMenuWithShareContent(content(), QStringList{"kaixin"}, false, {}, nullptr,
                                                             recordInto(refused));
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.error->message, QStringLiteral("无效的platforms"));
    EXPECT_EQ(JXSocialBaseViewController::currentWindow(), nullptr);
}

TEST_F(ShareMenus, ALandscapeGridUsesSixColumnsAndTurningLaysItOutAgain)
{
    Outcome outcome;
    auto* menu = open({"weixin_session", "weixin_timeline", "sinaweibo", "renren", "copy"}, outcome, true);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->panel()->bounds().size.height, 242);
    driver.screen().setOrientation(ui::Orientation::LandscapeRight);
    WAIT_UNTIL(menu->panel()->bounds().size.height == 164);
    EXPECT_EQ(menu->panel()->frame().maxY(), menu->view()->bounds().size.height);
    driver.screen().setOrientation(ui::Orientation::Portrait);
    WAIT_UNTIL(menu->panel()->bounds().size.height == 242);
    EXPECT_EQ(JXSocialShareMatrixMenuView::heightFor(7, true), 242);
    closeAndWait();
}

TEST_F(ShareMenus, KitScreensTakeTheStatusBarAndOrientationsTheConfigurationGives)
{
    ui::ViewController appScreen; // the app's screen: a light status bar on show
    driver.window().setRootViewController(&appScreen);
    driver.screen().setOrientation(ui::Orientation::LandscapeRight);
    JXSocialShareTheme::setStatusBarStyle(0);
    Outcome outcome;
    const int shownBefore = watch.shown;
    JXSocialShareSDK_Internal::showShareMenuWithShareContent(content(),
                                                             QStringList{"weixin_session", "sinaweibo", "copy"}, false,
                                                             {2, true, &watch}, nullptr, recordInto(outcome));
    WAIT_UNTIL(watch.shown > shownBefore);
    const ui::StatusBar& bar = driver.screen().statusBar();
    EXPECT_TRUE(bar.isStatusHidden());
    EXPECT_EQ(bar.style(), ui::StatusBarStyle::Default);
    EXPECT_EQ(driver.screen().orientation(), ui::Orientation::Portrait) << "the mask allows portrait only";
    auto* menu = JXSocialBaseViewController::currentWindow()->root();
    for (const auto& [orientation, allowed] : {std::pair{0, true}, {1, true}, {2, false}, {3, false}, {4, false}}) {
        EXPECT_EQ(menu->shouldAutorotateToInterfaceOrientation(orientation), allowed) << orientation;
    }
    EXPECT_EQ(menu->supportedInterfaceOrientations(), 2);
    // A turn the menu refuses is turned back while it is up.
    driver.screen().setOrientation(ui::Orientation::LandscapeLeft);
    WAIT_UNTIL(driver.screen().orientation() == ui::Orientation::Portrait);

    // Closing gives the app the orientation it asked for last, and its screen's status bar.
    closeAndWait();
    EXPECT_FALSE(bar.isStatusHidden());
    EXPECT_EQ(bar.style(), ui::StatusBarStyle::Light);
    EXPECT_EQ(driver.screen().orientation(), ui::Orientation::LandscapeLeft);
    driver.screen().setOrientation(ui::Orientation::Portrait);
    driver.window().setRootViewController(nullptr);
}

TEST_F(ShareMenus, ATapOnTheShadeReportsACancelOnce)
{
    Outcome outcome;
    auto* menu = open({"weixin_session", "sinaweibo", "renren", "copy"}, outcome);
    ASSERT_NE(menu, nullptr);
    tapWhenReachable(driver, ui::Point{180, 100}, menu->backCloseButton());
    driver.tap(ui::Point{180, 100});
    WAIT_UNTIL(JXSocialBaseViewController::currentWindow() == nullptr);
    driver.advance(100ms);
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(outcome.code, 2);
    EXPECT_TRUE(outcome.platform.isNull());
    EXPECT_FALSE(outcome.error);
    EXPECT_TRUE(driver.window().isKeyWindow());
}

TEST_F(ShareMenus, AMissingWeChatKeepsTheMenuBehindAnAlertAndCopyThenClosesIt)
{
    auto wechat = std::make_shared<WeChatStandIn>();
    wechat->installed = false;
    JXSocialLibraries::shared().add(QStringLiteral("WXApi"), wechat);
    Outcome outcome;
    ASSERT_NE(open({"weixin_session", "sinaweibo", "renren", "copy"}, outcome), nullptr);
    tapWhenReachable(driver, driver.findByText(QStringLiteral("微信好友")));
    driver.settle();
    ASSERT_EQ(ui::AlertController::visibleAlerts().size(), 1u);
    auto* alert = ui::AlertController::visibleAlerts().front();
    EXPECT_EQ(alert->alertTitle(), QStringLiteral("提示"));
    EXPECT_EQ(alert->message(), QStringLiteral("该手机还没有安装微信，请您进行确认"));
    driver.screenshot(QStringLiteral("social-menu-alert"));
    alert->choose(0);
    driver.settle();
    EXPECT_EQ(outcome.calls, 0);
    ASSERT_NE(JXSocialBaseViewController::currentWindow(), nullptr);

    tapWhenReachable(driver, driver.findByText(QStringLiteral("复制链接")));
    // Read at once: the desktop's clipboard is shared with whatever else runs on the display.
    EXPECT_EQ(platform::Pasteboard::general().url(), QUrl(QStringLiteral("http://v.reelix/s/1")));
    WAIT_UNTIL(outcome.calls == 1);
    EXPECT_EQ(outcome.code, 0);
    EXPECT_EQ(outcome.platform, QStringLiteral("copy"));
    EXPECT_EQ(JXSocialBaseViewController::currentWindow(), nullptr);
}

TEST_F(ShareMenus, AnUnlistedFailureReportsTheChosenKeyAndClosesTheMenu)
{
    Outcome outcome;
    ASSERT_NE(open({"qqfriend", "copy"}, outcome), nullptr);
    tapWhenReachable(driver, driver.findByText(QStringLiteral("QQ好友")));
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(outcome.code, 1);
    EXPECT_EQ(outcome.platform, QStringLiteral("qqfriend"));
    EXPECT_EQ(outcome.error->code, 1008);
    EXPECT_TRUE(ui::AlertController::visibleAlerts().empty());
    WAIT_UNTIL(JXSocialBaseViewController::currentWindow() == nullptr);
    EXPECT_EQ(outcome.calls, 1);
}

TEST_F(ShareMenus, StylesPickTheirColoursAndNightIcons)
{
    for (int style : {1, 2, 5}) {
        SCOPED_TRACE(style);
        JXSocialShareTheme::setShareMenuStyle(style);
        Outcome outcome;
        auto* menu = open({"weixin_session", "sinaweibo", "renren", "copy"}, outcome);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(iconSuffix(shareMenuStyle()), style == 2 ? QStringLiteral("_night") : QString());
        const ui::Color panel = menu->panel()->viewWithTag(JXSocialShareListMenuView::kPanelTag)->backgroundColor();
        EXPECT_EQ(panel, style == 5 ? grey(245, 0.95) : ui::Color::black(0.78));
        if (style == 2) {
            driver.screenshot(QStringLiteral("social-list-menu-night"));
        }
        closeAndWait();
    }
}

TEST_F(ShareMenusOnPad, TheLayerCardRisesToTheMiddleWithMultiFirst)
{
    Outcome outcome;
    auto* menu = open({"weixin_session", "sinaweibo", "copy"}, outcome);
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(dynamic_cast<JXSocialShareMatrixMenuView_iPad_Layer*>(menu->panel()), nullptr);
    EXPECT_EQ(menu->supportPlatforms(), (QStringList{"multi", "weixin_session", "sinaweibo", "copy"}));
    EXPECT_EQ(menu->panel()->bounds().size, (ui::Size{320, 141}));
    const ui::Size screen = menu->view()->bounds().size;
    EXPECT_EQ(menu->panel()->center(), (ui::Point{screen.width / 2, screen.height / 2 + 0.5}));
    EXPECT_EQ(JXSocialShareMatrixMenuView_iPad::heightFor(13), 307);
    driver.screenshot(QStringLiteral("social-pad-layer-menu"));
    tapWhenReachable(driver, ui::Point{384, 900}, menu->backCloseButton());
    WAIT_UNTIL(outcome.calls == 1);
    EXPECT_EQ(outcome.code, 2);
}

TEST_F(ShareMenusOnPad, ThePointingMenuKeepsTapsOnItsBubbleAndEndsAsACancelWhenTurned)
{
    auto* target = driver.window().add<ui::Button>(ui::Rect{600, 60, 80, 40});
    target->setTitle(QStringLiteral("分享"));
    Outcome outcome;
    auto* menu = open({"weixin_session", "sinaweibo", "copy"}, outcome, false, target);
    auto* pointing = dynamic_cast<JXSocialShareMatrixMenuViewController_iPad_Direct*>(menu);
    ASSERT_NE(pointing, nullptr);
    ASSERT_TRUE(pointing->bubble()->isPresented());
    // The window shows at once; the bubble fades in on its own.
    WAIT_UNTIL(pointing->bubble()->hasFadedIn());
    EXPECT_FALSE(pointing->bubble()->pointsDown());
    const ui::Rect bubble = pointing->bubble()->convertRect(pointing->bubble()->bounds(), nullptr);
    EXPECT_GE(bubble.origin.y, 100);
    driver.screenshot(QStringLiteral("social-pad-pointing-menu"));
    // The header of the card is no button: the tap stays in the bubble.
    tapWhenReachable(driver, ui::Point{bubble.origin.x + 200, bubble.origin.y + 25}, pointing->bubble());
    driver.advance(100ms);
    EXPECT_EQ(outcome.calls, 0);
    driver.screen().setOrientation(ui::Orientation::LandscapeLeft);
    WAIT_UNTIL(JXSocialBaseViewController::currentWindow() == nullptr);
    driver.screen().setOrientation(ui::Orientation::Portrait);
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(outcome.code, 2);
}

TEST_F(ShareMenusOnPad, MultiTurnsTheCardIntoTheEditCardForTheBoundPlatforms)
{
    bindAccount(QStringLiteral("renren"));
    Outcome outcome;
    ASSERT_NE(open({"weixin_session", "sinaweibo", "copy"}, outcome), nullptr);
    tapWhenReachable(driver, driver.findByText(QStringLiteral("一键分享")));
    // The edit card has come in once the switch has shown it.
    WAIT_UNTIL(watch.shown == 2);
    driver.settle();
    auto* window = JXSocialBaseViewController::currentWindow();
    ASSERT_NE(window, nullptr);
    auto* edit = dynamic_cast<JXSocialShareEditViewController_iPad*>(window->root());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->editView()->bounds().size, (ui::Size{550, 640}));
    EXPECT_EQ(edit->editView()->selectedPlatforms(), QStringList{"renren"});
    driver.screenshot(QStringLiteral("social-pad-edit"));
    tapWhenReachable(driver, driver.findByText(QStringLiteral("取消")));
    WAIT_UNTIL(outcome.calls == 1);
    EXPECT_EQ(outcome.code, 2);
}

TEST_F(ShareMenus, AnUnboundWeiboSignsOnAfterTheMenuHasGoneAndThenOpensTheEditScreen)
{
    JXSocialShareSDK_Internal::registerSinaWeiboApp(QStringLiteral("483105728"));
    auto weibo = std::make_shared<WeiboStandIn>();
    JXSocialLibraries::shared().add(QStringLiteral("WeiboSDK"), weibo);
    Outcome outcome;
    ASSERT_NE(open({"weixin_session", "weixin_timeline", "sinaweibo", "renren", "copy"}, outcome), nullptr);
    tapWhenReachable(driver, driver.findByText(QStringLiteral("新浪微博")));
    WAIT_UNTIL(weibo->requests.size() == 1u);
    WAIT_UNTIL(JXSocialBaseViewController::currentWindow() != nullptr &&
               dynamic_cast<JXSocialShareEditViewController*>(JXSocialBaseViewController::currentWindow()->root()));
    auto* edit = static_cast<JXSocialShareEditViewController*>(JXSocialBaseViewController::currentWindow()->root());
    EXPECT_TRUE(JXSocialShareSDK_Internal::isAccessTokenValidWithShareType(QStringLiteral("sinaweibo")));
    EXPECT_EQ(edit->editView()->selectedPlatforms(), QStringList{"sinaweibo"});
    EXPECT_EQ(edit->authController(), nullptr);
    EXPECT_EQ(outcome.calls, 0);
    closeAndWait();
}
