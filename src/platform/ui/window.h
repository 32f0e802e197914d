#pragma once
/// A window inside the one real window: stacked by level, one of them key, holding a root view controller.

#include "platform/ui/view.h"

namespace ui {

class ViewController;

namespace WindowLevel {
constexpr double Normal = 0;
constexpr double StatusBar = 1000;
constexpr double Alert = 2000; // alerts lie above all
} // namespace WindowLevel

class Window : public View {
public:
    /// A window over the whole screen, hidden until made visible.
    Window();
    explicit Window(const Rect& frame);
    ~Window() override;

    double level() const { return level_; }
    void setLevel(double level);

    void makeKeyAndVisible();
    void makeKey();
    bool isKeyWindow() const;

    /// The controller whose view fills the window; the window does not own it.
    ViewController* rootViewController() const { return root_; }
    void setRootViewController(ViewController* controller);

    /// Screen coordinates to the window's own and back.
    Point convertFromScreen(Point point) const { return convertPointFrom(point, nullptr); }

    void layoutSubviews() override;

private:
    friend class Screen;

    double level_ = WindowLevel::Normal;
    ViewController* root_ = nullptr;
    std::weak_ptr<void> rootToken_;
    std::uint64_t order_ = 0;
};

} // namespace ui
