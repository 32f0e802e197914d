#include "screens/common/jx_empty_view.h"

#include "screens/common/view_additions.h"
#include "screens/common/zq_styles.h"

#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"

namespace {

constexpr double ButtonWidth = 117;
constexpr double ButtonHeight = 40;

ui::Color hex(const char* text)
{
    return colorWithHexString(QString::fromLatin1(text)).value_or(ui::Color{});
}

} // namespace

JXEmptyView::JXEmptyView(const ui::Rect& frame, const QString& text) : ui::View(frame)
{
    setupWithIcon({}, text, nullptr);
    setCenterY(textLabel_, height(this) / 2);
}

JXEmptyView::JXEmptyView(const ui::Rect& frame, const QString& imageName, const QString& text) : ui::View(frame)
{
    setupWithIcon(imageName, text, nullptr);
    // A missing part counts as height 0, and the text then starts below a picture bottom of 0.
    setTop(iconView_, (height(this) - (height(iconView_) + IconTextGap + height(textLabel_))) / 2);
    setTop(textLabel_, bottom(iconView_) + IconTextGap);
}

JXEmptyView::JXEmptyView(const ui::Rect& frame, const QString& imageName, const QString& text,
                         std::unique_ptr<ui::Button> button)
    : ui::View(frame)
{
    setupWithIcon(imageName, text, std::move(button));
    const double stack = height(iconView_) + IconTextGap + height(textLabel_) + TextButtonGap + height(button_);
    setTop(iconView_, (height(this) - stack) / 2);
    setTop(textLabel_, bottom(iconView_) + IconTextGap);
    setTop(button_, bottom(textLabel_) + TextButtonGap);
}

void JXEmptyView::setupWithIcon(const QString& imageName, const QString& text, std::unique_ptr<ui::Button> button)
{
    setBackgroundColor(ZQStyles::rootViewBackgroundColor());
    const double middle = centerX(this);
    if (!imageName.isEmpty()) {
        auto icon = std::make_unique<ui::ImageView>(ui::Image::named(imageName));
        setCenterX(icon.get(), middle);
        iconView_ = addSubview(std::move(icon));
    }
    if (!text.isEmpty()) {
        auto label = std::make_unique<ui::Label>();
        label->setBackgroundColor(ui::Color::clear());
        label->setTextColor(hex("#5e5e72"));
        label->setFont(ui::Font::system(14));
        label->setNumberOfLines(0);
        label->setAlignment(ui::TextAlignment::Center);
        label->setText(text);
        // Sized to its text, but never wider than the view it stands in.
        label->setFrame(ui::Rect(ui::Point{0, 0}, label->sizeThatFits({width(this), 0})));
        setCenterX(label.get(), middle);
        textLabel_ = addSubview(std::move(label));
    }
    if (button) {
        button->setCornerRadius(5);
        button->setClipsToBounds(true);
        setSize(button.get(), {ButtonWidth, ButtonHeight});
        setCenterX(button.get(), middle);
        button->setFont(ui::Font::system(16));
        button->setTitleColor(ui::Color::white(), ui::StateNormal);
        button->setBackgroundImage(imageFromColor(hex("#41dc65"), {ButtonWidth, ButtonHeight}), ui::StateNormal);
        button->setBackgroundImage(imageFromColor(hex("#34b051"), {ButtonWidth, ButtonHeight}), ui::StateHighlighted);
        button_ = addSubview(std::move(button));
    }
}
