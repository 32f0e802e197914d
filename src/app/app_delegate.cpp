#include "app/app_delegate.h"

#include "app/desktop_phone.h"
#include "platform/ui/label.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"

AppDelegate::AppDelegate(DesktopPhone& phone) : phone_(phone) {}

AppDelegate::~AppDelegate() = default;

bool AppDelegate::didFinishLaunching(const platform::LaunchOptions& /*options*/)
{
    root_ = std::make_unique<ui::ViewController>();
    root_->setTitle(QStringLiteral("Reelix"));
    auto* view = root_->view();
    view->setBackgroundColor(ui::Color::white());
    auto* name = view->add<ui::Label>(ui::Rect{{0, 300}, {view->bounds().size.width, 40}}, QStringLiteral("Reelix"));
    name->setFont(ui::Font::boldSystem(28));
    name->setTextColor(ui::Color::hex(QStringLiteral("#ac83ed")));
    name->setAlignment(ui::TextAlignment::Center);
    window_ = std::make_unique<ui::Window>();
    window_->setRootViewController(root_.get());
    window_->makeKeyAndVisible();
    return true;
}
