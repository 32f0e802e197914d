#pragma once
/// One screen: a lazily loaded view, appearance calls, child screens and a chain of modally presented ones.

#include "platform/ui/navigation_item.h"
#include "platform/ui/status_bar.h"
#include "platform/ui/weak.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ui {

class NavigationController;
class View;

class ViewController : public virtual Referable {
public:
    ViewController();
    virtual ~ViewController();
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    /// The root view, loaded on first use (loadView, then viewDidLoad).
    View* view();
    bool isViewLoaded() const { return view_ != nullptr; }

    QString title() const { return navigationItem_.title(); }
    void setTitle(const QString& title) { navigationItem_.setTitle(title); }
    NavigationItem& navigationItem() { return navigationItem_; }

    ViewController* parentViewController() const { return parent_; }
    /// The nearest navigation controller above, if any.
    NavigationController* navigationController() const;
    ViewController* addChildViewController(std::unique_ptr<ViewController> child);
    std::unique_ptr<ViewController> removeFromParentViewController();
    const std::vector<std::unique_ptr<ViewController>>& childViewControllers() const { return children_; }

    /// Shows `controller` over this one, full screen, sliding up when animated; the completion runs when it is up.
    void presentViewController(std::unique_ptr<ViewController> controller, bool animated,
                               std::function<void()> completion = {});
    /// On a controller that presents another: removes that one (and what it presents). On a presented leaf:
    /// removes the leaf. A screen may call it from inside its own callbacks: it is destroyed later.
    void dismissViewController(bool animated, std::function<void()> completion = {});
    ViewController* presentedViewController() const { return presented_.get(); }
    ViewController* presentingViewController() const { return presenting_; }
    /// The last controller of the modal chain that starts here.
    ViewController* topmostController();
    /// The innermost controller on show: down the modal chain and through the visible children of containers.
    ViewController* deepestVisibleController();

    /// Escape: goes back or cancels; true when it did something.
    virtual bool handleEscape();

    virtual bool prefersStatusBarHidden() const { return false; }
    virtual StatusBarStyle preferredStatusBarStyle() const { return StatusBarStyle::Light; }
    /// Shows the status bar as this screen prefers it; a screen that appears does so by itself.
    void setNeedsStatusBarAppearanceUpdate() const;

    /// A screen that shows this one again later keeps it: when a navigation stack lets it go, the keeper takes it
    /// instead of its being destroyed, and hands back what it cannot keep.
    using Keeper = std::function<std::unique_ptr<ViewController>(std::unique_ptr<ViewController>)>;
    void setKeeper(Keeper keeper) { keeper_ = std::move(keeper); }

    /// Appearance, passed on to the children; containers call these around showing and hiding a view.
    void beginAppearance(bool appearing, bool animated);
    void endAppearance();
    bool isVisible() const { return visible_; }

protected:
    /// Makes the root view, at `initialViewFrame()` unless overridden.
    virtual void loadView();
    /// The frame that a root view is made with, the main screen's bounds, until its container gives it its own.
    static Rect initialViewFrame();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool animated) { (void)animated; }
    virtual void viewDidAppear(bool animated) { (void)animated; }
    virtual void viewWillDisappear(bool animated) { (void)animated; }
    virtual void viewDidDisappear(bool animated) { (void)animated; }
    void setView(std::unique_ptr<View> view);

    /// The controllers whose views lie in this one's view and so share its appearance calls.
    virtual std::vector<ViewController*> appearanceChildren() const;
    /// A controller that is presented in a window of its own (alerts) names that window's level.
    virtual std::optional<double> presentationWindowLevel() const { return std::nullopt; }

    /// Destroys a controller on a later turn of the main queue, so that it may be removed from its own callback.
    static void releaseLater(std::unique_ptr<ViewController> controller);
    /// For a controller a container lets go: its keeper takes it, or it is destroyed later.
    static void letGo(std::unique_ptr<ViewController> controller);

private:
    friend class NavigationController;

    std::unique_ptr<View> view_;
    NavigationItem navigationItem_;
    ViewController* parent_ = nullptr;
    std::vector<std::unique_ptr<ViewController>> children_;
    std::unique_ptr<ViewController> presented_;
    ViewController* presenting_ = nullptr;
    bool visible_ = false;
    bool appearing_ = false;
    bool inTransition_ = false;
    bool animatedTransition_ = false;
    std::unique_ptr<class Window> ownWindow_;
    Keeper keeper_;
};

} // namespace ui
