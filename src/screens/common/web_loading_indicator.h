#pragma once
/// The thin loading bar under a web screen's bar: it does not measure the page but simulates progress from the
/// start, finish and failure of the load: a quick dash, a run that slows to a creep, and a run-out at the end.

#include "platform/runtime/timer.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"

#include <functional>
#include <memory>

class WebLoadingIndicator final : public ui::ImageView {
public:
    static constexpr double Height = 12;
    static constexpr double TipWidth = 25;
    static constexpr double FadeSeconds = 0.6;
    static constexpr double ConstantPartPoints = 240;

    WebLoadingIndicator();
    ~WebLoadingIndicator() override;

    /// (Re)starts from 0 with new random ends of the first two regions.
    void startLoading();
    /// The page has finished: the bar runs to the end in a tenth of a second and stops.
    void finishLoading();
    /// Stops at once and hides, with a fade when animated.
    void stopLoading(bool animated);
    /// Hides without animation when stopped, else shows.
    void dealIndicatorHide();
    void updateIndicator();

    /// A bar its owner lets go of runs until it stops, then goes.
    static void letGo(std::unique_ptr<WebLoadingIndicator> indicator);

    void setIndicatorImage(const ui::Image& image);
    ui::Image indicatorImage() const;
    void setProgressbarImage(const ui::Image& image);
    ui::Image progressbarImage() const;
    /// The position: the tip's x, which is also the bar's width.
    double position() const;

    // The plan, readable and settable as the screen's numbers.
    double firstRegionWidth = 0;
    double secondRegionWidth = 0;
    double webLoadingIndicatorTimeOut = 0;
    bool isStopLoading = true;
    bool hasLoadFinished = true;
    bool isSecondFirstPart = true;
    double firstRegionStartStep = 0;
    double firstRegionEndStep = 0;
    double firstRegionIncreasingValue = 0;
    int firstRegionIncreasingCount = 0;
    int firstRegionIncreasedCount = 0;
    double secondRegionFirstPartTimerInterval = 0;
    double secondRegionFirstPartStep = 0;
    int secondRegionFirstPartCount = 0;
    double secondRegionFirstPartTime = 0;
    double secondRegionSecondPartStartStep = 0;
    double secondRegionSecondPartEndStep = 0;
    double secondRegionSecondPartDecreasingValue = 0;
    int secondRegionSecondPartDecreasingCount = 0;
    int secondRegionSecondPartDecreasedCount = 0;
    double secondRegionSecondPartLeftStep = 0;
    double stepValueOfThirdRegion = 0;

    /// The random ends come from here (a uniform unsigned 32-bit number); tests may fix it.
    std::function<unsigned()> random;

private:
    void step(double amount);
    void regionOneStep();
    void regionTwoStep();
    void regionThreeStep();
    void show();
    int ticksPerTenth() const;
    int constantPartTicks() const;
    unsigned randomBetween(unsigned low, unsigned high);
    void goIfLetGo();

    ui::ImageView* tipView_ = nullptr;
    ui::ImageView* barView_ = nullptr;
    platform::Timer updateTimer_;
    unsigned fadeGeneration_ = 0;
    bool letGo_ = false;
};
