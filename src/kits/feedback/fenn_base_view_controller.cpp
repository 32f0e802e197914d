#include "kits/feedback/fenn_base_view_controller.h"

#include "kits/feedback/fenn_utils.h"
#include "kits/feedback/user_app_info_manager.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_item.h"

#include <cmath>

namespace feedback {

UserApplicationModel& FennBaseViewController::appModel()
{
    return UserAppInfoManager::getInstance().getUserAppModel();
}

ui::Label* FennBaseViewController::installTitleLabel(const QString& text)
{
    const UserApplicationModel& model = appModel();
    auto label = std::make_unique<ui::Label>(ui::Rect(0, 0, 100, 30), text);
    label->setBackgroundColor(ui::Color::clear());
    label->setTextColor(model.titleTextColor.value_or(ui::Color::white()));
    label->setFont(model.titleLabelFont);
    label->setAlignment(ui::TextAlignment::Center);
    ui::Label* shown = label.get();
    navigationItem().setTitle(text);
    navigationItem().setTitleView(std::move(label));
    return shown;
}

void FennBaseViewController::applyBarTheme()
{
    ui::NavigationController* navigation = navigationController();
    if (!navigation) {
        return;
    }
    const UserApplicationModel& model = appModel();
    if (model.titleBgColor) {
        navigation->navigationBar().setBarTintColor(*model.titleBgColor);
    }
    navigation->navigationBar().setTranslucent(model.isTranslucentFlag);
}

ui::Button* FennBaseViewController::installBackButton(std::function<void()> action)
{
    auto button = std::make_unique<ui::Button>(ui::Rect(0, 0, 28, 30));
    button->setImage(FennUtils::getImageWithName(QStringLiteral("fenn_back_iocn.png")));
    button->setBackgroundColor(ui::Color::clear());
    button->setFont(ui::Font::system(17));
    button->setImageEdgeInsets({0, -11, 0, 0}); // the arrow sits 11 points left of the centre
    button->addAction(ui::ControlEvent::TouchUpInside, [action = std::move(action)](ui::Control&) { action(); });
    ui::Button* shown = button.get();
    navigationItem().setLeftItem(std::make_unique<ui::BarButtonItem>(std::move(button)));
    navigationItem().setHidesBackButton(true);
    return shown;
}

void FennBaseViewController::fitShiftedTitle(ui::Button& button)
{
    const ui::EdgeInsets insets = button.titleEdgeInsets();
    const double shift = std::abs(insets.left - insets.right);
    const double title = button.font().measure(button.title(ui::StateNormal), {}, ui::LineBreak::Clip).width;
    const ui::Rect frame = button.frame();
    const double needed = std::ceil(title + 2 * shift);
    if (frame.width() < needed) {
        button.setFrame(ui::Rect(frame.maxX() - needed, frame.y(), needed, frame.height()));
    }
}

void FennBaseViewController::loadView()
{
    ui::ViewController::loadView();
    const ui::Rect bounds = view()->bounds();
    content_ = view()->add<ui::View>(
        ui::Rect(0, ui::NavigationBar::Height, bounds.width(), bounds.height() - ui::NavigationBar::Height));
    content_->setAutoresizingMask(ui::FlexibleSize);
}

ui::View* FennBaseViewController::contentView()
{
    (void)view();
    return content_;
}

} // namespace feedback
