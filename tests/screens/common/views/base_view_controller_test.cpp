#include "common_fixture.h"

#include "screens/common/base_view_controller.h"
#include "screens/common/status_hud.h"

#include "core/account/account_notifications.h"
#include "core/network/zq_error.h"

#include "platform/runtime/notification_center.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_item.h"
#include "platform/ui/window.h"

namespace {

class Page final : public BaseViewController {
public:
    explicit Page(const QString& title, bool cancelItem = true) : cancelItem_(cancelItem) { setTitle(title); }

protected:
    void viewDidLoad() override
    {
        BaseViewController::viewDidLoad();
        if (cancelItem_) {
            setCancelItem();
        }
    }

private:
    bool cancelItem_;
};

class Bases : public CommonViews {
protected:
    AppNavigationController& stack(std::unique_ptr<ui::ViewController> root)
    {
        navigation = std::make_unique<AppNavigationController>(std::move(root));
        driver.window().setRootViewController(navigation.get());
        driver.settle();
        return *navigation;
    }
    ~Bases() override { driver.window().setRootViewController(nullptr); }

    std::unique_ptr<AppNavigationController> navigation;
};

TEST_F(Bases, BarButtonsAreCappedAndBackButtonsGrowByEight)
{
    const QString longText(40, QLatin1Char('W'));
    struct Case {
        QString text;
        bool back;
        double width;
    };
    for (const Case& c :
         {Case{longText, false, 120}, Case{longText, true, 128}, Case{{}, false, 0}, Case{{}, true, 8}}) {
        auto item = BaseViewController::newBarButtonWithText(c.text, {}, c.back);
        auto* button = dynamic_cast<AlignmentBarButton*>(item->customView());
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->frame().width(), c.width) << c.text.size() << " back " << c.back;
        EXPECT_EQ(button->frame().height(), 25);
        EXPECT_EQ(button->isBack(), c.back);
        EXPECT_FALSE(button->hasActions(ui::ControlEvent::TouchUpInside));
    }
    int taps = 0;
    auto item = BaseViewController::newBarButtonWithText(
        QStringLiteral("完成"), [&] { ++taps; }, false);
    static_cast<ui::Button*>(item->customView())->sendActions(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(taps, 1);
}

TEST_F(Bases, CancelItemNamesThePreviousScreenShowsOnThisScreenAndPops)
{
    auto& nav = stack(std::make_unique<Page>(QStringLiteral("首页")));
    auto* root = static_cast<Page*>(nav.rootViewController());
    EXPECT_EQ(root->backNavItemTitle(), QStringLiteral("返回"));

    nav.pushViewController(std::make_unique<Page>(QStringLiteral("设置")), false);
    driver.settle();
    ui::View* back = driver.findByText(QStringLiteral("首页"));
    ASSERT_NE(back, nullptr) << "the back item shows on the pushed screen";
    EXPECT_NE(dynamic_cast<AlignmentBarButton*>(back), nullptr);
    static_cast<BaseViewController*>(nav.topViewController())->setNavgationDefaultStyle();
    StatusHUD::showErrorWithStatus(QStringLiteral("网络连接失败，请检查网络"));
    pass(0.1);
    driver.screenshot(QStringLiteral("bases"));
    pass(2);

    nav.pushViewController(std::make_unique<Page>(QString()), false);
    driver.settle();
    nav.pushViewController(std::make_unique<Page>(QStringLiteral("关于")), false);
    driver.settle();
    EXPECT_NE(driver.findByText(QStringLiteral("返回")), nullptr) << "over a screen without a title";

    driver.tap(driver.findByText(QStringLiteral("返回")));
    pass(1);
    EXPECT_EQ(nav.viewControllers().size(), 3u);
    driver.tap(driver.findByText(QStringLiteral("设置")));
    pass(1);
    EXPECT_EQ(nav.viewControllers().size(), 2u);
    driver.tap(driver.findByText(QStringLiteral("首页")));
    pass(1);
    EXPECT_EQ(nav.viewControllers().size(), 1u);
}

TEST_F(Bases, BackItemLeftBelowByAPoppedScreenStillOnlyPops)
{
    auto& nav = stack(std::make_unique<Page>(QStringLiteral("首页")));
    nav.pushViewController(std::make_unique<Page>(QStringLiteral("设置")), false);
    driver.settle();
    nav.popViewController(false);
    pass(1);
    // A screen that sets no back item of its own shows the one left on the root; it must pop, not crash.
    nav.pushViewController(std::make_unique<Page>(QStringLiteral("关于"), false), false);
    driver.settle();
    ui::View* back = driver.findByText(QStringLiteral("首页"));
    ASSERT_NE(back, nullptr);
    driver.tap(back);
    pass(1);
    EXPECT_EQ(nav.viewControllers().size(), 1u);
}

TEST_F(Bases, DefaultBarStyleAddsOneBottomLine)
{
    auto& nav = stack(std::make_unique<Page>(QStringLiteral("首页")));
    auto* root = static_cast<BaseViewController*>(nav.rootViewController());
    root->setNavgationDefaultStyle();
    root->setNavgationDefaultStyle();
    int lines = 0;
    for (auto* child : nav.navigationBar().subviews()) {
        if (child->tag() == BaseViewController::BarBottomLineTag) {
            ++lines;
            EXPECT_EQ(child->frame(),
                      ui::Rect(0, nav.navigationBar().bounds().height() - 1, nav.navigationBar().bounds().width(), 1));
        }
    }
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(nav.navigationBar().barTintColor(), ui::Color::hex(QStringLiteral("#161623")));
    EXPECT_EQ(root->view()->backgroundColor(), ui::Color::hex(QStringLiteral("#1f1f2a")));
    EXPECT_EQ(root->supportedInterfaceOrientations(), unsigned(OrientationMaskPortrait));
    EXPECT_EQ(supportedInterfaceOrientations(nav), unsigned(OrientationMaskPortrait));
}

TEST_F(Bases, CustomTitleKeepsAScreensOwnTitleView)
{
    ui::NavigationItem item;
    setCustomeTitle(item, QStringLiteral("关于"));
    auto* label = dynamic_cast<ui::Label*>(item.titleView());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("关于"));
    EXPECT_EQ(label->font(), ui::Font::boldSystem(18));

    setCustomeTitle(item, QString(60, QLatin1Char('W')), 100);
    EXPECT_EQ(item.titleView()->frame().width(), 100);

    auto control = std::make_unique<ui::Button>(ui::Rect(0, 0, 80, 30));
    ui::View* own = control.get();
    item.setTitleView(std::move(control));
    setCustomeTitle(item, QStringLiteral("新标题"));
    EXPECT_EQ(item.titleView(), own);
    EXPECT_EQ(item.title(), QStringLiteral("新标题"));

    ui::NavigationItem framed;
    setCustomTitle(framed, QStringLiteral("标题"), ui::Rect(0, 0, 200, 44));
    ASSERT_NE(framed.titleView(), nullptr);
    EXPECT_TRUE(framed.title().isEmpty());
    ASSERT_EQ(framed.titleView()->subviews().size(), 1u);
}

TEST_F(Bases, ValidResponseReportsTheCommonFailures)
{
    int expiries = 0;
    auto observer = platform::NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(ZQUserDOVEZTokenExpiredNotification), [&](const platform::Notification&) { ++expiries; });
    struct Case {
        int code;
        bool answer;
        QString toast;
    };
    const QString tip2 = QStringLiteral("网络连接失败，请检查网络");
    const QString tip3 = QStringLiteral("网络连接超时，请稍后再试");
    for (const Case& c :
         {Case{ZQError::ConnectionFailed, false, tip2}, Case{ZQError::RequestFailed, false, tip2},
          Case{ZQError::TimedOut, false, tip3}, Case{-100, false, {}}, Case{ZQError::Cancelled, true, {}},
          Case{ZQError::LengthMismatch, true, {}}, Case{100, true, {}}}) {
        const ZQError error(c.code);
        EXPECT_EQ(BaseViewController::validResponse(&error), c.answer) << c.code;
        driver.settle();
        if (c.toast.isEmpty()) {
            EXPECT_FALSE(StatusHUD::isVisible()) << c.code;
        } else {
            EXPECT_TRUE(StatusHUD::isVisible()) << c.code;
            EXPECT_NE(driver.findByText(c.toast), nullptr) << c.code;
            pass(1.9);
            EXPECT_TRUE(StatusHUD::isVisible()) << "the toast stays 2 seconds";
            pass(0.2);
            EXPECT_FALSE(StatusHUD::isVisible());
        }
    }
    EXPECT_EQ(expiries, 1);
    EXPECT_TRUE(BaseViewController::validResponse(static_cast<const ZQError*>(nullptr)));
}

} // namespace
