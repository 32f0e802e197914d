#include "screens/creation/image_segmented_control.h"

#include "screens/common/view_additions.h"

#include "platform/ui/button.h"

ImageSegmentedControl::ImageSegmentedControl(const ui::Rect& frame) : View(frame)
{
    setBorder(1, ui::Color::hex(QStringLiteral("#21212d")));
    setCornerRadius(5);
    setClipsToBounds(true);
    const ui::Size half{frame.width() / 2, frame.height()};
    const ui::Color violet = ui::Color::hex(QStringLiteral("#ac83ed"));
    const ui::Image plain = imageFromColor(ui::Color::hex(QStringLiteral("#2b2b38")), half);
    const ui::Image chosen = imageFromColor(ui::Color::hex(QStringLiteral("#21212d")), half);
    for (const QString& title : {QStringLiteral("手机相册"), QStringLiteral("Korvo云照片")}) {
        auto button = std::make_unique<ui::Button>();
        button->setTitle(title);
        button->setFont(ui::Font::system(14));
        button->setTitleColor(ui::Color::white());
        button->setTitleColor(violet, ui::StateSelected);
        button->setTitleColor(violet, ui::StateHighlighted);
        button->setBackgroundImage(plain);
        button->setBackgroundImage(chosen, ui::StateSelected);
        button->setBackgroundImage(chosen, ui::StateHighlighted);
        auto* raw = addSubview(std::move(button));
        raw->addAction(
            ui::ControlEvent::TouchUpInside, [this, raw](ui::Control&) { touched(raw); }, this);
        buttons_.push_back(raw);
    }
    selected_ = buttons_.front();
    selected_->setSelected(true);
    layoutSubviews();
}

int ImageSegmentedControl::selectedIndex() const
{
    return selected_ == buttons_.front() ? 0 : 1;
}

void ImageSegmentedControl::select(int index)
{
    selected_ = buttons_.at(std::size_t(index));
    for (auto* button : buttons_) {
        button->setSelected(button == selected_);
    }
}

void ImageSegmentedControl::layoutSubviews()
{
    const double half = bounds().width() / 2;
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        buttons_[i]->setFrame({half * double(i), 0, half, bounds().height()});
    }
}

void ImageSegmentedControl::touched(ui::Button* button)
{
    if (button == selected_) {
        return;
    }
    select(button == buttons_.front() ? 0 : 1);
    if (actionCallBack_) {
        actionCallBack_();
    }
}
