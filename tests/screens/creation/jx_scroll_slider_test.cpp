#include "screens/creation/jx_scroll_slider.h"

#include "platform/ui/window.h"
#include "support/ui_driver.h"

#include <gtest/gtest.h>

namespace {

// A 20-point thumb on a track from y 10 to 220 with 10 points of padding: centres run from 30 to 200.
class ScrollSlider : public ::testing::Test {
protected:
    ScrollSlider()
    {
        auto control = std::make_unique<JXScrollSlider>(ui::Rect(100, 10, 20, 20));
        control->setSliderScrollRect({0, 10, 20, 210});
        slider = driver.window().addSubview(std::move(control));
    }

    testsupport::UiDriver driver;
    JXScrollSlider* slider = nullptr;
};

TEST_F(ScrollSlider, MapsValuesToTrackPlacesAndBack)
{
    struct Case {
        double value;
        double centre;
    };
    for (const Case& c : {Case{0, 30}, Case{1, 200}, Case{0.5, 115}, Case{-3, 30}, Case{7, 200}}) {
        SCOPED_TRACE(c.value);
        slider->setValue(c.value);
        EXPECT_DOUBLE_EQ(slider->center().y, c.centre);
        EXPECT_DOUBLE_EQ(slider->value(), std::clamp(c.value, 0.0, 1.0));
    }
    EXPECT_DOUBLE_EQ(slider->valueForLocation(105), 0.5);
    EXPECT_DOUBLE_EQ(slider->valueForLocation(-50), 0);
    EXPECT_DOUBLE_EQ(slider->valueForLocation(500), 1);
    EXPECT_DOUBLE_EQ(slider->center().x, 110); // the thumb never moves sideways

    slider->minimumValue = slider->maximumValue = 0;
    EXPECT_DOUBLE_EQ(slider->locationForValue(0.5), 115); // equal ends divide by one
}

TEST_F(ScrollSlider, DraggingTheThumbReportsItsValue)
{
    slider->setContinuous(true);
    slider->setValue(0);
    int changes = 0;
    slider->addAction(ui::ControlEvent::ValueChanged, [&](ui::Control&) { ++changes; });
    driver.settle();

    // The touches go to the control as the screen hands them over, in screen points.
    auto drag = [&](double fromY, double toY, int steps) {
        ui::Touch touch;
        touch.view = slider;
        touch.screenLocation = driver.window().convertPoint({110, fromY}, nullptr);
        slider->touchesBegan(touch);
        for (int i = 1; i <= steps; ++i) {
            touch.phase = ui::TouchPhase::Moved;
            touch.screenLocation = driver.window().convertPoint({110, fromY + (toY - fromY) * i / steps}, nullptr);
            slider->touchesMoved(touch);
        }
        touch.phase = ui::TouchPhase::Ended;
        slider->touchesEnded(touch);
    };

    drag(30, 115, 5);
    EXPECT_NEAR(slider->value(), 0.5, 0.01);
    EXPECT_NEAR(slider->center().y, 115, 0.5);
    EXPECT_FALSE(slider->thumbOn());
    EXPECT_EQ(changes, 6); // every move while continuous, and the release

    changes = 0;
    slider->setContinuous(false);
    drag(115, 400, 5);
    EXPECT_DOUBLE_EQ(slider->value(), 1);
    EXPECT_EQ(changes, 1); // only the release

    changes = 0;
    drag(5, 300, 3); // a press beside the thumb moves nothing
    EXPECT_DOUBLE_EQ(slider->value(), 1);
}

} // namespace
