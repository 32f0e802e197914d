#include "kits/social/login/jx_social_base_view_controller.h"

#include "kits/social/login/jx_social_config.h"

#include "platform/runtime/dispatch.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/registry.h"
#include "platform/ui/animation.h"

#include <utility>

namespace social {

namespace {

/// The one kit window; a window being taken down is kept until the turn that closed it has ended.
struct KitWindow {
    std::unique_ptr<JXSocialWindow> window;
};

KitWindow& kitWindow()
{
    return platform::shared<KitWindow>();
}

double shadeAlpha()
{
    const QVariant alpha = JXSocialConfig::currentConfig().theme.value(QString::fromLatin1(kThemeShadeAlpha));
    return alpha.isValid() ? alpha.toDouble() : 0.26;
}

ui::AnimationOptions animation()
{
    ui::AnimationOptions options;
    options.duration = JXSocialConfig::currentConfig().animationTime;
    options.curve = ui::Timing::EaseIn;
    return options;
}

/// Ends a window after the current turn, so that a screen may close itself from its own callbacks.
void release(std::unique_ptr<JXSocialWindow> window)
{
    if (!window) {
        return;
    }
    auto* raw = window.release();
    platform::mainQueue().async([raw] { delete raw; });
}

} // namespace

JXSocialWindow::JXSocialWindow() = default;

JXSocialWindow::~JXSocialWindow()
{
    setRootViewController(nullptr);
}

void JXSocialWindow::showAsKey(ui::Window* appWindow)
{
    oldKeyWindow_ = appWindow;
    setLevel(ui::WindowLevel::Normal + 1);
    setBackgroundColor(ui::Color::black(shadeAlpha()));
    makeKeyAndVisible();
}

void JXSocialWindow::resignKeyWindow()
{
    orientationObserver_.disconnect();
    if (ui::Screen* screen = ui::Screen::main(); screen && appOrientation_) {
        screen->setOrientation(*std::exchange(appOrientation_, std::nullopt));
    }
    if (auto* old = oldKeyWindow_.get()) {
        old->makeKey();
        if (ui::ViewController* root = old->rootViewController()) {
            root->deepestVisibleController()->setNeedsStatusBarAppearanceUpdate();
        }
    }
}

void JXSocialWindow::keepAllowedOrientation(std::optional<ui::Orientation> appOrientation)
{
    appOrientation_ = appOrientation;
    turnIfRefused(false);
    orientationObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(ui::kOrientationDidChangeNotification), [this](const platform::Notification&) {
            // On a later turn, so that every observer of this turn has heard of it before the next one.
            ui::Weak<ui::Window> weak(this);
            platform::mainQueue().async([weak] {
                if (auto* window = static_cast<JXSocialWindow*>(weak.get())) {
                    window->turnIfRefused(true);
                }
            });
        });
}

void JXSocialWindow::turnIfRefused(bool appTurned)
{
    ui::Screen* screen = ui::Screen::main();
    const auto allows = [this](ui::Orientation orientation) {
        return root_->shouldAutorotateToInterfaceOrientation(static_cast<int>(orientation));
    };
    if (!screen || !root_ || allows(screen->orientation())) {
        return;
    }
    for (const ui::Orientation choice : {ui::Orientation::Portrait, ui::Orientation::LandscapeRight,
                                         ui::Orientation::LandscapeLeft, ui::Orientation::PortraitUpsideDown}) {
        if (allows(choice)) {
            // What the app asked for last, to be given back when the kit's screens go; a window that replaces
            // another keeps what the app had before the first one.
            if (appTurned || !appOrientation_) {
                appOrientation_ = screen->orientation();
            }
            screen->setOrientation(choice);
            return;
        }
    }
}

void JXSocialWindow::setRoot(std::unique_ptr<JXSocialBaseViewController> controller)
{
    setRootViewController(controller.get());
    auto previous = std::move(root_);
    root_ = std::move(controller);
    if (previous) {
        auto* raw = previous.release();
        platform::mainQueue().async([raw] { delete raw; });
    }
}

std::unique_ptr<JXSocialBaseViewController> JXSocialWindow::takeRoot()
{
    setRootViewController(nullptr);
    return std::move(root_);
}

JXSocialBaseViewController::JXSocialBaseViewController(JXSocialViewType type) : viewType_(type) {}

JXSocialBaseViewController::~JXSocialBaseViewController() = default;

JXSocialWindow* JXSocialBaseViewController::currentWindow()
{
    return kitWindow().window.get();
}

void JXSocialBaseViewController::loadView()
{
    auto view = std::make_unique<ui::View>(ui::Screen::main() ? ui::Screen::main()->bounds() : ui::Rect{});
    view->setBackgroundColor(ui::Color::clear());
    setView(std::move(view));
}

void JXSocialBaseViewController::show(std::unique_ptr<JXSocialBaseViewController> controller, bool animated,
                                      std::function<void()> completion)
{
    auto* self = controller.get();
    self->completion_ = std::move(completion);
    ui::Window* appWindow = ui::Screen::main() ? ui::Screen::main()->keyWindow() : nullptr;
    std::optional<ui::Orientation> appOrientation;
    if (auto& old = kitWindow().window) {
        // Keep the app's window as the one to give the key back to, not the kit window that goes.
        appWindow = old->oldKeyWindow();
        appOrientation = old->appOrientation();
        old->setHidden(true);
        release(std::move(old));
    }
    auto window = std::make_unique<JXSocialWindow>();
    window->setAlpha(0);
    window->setRoot(std::move(controller));
    window->keepAllowedOrientation(appOrientation);
    window->showAsKey(appWindow);
    JXSocialWindow* shown = window.get();
    kitWindow().window = std::move(window);
    if (!animated) {
        shown->setAlpha(1);
        self->viewControllerWillShow();
        self->viewControllerWillOnForeground();
        self->viewControllerDidShow();
        return;
    }
    ui::Weak<ui::ViewController> weak(self);
    self->viewControllerWillShow();
    ui::animate(
        animation(),
        [shown, self] {
            shown->setAlpha(1);
            self->viewControllerWillOnForeground();
        },
        [weak](bool) {
            if (auto* controller = static_cast<JXSocialBaseViewController*>(weak.get())) {
                controller->viewControllerDidShow();
            }
        });
}

void JXSocialBaseViewController::close(bool animated, std::function<void()> completion)
{
    if (closing_) {
        return;
    }
    closing_ = true;
    completion_ = std::move(completion);
    JXSocialWindow* window = currentWindow();
    if (!window || window->root() != this) {
        viewControllerWillClose();
        viewControllerDidClose();
        return;
    }
    if (!animated) {
        window->setAlpha(0);
        viewControllerWillClose();
        viewControllerWillOnBackground();
        viewControllerDidClose();
        return;
    }
    ui::Weak<ui::ViewController> weak(this);
    ui::animate(
        animation(),
        [this, window] {
            window->setAlpha(0);
            viewControllerWillOnBackground();
        },
        [weak](bool) {
            if (auto* controller = static_cast<JXSocialBaseViewController*>(weak.get())) {
                controller->viewControllerDidClose();
            }
        });
    viewControllerWillClose();
}

void JXSocialBaseViewController::changeToViewController(std::unique_ptr<JXSocialBaseViewController> next)
{
    if (closing_ || !next) {
        return;
    }
    closing_ = true;
    viewControllerWillClose();
    auto holder = std::make_shared<std::unique_ptr<JXSocialBaseViewController>>(std::move(next));
    ui::animate(
        animation(), [this] { viewControllerWillOnBackground(); },
        [holder](bool) {
            if (*holder) {
                auto* next = holder->get();
                next->viewControllerDidChangeOver(std::move(*holder));
            }
        });
}

void JXSocialBaseViewController::viewControllerDidChangeOver(std::unique_ptr<JXSocialBaseViewController> self)
{
    JXSocialWindow* window = currentWindow();
    if (!window) {
        return; // the window went while the switch ran
    }
    window->setRoot(std::move(self));
    viewControllerWillShow();
    ui::Weak<ui::ViewController> weak(this);
    ui::animate(
        animation(), [this] { viewControllerWillOnForeground(); },
        [weak](bool) {
            if (auto* controller = static_cast<JXSocialBaseViewController*>(weak.get())) {
                controller->viewControllerDidShow();
            }
        });
}

void JXSocialBaseViewController::closeAll()
{
    JXSocialWindow* window = currentWindow();
    if (window && window->isKeyWindow() && window->root()) {
        window->root()->close(false);
    }
}

std::int32_t JXSocialBaseViewController::supportedInterfaceOrientations() const
{
    return JXSocialConfig::currentConfig().supportedInterfaceOrientations;
}

bool JXSocialBaseViewController::shouldAutorotateToInterfaceOrientation(int orientation) const
{
    if (orientation < 1 || orientation > 4) {
        return true;
    }
    return (supportedInterfaceOrientations() & (1 << orientation)) != 0;
}

bool JXSocialBaseViewController::prefersStatusBarHidden() const
{
    return JXSocialConfig::currentConfig().isStatusBarHidden;
}

ui::StatusBarStyle JXSocialBaseViewController::preferredStatusBarStyle() const
{
    const int style = JXSocialConfig::currentConfig().theme.value(QString::fromLatin1(kThemeStatusBarStyle)).toInt();
    return style == 1 || style == 2 ? ui::StatusBarStyle::Light : ui::StatusBarStyle::Default;
}

void JXSocialBaseViewController::viewControllerWillShow()
{
    if (auto* delegate = JXSocialConfig::currentConfig().uiDelegate) {
        delegate->socialUIWillShow(static_cast<int>(viewType_));
    }
}

void JXSocialBaseViewController::viewControllerDidShow()
{
    if (auto* delegate = JXSocialConfig::currentConfig().uiDelegate) {
        delegate->socialUIDidShow(static_cast<int>(viewType_));
    }
    runCompletion();
}

void JXSocialBaseViewController::viewControllerWillClose()
{
    if (auto* delegate = JXSocialConfig::currentConfig().uiDelegate) {
        delegate->socialUIWillClose(static_cast<int>(viewType_));
    }
}

void JXSocialBaseViewController::viewControllerDidClose()
{
    auto& holder = kitWindow();
    std::unique_ptr<JXSocialBaseViewController> keep;
    if (holder.window && holder.window->root() == this) {
        holder.window->setHidden(true);
        holder.window->resignKeyWindow();
        keep = holder.window->takeRoot();
        release(std::move(holder.window));
    }
    if (auto* delegate = JXSocialConfig::currentConfig().uiDelegate) {
        delegate->socialUIDidClose(static_cast<int>(viewType_));
    }
    runCompletion();
    if (keep) {
        // This screen ends after the turn in which it closed.
        auto* raw = keep.release();
        platform::mainQueue().async([raw] { delete raw; });
    }
}

void JXSocialBaseViewController::runCompletion()
{
    auto completion = std::move(completion_);
    completion_ = nullptr;
    if (completion) {
        completion();
    }
}

} // namespace social
