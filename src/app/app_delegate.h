#pragma once
/// The application delegate: builds the app's window when the launch is done and follows the life cycle.

#include "platform/device/application.h"

#include <memory>

class DesktopPhone;

namespace ui {
class Window;
class ViewController;
} // namespace ui

class AppDelegate final : public platform::ApplicationDelegate {
public:
    explicit AppDelegate(DesktopPhone& phone);
    ~AppDelegate() override;

    bool didFinishLaunching(const platform::LaunchOptions& options) override;

private:
    DesktopPhone& phone_;
    std::unique_ptr<ui::ViewController> root_;
    std::unique_ptr<ui::Window> window_;
};
