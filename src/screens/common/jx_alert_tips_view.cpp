#include "screens/common/jx_alert_tips_view.h"

#include "screens/common/view_additions.h"

#include "platform/runtime/dispatch.h"
#include "platform/runtime/registry.h"
#include "platform/ui/animation.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/screen.h"
#include "platform/ui/window.h"

#include <QPainter>

#include <cmath>
#include <set>

namespace {

constexpr double DimAlpha = 0.7;
constexpr double CloseSide = 44;
constexpr double StartScale = 0.95;

/// The popups that are up: each window holds its popup until the popup has faded out.
struct AlertTipsWindows {
    std::set<std::shared_ptr<ui::Window>> windows;
};

ui::Rect screenBounds()
{
    auto* screen = ui::Screen::main();
    return screen ? screen->bounds() : ui::Rect();
}

} // namespace

JXAlertTipsView::JXAlertTipsView(const ui::Image& backgroundImage, const QString& title, int style,
                                 JXAlertTipsViewDelegate* delegate)
    : delegate_(delegate), style_(style)
{
    setBackgroundColor(ui::Color::clear());
    imageView()->setImage(backgroundImage);
    stringLabel()->setText(title);
}

JXAlertTipsView::~JXAlertTipsView() = default;

ui::Window* JXAlertTipsView::alertWindow()
{
    if (auto window = alertWindow_.lock()) {
        return window.get();
    }
    unshownWindow_ = std::make_shared<ui::Window>(screenBounds());
    unshownWindow_->setAutoresizingMask(ui::FlexibleSize);
    unshownWindow_->setBackgroundColor(ui::Color::clear());
    unshownWindow_->setUserInteractionEnabled(false);
    unshownWindow_->setTag(WindowTag);
    unshownWindow_->setLevel(ui::WindowLevel::Normal + 2);
    alertWindow_ = unshownWindow_;
    return unshownWindow_.get();
}

ui::View* JXAlertTipsView::hudView()
{
    if (hudView_ == nullptr) {
        auto hud = std::make_unique<ui::View>();
        hud->setBackgroundColor(ui::Color::clear());
        hud->setAutoresizingMask(ui::FlexibleLeftMargin | ui::FlexibleRightMargin | ui::FlexibleTopMargin |
                                 ui::FlexibleBottomMargin);
        hudView_ = addSubview(std::move(hud));
    }
    return hudView_;
}

ui::ImageView* JXAlertTipsView::imageView()
{
    if (imageView_ == nullptr) {
        imageView_ = hudView()->addSubview(std::make_unique<ui::ImageView>(ui::Rect(0, 0, 28, 28)));
    }
    return imageView_;
}

ui::Label* JXAlertTipsView::stringLabel()
{
    if (stringLabel_ == nullptr) {
        auto label = std::make_unique<ui::Label>();
        label->setTextColor(colorWithHexString(QStringLiteral("646478")).value_or(ui::Color::white()));
        label->setBackgroundColor(ui::Color::clear());
        label->setAdjustsFontSizeToFitWidth(true);
        label->setAlignment(ui::TextAlignment::Right);
        label->setFont(ui::Font::boldSystem(12));
        label->setShadow(ui::Color::black(), {0, -1});
        label->setNumberOfLines(0);
        stringLabel_ = hudView()->addSubview(std::move(label));
    }
    return stringLabel_;
}

ui::Button* JXAlertTipsView::cancelButton()
{
    if (cancelButton_ == nullptr) {
        auto button = std::make_unique<ui::Button>(ui::Rect(0, 0, 28, 28));
        button->setImage(ui::Image::named(QStringLiteral("alert_tips_close")), ui::StateNormal);
        button->setImage(ui::Image::named(QStringLiteral("alert_tips_close_press")), ui::StateHighlighted);
        button->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control& sender) { cancelClick(&sender); });
        cancelButton_ = hudView()->addSubview(std::move(button));
    }
    return cancelButton_;
}

JXAlertTipsView* JXAlertTipsView::show(std::unique_ptr<JXAlertTipsView> tips)
{
    if (!tips) {
        return nullptr;
    }
    JXAlertTipsView* shown = tips.get();
    ui::Window* window = shown->alertWindow();
    window->addSubview(std::move(tips));
    platform::shared<AlertTipsWindows>().windows.insert(std::move(shown->unshownWindow_));
    shown->show();
    return shown;
}

void JXAlertTipsView::show()
{
    ui::Window* window = alertWindow();
    if (superview() != window) {
        return; // shown through the static show, which hands the popup to its window
    }
    window->setHidden(false);
    window->setFrame(screenBounds());
    setFrame(window->bounds());
    window->setUserInteractionEnabled(true);
    setUserInteractionEnabled(true);
    const double w = width(this);
    const double h = height(this);
    const ui::Size picture = imageView()->image().size();
    hudView()->setFrame(ui::Rect(std::floor((w - picture.width) / 2), std::floor((h - picture.height) / 2),
                                 picture.width, picture.height));
    imageView()->setFrame(hudView()->bounds());
    cancelButton()->setFrame(ui::Rect(width(hudView()) - CloseSide, 0, CloseSide, CloseSide));
    stringLabel()->setFrame(ui::Rect(0, 173, 94, 24));
    hudView()->bringSubviewToFront(cancelButton());
    ui::View* hud = hudView();
    hud->setTransform(ui::Transform::scale(StartScale, StartScale));
    ui::animate(AnimationSeconds, [hud] { hud->setTransform(ui::Transform::identity()); });
}

void JXAlertTipsView::dismiss()
{
    if (dismissing_) {
        return;
    }
    dismissing_ = true;
    ui::Weak<JXAlertTipsView> self(this);
    ui::animate(
        AnimationSeconds, [this] { setAlpha(0); },
        [self](bool) {
            auto* tips = self.get();
            auto window = tips ? tips->alertWindow_.lock() : nullptr;
            if (!window) {
                return;
            }
            // The window goes on a later turn, taking the popup with it.
            window->setHidden(true);
            if (platform::Registry::current().has<AlertTipsWindows>()) {
                platform::shared<AlertTipsWindows>().windows.erase(window);
            }
            platform::mainQueue().async([window] {});
        });
}

void JXAlertTipsView::submitClick(ui::View* sender)
{
    if (auto* delegate = delegate_.get()) {
        delegate->alertTipsViewSubmitButtonClick(*this, sender);
    }
    dismiss();
}

void JXAlertTipsView::cancelClick(ui::View* sender)
{
    if (auto* delegate = delegate_.get()) {
        delegate->alertTipsViewCancelButtonClick(*this, sender);
    }
    dismiss();
}

void JXAlertTipsView::draw(QPainter& painter, const ui::Rect& rect)
{
    (void)rect;
    painter.fillRect(QRectF(0, 0, width(this), height(this)), ui::Color::black(DimAlpha).toQColor());
}
