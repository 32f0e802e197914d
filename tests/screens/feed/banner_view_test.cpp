#include "screens/feed/banner_view.h"

#include "platform/runtime/clock.h"
#include "platform/ui/controls.h"
#include "platform/ui/image_view.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/window.h"
#include "support/ui_driver.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

class Taps final : public BannerViewDelegate {
public:
    void bannerView(BannerView&, int clickedIndex) override { clicked.push_back(clickedIndex); }
    std::vector<int> clicked;
};

class Banner : public ::testing::Test {
protected:
    Banner()
    {
        driver.useClock(&clock);
        banner = driver.window().add<BannerView>(ui::Rect(0, 0, 320, 160));
        banner->setDelegate(&taps);
    }

    /// The URL the middle (shown) view was last given, read back through the carousel's own order.
    QString shown() const { return banner->imageUrls().at(banner->offset()); }
    int page() const { return banner->pageControl()->currentPage(); }
    /// Moves the clock in small steps until the carousel has settled on another page; returns how long it took.
    std::chrono::milliseconds waitOneStep()
    {
        const int before = banner->offset();
        std::chrono::milliseconds waited{0};
        while (banner->offset() == before && waited < 10s) {
            clock.advance(50ms);
            waited += 50ms;
        }
        driver.settle();
        return waited;
    }

    platform::ManualClock clock;
    testsupport::UiDriver driver{false, {320, 568}};
    Taps taps;
    BannerView* banner = nullptr;
};

TEST_F(Banner, TwoImagesCycleEveryFourSecondsAndEitherCopyReportsItsIndex)
{
    banner->setBannerImageUrls({QStringLiteral("http://127.0.0.1/a.png"), QStringLiteral("http://127.0.0.1/b.png")});
    ASSERT_EQ(banner->imageViews().size(), 3u);
    EXPECT_EQ(banner->imageUrls().size(), 4);
    EXPECT_EQ(banner->scrollView()->contentSize(), (ui::Size{960, 160}));
    EXPECT_EQ(banner->scrollView()->contentOffset(), (ui::Point{320, 0}));
    EXPECT_EQ(banner->pageControl()->numberOfPages(), 2);
    EXPECT_EQ(banner->pageControl()->frame(), ui::Rect(320 - 36, 140, 36, 20));

    std::vector<QString> seen{shown()};
    std::vector<int> offsets{banner->offset()};
    std::vector<int> dots{page()};
    driver.tap(driver.centerOf(banner));
    for (int step = 0; step < 4; ++step) {
        const auto took = waitOneStep();
        EXPECT_GE(took, 4000ms);
        EXPECT_LE(took, 4600ms); // the timer and the page's scrolling animation
        seen.push_back(shown());
        offsets.push_back(banner->offset());
        dots.push_back(page());
        driver.tap(driver.centerOf(banner));
        EXPECT_EQ(banner->scrollView()->contentOffset(), (ui::Point{320, 0}));
        // The three views stay left to right.
        EXPECT_EQ(banner->imageViews()[1]->frame().x(), 320);
    }
    const QString a = QStringLiteral("http://127.0.0.1/a.png");
    const QString b = QStringLiteral("http://127.0.0.1/b.png");
    EXPECT_EQ(seen, (std::vector<QString>{a, b, a, b, a}));
    EXPECT_EQ(offsets, (std::vector<int>{0, 1, 2, 3, 0}));
    EXPECT_EQ(dots, (std::vector<int>{0, 1, 0, 1, 0}));
    // Either copy of A reports index 0.
    EXPECT_EQ(taps.clicked, dots);
}

TEST_F(Banner, ThreeImagesPageForwardAndBackByDragging)
{
    banner->setBannerImageUrls({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    std::vector<int> offsets;
    for (int step = 0; step < 3; ++step) {
        waitOneStep();
        offsets.push_back(banner->offset());
    }
    EXPECT_EQ(offsets, (std::vector<int>{1, 2, 0}));

    // A swipe to the right goes back from A to C.
    const ui::Point middle = driver.centerOf(banner);
    driver.drag(middle, {middle.x + 250, middle.y}, 10, 150ms);
    clock.advance(2s);
    driver.settle();
    EXPECT_EQ(banner->offset(), 2);
    EXPECT_EQ(shown(), QStringLiteral("C"));
    EXPECT_EQ(page(), 2);
    EXPECT_EQ(banner->scrollView()->contentOffset(), (ui::Point{320, 0}));
}

TEST_F(Banner, ADragHoldsTheTimerUntilItSettles)
{
    banner->setBannerImageUrls({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    clock.advance(3s);
    const ui::Point middle = driver.centerOf(banner);
    driver.press(middle);
    driver.move({middle.x - 20, middle.y});
    EXPECT_FALSE(banner->isSwitchPending());
    clock.advance(5s);
    EXPECT_EQ(banner->offset(), 0);
    // Let go slowly near where it began: it springs back to the same page and the timer starts again.
    driver.move({middle.x - 5, middle.y});
    clock.advance(500ms);
    driver.release({middle.x - 5, middle.y});
    clock.advance(1s);
    driver.settle();
    EXPECT_EQ(banner->offset(), 0);
    EXPECT_TRUE(banner->isSwitchPending());
    waitOneStep();
    EXPECT_EQ(banner->offset(), 1);
}

TEST_F(Banner, OneImageNeitherPagesNorTicksAndNewUrlsRestart)
{
    banner->setBannerImageUrls({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    waitOneStep();
    ASSERT_EQ(banner->offset(), 1);

    banner->setBannerImageUrls({QStringLiteral("Z")});
    EXPECT_FALSE(banner->isSwitchPending());
    EXPECT_EQ(banner->imageViews().size(), 1u);
    EXPECT_EQ(banner->scrollView()->contentSize(), (ui::Size{320, 160}));
    EXPECT_TRUE(banner->pageControl()->isHidden() || banner->pageControl()->numberOfPages() == 1);
    waitOneStep();
    EXPECT_EQ(banner->scrollView()->contentOffset(), (ui::Point{0, 0}));
    driver.tap(driver.centerOf(banner));
    EXPECT_EQ(taps.clicked, (std::vector<int>{0}));

    banner->setBannerImageUrls({QStringLiteral("P"), QStringLiteral("Q"), QStringLiteral("R")});
    EXPECT_EQ(shown(), QStringLiteral("P"));
    EXPECT_TRUE(banner->isSwitchPending());
    banner->setBannerImageUrls({});
    EXPECT_FALSE(banner->isSwitchPending());
    EXPECT_TRUE(banner->imageViews().empty());
}

} // namespace
