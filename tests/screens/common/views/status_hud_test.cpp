#include "common_fixture.h"

#include "screens/common/status_hud.h"

#include "platform/ui/button.h"
#include "platform/ui/controls.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/screen.h"
#include "platform/ui/status_bar.h"
#include "platform/ui/window.h"

namespace {

using HUD = CommonViews;

TEST_F(HUD, APerViewDismissInTheTurnOfItsShowFindsTheHUD)
{
    ui::View* host = driver.window().add<ui::View>(ui::Rect(0, 0, 375, 667));
    StatusHUD::showInView(host, QStringLiteral("正在保存"));
    StatusHUD::dismissForView(host);
    driver.settle();
    EXPECT_EQ(StatusHUD::HUDForView(host), nullptr);
    pass(41);
    EXPECT_EQ(driver.findByText(QStringLiteral("网络异常")), nullptr) << "no late time-out toast";
}

TEST_F(HUD, ASpinnerLeftOnTurnsIntoTheTimeOutToastAfterFortySeconds)
{
    StatusHUD::show(QStringLiteral("加载中"));
    driver.settle();
    ASSERT_TRUE(StatusHUD::isVisible());
    EXPECT_TRUE(StatusHUD::sharedView().spinnerView()->isAnimating());
    pass(39.9);
    EXPECT_NE(driver.findByText(QStringLiteral("加载中")), nullptr);
    pass(0.2);
    EXPECT_NE(driver.findByText(QStringLiteral("网络异常")), nullptr);
    EXPECT_FALSE(StatusHUD::sharedView().spinnerView()->isAnimating());
    EXPECT_FALSE(StatusHUD::sharedView().imageView()->isHidden());
    pass(1);
    EXPECT_FALSE(StatusHUD::isVisible());

    // Without the time-out the spinner stays.
    StatusHUD::show(QStringLiteral("上传中"), HUDMaskType::None, false);
    pass(60);
    EXPECT_TRUE(StatusHUD::isVisible());
    StatusHUD::dismiss();
    driver.settle();
    EXPECT_FALSE(StatusHUD::isVisible());

    // The network indicator asked for spins in the status bar until the HUD's result.
    ui::StatusBar& bar = ui::Screen::main()->statusBar();
    EXPECT_FALSE(bar.isNetworkActivityIndicatorVisible());
    StatusHUD::showWithNetworkIndicator(QStringLiteral("同步中"), true);
    driver.settle();
    EXPECT_TRUE(bar.isNetworkActivityIndicatorVisible());
    driver.screenshot(QStringLiteral("hud-network-indicator"));
    StatusHUD::dismissWithSuccess(QStringLiteral("完成"));
    driver.settle();
    EXPECT_FALSE(bar.isNetworkActivityIndicatorVisible());
    pass(1);
}

TEST_F(HUD, TheBoxTurnsWithTheScreenWhileItShows)
{
    StatusHUD::show(QStringLiteral("加载中"));
    driver.settle();
    ui::View* box = StatusHUD::sharedView().hudView();
    EXPECT_NEAR(box->transform().b, 0, 1e-9);

    ui::Screen::main()->setOrientation(ui::Orientation::LandscapeRight);
    driver.settle();
    EXPECT_NEAR(box->transform().b, 1, 1e-9); // a quarter turn
    ui::Screen::main()->setOrientation(ui::Orientation::Portrait);
    driver.settle();
    EXPECT_NEAR(box->transform().b, 0, 1e-9);
    EXPECT_NEAR(box->transform().a, 1, 1e-9);

    // A dismissed HUD lets its box go (or keeps it unturned) and follows no more turns.
    StatusHUD::dismiss();
    driver.settle();
    ui::Screen::main()->setOrientation(ui::Orientation::LandscapeRight);
    driver.settle();
    if (const ui::View* hidden = StatusHUD::sharedView().hudView()) {
        EXPECT_NEAR(hidden->transform().b, 0, 1e-9);
    }
    ui::Screen::main()->setOrientation(ui::Orientation::Portrait);
}

TEST_F(HUD, TheBoxFitsItsText)
{
    StatusHUD& hud = StatusHUD::sharedView();
    StatusHUD::show();
    driver.settle();
    EXPECT_EQ(hud.hudView()->bounds().size, (ui::Size{75, 75}));
    EXPECT_EQ(hud.hudView()->center(), (ui::Point{375 * 0.5, std::floor(667 * 0.45)}));

    StatusHUD::setStatus(QStringLiteral("好"));
    EXPECT_EQ(hud.hudView()->bounds().size, (ui::Size{124, 98}));
    EXPECT_EQ(hud.stringLabel()->frame(), ui::Rect(0, 66, 124, hud.stringLabel()->frame().height()));

    const QString longText = QStringLiteral("视频正在生成中，请稍候片刻再来查看你的新作品吧");
    StatusHUD::setStatus(longText);
    EXPECT_GT(hud.hudView()->bounds().height(), 98);
    EXPECT_EQ(hud.hudView()->bounds().width(), 154);
    StatusHUD::dismiss();
    driver.settle();
}

TEST_F(HUD, OnlyMaskTypesAboveOneBlockTouches)
{
    int taps = 0;
    auto* button = driver.window().add<ui::Button>(ui::Rect(20, 600, 200, 44));
    button->setTitle(QStringLiteral("下面的按钮"));
    button->addAction(ui::ControlEvent::TouchUpInside, [&](ui::Control&) { ++taps; });
    driver.settle();

    for (HUDMaskType mask : {HUDMaskType::None, HUDMaskType::Clear, HUDMaskType::Black, HUDMaskType::Gradient}) {
        StatusHUD::show(mask);
        driver.settle();
        const int before = taps;
        driver.tap(button);
        driver.settle();
        EXPECT_EQ(taps - before, mask == HUDMaskType::None ? 1 : 0) << int(mask);
        StatusHUD::dismiss();
        driver.settle();
    }
    driver.tap(button);
    driver.settle();
    EXPECT_EQ(taps, 2) << "a hidden HUD takes nothing";
}

TEST_F(HUD, PerViewResultsAndTheErrorFallback)
{
    ui::View* host = driver.window().add<ui::View>(ui::Rect(0, 64, 375, 603));
    StatusHUD::showSuccessInView(host, QStringLiteral("已保存"));
    driver.settle();
    StatusHUD* hud = StatusHUD::HUDForView(host);
    ASSERT_NE(hud, nullptr);
    EXPECT_EQ(hud->frame(), host->bounds());
    EXPECT_NE(driver.findByText(QStringLiteral("已保存")), nullptr);
    EXPECT_EQ(hud->hudView()->center(), (ui::Point{375 * 0.5, std::floor(603 * 0.45)}));
    pass(1.1);
    EXPECT_EQ(StatusHUD::HUDForView(host), nullptr);

    // Without a HUD in the view the error result shows a failure toast there.
    StatusHUD::dismissWithErrorForView(host, QStringLiteral("保存失败"));
    driver.settle();
    EXPECT_NE(StatusHUD::HUDForView(host), nullptr);
    EXPECT_NE(driver.findByText(QStringLiteral("保存失败")), nullptr);
    // With one, the delayed form replaces its text; without, it does nothing.
    StatusHUD::dismissWithErrorForView(host, QStringLiteral("重试失败"), 3);
    driver.settle();
    EXPECT_NE(driver.findByText(QStringLiteral("重试失败")), nullptr);
    pass(3.1);
    EXPECT_EQ(StatusHUD::HUDForView(host), nullptr);
    StatusHUD::dismissWithErrorForView(host, QStringLiteral("无"), 3);
    driver.settle();
    EXPECT_EQ(StatusHUD::HUDForView(host), nullptr);
}

TEST_F(HUD, TwoHUDsInOneViewAreDismissedLatestFirst)
{
    ui::View* host = driver.window().add<ui::View>(ui::Rect(0, 64, 375, 603));
    StatusHUD::showInView(host, QStringLiteral("第一个"));
    StatusHUD::showInView(host, QStringLiteral("第二个"), HUDMaskType::Clear);
    driver.settle();
    StatusHUD* later = StatusHUD::HUDForView(host);
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(later->stringLabel()->text(), QStringLiteral("第二个"));
    StatusHUD::dismissForView(host);
    driver.settle();
    StatusHUD* first = StatusHUD::HUDForView(host);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->stringLabel()->text(), QStringLiteral("第一个"));
    EXPECT_TRUE(first->visible());

    // A result asked of a hidden HUD changes nothing and hides nothing later.
    StatusHUD::dismiss();
    StatusHUD::dismissWithSuccess(QStringLiteral("不显示"));
    pass(2);
    EXPECT_FALSE(StatusHUD::isVisible());
    EXPECT_EQ(driver.findByText(QStringLiteral("不显示")), nullptr);
    StatusHUD::dismissForView(host);
    driver.settle();
    EXPECT_EQ(StatusHUD::HUDForView(host), nullptr);
}

TEST_F(HUD, TextOnlyToastHidesTheFace)
{
    StatusHUD::showTextWithStatus(QStringLiteral("已复制"), 2);
    driver.settle();
    StatusHUD& hud = StatusHUD::sharedView();
    EXPECT_TRUE(hud.imageView()->isHidden());
    const double cx = std::ceil(hud.hudView()->bounds().width() * 0.5) + 0.5;
    EXPECT_EQ(hud.stringLabel()->center().x, cx);
    EXPECT_EQ(hud.stringLabel()->center().y, std::ceil(hud.hudView()->bounds().height() * 0.5) + 0.5);
    driver.screenshot(QStringLiteral("hud-text"));
    pass(2.1);
    EXPECT_FALSE(StatusHUD::isVisible());
}

} // namespace
