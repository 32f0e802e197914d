#pragma once
/// Every kit screen lies in the kit's own window over the app's windows, with a dark shade; the base screen
/// shows itself there, switches to the next kit screen in the same window, closes, and tells the app's
/// UI delegate when a kit screen comes and goes.

#include "platform/runtime/connection.h"
#include "platform/ui/screen.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/weak.h"
#include "platform/ui/window.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace social {

/// View types handed to the UI delegate.
enum class JXSocialViewType : int {
    AuthPage = 0,
    ShareMenu = 1,
    EditScreen = 2,
    MessageComposer = 3,
    MailComposer = 4
};

class JXSocialBaseViewController;

class JXSocialWindow final : public ui::Window {
public:
    JXSocialWindow();
    ~JXSocialWindow() override;

    /// Remembers the app's key window, lays the shade and becomes key.
    void showAsKey(ui::Window* appWindow);
    /// Gives the key back to the window that had it, with the orientation and status bar its screen had.
    void resignKeyWindow();
    ui::Window* oldKeyWindow() const { return oldKeyWindow_.get(); }

    /// While the window is up the screen stays in an orientation its root screen allows: a turn to another one is
    /// turned back, and the orientation the app had asked for last comes back with the key. `appOrientation` is
    /// that of a kit window this one replaces.
    void keepAllowedOrientation(std::optional<ui::Orientation> appOrientation);
    std::optional<ui::Orientation> appOrientation() const { return appOrientation_; }

    /// The window owns its root screen.
    void setRoot(std::unique_ptr<JXSocialBaseViewController> controller);
    JXSocialBaseViewController* root() const { return root_.get(); }
    std::unique_ptr<JXSocialBaseViewController> takeRoot();

private:
    ui::Weak<ui::Window> oldKeyWindow_;
    /// Turns the screen to the first allowed orientation when the root refuses the present one; `appTurned` when
    /// the app has just turned it there.
    void turnIfRefused(bool appTurned);

    std::optional<ui::Orientation> appOrientation_;
    platform::Connection orientationObserver_;
    std::unique_ptr<JXSocialBaseViewController> root_;
};

class JXSocialBaseViewController : public ui::ViewController {
public:
    explicit JXSocialBaseViewController(JXSocialViewType type);
    ~JXSocialBaseViewController() override;

    /// Shows the screen in a new kit window; the window takes it over.
    static void show(std::unique_ptr<JXSocialBaseViewController> controller, bool animated,
                     std::function<void()> completion = {});
    /// Takes the kit window down; a second close while one runs is ignored.
    void close(bool animated, std::function<void()> completion = {});
    /// Replaces this screen by `next` in the same window.
    void changeToViewController(std::unique_ptr<JXSocialBaseViewController> next);
    /// Closes whatever kit screen is up, at once.
    static void closeAll();

    /// The kit window now up, if any.
    static JXSocialWindow* currentWindow();

    JXSocialViewType viewType() const { return viewType_; }
    bool isClosing() const { return closing_; }

    // Rotation and the status bar, as the kit's configuration and theme say for every kit screen.
    bool shouldAutorotate() const { return true; }
    std::int32_t supportedInterfaceOrientations() const;
    /// Whether the orientation's bit (1 shifted left by its number) is in the mask; yes for numbers outside 1 to 4.
    bool shouldAutorotateToInterfaceOrientation(int orientation) const;
    bool prefersStatusBarHidden() const override;
    /// The theme's "jxs_status_bar_style": 1 and 2 are light, anything else the default style.
    ui::StatusBarStyle preferredStatusBarStyle() const override;

protected:
    virtual void viewControllerWillShow();
    virtual void viewControllerDidShow();
    virtual void viewControllerWillClose();
    virtual void viewControllerDidClose();
    /// Move the content in and out; called inside the show, close and switch animations.
    virtual void viewControllerWillOnForeground() {}
    virtual void viewControllerWillOnBackground() {}
    void viewControllerDidChangeOver(std::unique_ptr<JXSocialBaseViewController> self);

    void loadView() override;

private:
    void runCompletion();

    JXSocialViewType viewType_;
    std::function<void()> completion_;
    bool closing_ = false;
};

} // namespace social
