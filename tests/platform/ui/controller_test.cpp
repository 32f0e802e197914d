#include "platform/runtime/clock.h"
#include "platform/runtime/timer.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/screen.h"
#include "platform/ui/window.h"
#include "support/ui_driver.h"

#include <QKeyEvent>

#include <gtest/gtest.h>

namespace {

using namespace ui;

/// A screen that writes its appearance calls to a shared log and shows its name in a label.
class Screenful final : public ViewController {
public:
    Screenful(QString name, QStringList& log) : name_(std::move(name)), log_(log) { setTitle(name_); }
    ~Screenful() override { log_ << name_ + ".gone"; }

    std::function<void(Screenful&)> onButton;

protected:
    void viewDidLoad() override
    {
        log_ << name_ + ".load";
        view()->setBackgroundColor(Color::hex(QStringLiteral("#2b2b38")));
        auto* label = view()->add<Label>(Rect{20, 100, 335, 40}, name_);
        label->setTextColor(Color::white());
        auto* button = view()->add<Button>(Rect{20, 200, 335, 44});
        button->setTitle(name_ + QStringLiteral(" button"));
        button->addAction(ControlEvent::TouchUpInside, [this](Control&) {
            if (onButton) {
                onButton(*this);
            }
        });
    }
    void viewWillAppear(bool) override { log_ << name_ + ".willAppear"; }
    void viewDidAppear(bool) override { log_ << name_ + ".didAppear"; }
    void viewWillDisappear(bool) override { log_ << name_ + ".willDisappear"; }
    void viewDidDisappear(bool) override { log_ << name_ + ".didDisappear"; }

private:
    QString name_;
    QStringList& log_;
};

struct Stage {
    Stage() : driver(), log()
    {
        driver.useClock(&clock);
        auto root = std::make_unique<Screenful>(QStringLiteral("home"), log);
        home = root.get();
        nav = std::make_unique<NavigationController>(std::move(root));
        driver.window().setRootViewController(nav.get());
        driver.settle();
    }
    void wait(double seconds)
    {
        clock.advance(std::chrono::milliseconds(int(seconds * 1000)));
        driver.settle();
    }
    platform::ManualClock clock;
    testsupport::UiDriver driver;
    QStringList log;
    Screenful* home = nullptr;
    std::unique_ptr<NavigationController> nav;
};

TEST(Navigation, LoadsLazilyAndSendsAppearanceCallsOnPushAndPop)
{
    Stage stage;
    EXPECT_EQ(stage.log, (QStringList{"home.load", "home.willAppear", "home.didAppear"}));
    stage.log.clear();
    auto next = std::make_unique<Screenful>(QStringLiteral("next"), stage.log);
    EXPECT_TRUE(stage.log.isEmpty()); // nothing is loaded before it is needed
    stage.nav->pushViewController(std::move(next), true);
    stage.wait(0.5);
    EXPECT_EQ(stage.log, (QStringList{"next.load", "home.willDisappear", "next.willAppear", "home.didDisappear",
                                      "next.didAppear"}));
    ASSERT_NE(stage.driver.findByText(QStringLiteral("next")), nullptr);
    stage.driver.screenshot(QStringLiteral("navigation"));

    // The default back button carries the previous title and pops.
    stage.log.clear();
    stage.driver.tap(stage.driver.findByText(QStringLiteral("home")));
    stage.wait(0.5);
    EXPECT_EQ(stage.log, (QStringList{"next.willDisappear", "home.willAppear", "next.didDisappear", "home.didAppear",
                                      "next.gone"}));
    EXPECT_EQ(stage.nav->viewControllers().size(), 1u);
}

TEST(Navigation, AScreenMayPopItselfFromItsOwnCallbackAndEscapeGoesBack)
{
    Stage stage;
    auto next = std::make_unique<Screenful>(QStringLiteral("next"), stage.log);
    next->onButton = [&](Screenful& self) { self.navigationController()->popViewController(false); };
    stage.nav->pushViewController(std::move(next), false);
    stage.wait(0.1);
    stage.driver.tap(stage.driver.findByText(QStringLiteral("next button")));
    stage.wait(0.1);
    EXPECT_TRUE(stage.log.contains("next.gone"));
    EXPECT_EQ(stage.nav->topViewController(), stage.home);

    stage.nav->pushViewController(std::make_unique<Screenful>(QStringLiteral("third"), stage.log), false);
    stage.wait(0.1);
    stage.driver.key(Qt::Key_Escape);
    stage.wait(0.5);
    EXPECT_EQ(stage.nav->topViewController(), stage.home);
}

TEST(Navigation, EscapeRunsTheScreensOwnWayBack)
{
    Stage stage;
    // A left item with an action, and a custom control as the left item: Escape runs them, it does not pop.
    QStringList saved;
    auto text = std::make_unique<Screenful>(QStringLiteral("text"), stage.log);
    text->navigationItem().setLeftItem(std::make_unique<BarButtonItem>(QStringLiteral("保存"), [&] {
        saved << "text";
        stage.nav->popViewController(false);
    }));
    auto custom = std::make_unique<Screenful>(QStringLiteral("custom"), stage.log);
    auto control = std::make_unique<Button>();
    control->setFrame({0, 0, 44, 44});
    control->addAction(ControlEvent::TouchUpInside, [&](Control&) {
        saved << "custom";
        stage.nav->popViewController(false);
    });
    custom->navigationItem().setLeftItem(std::make_unique<BarButtonItem>(std::move(control)));
    stage.nav->pushViewController(std::move(text), false);
    stage.nav->pushViewController(std::move(custom), false);
    stage.wait(0.1);

    stage.driver.key(Qt::Key_Escape);
    stage.wait(0.1);
    stage.driver.key(Qt::Key_Escape);
    stage.wait(0.1);
    EXPECT_EQ(saved, (QStringList{"custom", "text"}));
    EXPECT_EQ(stage.nav->topViewController(), stage.home);
}

TEST(Navigation, APopDuringAPushLeavesTheOldScreenShown)
{
    Stage stage;
    stage.nav->pushViewController(std::make_unique<Screenful>(QStringLiteral("next"), stage.log), true);
    stage.wait(0.1);
    stage.nav->popViewController(false);
    stage.wait(0.6);
    EXPECT_EQ(stage.nav->topViewController(), stage.home);
    ASSERT_TRUE(stage.home->isViewLoaded());
    EXPECT_NE(stage.home->view()->superview(), nullptr);
    EXPECT_TRUE(stage.home->isVisible());
    EXPECT_NE(stage.driver.findByText(QStringLiteral("home button")), nullptr);
}

TEST(Navigation, SwipeFromTheLeftEdgeGoesBackAndTheBarCanHide)
{
    Stage stage;
    stage.nav->pushViewController(std::make_unique<Screenful>(QStringLiteral("next"), stage.log), false);
    stage.wait(0.1);
    // A swipe that starts mid-screen does nothing.
    stage.driver.drag({150, 400}, {350, 400}, 10, std::chrono::milliseconds(300), std::chrono::milliseconds(100));
    stage.wait(0.5);
    EXPECT_EQ(stage.nav->viewControllers().size(), 2u);
    stage.driver.drag({5, 400}, {300, 400}, 10, std::chrono::milliseconds(300), std::chrono::milliseconds(100));
    stage.wait(0.5);
    EXPECT_EQ(stage.nav->viewControllers().size(), 1u);

    stage.nav->setNavigationBarHidden(true, true);
    stage.wait(0.5);
    EXPECT_TRUE(stage.nav->isNavigationBarHidden());
}

TEST(Presentation, DismissRemovesOnlyThePresentedOneAndCompletionsComeAfter)
{
    Stage stage;
    stage.log.clear();
    bool presented = false;
    auto modal = std::make_unique<Screenful>(QStringLiteral("modal"), stage.log);
    Screenful* first = modal.get();
    stage.nav->presentViewController(std::move(modal), true, [&] { presented = true; });
    EXPECT_FALSE(presented);
    stage.wait(0.5);
    EXPECT_TRUE(presented);
    EXPECT_EQ(stage.nav->presentedViewController(), first);
    auto second = std::make_unique<Screenful>(QStringLiteral("second"), stage.log);
    first->presentViewController(std::move(second), false);
    stage.wait(0.1);
    stage.driver.screenshot(QStringLiteral("presented"));

    // Sent to the one that presents, dismiss removes what it presents and keeps itself.
    first->dismissViewController(false);
    stage.wait(0.1);
    EXPECT_TRUE(stage.log.contains("second.gone"));
    EXPECT_FALSE(stage.log.contains("modal.gone"));
    EXPECT_EQ(stage.nav->presentedViewController(), first);

    // Sent to a leaf, it removes the leaf; the leaf may do it from its own button.
    first->onButton = [](Screenful& self) { self.dismissViewController(true); };
    stage.driver.tap(stage.driver.findByText(QStringLiteral("modal button")));
    stage.wait(0.5);
    EXPECT_TRUE(stage.log.contains("modal.gone"));
    EXPECT_EQ(stage.nav->presentedViewController(), nullptr);
    EXPECT_EQ(stage.log.back(), QStringLiteral("modal.gone"));
    EXPECT_TRUE(stage.log.contains("home.didAppear"));
}

TEST(Presentation, AChildOfAPresentedStackDismissesTheStack)
{
    Stage stage;
    auto inner = std::make_unique<Screenful>(QStringLiteral("inner"), stage.log);
    Screenful* screen = inner.get();
    stage.nav->presentViewController(std::make_unique<NavigationController>(std::move(inner)), true,
                                     [&] { screen->dismissViewController(true); });
    stage.wait(0.5);
    stage.wait(0.5);
    EXPECT_EQ(stage.nav->presentedViewController(), nullptr);
    EXPECT_TRUE(stage.log.contains("inner.gone"));
}

TEST(Alert, ButtonsCallBackAndEscapeCancelsButNeverDestroys)
{
    Stage stage;
    QStringList chosen;
    auto alert = std::make_unique<AlertController>(QString(), QStringLiteral("继续上次的草稿吗?"));
    alert->addAction({QStringLiteral("新建"), AlertActionStyle::Destructive, [&] { chosen << "new"; }});
    alert->addAction({QStringLiteral("继续"), AlertActionStyle::Default, [&] { chosen << "go on"; }});
    AlertController::show(std::move(alert));
    stage.wait(0.3);
    stage.driver.screenshot(QStringLiteral("alert"));
    // Alerts lie above all: the screen's own button cannot be reached.
    stage.driver.tap(Point{187, 222});
    stage.driver.key(Qt::Key_Escape); // no cancel action: Escape picks nothing
    EXPECT_TRUE(chosen.isEmpty());
    ASSERT_EQ(AlertController::visibleAlerts().size(), 1u);
    stage.driver.tap(stage.driver.findByText(QStringLiteral("继续")));
    EXPECT_EQ(chosen, QStringList{"go on"});
    EXPECT_TRUE(AlertController::visibleAlerts().empty());

    auto sheet = std::make_unique<AlertController>(QString(), QString(), AlertStyle::ActionSheet);
    sheet->addAction({QStringLiteral("分享"), AlertActionStyle::Default, [&] { chosen << "share"; }});
    sheet->addAction({QStringLiteral("取消"), AlertActionStyle::Cancel, [&] { chosen << "cancel"; }});
    AlertController::show(std::move(sheet));
    stage.wait(0.3);
    stage.driver.screenshot(QStringLiteral("sheet"));
    stage.driver.key(Qt::Key_Escape);
    EXPECT_EQ(chosen, (QStringList{"go on", "cancel"}));
}

TEST(Alert, RunModalWaitsWhileTimersKeepFiring)
{
    testsupport::UiDriver driver;
    int ticks = 0;
    auto ticker = platform::Timer::every(std::chrono::milliseconds(5), [&] {
        if (++ticks == 5) {
            // Answer from inside the nested loop, as a user would.
            if (auto alerts = AlertController::visibleAlerts(); !alerts.empty()) {
                alerts.front()->choose(1);
            }
        }
    });
    auto alert = std::make_unique<AlertController>(QStringLiteral("Title"), QStringLiteral("Message"));
    alert->addAction({QStringLiteral("A"), AlertActionStyle::Cancel, {}});
    alert->addAction({QStringLiteral("B"), AlertActionStyle::Default, {}});
    EXPECT_EQ(AlertController::runModal(std::move(alert)), 1);
    EXPECT_GE(ticks, 5);
}

} // namespace
