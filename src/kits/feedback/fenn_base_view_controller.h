#pragma once
/// The base of every feedback screen, held in portrait, with the themed title, back button and bar they share;
/// and the navigation controller in which the kit presents its compose screen.

#include "platform/ui/navigation_controller.h"
#include "platform/ui/screen.h"
#include "platform/ui/view_controller.h"

#include <functional>

namespace ui {
class Button;
class Label;
} // namespace ui

namespace feedback {

struct UserApplicationModel;

class FennBaseViewController : public ui::ViewController {
public:
    virtual bool shouldAutorotate() const { return false; }
    virtual ui::Orientation supportedOrientation() const { return ui::Orientation::Portrait; }
    virtual ui::Orientation preferredOrientationForPresentation() const { return ui::Orientation::Portrait; }

    /// Where a screen's own views go: the area below the navigation bar, whatever the bar's translucency.
    ui::View* contentView();

protected:
    void loadView() override;
    /// The shared client model, read afresh (the screens keep no copy of the theme).
    static UserApplicationModel& appModel();
    /// A centred 100 x 30 title label in the theme's colour and font, as the navigation item's title view.
    ui::Label* installTitleLabel(const QString& text);
    /// The bar's background from the theme, and its translucency.
    void applyBarTheme();
    /// The arrow back button (28 x 30, the arrow moved 22 points left) as the left bar item.
    ui::Button* installBackButton(std::function<void()> action);
    /// Widens a bar text button, keeping its right edge, until its title, moved right by the title insets, ends
    /// within it: a button just as wide as its title would cut the title's end.
    static void fitShiftedTitle(ui::Button& button);

private:
    ui::View* content_ = nullptr;
};

class MyUINavigationController : public ui::NavigationController {
public:
    using ui::NavigationController::NavigationController;
    bool shouldAutorotate() const { return true; }
    ui::Orientation supportedOrientation() const { return ui::Orientation::Portrait; }
    ui::Orientation preferredOrientationForPresentation() const { return ui::Orientation::Portrait; }
};

} // namespace feedback
