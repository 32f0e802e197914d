#include "screens/creation/creation_empty_view.h"

#include "screens/common/zq_styles.h"

#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"

namespace {

constexpr double TextWidthMargin = 30;
constexpr double Gap = 12;
constexpr double ButtonWidth = 100;
constexpr double ButtonHeight = 32;

} // namespace

std::unique_ptr<ui::View> makeCreationEmptyView(const ui::Rect& frame, const QString& icon, const QString& text,
                                                const QString& buttonTitle, std::function<void()> action)
{
    auto view = std::make_unique<ui::View>(frame);
    view->setBackgroundColor(ZQStyles::rootViewBackgroundColor());
    view->setAutoresizingMask(ui::FlexibleSize);

    double height = 0;
    ui::ImageView* image = nullptr;
    if (!icon.isEmpty()) {
        image = view->add<ui::ImageView>(ui::Image::named(icon));
        height += image->frame().height() + Gap;
    }
    auto* label = view->add<ui::Label>();
    label->setText(text);
    label->setFont(ui::Font::system(14));
    label->setTextColor(ui::Color::hex(QStringLiteral("#787878")));
    label->setAlignment(ui::TextAlignment::Center);
    label->setNumberOfLines(0);
    const double textWidth = frame.width() - 2 * TextWidthMargin;
    const ui::Size textSize = label->sizeThatFits({textWidth, 0});
    height += textSize.height;
    ui::Button* button = nullptr;
    if (!buttonTitle.isEmpty()) {
        button = view->add<ui::Button>();
        button->setTitle(buttonTitle);
        button->setFont(ui::Font::system(14));
        button->setTitleColor(ui::Color::hex(QStringLiteral("#ac83ed")));
        button->setBorder(1, ui::Color::hex(QStringLiteral("#ac83ed")));
        button->setCornerRadius(4);
        if (action) {
            button->addAction(ui::ControlEvent::TouchUpInside, [action](ui::Control&) { action(); });
        }
        height += Gap + ButtonHeight;
    }
    double y = (frame.height() - height) / 2;
    if (image) {
        image->setFrame(
            {(frame.width() - image->frame().width()) / 2, y, image->frame().width(), image->frame().height()});
        y = image->frame().maxY() + Gap;
    }
    label->setFrame({TextWidthMargin, y, textWidth, textSize.height});
    y = label->frame().maxY() + Gap;
    if (button) {
        button->setFrame({(frame.width() - ButtonWidth) / 2, y, ButtonWidth, ButtonHeight});
    }
    return view;
}
