#include "screens/common/plume_refresh_table_header_view.h"

#include "screens/common/view_additions.h"

#include "core/util/localized_string.h"

#include "platform/runtime/clock.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/scroll_view.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double PlateSeconds = 0.3;
constexpr double EyelidSeconds = 0.6;
constexpr double LoadingInsetSeconds = 0.2;
constexpr double FinishInsetSeconds = 0.3;
constexpr double MaxTimeOffset = 1;

ui::Color hex(const char* text)
{
    return colorWithHexString(QString::fromLatin1(text)).value_or(ui::Color{});
}

std::unique_ptr<ui::ImageView> imageNamed(const char* name)
{
    return std::make_unique<ui::ImageView>(ui::Image::named(QString::fromLatin1(name)));
}

} // namespace

// ---- PlumeRefreshView --------------------------------------------------------------------------------------

PlumeRefreshView::PlumeRefreshView(const ui::Rect& frame) : ui::View(frame)
{
    setBackgroundColor(ui::Color::clear());
    auto plate = imageNamed("plumerefresh_plate.png");
    plate->setAnchorPoint({0, 1});
    setTop(plate.get(), -(height(plate.get()) * 0.5));
    setLeft(plate.get(), 0);
    plateView_ = addSubview(std::move(plate));

    auto logo = imageNamed("plumerefresh_logo.png");
    setTop(logo.get(), bottom(plateView_) - 3);
    logoView_ = addSubview(std::move(logo));

    auto rim = imageNamed("plumerefresh_eyerim.png");
    rim->setCornerRadius(width(rim.get()) / 2);
    rim->setClipsToBounds(true);
    setCenterX(rim.get(), width(this) / 2);
    setTop(rim.get(), top(logoView_) + 2);
    eyerimView_ = addSubview(std::move(rim));

    auto lid = imageNamed("plumerefresh_eyelid.png");
    setRight(lid.get(), 0);
    setBottom(lid.get(), 0);
    eyelidView_ = eyerimView_->addSubview(std::move(lid));

    auto ball = imageNamed("plumerefresh_eyeball.png");
    setOrigin(ball.get(), {8, 5});
    eyeballView_ = eyerimView_->addSubview(std::move(ball));
}

const ui::KeyframeAnimation& PlumeRefreshView::plateAnimation()
{
    if (!plateAnimation_) {
        ui::KeyframeAnimation animation(QStringLiteral("transform.rotation.z"));
        animation.values = {0.0, PlateAngle};
        animation.duration = PlateSeconds;
        animation.calculation = ui::KeyframeAnimation::Calculation::Linear;
        animation.timing = ui::Timing::Linear;
        animation.fillMode = ui::FillMode::Both;
        animation.removedOnCompletion = false;
        plateAnimation_ = std::move(animation);
    }
    return *plateAnimation_;
}

const ui::BasicAnimation& PlumeRefreshView::eyelidAnimation()
{
    if (!eyelidAnimation_) {
        ui::BasicAnimation animation(QStringLiteral("position"));
        animation.to = ui::Point{width(eyerimView_) * 0.5, height(eyerimView_) * 0.5};
        animation.duration = EyelidSeconds;
        animation.repeatCount = ui::Animation::RepeatForever;
        eyelidAnimation_ = std::move(animation);
    }
    return *eyelidAnimation_;
}

void PlumeRefreshView::startPullingAnimating()
{
    plateView_->setLayerSpeed(0);
    plateView_->addAnimation(plateAnimation(), QString::fromLatin1(PullingKey));
}

void PlumeRefreshView::setPullingAnimatingTimeOffset(double seconds)
{
    plateView_->setLayerTimeOffset(seconds);
}

void PlumeRefreshView::startLoadingAnimating()
{
    plateView_->removeAnimation(QString::fromLatin1(PullingKey));
    eyelidView_->addAnimation(eyelidAnimation(), QString::fromLatin1(EyelidKey));
}

void PlumeRefreshView::stopAnimating()
{
    eyelidView_->removeAnimation(QString::fromLatin1(EyelidKey));
}

// ---- PlumeRefreshTableHeaderView ---------------------------------------------------------------------------

PlumeRefreshTableHeaderView::PlumeRefreshTableHeaderView(const ui::Rect& frame) : ui::View(frame)
{
    const double w = frame.width();
    const double h = frame.height();
    auto updated = std::make_unique<ui::Label>(ui::Rect(0, h - 25, w, 20));
    updated->setAutoresizingMask(ui::FlexibleWidth);
    updated->setFont(ui::Font::system(12));
    updated->setBackgroundColor(ui::Color::clear());
    updated->setAlignment(ui::TextAlignment::Center);
    lastUpdatedLabel_ = addSubview(std::move(updated));

    auto status = std::make_unique<ui::Label>(ui::Rect(w * 0.5, h - 43, w * 0.5, 20));
    status->setAutoresizingMask(ui::FlexibleWidth);
    status->setFont(ui::Font::system(14));
    status->setBackgroundColor(ui::Color::clear());
    statusLabel_ = addSubview(std::move(status));

    auto arrow = std::make_unique<ui::ImageView>(ui::Rect(25, h - 60, 30, 55));
    arrow->setContentMode(ui::ContentMode::ScaleAspectFit);
    arrowImage_ = addSubview(std::move(arrow));

    activityView_ = addSubview(std::make_unique<PlumeRefreshView>(ui::Rect(w * 0.5 - 50, h - 38, 38, 38)));
    setState(Normal);
    setBackgroundColor();
}

void PlumeRefreshTableHeaderView::setBackgroundColor(std::optional<ui::Color> background,
                                                     std::optional<ui::Color> textColor,
                                                     std::optional<ui::Image> arrowImage)
{
    ui::View::setBackgroundColor(background.value_or(hex("#1f1f2a")));
    const ui::Color text = textColor.value_or(hex("#606074"));
    for (ui::Label* label : {lastUpdatedLabel_, statusLabel_}) {
        label->setTextColor(text);
        label->setShadow(text.withAlpha(0.1), {0, 1});
    }
    arrowImage_->setImage(arrowImage.value_or(ui::Image::named(QStringLiteral("refresh_arrow.png"))));
}

void PlumeRefreshTableHeaderView::setState(int state)
{
    switch (state) {
    case Pulling:
        statusLabel_->setText(QStringLiteral("松手刷新..."));
        ui::animate(ArrowSeconds, [this] { arrowImage_->setTransform(ui::Transform::rotation(std::numbers::pi)); });
        activityView_->startPullingAnimating();
        break;
    case Normal:
        statusLabel_->setText(QStringLiteral("下拉刷新..."));
        if (state_ == Pulling) {
            ui::animate(ArrowSeconds, [this] { arrowImage_->setTransform(ui::Transform::identity()); });
        }
        ui::performWithoutAnimation([this] {
            arrowImage_->setHidden(false);
            arrowImage_->setTransform(ui::Transform::identity());
        });
        refreshLastUpdatedDate();
        break;
    case Loading:
        statusLabel_->setText(QStringLiteral("加载中..."));
        ui::performWithoutAnimation([this] { arrowImage_->setHidden(true); });
        activityView_->startLoadingAnimating();
        break;
    default:
        break;
    }
    state_ = state;
}

std::pair<QString, long> PlumeRefreshTableHeaderView::lastUpdatedKey(double seconds)
{
    if (seconds < 3600) {
        const long n = long(seconds / 60);
        return {n == 1 ? QStringLiteral("Updated %ld minute ago") : QStringLiteral("Updated %ld minutes ago"), n};
    }
    if (seconds < 86400) {
        const long n = long(seconds / 3600);
        return {n == 1 ? QStringLiteral("Updated %ld hour ago") : QStringLiteral("Updated %ld hours ago"), n};
    }
    const long n = long(seconds / 86400);
    return {n == 1 ? QStringLiteral("Updated %ld day ago") : QStringLiteral("Updated %ld days ago"), n};
}

void PlumeRefreshTableHeaderView::refreshLastUpdatedDate()
{
    auto* delegate = delegate_.get();
    const std::optional<double> date =
        delegate ? delegate->plumeRefreshTableHeaderDataSourceLastUpdated(*this) : std::nullopt;
    if (date) {
        const auto [key, n] = lastUpdatedKey(platform::secondsSince1970() - *date);
        lastUpdatedLabel_->setText(localizedString(key).replace(QLatin1String("%ld"), QString::number(n)));
    } else {
        lastUpdatedLabel_->setText({});
    }
    const double w = width(this);
    const double h = height(this);
    statusLabel_->setFrame(lastUpdatedLabel_->text().isEmpty() ? ui::Rect(w * 0.5, h - 33, w * 0.5, 20)
                                                               : ui::Rect(w * 0.5, h - 43, w * 0.5, 20));
}

void PlumeRefreshTableHeaderView::setTopInset(ui::ScrollView& scrollView, double top, double seconds)
{
    ui::EdgeInsets inset = scrollView.contentInset();
    inset.top = top;
    if (seconds <= 0) {
        scrollView.setContentInset(inset);
        return;
    }
    ui::Weak<ui::View> list(&scrollView);
    ui::animate(seconds, [list, inset] {
        if (auto* scroll = static_cast<ui::ScrollView*>(list.get())) {
            scroll->setContentInset(inset);
        }
    });
}

void PlumeRefreshTableHeaderView::plumeRefreshScrollViewDidScroll(ui::ScrollView& scrollView)
{
    if (state_ == Loading || !scrollView.isDragging()) {
        return;
    }
    const double y = scrollView.contentOffset().y;
    const double t = threshold();
    if (state_ == Pulling && y > -t && y < 0 && !isLoading_) {
        setState(Normal);
    } else if (state_ == Normal && y < -t && !isLoading_) {
        setState(Pulling);
    }
    if (state_ == Pulling) {
        activityView_->setPullingAnimatingTimeOffset(std::min((-y - t) / 100, MaxTimeOffset));
    }
    if (scrollView.contentInset().top != scrollViewInsetTop_) {
        setTopInset(scrollView, scrollViewInsetTop_, 0);
    }
}

void PlumeRefreshTableHeaderView::plumeRefreshScrollViewDidEndDragging(ui::ScrollView& scrollView)
{
    if (scrollView.contentOffset().y > -threshold() || isLoading_) {
        return;
    }
    auto* delegate = delegate_.get();
    if (delegate != nullptr && delegate->plumeRefreshTableHeaderDidTriggerRefresh(*this)) {
        startAnimatingWithScrollView(scrollView);
    } else if (state_ == Pulling) {
        // No first-page load came of it (one was running): the header springs back instead of loading for good.
        setState(Normal);
    }
}

void PlumeRefreshTableHeaderView::plumeRefreshScrollViewWillBeginDragging(ui::ScrollView& scrollView)
{
    (void)scrollView;
    refreshLastUpdatedDate();
}

void PlumeRefreshTableHeaderView::startAnimatingWithScrollView(ui::ScrollView& scrollView)
{
    isLoading_ = true;
    setState(Loading);
    setTopInset(scrollView, scrollViewInsetTop_ + PullDistance, LoadingInsetSeconds);
}

void PlumeRefreshTableHeaderView::plumeRefreshScrollViewDataSourceDidFinishedLoading(ui::ScrollView& scrollView)
{
    isLoading_ = false;
    setTopInset(scrollView, scrollViewInsetTop_, FinishInsetSeconds);
    setState(Normal);
    activityView_->stopAnimating();
}
