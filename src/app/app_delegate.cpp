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
    window_ = std::make_unique<ui::Window>();
    window_->setRootViewController(root_.get());
    window_->makeKeyAndVisible();
    return true;
}
