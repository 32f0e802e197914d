#include "platform/ui/navigation_controller.h"

#include "platform/runtime/dispatch.h"
#include "platform/ui/animation.h"
#include "platform/ui/button.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/label.h"
#include "platform/ui/screen.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace ui {

namespace {

constexpr double PushDuration = 0.3;
constexpr double ParallaxShare = 1.0 / 3; // the screen underneath moves this share of the width
constexpr double SwipeEdge = 30;          // points from the left edge where a swipe back may start
constexpr double SwipeVelocity = 500;     // points per second that finish a short swipe
constexpr double TranslucentAlpha = 0.92;
constexpr double ItemMargin = 8;
const char* const DefaultBackTitle = "返回";

/// The default back button: a chevron and the previous screen's title.
class BackButton final : public Button {
public:
    BackButton()
    {
        setContentHorizontalAlignment(HorizontalAlignment::Left);
        setTitleEdgeInsets({0, 14, 0, 0});
        setFont(Font::system(17));
    }

protected:
    void draw(QPainter& painter, const Rect& rect) override
    {
        Button::draw(painter, rect);
        QPainterPath chevron;
        const double cy = rect.midY();
        chevron.moveTo(rect.x() + 11, cy - 8);
        chevron.lineTo(rect.x() + 3, cy);
        chevron.lineTo(rect.x() + 11, cy + 8);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(titleColor(state()).toQColor(), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(chevron);
    }
};

std::unique_ptr<View> makeTextItem(const BarButtonItem& item, const Color& tint)
{
    auto button = std::make_unique<Button>();
    button->setTitle(item.title());
    button->setTitleColor(tint);
    button->setTitleColor(tint.withAlpha(0.4), StateHighlighted);
    button->setFont(Font::system(17));
    button->sizeToFit();
    button->setFrame({0, 0, std::min(120.0, button->frame().width() + 8), NavigationBar::ContentHeight});
    const BarButtonItem* source = &item;
    button->addAction(ControlEvent::TouchUpInside, [source](Control&) { source->trigger(); });
    return button;
}

/// Runs a bar item as a tap would: its action, or its custom control's TouchUpInside. False when it has neither.
bool triggerBarItem(const BarButtonItem& item)
{
    if (auto* control = dynamic_cast<Control*>(item.customView())) {
        if (!control->hasActions(ControlEvent::TouchUpInside)) {
            return false;
        }
        control->sendActions(ControlEvent::TouchUpInside);
        return true;
    }
    if (!item.hasAction()) {
        return false;
    }
    item.trigger();
    return true;
}

} // namespace

// ---- NavigationBar --------------------------------------------------------------------------------------------------

NavigationBar::NavigationBar() : View(Rect{0, 0, 375, Height})
{
    items_ = add<View>(Rect{0, Height - ContentHeight, 375, ContentHeight});
    items_->setAutoresizingMask(FlexibleWidth);
    applyColor();
}

void NavigationBar::setBarTintColor(const Color& color)
{
    barTint_ = color;
    applyColor();
}

void NavigationBar::setTranslucent(bool translucent)
{
    translucent_ = translucent;
    applyColor();
}

void NavigationBar::setTintColor(const Color& color)
{
    tint_ = color;
    setNeedsLayout();
}

void NavigationBar::setTitleColor(const Color& color)
{
    titleColor_ = color;
    setNeedsLayout();
}

void NavigationBar::applyColor()
{
    setBackgroundColor(translucent_ ? barTint_.withAlpha(barTint_.alpha * TranslucentAlpha) : barTint_);
}

void NavigationBar::show(NavigationItem* item, NavigationItem* previous, bool showsBack, std::function<void()> back)
{
    // Rebuild the item views; the bar's other subviews (added by screens) stay.
    if (item_ && item_ != item) {
        item_->onChange = nullptr;
    }
    for (View* child : std::vector<View*>(items_->subviews())) {
        (void)child->removeFromSuperview();
    }
    item_ = item;
    if (!item) {
        return;
    }
    const double w = bounds().width();
    const double h = ContentHeight;
    double leftEdge = 0, rightEdge = w;
    if (BarButtonItem* left = item->leftItem()) {
        View* view = left->customView();
        if (view) {
            items_->addSubview(*view);
        } else {
            view = items_->addSubview(makeTextItem(*left, tint_));
        }
        const Rect f = view->frame();
        view->setFrame({ItemMargin, (h - f.height()) / 2, f.width(), f.height()});
        leftEdge = ItemMargin + f.width();
    } else if (showsBack && !item->hidesBackButton()) {
        BarButtonItem* custom = previous ? previous->backItem() : nullptr;
        if (custom && custom->customView()) {
            View* view = custom->customView();
            items_->addSubview(*view);
            const Rect f = view->frame();
            view->setFrame({ItemMargin, (h - f.height()) / 2, f.width(), f.height()});
            leftEdge = ItemMargin + f.width();
        } else {
            auto button = std::make_unique<BackButton>();
            QString title = custom ? custom->title() : (previous ? previous->title() : QString());
            if (title.isEmpty()) {
                title = QString::fromUtf8(DefaultBackTitle);
            }
            button->setTitle(title);
            button->setTitleColor(tint_);
            button->setTitleColor(tint_.withAlpha(0.4), StateHighlighted);
            const double width = std::min(120.0, Font::system(17).measure(title).width) + 22;
            button->setFrame({0, 0, width, h});
            button->addAction(ControlEvent::TouchUpInside, [back](Control&) {
                if (back) {
                    back();
                }
            });
            leftEdge = width;
            items_->addSubview(std::move(button));
        }
    }
    if (BarButtonItem* right = item->rightItem()) {
        View* view = right->customView();
        if (view) {
            items_->addSubview(*view);
        } else {
            view = items_->addSubview(makeTextItem(*right, tint_));
        }
        const Rect f = view->frame();
        view->setFrame({w - ItemMargin - f.width(), (h - f.height()) / 2, f.width(), f.height()});
        rightEdge = w - ItemMargin - f.width();
    }
    const double side = std::max(leftEdge, w - rightEdge) + ItemMargin;
    if (View* titleView = item->titleView()) {
        items_->addSubview(*titleView);
        const Rect f = titleView->frame();
        titleView->setFrame({(w - f.width()) / 2, (h - f.height()) / 2, f.width(), f.height()});
    } else if (!item->title().isEmpty()) {
        auto label = std::make_unique<Label>(Rect{side, 0, std::max(0.0, w - 2 * side), h}, item->title());
        label->setFont(Font::boldSystem(17));
        label->setTextColor(titleColor_);
        label->setAlignment(TextAlignment::Center);
        label->setLineBreakMode(LineBreak::TruncateMiddle);
        items_->addSubview(std::move(label));
    }
}

void NavigationBar::layoutSubviews()
{
    items_->setFrame({0, bounds().height() - ContentHeight, bounds().width(), ContentHeight});
}

// ---- NavigationController ---------------------------------------------------------------------------------------

NavigationController::NavigationController(std::unique_ptr<ViewController> root)
{
    if (root) {
        root->parent_ = this;
        stack_.push_back(std::move(root));
    }
}

NavigationController::~NavigationController()
{
    for (auto& c : stack_) {
        c->navigationItem().onChange = nullptr;
    }
    stack_.clear();
}

void NavigationController::loadView()
{
    const Rect full = Screen::main() ? Screen::main()->bounds() : Rect{0, 0, 375, 667};
    auto root = std::make_unique<View>(full);
    root->setBackgroundColor(Color::black());
    root->setClipsToBounds(true);
    container_ = root->add<View>(full);
    container_->setAutoresizingMask(FlexibleSize);
    bar_ = root->add<NavigationBar>();
    bar_->setFrame({0, 0, full.width(), NavigationBar::Height});
    bar_->setAutoresizingMask(FlexibleWidth);
    auto pan = std::make_unique<PanGestureRecognizer>(
        [this](GestureRecognizer& g) { swipe(static_cast<PanGestureRecognizer&>(g)); });
    pan->shouldBegin = [this](GestureRecognizer& g) {
        // Only a touch that starts at the left edge can become a swipe back.
        const Point start = view()->convertPointFrom(g.startLocation(), nullptr);
        const Point t = g.location(nullptr) - g.startLocation();
        return start.x <= SwipeEdge && stack_.size() > 1 && !transitioning_ && t.x > std::abs(t.y) &&
               (!interactivePopShouldBegin || interactivePopShouldBegin());
    };
    swipe_ = static_cast<PanGestureRecognizer*>(root->addGestureRecognizer(std::move(pan)));
    setView(std::move(root));
    if (ViewController* top = topViewController()) {
        View* v = top->view();
        v->setFrame(container_->bounds());
        v->setAutoresizingMask(FlexibleSize);
        container_->addSubview(*v);
    }
    updateBar();
}

std::vector<ViewController*> NavigationController::appearanceChildren() const
{
    if (ViewController* top = topViewController()) {
        return {top};
    }
    return {};
}

std::vector<ViewController*> NavigationController::viewControllers() const
{
    std::vector<ViewController*> list;
    for (const auto& c : stack_) {
        list.push_back(c.get());
    }
    return list;
}

ViewController* NavigationController::topViewController() const
{
    return stack_.empty() ? nullptr : stack_.back().get();
}

ViewController* NavigationController::rootViewController() const
{
    return stack_.empty() ? nullptr : stack_.front().get();
}

NavigationBar& NavigationController::navigationBar()
{
    view();
    return *bar_;
}

bool NavigationController::isNavigationBarHidden() const
{
    return bar_ && bar_->isHidden();
}

void NavigationController::setNavigationBarHidden(bool hidden, bool animated)
{
    view();
    if (hidden == bar_->isHidden()) {
        return;
    }
    const Rect shown{0, 0, view()->bounds().width(), NavigationBar::Height};
    const Rect away = shown.offsetBy(0, -NavigationBar::Height);
    if (!animated) {
        bar_->setFrame(shown);
        bar_->setHidden(hidden);
        return;
    }
    bar_->setHidden(false);
    bar_->setFrame(hidden ? shown : away);
    Weak<View> bar(bar_);
    animate(
        PushDuration / 1.5, [&] { bar_->setFrame(hidden ? away : shown); },
        [bar, hidden, shown](bool) {
            if (View* b = bar.get()) {
                b->setHidden(hidden);
                b->setFrame(shown);
            }
        });
}

void NavigationController::pushViewController(std::unique_ptr<ViewController> controller, bool animated)
{
    if (!controller || (shouldPush && !shouldPush(topViewController()))) {
        return;
    }
    ViewController* from = topViewController();
    controller->parent_ = this;
    ViewController* to = controller.get();
    stack_.push_back(std::move(controller));
    if (!isViewLoaded()) {
        return;
    }
    transition(from, to, true, animated, {});
}

void NavigationController::popViewController(bool animated)
{
    if (stack_.size() <= 1) {
        return;
    }
    popToViewController(stack_[stack_.size() - 2].get(), animated);
}

void NavigationController::popToRootViewController(bool animated)
{
    if (!stack_.empty()) {
        popToViewController(stack_.front().get(), animated);
    }
}

void NavigationController::popToViewController(ViewController* controller, bool animated)
{
    auto it = std::find_if(stack_.begin(), stack_.end(), [&](const auto& c) { return c.get() == controller; });
    if (it == stack_.end() || it + 1 == stack_.end()) {
        return;
    }
    ViewController* from = topViewController();
    std::vector<std::unique_ptr<ViewController>> released;
    for (auto r = it + 1; r != stack_.end(); ++r) {
        released.push_back(std::move(*r));
    }
    stack_.erase(it + 1, stack_.end());
    for (auto& r : released) {
        r->navigationItem().onChange = nullptr;
        r->parent_ = nullptr;
    }
    if (!isViewLoaded()) {
        for (auto& r : released) {
            letGo(std::move(r));
        }
        return;
    }
    transition(from, controller, false, animated, std::move(released));
}

void NavigationController::setViewControllers(std::vector<std::unique_ptr<ViewController>> controllers)
{
    ViewController* from = topViewController();
    std::vector<std::unique_ptr<ViewController>> released = std::move(stack_);
    stack_ = std::move(controllers);
    for (auto& c : stack_) {
        c->parent_ = this;
    }
    std::erase_if(released, [&](const auto& r) { return !r; });
    for (auto& r : released) {
        r->navigationItem().onChange = nullptr;
        r->parent_ = nullptr;
    }
    if (isViewLoaded()) {
        transition(from, topViewController(), true, false, std::move(released));
        return;
    }
    for (auto& r : released) {
        letGo(std::move(r));
    }
}

void NavigationController::transition(ViewController* from, ViewController* to, bool forward, bool animated,
                                      std::vector<std::unique_ptr<ViewController>> released)
{
    const Rect full = container_->bounds();
    const bool visible = isVisible();
    View* toView = to ? to->view() : nullptr;
    View* fromView = from && from->isViewLoaded() ? from->view() : nullptr;
    if (visible) {
        if (from && from != to) {
            from->beginAppearance(false, animated);
        }
        if (to && to != from) {
            to->beginAppearance(true, animated);
        }
    }
    if (toView) {
        toView->setFrame(full);
        toView->setAutoresizingMask(FlexibleSize);
        if (forward || !fromView) {
            container_->addSubview(*toView);
        } else {
            container_->insertSubviewBelow(*toView, fromView);
        }
    }
    updateBar();
    auto shared = std::make_shared<std::vector<std::unique_ptr<ViewController>>>(std::move(released));
    Weak<ViewController> self(this), fromWeak(from), toWeak(to);
    auto finish = [self, fromWeak, toWeak, shared, visible, full](bool) {
        auto* nav = static_cast<NavigationController*>(self.get());
        if (nav) {
            nav->transitioning_ = false;
        }
        ViewController* f = fromWeak.get();
        ViewController* t = toWeak.get();
        // A pop during a push makes the old screen the top again; its own transition shows it, so leave it.
        const bool fromIsTopAgain = nav && f && nav->topViewController() == f;
        if (f && f != t && !fromIsTopAgain && f->isViewLoaded()) {
            (void)f->view()->removeFromSuperview();
            f->view()->setFrame(full);
        }
        if (visible) {
            if (f && f != t && !fromIsTopAgain) {
                f->endAppearance();
            }
            if (t && t != f) {
                t->endAppearance();
            }
        }
        for (auto& r : *shared) {
            letGo(std::move(r));
        }
    };
    if (!animated || !fromView || !toView || fromView == toView) {
        transitioning_ = false;
        animate(0, {}, finish);
        return;
    }
    transitioning_ = true;
    const double w = full.width();
    if (forward) {
        toView->setCenter({full.midX() + w, full.midY()});
    } else {
        toView->setCenter({full.midX() - w * ParallaxShare, full.midY()});
    }
    animate(
        PushDuration,
        [&] {
            toView->setCenter(full.center());
            fromView->setCenter({full.midX() + (forward ? -w * ParallaxShare : w), full.midY()});
        },
        finish);
}

void NavigationController::swipe(PanGestureRecognizer& pan)
{
    if (stack_.size() < 2) {
        return;
    }
    ViewController* top = stack_.back().get();
    ViewController* below = stack_[stack_.size() - 2].get();
    const Rect full = container_->bounds();
    const double w = full.width();
    const double dx = std::clamp(pan.translation(nullptr).x, 0.0, w);
    switch (pan.state()) {
    case GestureState::Began:
        swiping_ = true;
        below->view()->setFrame(full);
        container_->insertSubviewBelow(*below->view(), top->view());
        below->view()->setCenter({full.midX() - w * ParallaxShare, full.midY()});
        break;
    case GestureState::Changed:
        if (!swiping_) {
            return;
        }
        top->view()->setCenter({full.midX() + dx, full.midY()});
        below->view()->setCenter({full.midX() - w * ParallaxShare * (1 - dx / w), full.midY()});
        break;
    case GestureState::Ended:
    case GestureState::Cancelled: {
        if (!swiping_) {
            return;
        }
        swiping_ = false;
        const bool goes = pan.state() == GestureState::Ended && (dx > w / 3 || pan.velocity().x > SwipeVelocity);
        if (goes) {
            popViewController(true);
        } else {
            View* belowView = below->view();
            View* topView = top->view();
            Weak<View> weakBelow(belowView);
            animate(
                PushDuration / 2,
                [&] {
                    topView->setCenter(full.center());
                    belowView->setCenter({full.midX() - w * ParallaxShare, full.midY()});
                },
                [weakBelow, full](bool) {
                    if (View* v = weakBelow.get()) {
                        (void)v->removeFromSuperview();
                        v->setFrame(full);
                    }
                });
        }
        break;
    }
    default:
        break;
    }
}

void NavigationController::updateBar()
{
    if (!bar_) {
        return;
    }
    ViewController* top = topViewController();
    NavigationItem* previous = stack_.size() > 1 ? &stack_[stack_.size() - 2]->navigationItem() : nullptr;
    if (top) {
        Weak<ViewController> self(this);
        top->navigationItem().onChange = [self] {
            if (auto* nav = static_cast<NavigationController*>(self.get())) {
                nav->updateBar();
            }
        };
    }
    bar_->show(top ? &top->navigationItem() : nullptr, previous, stack_.size() > 1,
               [this] { popViewController(true); });
}

bool NavigationController::handleEscape()
{
    // Escape does what the bar's way back does: a screen's own left or back item may save before it goes.
    ViewController* top = topViewController();
    if (BarButtonItem* left = top ? top->navigationItem().leftItem() : nullptr; left && triggerBarItem(*left)) {
        return true;
    }
    if (stack_.size() > 1) {
        BarButtonItem* back = stack_[stack_.size() - 2]->navigationItem().backItem();
        if (back && back->customView() && triggerBarItem(*back)) {
            return true;
        }
        popViewController(true);
        return true;
    }
    return ViewController::handleEscape();
}

} // namespace ui
