#include "screens/common/loading_view.h"

#include "screens/common/rotation_view.h"
#include "screens/common/view_additions.h"

#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"

namespace {
constexpr double SpinnerSide = 47;
constexpr double TipGap = 12;
} // namespace

LoadingView::LoadingView() : ui::View(ui::Rect(0, 0, 65, 89))
{
    auto spinner = std::make_unique<RotationView>(ui::Rect(0, 0, SpinnerSide, SpinnerSide));
    spinner->imageView()->setImage(ui::Image::named(QStringLiteral("Common_loading")));
    rotationView_ = addSubview(std::move(spinner));
    auto tip = std::make_unique<ui::Label>(ui::Rect(0, SpinnerSide + TipGap, 65, 30), QStringLiteral("加载中..."));
    tip->setAlignment(ui::TextAlignment::Center);
    tip->setFont(ui::Font::system(14));
    tip->setBackgroundColor(ui::Color::clear());
    tip->setTextColor(colorWithHexString(QStringLiteral("#646478")).value_or(ui::Color::white()));
    tip->sizeToFit();
    tipLabel_ = addSubview(std::move(tip));
    rotationView_->startAnimating();
}

LoadingView::~LoadingView()
{
    rotationView_->stopAnimating();
}

void LoadingView::stopAnimating()
{
    rotationView_->stopAnimating();
}

void LoadingView::setHidden(bool hidden)
{
    ui::View::setHidden(hidden);
    rotationView_->setHidden(hidden);
}
