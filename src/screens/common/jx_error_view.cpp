#include "screens/common/jx_error_view.h"

#include "screens/common/view_additions.h"
#include "screens/common/zq_styles.h"

#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"

JXErrorView::JXErrorView(const ui::Rect& frame, const QString& imageName, const QString& text) : ui::View(frame)
{
    setBackgroundColor(ZQStyles::rootViewBackgroundColor());
    imageView_ = add<ui::ImageView>();
    auto label = std::make_unique<ui::Label>();
    label->setAlignment(ui::TextAlignment::Center);
    label->setBackgroundColor(ui::Color::clear());
    label->setNumberOfLines(2);
    label->setFont(ui::Font::system(15));
    label->setTextColor(colorWithHexString(QStringLiteral("#646478")).value_or(ui::Color::white()));
    label_ = addSubview(std::move(label));
    setIcon(imageName, text);
}

void JXErrorView::setIcon(const QString& imageName, const QString& text)
{
    imageView_->setImage(imageName.isEmpty() ? ui::Image() : ui::Image::named(imageName));
    label_->setText(text);
    layout();
}

void JXErrorView::layout()
{
    const double w = width(this);
    const double h = height(this);
    imageView_->sizeToFit();
    imageView_->setCenter({w / 2, h / 2 - 30});
    label_->setFrame(ui::Rect(10, bottom(imageView_) + 10, w - 20, 32));
}

void JXErrorView::updateFrameWithSuperView()
{
    if (auto* parent = superview()) {
        setFrame(ui::Rect(left(parent), 0, width(parent), height(parent)));
        layout();
    }
}

void JXErrorView::updateFrameWithFrame(const ui::Rect& frame)
{
    setFrame(frame);
    layout();
}

JXErrorView* JXErrorView::showForView(ui::View* view, const QString& imageName, const QString& text)
{
    if (view == nullptr) {
        return nullptr;
    }
    dismissForView(view);
    auto error = std::make_unique<JXErrorView>(view->bounds(), imageName, text);
    error->setTag(Tag);
    error->setUserInteractionEnabled(false);
    return view->addSubview(std::move(error));
}

void JXErrorView::dismissForView(ui::View* view)
{
    if (ui::View* found = view ? view->viewWithTag(Tag) : nullptr; found != nullptr && found != view) {
        (void)found->removeFromSuperview();
    }
}
