#include "screens/common/status_hud.h"

#include "platform/runtime/dispatch.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/registry.h"
#include "platform/ui/controls.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/screen.h"
#include "platform/ui/status_bar.h"
#include "platform/ui/text_field.h"
#include "platform/ui/window.h"

#include <QPainter>
#include <QRadialGradient>
#include <QRectF>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

namespace {

constexpr double BoxCornerRadius = 10;
constexpr double BoxAlpha = 0.8;
constexpr double PlainBoxSide = 75;
constexpr double TextBoxWidth = 124;
constexpr double TextBoxHeight = 98;
constexpr double OneLineLimit = 36;
constexpr double FaceSide = 28;
constexpr double SpinnerSide = 37;
constexpr double BlackMaskAlpha = 0.5;
constexpr double GradientMaskAlpha = 0.75;
const char* const TimeOutText = "网络异常";

int networkIndicatorHolders = 0;

platform::Clock::Duration seconds(double s)
{
    return std::chrono::duration_cast<platform::Clock::Duration>(std::chrono::duration<double>(s));
}

/// The shared HUD of the current app.
struct SharedStatusHUD {
    std::unique_ptr<StatusHUD> hud = std::make_unique<StatusHUD>();
};

QString faceImage(HUDDismissType type)
{
    switch (type) {
    case HUDDismissType::Failure:
        return QStringLiteral("fc_failureface.png");
    case HUDDismissType::Success:
        return QStringLiteral("fc_successface.png");
    case HUDDismissType::Warning:
        return QStringLiteral("Exclamationmark.png");
    default:
        return {};
    }
}

ui::Rect screenRect()
{
    auto* screen = ui::Screen::main();
    const ui::Size s = screen ? screen->size() : ui::Size{};
    return {0, 0, std::min(s.width, s.height), std::max(s.width, s.height)};
}

} // namespace

StatusHUD::StatusHUD() : ui::View(ui::Screen::main() ? ui::Screen::main()->bounds() : ui::Rect())
{
    setAlpha(0);
    setBackgroundColor(ui::Color::clear());
    setUserInteractionEnabled(false);
    setAutoresizingMask(ui::FlexibleSize);
}

StatusHUD::~StatusHUD()
{
    setNetworkIndicator(false);
    fadeOutTimer_.cancel();
    if (superview() != nullptr && superview() == overlayWindow_.get()) {
        (void)removeFromSuperview();
    }
}

// ---- The shared HUD ----------------------------------------------------------------------------------------

StatusHUD& StatusHUD::sharedView()
{
    return *platform::shared<SharedStatusHUD>().hud;
}

void StatusHUD::show()
{
    sharedView().showInView(nullptr, {}, HUDMaskType::None, false, true);
}
void StatusHUD::show(const QString& status)
{
    sharedView().showInView(nullptr, status, HUDMaskType::None, false, true);
}
void StatusHUD::show(HUDMaskType maskType)
{
    sharedView().showInView(nullptr, {}, maskType, false, true);
}

void StatusHUD::show(const QString& status, HUDMaskType maskType)
{
    sharedView().showInView(nullptr, status, maskType, false, true);
}

void StatusHUD::show(const QString& status, HUDMaskType maskType, bool withTimeout)
{
    sharedView().showInView(nullptr, status, maskType, false, withTimeout);
}

void StatusHUD::showWithNetworkIndicator(const QString& status, bool networkIndicator)
{
    sharedView().showInView(nullptr, status, HUDMaskType::None, networkIndicator, true);
}

void StatusHUD::showWithNetworkIndicator(HUDMaskType maskType, bool networkIndicator)
{
    sharedView().showInView(nullptr, {}, maskType, networkIndicator, true);
}

void StatusHUD::showWithNetworkIndicator(const QString& status, HUDMaskType maskType, bool networkIndicator)
{
    sharedView().showInView(nullptr, status, maskType, networkIndicator, true);
}

void StatusHUD::showSuccessWithStatus(const QString& status, double duration)
{
    show();
    sharedView().dismissWithStatus(status, HUDDismissType::Success, duration);
}

void StatusHUD::showErrorWithStatus(const QString& status, double duration)
{
    show();
    sharedView().dismissWithStatus(status, HUDDismissType::Failure, duration);
}

void StatusHUD::showTextWithStatus(const QString& status, double duration)
{
    show();
    sharedView().dismissWithStatus(status, HUDDismissType::TextOnly, duration);
}

void StatusHUD::showWarningWithStatus(const QString& status, double duration)
{
    show();
    sharedView().dismissWithStatus(status, HUDDismissType::Warning, duration);
}

void StatusHUD::setStatus(const QString& status)
{
    sharedView().layout(status, HUDDismissType::StatusUpdate);
}
void StatusHUD::dismiss()
{
    sharedView().hide();
}

void StatusHUD::dismissWithSuccess(const QString& status, double afterDelay)
{
    sharedView().dismissWithStatus(status, HUDDismissType::Success, afterDelay);
}

void StatusHUD::dismissWithError(const QString& status, double afterDelay)
{
    sharedView().dismissWithStatus(status, HUDDismissType::Failure, afterDelay);
}

void StatusHUD::dismissTextWithStatus(const QString& status, double afterDelay)
{
    sharedView().dismissWithStatus(status, HUDDismissType::TextOnly, afterDelay);
}

void StatusHUD::dismissWarningWithStatus(const QString& status, double afterDelay)
{
    sharedView().dismissWithStatus(status, HUDDismissType::Warning, afterDelay);
}

bool StatusHUD::isVisible()
{
    return platform::Registry::current().has<SharedStatusHUD>() && sharedView().visible();
}

// ---- Per-view HUDs -----------------------------------------------------------------------------------------

StatusHUD* StatusHUD::makeInView(ui::View* view, const QString& status, HUDMaskType maskType, bool withTimeout)
{
    auto hud = std::make_unique<StatusHUD>();
    StatusHUD* raw = hud.get();
    if (view == nullptr) {
        return nullptr;
    }
    // The view owns the HUD from the moment it is shown; until then the queued show holds it.
    ui::Weak<ui::View> target(view);
    auto pending = std::make_shared<std::unique_ptr<StatusHUD>>(std::move(hud));
    platform::mainQueue().async([target, pending, status, maskType, withTimeout] {
        auto* host = target.get();
        if (host == nullptr || !*pending) {
            return;
        }
        StatusHUD* shown = host->addSubview(std::move(*pending));
        shown->showNow(host, status, maskType, false, withTimeout);
    });
    return raw;
}

StatusHUD* StatusHUD::showInView(ui::View* view, const QString& status)
{
    return makeInView(view, status, HUDMaskType::None, true);
}

StatusHUD* StatusHUD::showInView(ui::View* view, HUDMaskType maskType)
{
    return makeInView(view, {}, maskType, true);
}

StatusHUD* StatusHUD::showInView(ui::View* view, const QString& status, HUDMaskType maskType)
{
    return makeInView(view, status, maskType, true);
}

StatusHUD* StatusHUD::showInView(ui::View* view, const QString& status, HUDMaskType maskType, bool withTimeout)
{
    return makeInView(view, status, maskType, withTimeout);
}

namespace {

StatusHUD* showThenResult(ui::View* view, const QString& status, double duration, HUDDismissType type, HUDMaskType mask,
                          bool timeout)
{
    StatusHUD* hud = StatusHUD::showInView(view, {}, mask, timeout);
    if (hud != nullptr) {
        hud->dismissWithStatus(status, type, duration);
    }
    return hud;
}

} // namespace

StatusHUD* StatusHUD::showSuccessInView(ui::View* view, const QString& status, double duration)
{
    return showThenResult(view, status, duration, HUDDismissType::Success, HUDMaskType::None, true);
}

StatusHUD* StatusHUD::showErrorInView(ui::View* view, const QString& status, double duration)
{
    return showThenResult(view, status, duration, HUDDismissType::Failure, HUDMaskType::None, true);
}

StatusHUD* StatusHUD::showWarningInView(ui::View* view, const QString& status, double duration)
{
    return showThenResult(view, status, duration, HUDDismissType::Warning, HUDMaskType::None, true);
}

StatusHUD* StatusHUD::showTextInView(ui::View* view, const QString& status, double duration)
{
    return showThenResult(view, status, duration, HUDDismissType::TextOnly, HUDMaskType::None, true);
}

StatusHUD* StatusHUD::showTextInView(ui::View* view, const QString& status, double duration, HUDMaskType maskType)
{
    return showThenResult(view, status, duration, HUDDismissType::TextOnly, maskType, false);
}

StatusHUD* StatusHUD::HUDForView(ui::View* view)
{
    if (view == nullptr) {
        return nullptr;
    }
    const auto& children = view->subviews();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if (auto* hud = dynamic_cast<StatusHUD*>(*it)) {
            return hud;
        }
    }
    return nullptr;
}

void StatusHUD::forView(ui::View* view, std::function<void(StatusHUD*)> action)
{
    ui::Weak<ui::View> target(view);
    platform::mainQueue().async([target, action = std::move(action)] {
        if (auto* host = target.get()) {
            action(HUDForView(host));
        }
    });
}

void StatusHUD::dismissForView(ui::View* view)
{
    forView(view, [](StatusHUD* hud) {
        if (hud != nullptr) {
            hud->hide();
        }
    });
}

void StatusHUD::setStatusForView(ui::View* view, const QString& status)
{
    forView(view, [status](StatusHUD* hud) {
        if (hud != nullptr) {
            hud->layout(status, HUDDismissType::StatusUpdate);
        }
    });
}

void StatusHUD::dismissWithSuccessForView(ui::View* view, const QString& status, double afterDelay)
{
    forView(view, [status, afterDelay](StatusHUD* hud) {
        if (hud != nullptr) {
            hud->dismissWithStatus(status, HUDDismissType::Success, afterDelay);
        }
    });
}

void StatusHUD::dismissWithErrorForView(ui::View* view, const QString& status)
{
    ui::Weak<ui::View> target(view);
    forView(view, [status, target](StatusHUD* hud) {
        if (hud != nullptr) {
            hud->dismissWithStatus(status, HUDDismissType::Failure, DefaultDismissDelay);
        } else {
            showErrorInView(target.get(), status);
        }
    });
}

void StatusHUD::dismissWithErrorForView(ui::View* view, const QString& status, double afterDelay)
{
    forView(view, [status, afterDelay](StatusHUD* hud) {
        if (hud != nullptr) {
            hud->dismissWithStatus(status, HUDDismissType::Failure, afterDelay);
        }
    });
}

void StatusHUD::dismissTextWithStatusForView(ui::View* view, const QString& status, double afterDelay)
{
    forView(view, [status, afterDelay](StatusHUD* hud) {
        if (hud != nullptr) {
            hud->dismissWithStatus(status, HUDDismissType::TextOnly, afterDelay);
        }
    });
}

void StatusHUD::dismissWarningWithStatusForView(ui::View* view, const QString& status, double afterDelay)
{
    forView(view, [status, afterDelay](StatusHUD* hud) {
        if (hud != nullptr) {
            hud->dismissWithStatus(status, HUDDismissType::Warning, afterDelay);
        }
    });
}

// ---- One HUD -----------------------------------------------------------------------------------------------

void StatusHUD::later(std::function<void(StatusHUD&)> body)
{
    ui::Weak<StatusHUD> self(this);
    platform::mainQueue().async([self, body = std::move(body)] {
        if (auto* hud = self.get()) {
            body(*hud);
        }
    });
}

void StatusHUD::showInView(ui::View* view, const QString& status, HUDMaskType maskType, bool networkIndicator,
                           bool withTimeOut)
{
    ui::Weak<ui::View> target(view);
    const bool inView = view != nullptr;
    later([=](StatusHUD& hud) {
        ui::View* host = target.get();
        if (inView && host == nullptr) {
            return;
        }
        hud.showNow(host, status, maskType, networkIndicator, withTimeOut);
    });
}

void StatusHUD::showNow(ui::View* view, const QString& status, HUDMaskType maskType, bool networkIndicator,
                        bool withTimeOut)
{
    ui::View* target = view;
    if (view != nullptr) {
        if (overlayWindow_) {
            overlayWindow_->setHidden(true);
        }
        setFrame(view->bounds());
    } else {
        ui::Window* window = overlayWindow();
        window->setHidden(false);
        setFrame(screenRect());
        window->setFrame(screenRect());
        target = window;
    }
    if (superview() != target) {
        if (superview() != nullptr) {
            // Only the shared HUD moves between hosts; the overlay window merely borrows it.
            (void)removeFromSuperview();
        }
        if (target == overlayWindow_.get()) {
            target->addSubview(*this);
        }
    }
    fadeOutTimer_.cancel();
    setNetworkIndicator(networkIndicator);
    imageView()->setHidden(true);
    maskType_ = maskType;
    layout(status, HUDDismissType::StatusUpdate);
    spinnerView()->startAnimating();
    const bool blocks = maskType != HUDMaskType::None;
    if (overlayWindow_) {
        overlayWindow_->setUserInteractionEnabled(blocks);
    }
    setUserInteractionEnabled(blocks);
    positionHUD();
    if (alpha() != 1) {
        registerNotifications();
        setAlpha(1);
    }
    contentDidChange();
    setNeedsDisplay();
    if (withTimeOut) {
        ui::Weak<StatusHUD> self(this);
        fadeOutTimer_ = platform::Timer::after(seconds(TimeOutSeconds), [self] {
            if (auto* hud = self.get()) {
                hud->dismissWithTimeOutError();
            }
        });
    }
}

void StatusHUD::dismissWithStatus(const QString& status, HUDDismissType type, double delay)
{
    later([=](StatusHUD& hud) {
        if (hud.alpha() != 1) {
            return;
        }
        hud.setNetworkIndicator(false);
        const QString face = faceImage(type);
        if (!face.isEmpty()) {
            hud.imageView()->setImage(ui::Image::named(face));
            hud.imageView()->setHidden(false);
        } else if (type == HUDDismissType::TextOnly) {
            hud.imageView()->setImage({});
            hud.imageView()->setHidden(true);
        }
        hud.layout(status, type);
        hud.spinnerView()->stopAnimating();
        hud.setNeedsDisplay();
        ui::Weak<StatusHUD> self(&hud);
        hud.fadeOutTimer_ = platform::Timer::after(seconds(delay), [self] {
            if (auto* alive = self.get()) {
                alive->hide();
            }
        });
    });
}

void StatusHUD::dismissWithTimeOutError()
{
    dismissWithStatus(QString::fromUtf8(TimeOutText), HUDDismissType::Failure, DefaultDismissDelay);
}

void StatusHUD::hide()
{
    later([](StatusHUD& hud) {
        hud.setNetworkIndicator(false);
        hud.setAlpha(0);
        hud.observers_.clear();
        hud.fadeOutTimer_.cancel();
        if (hud.hudView_ != nullptr) {
            (void)hud.hudView_->removeFromSuperview();
            hud.hudView_ = nullptr;
            hud.stringLabel_ = nullptr;
            hud.imageView_ = nullptr;
            hud.spinnerView_ = nullptr;
        }
        const bool inOverlay = hud.superview() != nullptr && hud.superview() == hud.overlayWindow_.get();
        if (inOverlay) {
            (void)hud.removeFromSuperview();
        }
        hud.overlayWindow_.reset();
        if (!inOverlay) {
            hud.releaseFromView();
        }
        if (auto* screen = ui::Screen::main()) {
            const auto windows = screen->windows();
            for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
                if ((*it)->level() == ui::WindowLevel::Normal && !(*it)->isHidden()) {
                    (*it)->makeKey();
                    break;
                }
            }
        }
    });
}

void StatusHUD::releaseFromView()
{
    if (superview() == nullptr) {
        return;
    }
    // A per-view HUD belongs to its view: it leaves now and is destroyed on a later turn.
    auto detached = removeFromSuperview();
    if (detached) {
        platform::mainQueue().async([kept = std::shared_ptr<ui::View>(detached.release())] {});
    }
}

void StatusHUD::layout(const QString& status, HUDDismissType type)
{
    ui::Label* label = stringLabel();
    double w = PlainBoxSide;
    double h = PlainBoxSide;
    ui::Rect labelFrame;
    const bool hasStatus = !status.isEmpty();
    if (hasStatus) {
        const ui::Font font = label->font();
        const ui::Size text = font.measure(status, {TextBoxWidth, TextBoxHeight}, ui::LineBreak::WordWrap);
        const double tw = text.width;
        const double th = text.height;
        if (th <= OneLineLimit) {
            w = TextBoxWidth;
            h = TextBoxHeight;
            const double h1 = std::floor(font.measure(QStringLiteral("test"), {200, 300}).height);
            const double h2 = font.measure(QStringLiteral("test\n|W|"), {200, 300}).height;
            const double lh = std::min(th, h2);
            labelFrame = lh > h1 ? ui::Rect(12, 58, 100, lh) : ui::Rect(0, 66, 124, lh);
        } else {
            const double base = tw > TextBoxWidth ? std::ceil(tw * 0.5) * 2 : TextBoxWidth;
            w = base + 30;
            h = th + 80;
            labelFrame = ui::Rect(12, 66, base + 3, th);
        }
    }
    ui::View* box = hudView();
    box->setBounds(ui::Rect(0, 0, w, h));
    imageView()->setCenter(hasStatus ? ui::Point{w * 0.5, 36} : ui::Point{w * 0.5, h * 0.5});
    label->setHidden(false);
    label->setText(status);
    label->setFrame(labelFrame);
    const double cx = std::ceil(w * 0.5) + 0.5;
    spinnerView()->setCenter(hasStatus ? ui::Point{cx, 37.5} : ui::Point{cx, std::ceil(h * 0.5) + 0.5});
    if (type == HUDDismissType::TextOnly) {
        label->setCenter({cx, std::ceil(h * 0.5) + 0.5});
    }
}

void StatusHUD::positionHUD(const QVariantMap* keyboardInfo, const QString& notification)
{
    const ui::Rect b = bounds();
    if (superview() == nullptr || superview() != overlayWindow_.get()) {
        moveToPoint({b.width() * 0.5, std::floor(b.height() * 0.45)}, 0);
        return;
    }
    auto* screen = ui::Screen::main();
    const int o = screen ? int(screen->orientation()) : 1;
    const bool upright = o == 1 || o == 2;
    double k = 0;
    if (keyboardInfo != nullptr && (notification == QLatin1String(ui::KeyboardNotification::WillShow) ||
                                    notification == QLatin1String(ui::KeyboardNotification::DidShow))) {
        const QRectF begin = keyboardInfo->value(QStringLiteral("frameBegin")).toRectF();
        k = upright ? begin.height() : begin.width();
    } else if (keyboardInfo == nullptr) {
        k = visibleKeyboardHeight();
    }
    double W = b.width();
    double H = b.height();
    double statusBarHeight = 20;
    if (!upright) {
        std::swap(W, H);
    }
    double active = H;
    if (k > 0) {
        active += 2 * statusBarHeight;
    }
    const double y = std::floor((active - k) * 0.45);
    const double x = W * 0.5;
    const double pi = std::numbers::pi;
    switch (o) {
    case 4:
        moveToPoint({y, x}, -pi / 2);
        break;
    case 3:
        moveToPoint({H - y, x}, pi / 2);
        break;
    case 2:
        moveToPoint({x, H - y}, pi);
        break;
    default:
        moveToPoint({x, y}, 0);
        break;
    }
}

void StatusHUD::moveToPoint(ui::Point center, double angle)
{
    ui::View* box = hudView();
    box->setTransform(ui::Transform::rotation(angle));
    box->setCenter(center);
}

void StatusHUD::registerNotifications()
{
    observers_.clear();
    auto& center = platform::NotificationCenter::defaultCenter();
    for (const char* name :
         {ui::kOrientationDidChangeNotification, ui::KeyboardNotification::WillShow, ui::KeyboardNotification::DidShow,
          ui::KeyboardNotification::WillHide, ui::KeyboardNotification::DidHide}) {
        ui::Weak<StatusHUD> self(this);
        observers_.push_back(center.addObserver(QString::fromLatin1(name), [self](const platform::Notification& n) {
            if (auto* hud = self.get()) {
                hud->positionHUD(&n.userInfo, n.name);
            }
        }));
    }
}

void StatusHUD::setNetworkIndicator(bool on)
{
    if (showNetworkIndicator_ == on) {
        return;
    }
    showNetworkIndicator_ = on;
    networkIndicatorHolders += on ? 1 : -1;
    if (ui::Screen* screen = ui::Screen::main()) {
        screen->statusBar().setNetworkActivityIndicatorVisible(networkIndicatorHolders > 0);
    }
}

bool StatusHUD::isNetworkActivityIndicatorVisible()
{
    return networkIndicatorHolders > 0;
}

ui::Window* StatusHUD::overlayWindow()
{
    if (!overlayWindow_) {
        overlayWindow_ = std::make_unique<ui::Window>(screenRect());
        overlayWindow_->setAutoresizingMask(ui::FlexibleSize);
        overlayWindow_->setBackgroundColor(ui::Color::clear());
        overlayWindow_->setUserInteractionEnabled(false);
        overlayWindow_->setLevel(ui::WindowLevel::Normal + 1);
    }
    return overlayWindow_.get();
}

ui::View* StatusHUD::hudView()
{
    if (hudView_ == nullptr) {
        auto box = std::make_unique<ui::View>();
        box->setCornerRadius(BoxCornerRadius);
        box->setBackgroundColor(ui::Color::black(BoxAlpha));
        box->setAutoresizingMask(ui::FlexibleLeftMargin | ui::FlexibleRightMargin | ui::FlexibleTopMargin |
                                 ui::FlexibleBottomMargin);
        hudView_ = addSubview(std::move(box));
    }
    return hudView_;
}

ui::Label* StatusHUD::stringLabel()
{
    if (stringLabel_ == nullptr) {
        auto label = std::make_unique<ui::Label>();
        label->setTextColor(ui::Color::white());
        label->setBackgroundColor(ui::Color::clear());
        label->setAdjustsFontSizeToFitWidth(true);
        label->setAlignment(ui::TextAlignment::Center);
        label->setFont(ui::Font::boldSystem(14));
        label->setShadow(ui::Color::black(), {0, -1});
        label->setNumberOfLines(0);
        stringLabel_ = hudView()->addSubview(std::move(label));
    }
    return stringLabel_;
}

ui::ImageView* StatusHUD::imageView()
{
    if (imageView_ == nullptr) {
        imageView_ = hudView()->addSubview(std::make_unique<ui::ImageView>(ui::Rect(0, 0, FaceSide, FaceSide)));
    }
    return imageView_;
}

ui::ActivityIndicator* StatusHUD::spinnerView()
{
    if (spinnerView_ == nullptr) {
        auto spinner = std::make_unique<ui::ActivityIndicator>(ui::SpinnerStyle::WhiteLarge);
        spinner->setHidesWhenStopped(true);
        spinner->setBounds(ui::Rect(0, 0, SpinnerSide, SpinnerSide));
        spinnerView_ = hudView()->addSubview(std::move(spinner));
    }
    return spinnerView_;
}

bool StatusHUD::hasCustomDrawing() const
{
    return maskType_ == HUDMaskType::Black || maskType_ == HUDMaskType::Gradient;
}

void StatusHUD::draw(QPainter& painter, const ui::Rect& rect)
{
    (void)rect;
    const ui::Rect b = bounds();
    const QRectF area(0, 0, b.width(), b.height());
    if (maskType_ == HUDMaskType::Black) {
        painter.fillRect(area, ui::Color::black(BlackMaskAlpha).toQColor());
    } else if (maskType_ == HUDMaskType::Gradient) {
        const double radius = std::min(b.width(), b.height());
        QRadialGradient gradient(area.center(), radius);
        gradient.setColorAt(0, ui::Color::black(0).toQColor());
        gradient.setColorAt(1, ui::Color::black(GradientMaskAlpha).toQColor());
        gradient.setSpread(QGradient::PadSpread);
        painter.fillRect(area, gradient);
    }
}
