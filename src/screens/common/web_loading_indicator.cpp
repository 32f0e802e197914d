#include "screens/common/web_loading_indicator.h"

#include "screens/common/zq_styles.h"

#include "core/network/network_state.h"

#include "platform/runtime/dispatch.h"
#include "platform/ui/animation.h"

#include <QRandomGenerator>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>
#include <vector>

namespace {

constexpr double MinimumWidth = 320;
constexpr double WifiTimeOut = 5.0;
constexpr double OtherTimeOut = 40.0;
constexpr double WifiTick = 0.004;
constexpr double OtherTick = 0.01;
// Counts of ticks, kept whole: 0.1 / 0.004 in floats would give 24 and 0.96 / 0.004 239.99998.
constexpr int WifiTicksPerTenth = 25;
constexpr int OtherTicksPerTenth = 10;

platform::Clock::Duration seconds(double s)
{
    return std::chrono::duration_cast<platform::Clock::Duration>(std::chrono::duration<double>(s));
}

/// The bars let go of, each until it stops. It lives for the process: a bar still running out when the app ends
/// is still held, not lost.
std::vector<std::unique_ptr<WebLoadingIndicator>>& barsLetGo()
{
    static auto* bars = new std::vector<std::unique_ptr<WebLoadingIndicator>>;
    return *bars;
}

} // namespace

WebLoadingIndicator::WebLoadingIndicator()
    : ui::ImageView(ui::Rect(0, 0, ZQStyles::screenWidth(), Height)),
      random([] { return QRandomGenerator::global()->generate(); })
{
    ui::View::setHidden(true);
    setIndicatorImage(ui::Image::named(QStringLiteral("progressindicator.png")));
    setProgressbarImage(ui::Image::named(QStringLiteral("progressbar.png")));
}

WebLoadingIndicator::~WebLoadingIndicator()
{
    updateTimer_.cancel();
}

void WebLoadingIndicator::setIndicatorImage(const ui::Image& image)
{
    if (tipView_ == nullptr) {
        tipView_ = addSubview(std::make_unique<ui::ImageView>(ui::Rect(0, 0, TipWidth, bounds().height())));
    }
    tipView_->setImage(image);
}

ui::Image WebLoadingIndicator::indicatorImage() const
{
    return tipView_ ? tipView_->image() : ui::Image();
}

void WebLoadingIndicator::setProgressbarImage(const ui::Image& image)
{
    if (barView_ == nullptr) {
        auto bar = std::make_unique<ui::ImageView>(ui::Rect(0, 0, 0, bounds().height()));
        bar->setContentMode(ui::ContentMode::ScaleToFill);
        barView_ = addSubview(std::move(bar));
    }
    barView_->setImage(image);
}

ui::Image WebLoadingIndicator::progressbarImage() const
{
    return barView_ ? barView_->image() : ui::Image();
}

double WebLoadingIndicator::position() const
{
    return tipView_ ? tipView_->frame().x() : 0;
}

int WebLoadingIndicator::ticksPerTenth() const
{
    return secondRegionFirstPartTimerInterval == WifiTick ? WifiTicksPerTenth : OtherTicksPerTenth;
}

int WebLoadingIndicator::constantPartTicks() const
{
    return int(ConstantPartPoints / secondRegionFirstPartStep);
}

unsigned WebLoadingIndicator::randomBetween(unsigned low, unsigned high)
{
    return low + random() % (high - low + 1);
}

void WebLoadingIndicator::show()
{
    ++fadeGeneration_; // a start within a fade-out wins over the fade's end
    setAlpha(1.0);
    ui::View::setHidden(false);
}

void WebLoadingIndicator::startLoading()
{
    if (!isStopLoading) {
        stopLoading(false);
    }
    show();
    const double h = bounds().height();
    tipView_->setFrame(ui::Rect(0, 0, TipWidth, h));
    barView_->setFrame(ui::Rect(0, 0, 0, h));

    isStopLoading = false;
    hasLoadFinished = false;
    isSecondFirstPart = true;
    firstRegionStartStep = firstRegionEndStep = firstRegionIncreasingValue = 0;
    firstRegionIncreasingCount = firstRegionIncreasedCount = 0;
    secondRegionFirstPartTimerInterval = secondRegionFirstPartStep = secondRegionFirstPartTime = 0;
    secondRegionFirstPartCount = 0;
    secondRegionSecondPartStartStep = secondRegionSecondPartEndStep = secondRegionSecondPartDecreasingValue = 0;
    secondRegionSecondPartDecreasingCount = secondRegionSecondPartDecreasedCount = 0;

    const double w = std::max(bounds().width(), MinimumWidth);
    firstRegionWidth = randomBetween(unsigned(int(w * 0.07)), unsigned(int(w * 0.1)));
    secondRegionWidth = randomBetween(unsigned(int(w * 0.9)), unsigned(int(w * 0.95)));

    const bool wifi = NetWorkUtility::wifiCheck();
    webLoadingIndicatorTimeOut = wifi ? WifiTimeOut : OtherTimeOut;
    secondRegionFirstPartTimerInterval = wifi ? WifiTick : OtherTick;
    secondRegionFirstPartStep = 1.0;
    secondRegionFirstPartTime = ConstantPartPoints / secondRegionFirstPartStep * secondRegionFirstPartTimerInterval;
    const int n = ticksPerTenth();

    firstRegionEndStep = secondRegionFirstPartStep;
    firstRegionIncreasingCount = n;
    firstRegionStartStep = 2 * firstRegionWidth / n - firstRegionEndStep;
    firstRegionIncreasingValue = (firstRegionEndStep - firstRegionStartStep) / (n - 1);

    secondRegionSecondPartStartStep = 1.0;
    secondRegionSecondPartEndStep = 0;
    secondRegionSecondPartDecreasingCount = n;
    secondRegionSecondPartDecreasingValue = (0 - 1.0) / (n - 1);
    const double creepPoints = secondRegionWidth - ConstantPartPoints -
                               (secondRegionSecondPartEndStep + secondRegionSecondPartStartStep) * n * 0.5;
    const double creepSeconds = webLoadingIndicatorTimeOut - 0.1 - secondRegionFirstPartTime - 0.1;
    if (wifi) {
        secondRegionSecondPartLeftStep = creepPoints / creepSeconds * WifiTick;
    } else if (NetWorkUtility::wwanCheck()) {
        secondRegionSecondPartLeftStep = creepPoints / creepSeconds * OtherTick;
    }

    ui::Weak<WebLoadingIndicator> self(this);
    updateTimer_ = platform::Timer::every(seconds(secondRegionFirstPartTimerInterval), [self] {
        if (auto* indicator = self.get()) {
            indicator->updateIndicator();
        }
    });
}

void WebLoadingIndicator::step(double amount)
{
    ui::Rect tip = tipView_->frame();
    tip.origin.x += amount;
    tipView_->setFrame(tip);
    ui::Rect bar = barView_->frame();
    bar.size.width += amount;
    barView_->setFrame(bar);
}

void WebLoadingIndicator::updateIndicator()
{
    if (isStopLoading) {
        return;
    }
    const double x = position();
    // The first region ends after its planned ticks too: rounding can leave x just short of its end.
    if (x < firstRegionWidth && !hasLoadFinished && firstRegionIncreasedCount < firstRegionIncreasingCount) {
        regionOneStep();
    } else if (hasLoadFinished) {
        regionThreeStep();
    } else if (x < secondRegionWidth) {
        regionTwoStep();
    }
}

void WebLoadingIndicator::regionOneStep()
{
    step(firstRegionStartStep + firstRegionIncreasingValue * firstRegionIncreasedCount);
    ++firstRegionIncreasedCount;
}

void WebLoadingIndicator::regionTwoStep()
{
    if (isSecondFirstPart) {
        step(secondRegionFirstPartStep);
        if (++secondRegionFirstPartCount >= constantPartTicks()) {
            isSecondFirstPart = false;
        }
        return;
    }
    if (secondRegionSecondPartDecreasedCount < secondRegionSecondPartDecreasingCount) {
        step(secondRegionSecondPartStartStep +
             secondRegionSecondPartDecreasingValue * secondRegionSecondPartDecreasedCount);
        ++secondRegionSecondPartDecreasedCount;
        return;
    }
    step(secondRegionSecondPartLeftStep);
}

void WebLoadingIndicator::regionThreeStep()
{
    step(stepValueOfThirdRegion);
    const double w = bounds().width();
    const double end = w > MinimumWidth ? w - TipWidth : MinimumWidth - TipWidth;
    if (position() >= end) {
        ui::Rect tip = tipView_->frame();
        tip.origin.x = end;
        tipView_->setFrame(tip);
        ui::Rect bar = barView_->frame();
        bar.size.width = end;
        barView_->setFrame(bar);
        stopLoading(true);
    }
}

void WebLoadingIndicator::finishLoading()
{
    if (hasLoadFinished) {
        return;
    }
    hasLoadFinished = true;
    if (secondRegionFirstPartTimerInterval <= 0) {
        return; // never started: nothing to run out
    }
    stepValueOfThirdRegion = (std::max(bounds().width(), MinimumWidth) - position()) / ticksPerTenth();
}

void WebLoadingIndicator::stopLoading(bool animated)
{
    updateTimer_.cancel();
    isStopLoading = true;
    hasLoadFinished = false;
    isSecondFirstPart = true;
    const unsigned generation = ++fadeGeneration_;
    if (!animated) {
        ui::View::setHidden(true);
        setAlpha(1.0);
        goIfLetGo();
        return;
    }
    ui::Weak<WebLoadingIndicator> self(this);
    ui::animate(
        FadeSeconds, [this] { setAlpha(0); },
        [self, generation](bool) {
            auto* indicator = self.get();
            if (indicator == nullptr || indicator->fadeGeneration_ != generation) {
                return;
            }
            indicator->setAlpha(1.0);
            indicator->ui::View::setHidden(true);
            indicator->goIfLetGo();
        });
}

void WebLoadingIndicator::goIfLetGo()
{
    if (!std::exchange(letGo_, false)) {
        return;
    }
    // Later, not from inside its own call.
    platform::mainQueue().async([this] {
        auto& bars = barsLetGo();
        std::erase_if(bars, [this](const auto& bar) { return bar.get() == this; });
    });
}

void WebLoadingIndicator::dealIndicatorHide()
{
    if (isStopLoading) {
        ui::View::setHidden(true);
        setAlpha(1.0);
    } else {
        show();
    }
}

void WebLoadingIndicator::letGo(std::unique_ptr<WebLoadingIndicator> indicator)
{
    if (!indicator || indicator->isStopLoading) {
        return;
    }
    indicator->letGo_ = true;
    barsLetGo().push_back(std::move(indicator));
}
