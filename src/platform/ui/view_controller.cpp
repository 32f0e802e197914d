#include "platform/ui/view_controller.h"

#include "platform/runtime/dispatch.h"
#include "platform/ui/animation.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/screen.h"
#include "platform/ui/window.h"

#include <algorithm>

namespace ui {

namespace {
constexpr double PresentDuration = 0.3; // seconds for a modal screen to slide up or down
} // namespace

// ---- Navigation items ---------------------------------------------------------------------------------------------

BarButtonItem::BarButtonItem(QString title, std::function<void()> action)
    : title_(std::move(title)), action_(std::move(action))
{}

BarButtonItem::BarButtonItem(std::unique_ptr<View> customView) : customView_(std::move(customView)) {}

void NavigationItem::setTitle(const QString& title)
{
    title_ = title;
    changed();
}

void NavigationItem::setTitleView(std::unique_ptr<View> view)
{
    titleView_ = std::move(view);
    changed();
}

void NavigationItem::setLeftItem(std::unique_ptr<BarButtonItem> item)
{
    left_ = std::move(item);
    changed();
}

void NavigationItem::setRightItem(std::unique_ptr<BarButtonItem> item)
{
    right_ = std::move(item);
    changed();
}

void NavigationItem::setBackItem(std::unique_ptr<BarButtonItem> item)
{
    back_ = std::move(item);
    changed();
}

void NavigationItem::setHidesBackButton(bool hides)
{
    hidesBack_ = hides;
    changed();
}

// ---- ViewController -----------------------------------------------------------------------------------------------

ViewController::ViewController() = default;

ViewController::~ViewController()
{
    presented_.reset();
    children_.clear();
    if (view_) {
        (void)view_->removeFromSuperview();
    }
    ownWindow_.reset();
}

View* ViewController::view()
{
    if (!view_) {
        loadView();
        if (!view_) {
            setView(std::make_unique<View>(Screen::main() ? Screen::main()->bounds() : Rect{}));
        }
        viewDidLoad();
    }
    return view_.get();
}

void ViewController::loadView()
{
    setView(std::make_unique<View>(initialViewFrame()));
}

Rect ViewController::initialViewFrame()
{
    return Screen::main() ? Screen::main()->bounds() : Rect{0, 0, 375, 667};
}

void ViewController::setView(std::unique_ptr<View> view)
{
    view_ = std::move(view);
}

NavigationController* ViewController::navigationController() const
{
    for (ViewController* c = parent_; c; c = c->parent_) {
        if (auto* nav = dynamic_cast<NavigationController*>(c)) {
            return nav;
        }
    }
    return nullptr;
}

ViewController* ViewController::addChildViewController(std::unique_ptr<ViewController> child)
{
    ViewController* raw = child.get();
    raw->parent_ = this;
    children_.push_back(std::move(child));
    return raw;
}

std::unique_ptr<ViewController> ViewController::removeFromParentViewController()
{
    if (!parent_) {
        return nullptr;
    }
    auto& siblings = parent_->children_;
    auto it = std::find_if(siblings.begin(), siblings.end(), [&](const auto& c) { return c.get() == this; });
    std::unique_ptr<ViewController> mine;
    if (it != siblings.end()) {
        mine = std::move(*it);
        siblings.erase(it);
    }
    parent_ = nullptr;
    return mine;
}

std::vector<ViewController*> ViewController::appearanceChildren() const
{
    std::vector<ViewController*> shown;
    for (const auto& child : children_) {
        if (child->view_ && view_ && child->view_->isDescendantOf(view_.get())) {
            shown.push_back(child.get());
        }
    }
    return shown;
}

void ViewController::beginAppearance(bool appearing, bool animated)
{
    if (inTransition_ && appearing_ == appearing) {
        return;
    }
    if (!inTransition_ && visible_ == appearing) {
        return;
    }
    inTransition_ = true;
    appearing_ = appearing;
    animatedTransition_ = animated;
    if (appearing) {
        viewWillAppear(animated);
    } else {
        viewWillDisappear(animated);
    }
    for (ViewController* child : appearanceChildren()) {
        child->beginAppearance(appearing, animated);
    }
}

void ViewController::endAppearance()
{
    if (!inTransition_) {
        return;
    }
    inTransition_ = false;
    visible_ = appearing_;
    if (appearing_) {
        // The screen in front decides the status bar.
        if (appearanceChildren().empty() && !presented_ && !presentationWindowLevel()) {
            setNeedsStatusBarAppearanceUpdate();
        }
        viewDidAppear(animatedTransition_);
    } else {
        viewDidDisappear(animatedTransition_);
    }
    for (ViewController* child : appearanceChildren()) {
        child->endAppearance();
    }
}

void ViewController::setNeedsStatusBarAppearanceUpdate() const
{
    if (Screen* screen = Screen::main()) {
        StatusBar& bar = screen->statusBar();
        bar.setStatusHidden(prefersStatusBarHidden());
        bar.setStyle(preferredStatusBarStyle());
    }
}

ViewController* ViewController::topmostController()
{
    ViewController* c = this;
    while (c->presented_) {
        c = c->presented_.get();
    }
    return c;
}

ViewController* ViewController::deepestVisibleController()
{
    ViewController* c = topmostController();
    for (;;) {
        ViewController* shown = nullptr;
        for (ViewController* child : c->appearanceChildren()) {
            if (child->isVisible()) {
                shown = child;
            }
        }
        if (!shown) {
            return c;
        }
        c = shown->topmostController();
    }
}

void ViewController::presentViewController(std::unique_ptr<ViewController> controller, bool animated,
                                           std::function<void()> completion)
{
    if (!controller) {
        return;
    }
    if (presented_) {
        topmostController()->presentViewController(std::move(controller), animated, std::move(completion));
        return;
    }
    ViewController* shown = controller.get();
    presented_ = std::move(controller);
    shown->presenting_ = this;

    Window* window = nullptr;
    if (auto level = shown->presentationWindowLevel()) {
        shown->ownWindow_ = std::make_unique<Window>();
        shown->ownWindow_->setLevel(*level);
        shown->ownWindow_->makeKeyAndVisible();
        window = shown->ownWindow_.get();
    } else {
        window = view()->window();
        if (!window && Screen::main()) {
            window = Screen::main()->keyWindow();
        }
    }
    if (!window) {
        return;
    }
    View* view = shown->view();
    const Rect full = window->bounds();
    view->setFrame(full);
    view->setAutoresizingMask(FlexibleSize);
    const bool slides = animated && !shown->presentationWindowLevel();
    const bool coversPresenter = !shown->presentationWindowLevel();
    if (coversPresenter) {
        beginAppearance(false, animated);
    }
    if (shown->ownWindow_) {
        window->setRootViewController(shown);
    } else {
        shown->beginAppearance(true, animated);
        window->addSubview(*view);
    }
    Weak<ViewController> presenter(this), guest(shown);
    auto finish = [presenter, guest, coversPresenter, completion](bool) {
        if (ViewController* p = presenter.get(); p && coversPresenter) {
            p->endAppearance();
        }
        if (ViewController* g = guest.get()) {
            g->endAppearance();
        }
        if (completion) {
            completion();
        }
    };
    if (slides) {
        view->setCenter({full.midX(), full.midY() + full.height()});
        animate(
            PresentDuration, [&] { view->setCenter(full.center()); }, finish);
    } else {
        animate(0, {}, finish); // the completion still comes later
    }
}

void ViewController::dismissViewController(bool animated, std::function<void()> completion)
{
    // A child of a presented controller (a screen in a presented navigation stack) dismisses its presented
    // ancestor; the nearest controller that presents or is presented decides.
    ViewController* owner = nullptr;
    for (ViewController* c = this; c && !owner; c = c->parent_) {
        owner = c->presented_ ? c : c->presenting_;
    }
    if (!owner || !owner->presented_) {
        if (completion) {
            platform::mainQueue().async(std::move(completion));
        }
        return;
    }
    std::shared_ptr<ViewController> victim(std::move(owner->presented_));
    victim->presenting_ = nullptr;
    // What the victim presents goes at once; the victim itself slides away.
    for (ViewController* c = victim->presented_.get(); c; c = c->presented_.get()) {
        if (c->view_) {
            c->beginAppearance(false, false);
            (void)c->view_->removeFromSuperview();
            c->endAppearance();
        }
    }
    const bool covered = !victim->presentationWindowLevel();
    victim->beginAppearance(false, animated);
    if (covered) {
        owner->beginAppearance(true, animated);
    }
    Weak<ViewController> presenter(owner);
    auto finish = [victim, presenter, covered, completion](bool) {
        if (victim->view_) {
            (void)victim->view_->removeFromSuperview();
        }
        victim->ownWindow_.reset();
        victim->endAppearance();
        if (ViewController* p = presenter.get(); p && covered) {
            p->endAppearance();
        }
        if (completion) {
            completion();
        }
        // Destroyed on a later turn: the victim may be running the code that dismissed it.
        platform::mainQueue().async([victim] {});
    };
    View* view = victim->view_.get();
    if (animated && view && covered && view->superview()) {
        const Rect f = view->frame();
        animate(
            PresentDuration,
            [&] {
                view->setCenter({f.midX(), f.midY() + f.height()});
            },
            finish);
    } else {
        animate(0, {}, finish);
    }
}

bool ViewController::handleEscape()
{
    if (presenting_) {
        dismissViewController(true);
        return true;
    }
    return false;
}

void ViewController::letGo(std::unique_ptr<ViewController> controller)
{
    if (controller && controller->keeper_) {
        const Keeper keeper = controller->keeper_;
        controller = keeper(std::move(controller));
    }
    if (controller) {
        releaseLater(std::move(controller));
    }
}

void ViewController::releaseLater(std::unique_ptr<ViewController> controller)
{
    std::shared_ptr<ViewController> held(std::move(controller));
    platform::mainQueue().async([held] {});
}

} // namespace ui
