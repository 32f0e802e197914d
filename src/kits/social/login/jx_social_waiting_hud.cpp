#include "kits/social/login/jx_social_waiting_hud.h"

#include "platform/runtime/timer.h"
#include "platform/ui/controls.h"
#include "platform/ui/label.h"
#include "platform/ui/screen.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"

#include <algorithm>

namespace social {

namespace {

constexpr double kPanelWidth = 130;
constexpr double kPanelHeight = 100;
constexpr double kNoticeHeight = 44;
JXSocialWaitingHUD* shown = nullptr;

ui::View* keyHost(bool rootScreen)
{
    auto* screen = ui::Screen::main();
    auto* window = screen ? screen->keyWindow() : nullptr;
    if (!window) {
        return nullptr;
    }
    if (rootScreen && window->rootViewController()) {
        return window->rootViewController()->view();
    }
    return window;
}

} // namespace

std::unique_ptr<JXSocialWaitingHUD> JXSocialWaitingHUD::showInKeyWindow(const QString& text, bool spinner)
{
    ui::View* host = keyHost(false);
    if (!host) {
        return nullptr;
    }
    return std::make_unique<JXSocialWaitingHUD>(*host, text, spinner);
}

void JXSocialWaitingHUD::showNotice(const QString& text, std::chrono::milliseconds duration)
{
    ui::View* host = keyHost(true);
    if (!host) {
        return;
    }
    auto hud = std::make_shared<JXSocialWaitingHUD>(*host, text, false);
    platform::Timer::after(duration, [hud] { (void)hud; }).detach();
}

JXSocialWaitingHUD::JXSocialWaitingHUD(ui::View& host, const QString& text, bool spinner) : text_(text)
{
    const ui::Rect bounds = host.bounds();
    const double width = spinner ? kPanelWidth : std::max(kPanelWidth, 16.0 * text.size() + 32);
    const double height = spinner ? kPanelHeight : kNoticeHeight;
    auto panel = std::make_unique<ui::View>(
        ui::Rect{(bounds.size.width - width) / 2, (bounds.size.height - height) / 2, width, height});
    panel->setBackgroundColor(ui::Color::rgb(0x2b, 0x2b, 0x38, 0.9));
    panel->setCornerRadius(8);
    panel->setUserInteractionEnabled(false);
    if (spinner) {
        auto* indicator = panel->addSubview(std::make_unique<ui::ActivityIndicator>(ui::SpinnerStyle::White));
        indicator->setFrame({(width - 32) / 2, 20, 32, 32});
        indicator->startAnimating();
    }
    auto* label = panel->addSubview(std::make_unique<ui::Label>());
    label->setFrame(spinner ? ui::Rect{8, 62, width - 16, 22} : ui::Rect{8, 0, width - 16, height});
    label->setText(text);
    label->setTextColor(ui::Color::white());
    label->setFont(ui::Font::system(15));
    label->setAlignment(ui::TextAlignment::Center);
    panel_ = host.addSubview(std::move(panel));
    shown = this;
}

JXSocialWaitingHUD::~JXSocialWaitingHUD()
{
    if (shown == this) {
        shown = nullptr;
    }
    if (auto* panel = panel_.get()) {
        panel->removeFromSuperview();
    }
}

JXSocialWaitingHUD* JXSocialWaitingHUD::current()
{
    return shown;
}

} // namespace social
