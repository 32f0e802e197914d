#pragma once
/// A stack of screens under a navigation bar: push and pop with a slide, a back button and swipe-back.

#include "platform/ui/view_controller.h"

#include <functional>
#include <memory>
#include <vector>

namespace ui {

class Label;
class NavigationBar;
class PanGestureRecognizer;

class NavigationController : public ViewController {
public:
    explicit NavigationController(std::unique_ptr<ViewController> root = nullptr);
    ~NavigationController() override;

    void pushViewController(std::unique_ptr<ViewController> controller, bool animated);
    /// Pops the top screen; it is destroyed later, so a screen may pop itself from its own callback.
    void popViewController(bool animated);
    void popToRootViewController(bool animated);
    void popToViewController(ViewController* controller, bool animated);
    void setViewControllers(std::vector<std::unique_ptr<ViewController>> controllers);

    std::vector<ViewController*> viewControllers() const;
    ViewController* topViewController() const;
    ViewController* rootViewController() const;

    NavigationBar& navigationBar();
    bool isNavigationBarHidden() const;
    void setNavigationBarHidden(bool hidden, bool animated = false);

    /// Asked when a swipe from the left edge would start going back.
    std::function<bool()> interactivePopShouldBegin;
    PanGestureRecognizer* interactivePopGestureRecognizer() const { return swipe_; }
    /// Before a push the top screen may refuse it (the bar's question).
    std::function<bool(ViewController* top)> shouldPush;

    bool handleEscape() override;
    bool isTransitioning() const { return transitioning_; }

protected:
    void loadView() override;
    std::vector<ViewController*> appearanceChildren() const override;

private:
    void transition(ViewController* from, ViewController* to, bool forward, bool animated,
                    std::vector<std::unique_ptr<ViewController>> released);
    void swipe(PanGestureRecognizer& pan);
    void updateBar();

    std::vector<std::unique_ptr<ViewController>> stack_;
    NavigationBar* bar_ = nullptr;
    View* container_ = nullptr;
    PanGestureRecognizer* swipe_ = nullptr;
    bool transitioning_ = false;
    bool swiping_ = false;
};

/// The 64-point bar (status bar included) that shows the top screen's navigation item.
class NavigationBar final : public View {
public:
    static constexpr double Height = 64;
    static constexpr double ContentHeight = 44;

    NavigationBar();

    Color barTintColor() const { return barTint_; }
    void setBarTintColor(const Color& color);
    bool isTranslucent() const { return translucent_; }
    void setTranslucent(bool translucent);
    Color tintColor() const { return tint_; }
    void setTintColor(const Color& color);
    Color titleColor() const { return titleColor_; }
    void setTitleColor(const Color& color);

    /// Shows `item`; `previous` names the way back when `showsBack` holds.
    void show(NavigationItem* item, NavigationItem* previous, bool showsBack, std::function<void()> back);

    void layoutSubviews() override;

private:
    void applyColor();

    Color barTint_ = Color::white(0.97);
    bool translucent_ = true;
    Color tint_ = Color::hex(QStringLiteral("#007aff"));
    Color titleColor_ = Color::black();
    View* items_ = nullptr;
    NavigationItem* item_ = nullptr;
};

} // namespace ui
