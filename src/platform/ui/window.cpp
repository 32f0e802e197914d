#include "platform/ui/window.h"

#include "platform/ui/screen.h"
#include "platform/ui/view_controller.h"

namespace ui {

Window::Window() : Window(Screen::main() ? Screen::main()->bounds() : Rect{}) {}

Window::Window(const Rect& frame) : View(frame)
{
    setHidden(true);
    if (Screen* screen = Screen::main()) {
        screen->addWindow(this);
        setFrame(frame);
    }
}

Window::~Window()
{
    if (root_ && !rootToken_.expired() && root_->isViewLoaded() && root_->view()->superview() == this) {
        (void)root_->view()->removeFromSuperview();
    }
    if (Screen* screen = Screen::main()) {
        screen->removeWindow(this);
    }
}

void Window::setLevel(double level)
{
    level_ = level;
    if (Screen* screen = Screen::main()) {
        screen->restack();
    }
}

void Window::makeKeyAndVisible()
{
    setHidden(false);
    makeKey();
}

void Window::makeKey()
{
    if (Screen* screen = Screen::main()) {
        screen->setKeyWindow(this);
    }
}

bool Window::isKeyWindow() const
{
    return Screen::main() && Screen::main()->keyWindow() == this;
}

void Window::setRootViewController(ViewController* controller)
{
    if (root_ && !rootToken_.expired() && root_->isViewLoaded() && root_->view()->superview() == this) {
        root_->beginAppearance(false, false);
        (void)root_->view()->removeFromSuperview();
        root_->endAppearance();
    }
    root_ = controller;
    rootToken_ = controller ? controller->lifetimeToken() : std::weak_ptr<void>();
    if (controller) {
        View* view = controller->view();
        view->setFrame(bounds());
        view->setAutoresizingMask(FlexibleSize);
        controller->beginAppearance(true, false);
        insertSubview(*view, 0);
        controller->endAppearance();
    }
}

void Window::layoutSubviews()
{
    if (root_ && !rootToken_.expired() && root_->isViewLoaded()) {
        root_->view()->setFrame(bounds());
    }
}

} // namespace ui
