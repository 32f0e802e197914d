#include "screens/common/introduct_view_controller.h"

#include "platform/runtime/registry.h"
#include "platform/ui/button.h"
#include "platform/ui/clip_playback.h"
#include "platform/ui/window.h"
#include "support/ui_driver.h"
#include "support/wait.h"

#include <gtest/gtest.h>

namespace {

TEST(Intro, EndsOnceByItsButtonOrByTheEndOfTheMovie)
{
    platform::Registry registry;
    testsupport::UiDriver driver;
    for (bool tap : {true, false}) {
        int finished = 0;
        auto intro = std::make_unique<IntroductViewController>([&] { ++finished; });
        driver.window().setRootViewController(intro.get());
        driver.settle();
        ASSERT_NE(intro->moviePlayer(), nullptr) << "the movie is in the bundle";
        const ui::Rect button = intro->enterButton()->frame();
        EXPECT_EQ(button.maxX(), 375 - 17);
        EXPECT_EQ(button.maxY(), 667 - 50);
        WAIT_UNTIL(intro->moviePlayer()->isPlaying());
        if (tap) {
            driver.tap(intro->enterButton());
            driver.settle();
            EXPECT_FALSE(intro->moviePlayer()->isPlaying());
        } else {
            WAIT_UNTIL(finished == 1);
            driver.screenshot(QStringLiteral("intro"));
            intro->enterAction();
        }
        EXPECT_EQ(finished, 1);
        driver.window().setRootViewController(nullptr);
    }
}

} // namespace
