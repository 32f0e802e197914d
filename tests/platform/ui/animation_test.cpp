#include "platform/runtime/clock.h"
#include "platform/ui/animation.h"
#include "platform/ui/button.h"
#include "platform/ui/screen.h"
#include "platform/ui/view.h"
#include "platform/ui/window.h"
#include "support/ui_driver.h"

#include <cmath>
#include <thread>

#include <gtest/gtest.h>

namespace {

using namespace ui;
using std::chrono::milliseconds;

struct Animated {
    Animated()
    {
        driver.useClock(&clock);
        view = driver.window().add<View>(Rect{0, 0, 100, 100});
        view->setBackgroundColor(Color::hex(QStringLiteral("#ac83ed")));
        driver.settle();
    }
    void wait(int ms)
    {
        clock.advance(milliseconds(ms));
        driver.settle();
    }
    platform::ManualClock clock;
    testsupport::UiDriver driver;
    View* view = nullptr;
};

double angleOf(const Transform& t)
{
    return std::atan2(t.b, t.a);
}

TEST(BlockAnimation, ModelChangesAtOnceWhatIsShownMovesAndTheCompletionComesAfter)
{
    Animated a;
    std::vector<bool> done;
    AnimationOptions options;
    options.duration = 1.0;
    options.curve = Timing::Linear;
    animate(
        options,
        [&] {
            a.view->setCenter({250, 50});
            a.view->setAlpha(0.5);
        },
        [&](bool finished) { done.push_back(finished); });
    EXPECT_EQ(a.view->center(), Point(250, 50)); // the model at once
    EXPECT_EQ(a.view->presentationCenter(), Point(50, 50));
    a.wait(500);
    EXPECT_NEAR(a.view->presentationCenter().x, 150, 2);
    EXPECT_NEAR(a.view->presentationAlpha(), 0.75, 0.01);
    a.driver.screenshot(QStringLiteral("animation-half"));
    EXPECT_TRUE(done.empty());
    a.wait(600);
    EXPECT_EQ(a.view->presentationCenter(), Point(250, 50));
    EXPECT_EQ(done, std::vector<bool>{true});
}

TEST(BlockAnimation, TheCompletionComesLaterEvenWhenNothingChanged)
{
    Animated a;
    bool done = false;
    animate(
        0.3, [&] { a.view->setAlpha(1); }, [&](bool) { done = true; }); // alpha is 1 already
    EXPECT_FALSE(done);
    a.wait(100);
    EXPECT_FALSE(done);
    a.wait(300);
    EXPECT_TRUE(done);

    // A change outside a block interrupts the running animation.
    std::vector<bool> results;
    animate(
        1.0,
        [&] {
            a.view->setCenter({300, 300});
        },
        [&](bool finished) { results.push_back(finished); });
    a.wait(100);
    a.view->setCenter({10, 10});
    a.wait(10);
    EXPECT_EQ(results, std::vector<bool>{false});
    EXPECT_EQ(a.view->presentationCenter(), Point(10, 10));
}

TEST(BlockAnimation, AViewTakesTouchesAgainOnceItsAnimationHasEndedEvenBeforeTheNextFrame)
{
    // On the system clock: a busy main thread draws no frame, yet the animation's time runs out all the same.
    testsupport::UiDriver driver;
    auto* panel = driver.window().add<View>(Rect{0, 100, 375, 200});
    auto* button = panel->add<Button>(Rect{100, 50, 175, 60});
    button->setTitle(QStringLiteral("好"));
    int taps = 0;
    button->addAction(ControlEvent::TouchUpInside, [&](Control&) { ++taps; });
    driver.settle();

    animate(0.2, [&] { panel->setAlpha(0.9); });
    driver.tap(button);
    EXPECT_EQ(taps, 0) << "a view being animated takes no touches";
    std::this_thread::sleep_for(milliseconds(300));
    driver.tap(button);
    EXPECT_EQ(taps, 1);
}

TEST(LayerAnimation, ChangesOnlyWhatIsShownAndReportsItsStop)
{
    Animated a;
    QStringList log;
    BasicAnimation fade(QStringLiteral("opacity"));
    fade.from = 0.0;
    fade.to = 1.0;
    fade.duration = 1.0;
    fade.timing = Timing::Linear;
    fade.onStart = [&] { log << "start"; };
    fade.onStop = [&](bool finished) { log << (finished ? "stop" : "removed"); };
    a.view->addAnimation(fade, QStringLiteral("fade"));
    a.wait(250);
    EXPECT_NEAR(a.view->presentationAlpha(), 0.25, 0.02);
    EXPECT_EQ(a.view->alpha(), 1.0); // the model is untouched
    EXPECT_EQ(log, QStringList{"start"});

    // A later animation under the same key replaces the running one, whose stop says so.
    a.view->addAnimation(fade, QStringLiteral("fade"));
    EXPECT_EQ(log, (QStringList{"start", "removed"}));
    a.wait(1100);
    EXPECT_EQ(log, (QStringList{"start", "removed", "start", "stop"}));
    EXPECT_TRUE(a.view->animationKeys().isEmpty()); // removed on completion

    // A view that goes takes its animations along: no stop callback reaches it afterwards.
    log.clear();
    a.view->addAnimation(fade, QStringLiteral("fade"));
    a.wait(100);
    a.view->removeFromSuperview().reset();
    a.wait(1100);
    EXPECT_EQ(log, QStringList{"start"});
}

TEST(LayerAnimation, SpeedZeroWithATimeOffsetShowsOneMomentOfAKeyframeAnimation)
{
    Animated a;
    KeyframeAnimation plate(QStringLiteral("transform.rotation.z"));
    plate.values = {0.0, -0.6283185307179586};
    plate.duration = 0.3;
    plate.timing = Timing::Linear;
    plate.fillMode = FillMode::Both;
    plate.removedOnCompletion = false;
    a.view->setLayerSpeed(0);
    a.view->addAnimation(plate, QStringLiteral("pullingAnimation"));
    a.view->setLayerTimeOffset(0.15);
    EXPECT_NEAR(angleOf(a.view->presentationTransform()), -0.31415926, 1e-6);
    a.wait(5000); // time does not move it
    EXPECT_NEAR(angleOf(a.view->presentationTransform()), -0.31415926, 1e-6);
    a.view->setLayerTimeOffset(1.0); // past the end it fills forwards
    EXPECT_NEAR(angleOf(a.view->presentationTransform()), -0.6283185307179586, 1e-6);
}

TEST(LayerAnimation, RepeatsReversesGroupsAndFollowsAPath)
{
    Animated a;
    BasicAnimation pulse(QStringLiteral("transform.scale"));
    pulse.from = 1.0;
    pulse.to = 2.0;
    pulse.duration = 0.4;
    pulse.timing = Timing::Linear;
    pulse.autoreverses = true;
    pulse.repeatCount = Animation::RepeatForever;
    bool stopped = false;
    pulse.onStop = [&](bool) { stopped = true; };
    a.view->addAnimation(pulse, QStringLiteral("pulse"));
    a.wait(600); // 0.4 up, then 0.2 of the way back down
    EXPECT_NEAR(a.view->presentationTransform().a, 1.5, 0.05);
    a.wait(60000);
    EXPECT_FALSE(stopped); // endless
    a.view->removeAnimation(QStringLiteral("pulse"));
    EXPECT_TRUE(stopped); // removal also stops it
    EXPECT_EQ(a.view->presentationTransform(), Transform());

    KeyframeAnimation bounce(QStringLiteral("position"));
    bounce.path = {{50, -50}, {50, 60}, {50, 50}};
    bounce.duration = 1.2;
    bounce.timing = Timing::Linear;
    AnimationGroup group;
    group.duration = 1.2;
    group.add(bounce);
    BasicAnimation fade(QStringLiteral("opacity"));
    fade.from = 0.0;
    fade.to = 1.0;
    fade.duration = 1.2;
    fade.timing = Timing::Linear;
    group.add(fade);
    group.timing = Timing::Linear;
    a.view->addAnimation(group, QStringLiteral("bounceIn"));
    a.wait(1100); // 110 of the 120 points of path: 10 points past the centre
    EXPECT_NEAR(a.view->presentationCenter().y, 60, 1.5);
    EXPECT_NEAR(a.view->presentationAlpha(), 0.917, 0.02);
    a.wait(200);
    EXPECT_EQ(a.view->presentationCenter(), Point(50, 50));
}

} // namespace
