#include "common_fixture.h"

#include "screens/common/hint_bar_view.h"
#include "screens/common/view_animation_factory.h"

#include "platform/ui/animation.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/window.h"

namespace {

using Animations = CommonViews;

const ui::BasicAnimation& basicOn(ui::View& view, const char* key)
{
    auto* animation = dynamic_cast<const ui::BasicAnimation*>(view.animationForKey(QString::fromLatin1(key)));
    EXPECT_NE(animation, nullptr) << key;
    return *animation;
}

TEST_F(Animations, TimingStylesAndEdgeGeometry)
{
    for (int style : {0, 1, 2, 3, 4}) {
        EXPECT_EQ(ViewAnimationFactory::transFromTimingStyle(style), ui::Timing::EaseOut) << style;
    }
    for (int style : {5, -1}) {
        EXPECT_EQ(ViewAnimationFactory::transFromTimingStyle(style), ui::Timing::EaseInEaseOut) << style;
    }
    ui::View bar(ui::Rect(0, 100, 320, 60));
    const ui::Rect boundary(0, 0, 320, 480);
    EXPECT_EQ(ViewAnimationFactory::outOfBoundsCenterForView(&bar, DirectionTop, boundary), (ui::Point{160, -30}));
    EXPECT_EQ(ViewAnimationFactory::outOfBoundsCenterForView(&bar, DirectionBottomRight, boundary),
              (ui::Point{480, 510}));
    EXPECT_EQ(ViewAnimationFactory::outOfBoundsCenterForView(&bar, 9, boundary), (ui::Point{0, 0}));
    EXPECT_EQ(ViewAnimationFactory::bounceCenterForView(&bar, DirectionTop), (ui::Point{160, 140}));
    EXPECT_EQ(ViewAnimationFactory::bounceCenterForView(&bar, DirectionTopRight), (ui::Point{150, 140}));
}

TEST_F(Animations, EntrancesShowAndExitsHideTheirView)
{
    ui::View* boundary = driver.window().add<ui::View>(ui::Rect(0, 0, 320, 480));
    ui::View* view = boundary->add<ui::View>(ui::Rect(0, 100, 320, 60));
    using Effect = std::function<void(ui::View*)>;
    const std::vector<std::pair<Effect, Effect>> effects = {
        {[](ui::View* v) { animationFadeInWithDuration(v, 0.3); },
         [](ui::View* v) { animationFadeOutWithDuration(v, 0.3); }},
        {[](ui::View* v) { animationDropInWithDuration(v, 0.3); },
         [](ui::View* v) { animationDropOutWithDuration(v, 0.3); }},
        {[](ui::View* v) { animationSwirlInWithDuration(v, 0.3); },
         [](ui::View* v) { animationSwirlOutWithDuration(v, 0.3); }},
        {[&](ui::View* v) { animationSlideInWithDirection(v, DirectionTop, boundary, 0.3, 0); },
         [&](ui::View* v) { animationSlideOutWithDirection(v, DirectionTop, boundary, 0.3, 0); }},
        {[&](ui::View* v) { animationBounceInWithDirection(v, DirectionLeft, boundary, 0.3); },
         [&](ui::View* v) { animationBounceOutWithDirection(v, DirectionLeft, boundary, 0.3); }},
    };
    int index = 0;
    for (const auto& [in, out] : effects) {
        view->setHidden(true);
        in(view);
        pass(0.4);
        EXPECT_FALSE(view->isHidden()) << index;
        EXPECT_TRUE(view->animationKeys().isEmpty()) << "a finished effect leaves the layer " << index;
        out(view);
        pass(0.4);
        EXPECT_TRUE(view->isHidden()) << index;
        EXPECT_TRUE(view->animationKeys().isEmpty()) << index;
        EXPECT_EQ(view->center(), (ui::Point{160, 130})) << "the model position stays " << index;
        ++index;
    }
}

TEST_F(Animations, SlideAndBounceStartOutsideTheBoundary)
{
    ui::View* boundary = driver.window().add<ui::View>(ui::Rect(0, 0, 320, 480));
    ui::View* view = boundary->add<ui::View>(ui::Rect(0, 100, 320, 60));
    animationSlideInWithDirection(view, DirectionTop, boundary, 0.3, 4);
    const auto& slide = basicOn(*view, ViewAnimationName::SlideIn);
    EXPECT_EQ(std::get<ui::Point>(*slide.from), (ui::Point{160, -30}));
    EXPECT_EQ(std::get<ui::Point>(*slide.to), (ui::Point{160, 130}));
    EXPECT_EQ(slide.timing, ui::Timing::EaseOut);

    animationBounceInWithDirection(view, DirectionTop, boundary, 0.3);
    auto* bounce = dynamic_cast<const ui::KeyframeAnimation*>(
        view->animationForKey(QString::fromLatin1(ViewAnimationName::BounceIn)));
    ASSERT_NE(bounce, nullptr);
    EXPECT_EQ(bounce->path, (std::vector<ui::Point>{{160, -30}, {160, 140}, {160, 130}}));
    pass(0.4);
}

TEST_F(Animations, AReplacedEffectLeavesItsReplacementRunning)
{
    ui::View* view = driver.window().add<ui::View>(ui::Rect(0, 0, 100, 100));
    int stops = 0;
    ViewAnimationDelegate counting;
    counting.delegate = view;
    counting.stopSelector = [&](const ui::Animation&, ui::View*) { ++stops; };
    animationFadeInWithDuration(view, 1, counting);
    pass(0.5);
    animationFadeInWithDuration(view, 1, counting);
    EXPECT_EQ(stops, 1) << "the replaced one stopped";
    ASSERT_NE(view->animationForKey(QString::fromLatin1(ViewAnimationName::FadeIn)), nullptr)
        << "and did not take its replacement with it";
    pass(1.1);
    EXPECT_EQ(stops, 2);
    EXPECT_EQ(view->animationForKey(QString::fromLatin1(ViewAnimationName::FadeIn)), nullptr);
}

TEST_F(Animations, EndlessEffectsRunUntilStopped)
{
    ui::View* view = driver.window().add<ui::View>(ui::Rect(0, 0, 100, 100));
    animationStopRotate(view);
    EXPECT_TRUE(view->animationKeys().isEmpty());

    animationStartRotateWithTimePerSpin(view, 1, 1);
    animationStartPulseWithMinScale(view, 0.9, 1.1);
    animationStartBounceWithHeight(view, 8);
    animationStartWiggle(view);
    pass(30);
    EXPECT_EQ(view->animationKeys().size(), 4);
    EXPECT_DOUBLE_EQ(std::get<double>(*basicOn(*view, ViewAnimationName::Rotate).to), -2 * M_PI);
    EXPECT_EQ(basicOn(*view, ViewAnimationName::Pulse).duration, double(0.4f));
    EXPECT_EQ(std::get<ui::Point>(*basicOn(*view, ViewAnimationName::Bounce).to), (ui::Point{50, 42}));
    animationStopRotate(view);
    animationStopPulse(view);
    animationStopBounce(view);
    animationStopWiggle(view);
    EXPECT_TRUE(view->animationKeys().isEmpty());

    // A gone delegate hears nothing.
    int calls = 0;
    {
        auto owner = std::make_unique<ui::View>();
        ViewAnimationDelegate delegate;
        delegate.delegate = owner.get();
        delegate.stopSelector = [&](const ui::Animation&, ui::View*) { ++calls; };
        moveTo(view, {10, 10}, 0.2);
        animationFadeOutWithDuration(view, 0.2, delegate);
    }
    pass(0.3);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(view->isHidden());
}

class Recorder final : public HintBarViewDelegate {
public:
    void dismissedHintView(HintBarView& bar) override
    {
        ++calls;
        submitted = bar.bSubmit();
    }
    int calls = 0;
    bool submitted = false;
};

using HintBars = CommonViews;

TEST_F(HintBars, SpanWeightIsClamped)
{
    HintBarView bar;
    bar.setSpanWidthWeight(0);
    EXPECT_FLOAT_EQ(bar.spanWidthWeight(), 0.1f);
    bar.setSpanWidthWeight(2);
    EXPECT_FLOAT_EQ(bar.spanWidthWeight(), 1.0f);
}

TEST_F(HintBars, BarsSitByTheirMarginsAndEnterByTheirSide)
{
    ui::View* host = driver.window().add<ui::View>(ui::Rect(0, 0, 375, 400));
    struct Case {
        int orientation;
        int margin;
        double y;
        double slideSeconds;
    };
    for (const Case& c : {Case{0, 10, -10, 0.3}, Case{0, 0, 0, 0.3}, Case{1, 8, 363, 0.7}}) {
        auto made = std::make_unique<HintBarView>();
        made->setOrientation(c.orientation);
        if (c.orientation == 0) {
            made->setTopMargin(c.margin);
        } else {
            made->setBottomMargin(unsigned(c.margin));
        }
        made->setSlidInTimeIntervals(0.7f);
        HintBarView* bar = HintBarView::showInView(std::move(made), host, 5, QStringLiteral("视频已生成"));
        EXPECT_EQ(bar->frame(), ui::Rect(0, c.y, 375, 45)) << c.orientation << " " << c.margin;
        EXPECT_FLOAT_EQ(float(basicOn(*bar, ViewAnimationName::SlideIn).duration), float(c.slideSeconds));
        EXPECT_EQ(bar->labelTitle()->text(), QStringLiteral("视频已生成"));
        EXPECT_TRUE(bar->cancelButton()->isHidden());
        EXPECT_TRUE(bar->submitButton()->isHidden());
        pass(5.5);
        driver.settle();
        EXPECT_TRUE(host->subviews().empty());
    }
}

TEST_F(HintBars, TapsDismissOnlyWithoutOwnTapHandling)
{
    ui::View* host = driver.window().add<ui::View>(ui::Rect(0, 64, 375, 603));
    Recorder recorder;
    for (bool allowTap : {true, false}) {
        auto made = std::make_unique<HintBarView>();
        made->setOrientation(0);
        made->setTopMargin(0);
        made->setMaximumHeight(60);
        made->setAllowGestureTap(allowTap);
        made->setDelegate(&recorder);
        HintBarView* bar = HintBarView::showInView(std::move(made), host, 60, QStringLiteral("点我"));
        pass(0.5);
        driver.tap(bar);
        pass(0.5);
        driver.settle();
        EXPECT_EQ(host->subviews().empty(), !allowTap) << allowTap;
        if (allowTap) {
            bar->dismissAndSubmit();
            bar->dismiss();
            pass(0.5);
            driver.settle();
            EXPECT_TRUE(host->subviews().empty());
            EXPECT_TRUE(recorder.submitted);
        }
    }
    EXPECT_EQ(recorder.calls, 2) << "each bar tells its delegate once";
}

TEST_F(HintBars, CloseButtonAndExitDurations)
{
    ui::View* host = driver.window().add<ui::View>(ui::Rect(0, 0, 375, 400));
    auto made = std::make_unique<HintBarView>();
    made->setOrientation(0);
    made->setHintViewStyle(1);
    made->setPresentationAnimation(1);
    made->setButtonCancelImage(ui::Image::filled({20, 20}, ui::Color::white()));
    HintBarView* bar = HintBarView::showInView(std::move(made), host, 5, QStringLiteral("关闭我"));
    EXPECT_FALSE(bar->cancelButton()->isHidden());
    const double side = bar->labelTitle()->frame().height();
    EXPECT_EQ(bar->cancelButton()->frame(), ui::Rect(bar->imageViewTitleIcon()->frame().width() - side, 0, side, side));
    bar->dismiss();
    EXPECT_EQ(bar->animationForKey(QString::fromLatin1(ViewAnimationName::DropOut))->duration, 0.3);
    pass(0.4);

    auto centre = std::make_unique<HintBarView>();
    centre->setOrientation(2);
    centre->setPresentationAnimation(1);
    centre->setBPresentAnimation(false);
    bar = HintBarView::showInView(std::move(centre), host, 5, QStringLiteral("居中"));
    EXPECT_EQ(bar->animationForKey(QString::fromLatin1(ViewAnimationName::DropIn))->duration, 0.5);
    pass(0.6);
    bar->dismiss();
    EXPECT_EQ(bar->animationForKey(QString::fromLatin1(ViewAnimationName::DropOut))->duration, 0.5);
    pass(0.6);

    // Outside the known animations the bar neither enters nor leaves by itself.
    auto still = std::make_unique<HintBarView>();
    still->setPresentationAnimation(7);
    bar = HintBarView::showInView(std::move(still), host, 1, QStringLiteral("静止"));
    pass(2);
    EXPECT_EQ(bar->superview(), host);
    EXPECT_TRUE(bar->isDismissing());
    EXPECT_FALSE(bar->isTimerRunning());
}

TEST_F(HintBars, ContentHintDismissedByATapStopsItsTimer)
{
    ui::View* host = driver.window().add<ui::View>(ui::Rect(0, 0, 375, 667));
    auto content = std::make_unique<ui::Label>(ui::Rect(0, 0, 200, 40), QStringLiteral("新功能"));
    ContentHintView* hint =
        ContentHintView::showInView(std::make_unique<ContentHintView>(std::move(content)), host, 3, true);
    EXPECT_EQ(hint->frame(), host->bounds());
    EXPECT_EQ(hint->contentView()->center(), (ui::Point{187.5, 667 - 20}));
    EXPECT_TRUE(hint->isTimerRunning());
    pass(0.4);
    driver.tap(ui::Point{20, 100});
    EXPECT_FALSE(hint->isTimerRunning());
    pass(0.4);
    EXPECT_TRUE(host->subviews().empty());
    pass(3);

    EXPECT_EQ(ContentHintView::animationStartPoint(8), 0);
    EXPECT_EQ(ContentHintView::animationStartPoint(9), 0);
    EXPECT_EQ(ContentHintView::animationStartPoint(5), 5);

    auto zoomed = std::make_unique<ContentHintView>(std::make_unique<ui::View>(ui::Rect(0, 0, 100, 100)));
    zoomed->setupPositionType(ContentHintView::Centre, ContentHintView::Zoom);
    zoomed->setupStartPoint(9, {10, 10});
    hint = ContentHintView::showInView(std::move(zoomed), host);
    EXPECT_FALSE(hint->isTimerRunning());
    pass(0.4);
    EXPECT_EQ(hint->contentView()->center(), (ui::Point{187.5, 333.5}));
    hint->dismiss();
    pass(0.4);
    EXPECT_TRUE(host->subviews().empty());
}

} // namespace
