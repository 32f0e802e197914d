#include "kits/feedback/fenn_waiting_view_contrller.h"

#include "kits/feedback/fenn_utils.h"
#include "platform/device/device_profile.h"
#include "platform/ui/animation.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"

#include <cmath>
#include <numbers>

namespace feedback {

namespace {

constexpr double FadeSeconds = 0.3;
constexpr double TurnSeconds = 0.77;
const QString RotationKey = QStringLiteral("rotation");

/// The toast's own view spans the screen but takes no touch itself: only its mask does.
class PassThroughView final : public ui::View {
public:
    using ui::View::View;
    ui::View* hitTest(ui::Point point) override
    {
        ui::View* hit = ui::View::hitTest(point);
        return hit == this ? nullptr : hit;
    }
};

} // namespace

ui::Size FennWaitingViewContrller::getApplicationSize()
{
    const QSize size = platform::DeviceProfile::current().screenSize();
    return {double(size.width()), double(size.height())};
}

ui::Image FennWaitingViewContrller::getResizableImage(const QString& name, double leftCap, double topCap)
{
    const ui::Image image = FennUtils::getImageWithName(name);
    const ui::Size size = image.size();
    return image.resizable({topCap, leftCap, size.height - topCap - 1, size.width - leftCap - 1});
}

void FennWaitingViewContrller::loadView()
{
    const ui::Size size = getApplicationSize();
    setView(std::make_unique<PassThroughView>(ui::Rect(0, 0, size.width, size.height)));
}

void FennWaitingViewContrller::loadViewWithTip(const QString& text)
{
    stopTimer();
    timer_ = platform::Timer::after(TimeOut, [this] { timeOut(); });
    const ui::Size app = getApplicationSize();
    if (!maskView_) {
        maskView_ = view()->add<ui::View>(ui::Rect(0, 0, app.width, app.height));
        maskView_->setBackgroundColor(ui::Color::clear());
    }
    if (waitingView_) {
        return;
    }
    const double x = (std::trunc(app.width) - BoxWidth) / 2;
    waitingView_ = view()->add<ui::View>(ui::Rect(x, BoxTop, BoxWidth, BoxHeight));
    waitingView_->setBackgroundColor(ui::Color::clear());
    auto* background = waitingView_->add<ui::ImageView>(ui::Rect(0, 0, BoxWidth, BoxHeight));
    background->setImage(getResizableImage(QStringLiteral("toast_bg.png"), 10, 10));
    background->setAutoresizingMask(ui::FlexibleSize);
    loadingView_ = waitingView_->add<ui::ImageView>(ui::Rect(47.5, 15, 30, 30));
    loadingView_->setImage(FennUtils::getImageWithName(QStringLiteral("toast_loading.png")));
    loadingView_->setBackgroundColor(ui::Color::clear());
    auto* label = waitingView_->add<ui::Label>(ui::Rect(0, loadingView_->frame().maxY() + 11, BoxWidth, 17), text);
    label->setAlignment(ui::TextAlignment::Center);
    label->setBackgroundColor(ui::Color::clear());
    label->setTextColor(ui::Color::white(0.882));
    label->setFont(ui::Font::system(15));
    activeLoadingViewAnimation();
}

void FennWaitingViewContrller::activeLoadingViewAnimation()
{
    if (!loadingView_ || loadingView_->animationForKey(RotationKey)) {
        return;
    }
    ui::BasicAnimation turn(QStringLiteral("transform.rotation.z"));
    turn.from = 0.0;
    turn.to = 2 * std::numbers::pi_v<float>;
    turn.duration = TurnSeconds;
    turn.repeatCount = ui::Animation::RepeatForever;
    turn.timing = ui::Timing::Linear;
    loadingView_->addAnimation(turn, RotationKey);
}

void FennWaitingViewContrller::timeOut()
{
    timer_ = {};
    if (waitingView_) {
        waitingView_->removeFromSuperview();
        waitingView_ = nullptr;
        loadingView_ = nullptr;
    }
    if (maskView_) {
        maskView_->removeFromSuperview();
        maskView_ = nullptr;
    }
    if (WaitingViewDelegate* target = delegate_.get()) {
        target->loadTimeOutTip();
    }
}

void FennWaitingViewContrller::stopWating()
{
    if (maskView_) {
        maskView_->removeFromSuperview();
        maskView_ = nullptr;
    }
    removeToastTip();
    stopTimer();
}

void FennWaitingViewContrller::removeToastTip()
{
    ui::View* box = std::exchange(waitingView_, nullptr);
    ui::ImageView* wheel = std::exchange(loadingView_, nullptr);
    if (!box) {
        return;
    }
    ui::animate(
        FadeSeconds, [wheel] { wheel->setAlpha(0); },
        [box, guard = box->lifetimeToken()](bool) {
            if (!guard.expired()) {
                box->removeFromSuperview();
            }
        });
}

void FennWaitingViewContrller::stopTimer()
{
    timer_.cancel();
    timer_ = {};
}

} // namespace feedback
