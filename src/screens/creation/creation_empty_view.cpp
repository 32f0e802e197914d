#include "screens/creation/creation_empty_view.h"

#include "screens/common/jx_empty_view.h"
#include "screens/common/zq_styles.h"

#include "platform/ui/button.h"

namespace {

constexpr double ButtonWidth = 100;
constexpr double ButtonHeight = 32;

} // namespace

std::unique_ptr<ui::View> makeCreationEmptyView(const ui::Rect& frame, const QString& icon, const QString& text,
                                                const QString& buttonTitle, std::function<void()> action)
{
    std::unique_ptr<ui::Button> button;
    if (!buttonTitle.isEmpty()) {
        button = std::make_unique<ui::Button>(ui::Rect(0, 0, ButtonWidth, ButtonHeight));
        button->setTitle(buttonTitle);
        button->setFont(ui::Font::system(14));
        button->setTitleColor(ui::Color::hex(QStringLiteral("#ac83ed")));
        button->setBorder(1, ui::Color::hex(QStringLiteral("#ac83ed")));
        button->setCornerRadius(4);
        if (action) {
            button->addAction(ui::ControlEvent::TouchUpInside, [action](ui::Control&) { action(); });
        }
    }
    auto view = std::make_unique<JXEmptyView>(frame, icon, text, std::move(button));
    view->setBackgroundColor(ZQStyles::rootViewBackgroundColor());
    view->setAutoresizingMask(ui::FlexibleSize);
    return view;
}
