#include "screens/playback/full_screen_player_view_controller.h"

#include "platform/runtime/clock.h"
#include "platform/ui/button.h"
#include "platform/ui/screen.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"
#include "support/ui_driver.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

TEST(FullScreenPlayer, FitsTheVideosShapeAndAnEmptySizeFillsTheScreen)
{
    const ui::Rect landscape(0, 0, 568, 320);
    EXPECT_EQ(FullScreenPlayerViewController::fittedFrame({240, 320}, landscape), ui::Rect(164, 0, 240, 320));
    EXPECT_EQ(FullScreenPlayerViewController::fittedFrame({640, 320}, landscape), ui::Rect(0, 18, 568, 284));
    EXPECT_EQ(FullScreenPlayerViewController::fittedFrame({1136, 320}, landscape), ui::Rect(0, 80, 568, 160));
    EXPECT_EQ(FullScreenPlayerViewController::fittedFrame({}, landscape), landscape);
}

TEST(FullScreenPlayer, ShowsThePlayerInLandscapeAndGivesItBackWhenClosed)
{
    platform::ManualClock clock;
    testsupport::UiDriver driver{false, {320, 568}};
    driver.useClock(&clock);
    ui::ViewController root;
    driver.window().setRootViewController(&root);
    ui::View* cell = root.view()->add<ui::View>(ui::Rect(0, 100, 320, 320));
    ui::View player(ui::Rect(0, 0, 320, 320));
    cell->addSubview(player);

    auto made = std::make_unique<FullScreenPlayerViewController>();
    FullScreenPlayerViewController* full = made.get();
    full->setSize({300, 300});
    full->setPlayerView(&player);
    int closes = 0;
    int gone = 0;
    full->setGoneBlock([&] {
        ++gone;
        EXPECT_EQ(player.superview(), nullptr);
    });
    full->setCloseActionBlock([&] {
        ++closes;
        root.dismissViewController(false);
    });
    root.presentViewController(std::move(made), false);
    driver.settle();
    clock.advance(1s);
    driver.settle();
    EXPECT_EQ(driver.screen().orientation(), ui::Orientation::LandscapeRight);
    EXPECT_TRUE(player.isDescendantOf(full->view()));
    EXPECT_EQ(player.frame(), ui::Rect((568 - 320) / 2.0, 0, 320, 320));
    driver.screenshot(QStringLiteral("full-screen-player"));

    driver.tap(full->closeButton());
    clock.advance(1s);
    driver.settle();
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(gone, 1);
    EXPECT_EQ(root.presentedViewController(), nullptr);
    EXPECT_EQ(driver.screen().orientation(), ui::Orientation::Portrait);
    EXPECT_EQ(player.superview(), nullptr); // its owner puts it back in its cell
    driver.window().setRootViewController(nullptr);
}

} // namespace
