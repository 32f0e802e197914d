#include "common_fixture.h"

#include "screens/common/web_loading_indicator.h"

#include "platform/net/reachability.h"

namespace {

class Indicator : public CommonViews {
protected:
    WebLoadingIndicator& make(double width, platform::NetworkStatus network, unsigned randomValue = 0)
    {
        platform::Reachability::shared().setOverride(network);
        auto made = std::make_unique<WebLoadingIndicator>();
        made->setFrame(ui::Rect(0, 60, width, WebLoadingIndicator::Height));
        made->random = [randomValue] { return randomValue; };
        return *driver.window().addSubview(std::move(made));
    }
    static void ticks(WebLoadingIndicator& bar, int count)
    {
        for (int i = 0; i < count; ++i) {
            bar.updateIndicator();
        }
    }
};

TEST_F(Indicator, OnWifiTheBarDashesRunsSlowsAndWaits)
{
    auto& bar = make(320, platform::NetworkStatus::ViaWiFi);
    EXPECT_TRUE(bar.isHidden());
    bar.startLoading();
    EXPECT_FALSE(bar.isHidden());
    EXPECT_EQ(bar.firstRegionWidth, 22);
    EXPECT_EQ(bar.secondRegionWidth, 288);
    ticks(bar, 25);
    EXPECT_NEAR(bar.position(), 22, 1e-9);
    ticks(bar, 240);
    EXPECT_NEAR(bar.position(), 262, 1e-9);
    ticks(bar, 25);
    EXPECT_NEAR(bar.position(), 274.5, 1e-9);
    EXPECT_NEAR(bar.secondRegionSecondPartLeftStep, (288 - 252.5) / 3.84 * 0.004, 1e-12);
    const double creep = bar.position();
    ticks(bar, 10);
    EXPECT_NEAR(bar.position(), creep + 10 * bar.secondRegionSecondPartLeftStep, 1e-9);
    ticks(bar, 5000);
    EXPECT_GE(bar.position(), 288);
    EXPECT_LT(bar.position(), 288 + bar.secondRegionSecondPartLeftStep + 1e-9) << "it stands and waits";

    bar.finishLoading();
    bar.finishLoading();
    ticks(bar, 25);
    EXPECT_EQ(bar.position(), 295) << "a narrow bar stops 25 short of 320";
    EXPECT_TRUE(bar.isStopLoading);
    pass(0.7);
    EXPECT_TRUE(bar.isHidden());
    EXPECT_EQ(bar.alpha(), 1.0);
}

TEST_F(Indicator, OnCellularTheRegionsTakeTheirOwnTicks)
{
    const unsigned spread = 1000;
    auto& bar = make(375, platform::NetworkStatus::ViaCellular, spread);
    bar.startLoading();
    EXPECT_GE(bar.firstRegionWidth, 26);
    EXPECT_LE(bar.firstRegionWidth, 37);
    EXPECT_GE(bar.secondRegionWidth, 337);
    EXPECT_LE(bar.secondRegionWidth, 356);
    ticks(bar, 10);
    EXPECT_NEAR(bar.position(), bar.firstRegionWidth, 1e-9);
    ticks(bar, 240 + 10);
    EXPECT_NEAR(bar.position(), bar.firstRegionWidth + 245, 1e-9);
    EXPECT_NEAR(bar.secondRegionSecondPartLeftStep, (bar.secondRegionWidth - 245) / 37.4 * 0.01, 1e-12);
}

TEST_F(Indicator, TheBarNeverStepsBackAtAnyWidthOrNetwork)
{
    for (double width : {320.0, 414.0, 768.0, 1024.0}) {
        for (auto network : {platform::NetworkStatus::ViaWiFi, platform::NetworkStatus::ViaCellular}) {
            for (unsigned randomValue : {0u, 7u, 1000u, 12345u, 4294967295u}) {
                auto& bar = make(width, network, randomValue);
                bar.startLoading();
                const int n = network == platform::NetworkStatus::ViaWiFi ? 25 : 10;
                double last = bar.position();
                for (int i = 0; i < 2000; ++i) {
                    bar.updateIndicator();
                    ASSERT_GE(bar.position(), last) << width << " " << int(network) << " " << randomValue << " " << i;
                    last = bar.position();
                    if (i == n - 1) {
                        EXPECT_NEAR(bar.position(), bar.firstRegionWidth, 1e-6) << width << " " << randomValue;
                    }
                }
                bar.stopLoading(false);
                (void)bar.removeFromSuperview();
            }
        }
    }
}

TEST_F(Indicator, WithoutNetworkTheBarStandsAfterSlowing)
{
    auto& bar = make(320, platform::NetworkStatus::NotReachable);
    bar.startLoading();
    ticks(bar, 10 + 240 + 10);
    const double x = bar.position();
    ticks(bar, 100);
    EXPECT_EQ(bar.position(), x);
}

TEST_F(Indicator, AFinishDuringTheDashRunsOutAtOnce)
{
    auto& bar = make(400, platform::NetworkStatus::ViaWiFi);
    bar.startLoading();
    ticks(bar, 3);
    const double x = bar.position();
    bar.finishLoading();
    EXPECT_NEAR(bar.stepValueOfThirdRegion, (400 - x) / 25, 1e-9);
    ticks(bar, 1);
    EXPECT_NEAR(bar.position(), x + bar.stepValueOfThirdRegion, 1e-9);
    ticks(bar, 30);
    EXPECT_EQ(bar.position(), 375) << "a wide bar ends flush with its right edge";
}

TEST_F(Indicator, TheTimerDrivesItOnTheClock)
{
    auto& bar = make(320, platform::NetworkStatus::ViaWiFi);
    bar.startLoading();
    for (int i = 0; i < 25; ++i) {
        clock.advance(std::chrono::milliseconds(4));
    }
    driver.settle();
    EXPECT_NEAR(bar.position(), 22, 1e-9);
}

TEST_F(Indicator, AStartDuringTheFadeStaysShown)
{
    auto& bar = make(320, platform::NetworkStatus::ViaWiFi);
    bar.startLoading();
    ticks(bar, 30);
    const double x = bar.position();
    bar.stopLoading(true);
    pass(0.3);
    EXPECT_FALSE(bar.isHidden());
    EXPECT_EQ(bar.position(), x) << "it fades where it stands";
    bar.startLoading();
    EXPECT_EQ(bar.position(), 0);
    pass(0.5);
    EXPECT_FALSE(bar.isHidden());
    EXPECT_EQ(bar.alpha(), 1.0);

    // A finish after a stop only marks the page done.
    bar.stopLoading(false);
    EXPECT_TRUE(bar.isHidden());
    const double stoppedAt = bar.position();
    bar.finishLoading();
    ticks(bar, 50);
    pass(1);
    EXPECT_EQ(bar.position(), stoppedAt);
    auto fresh = std::make_unique<WebLoadingIndicator>();
    fresh->stopLoading(false);
    fresh->finishLoading();
    fresh->updateIndicator();
    EXPECT_EQ(fresh->position(), 0);
}

TEST_F(Indicator, ALetGoBarRunsOutAndGoes)
{
    auto& bar = make(320, platform::NetworkStatus::ViaWiFi);
    bar.startLoading();
    bar.finishLoading();
    std::weak_ptr<void> alive = bar.lifetimeToken();
    auto detached = bar.removeFromSuperview();
    WebLoadingIndicator::letGo(
        std::unique_ptr<WebLoadingIndicator>(static_cast<WebLoadingIndicator*>(detached.release())));
    EXPECT_FALSE(alive.expired());
    for (int i = 0; i < 40; ++i) {
        clock.advance(std::chrono::milliseconds(4));
    }
    pass(1);
    driver.settle();
    EXPECT_TRUE(alive.expired());
}

} // namespace
