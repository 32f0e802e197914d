#include "screens/common/hint_bar_view.h"

#include "screens/common/view_animation_factory.h"

#include "platform/runtime/dispatch.h"
#include "platform/ui/animation.h"
#include "platform/ui/button.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/screen.h"
#include "platform/ui/window.h"

#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

constexpr double QuickSeconds = 0.3;
constexpr double SwirlSeconds = 0.7;
constexpr double CentreDropSeconds = 0.5;
constexpr double PermanentSlideSeconds = 0.3;
constexpr double CloseButtonSide = 40;
constexpr double ContentHintTopCentre = 84;

platform::Clock::Duration seconds(double s)
{
    return std::chrono::duration_cast<platform::Clock::Duration>(std::chrono::duration<double>(s));
}

double screenWidth()
{
    auto* screen = ui::Screen::main();
    return screen ? screen->bounds().width() : 0;
}

/// A view leaves its owner now and is destroyed on a later turn, so it may go from its own callback.
void removeLater(ui::View* view)
{
    if (view == nullptr || view->superview() == nullptr) {
        return;
    }
    auto detached = view->removeFromSuperview();
    if (detached) {
        platform::mainQueue().async([kept = std::shared_ptr<ui::View>(detached.release())] {});
    }
}

ui::Rect boundsOf(ui::View* view)
{
    return view ? view->bounds() : ui::Rect();
}

} // namespace

// ---- HintBarView -------------------------------------------------------------------------------------------

HintBarView::HintBarView() : HintBarView(ui::Rect()) {}

HintBarView::HintBarView(const ui::Rect& frame) : ui::View(frame)
{
    maximumWidth_ = float(screenWidth());
    setBackgroundColor(ui::Color::clear());
    setClipsToBounds(true);
    setUserInteractionEnabled(true);
}

HintBarView::~HintBarView() = default;

void HintBarView::setSpanWidthWeight(float weight)
{
    weight = std::min(weight, 1.0f);
    spanWidthWeight_ = weight < 0.1f ? 0.1f : weight;
}

void HintBarView::setBackgroundImage(const ui::Image& image)
{
    backgroundImage_ = image;
    contentDidChange();
    setNeedsDisplay();
}

void HintBarView::draw(QPainter& painter, const ui::Rect& rect)
{
    (void)rect;
    backgroundImage_.draw(painter, ui::Rect(ui::Point{0, 0}, bounds().size));
}

ui::ImageView* HintBarView::imageViewTitleIcon()
{
    if (imageViewTitleIcon_ == nullptr) {
        const ui::Rect f = frame();
        const double height = std::min(buttonImage_.size().height, double(maximumHeight_));
        auto view = std::make_unique<ui::ImageView>(
            ui::Rect(horizontalMargin_, 0, f.width() - 2.0 * horizontalMargin_, height));
        view->setBackgroundColor(ui::Color::clear());
        view->setImage(buttonImage_);
        view->setContentMode(ui::ContentMode::ScaleToFill);
        imageViewTitleIcon_ = addSubview(std::move(view));
    }
    return imageViewTitleIcon_;
}

ui::Label* HintBarView::labelTitle()
{
    if (labelTitle_ == nullptr) {
        const ui::Rect f = frame();
        const double pictureHeight = imageViewTitleIcon()->frame().height();
        auto label =
            std::make_unique<ui::Label>(ui::Rect(4, 0, f.width() - 8, pictureHeight > 0 ? pictureHeight : f.height()));
        label->setAutoresizingMask(ui::FlexibleWidth);
        label->setBackgroundColor(ui::Color::clear());
        label->setFont(ui::Font::boldSystem(12));
        label->setTextColor(textColor_);
        label->setAlignment(ui::TextAlignment::Center);
        label->setNumberOfLines(1);
        label->setAdjustsFontSizeToFitWidth(true);
        label->setText(hintTitle_);
        label->setUserInteractionEnabled(false);
        labelTitle_ = addSubview(std::move(label));
    }
    return labelTitle_;
}

ui::Button* HintBarView::submitButton()
{
    if (submitButton_ == nullptr) {
        const ui::Rect f = frame();
        auto button = std::make_unique<ui::Button>(ui::Rect(f.width() / 2, f.height() - 10, 0, 0));
        button->setTitle(QStringLiteral("去看看"));
        button->setFont(ui::Font::system(17));
        button->setTitleColor(ui::Color::rgb(232, 56, 33));
        button->setBackgroundColor(ui::Color::clear());
        button->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { dismissAndSubmit(); });
        submitButton_ = addSubview(std::move(button));
    }
    return submitButton_;
}

ui::Button* HintBarView::cancelButton()
{
    if (cancelButton_ == nullptr) {
        auto button = std::make_unique<ui::Button>(ui::Rect(0, 0, CloseButtonSide, CloseButtonSide));
        button->setImage(buttonCancelImage_, ui::StateNormal);
        button->setImage(buttonCancelImage_, ui::StateHighlighted);
        button->setTitleColor(ui::Color::rgb(120, 58, 9));
        button->setFont(ui::Font::system(17));
        button->setBackgroundColor(ui::Color::clear());
        button->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { dismissAndCancel(); });
        cancelButton_ = addSubview(std::move(button));
    }
    return cancelButton_;
}

ui::Window* HintBarView::overlayWindow()
{
    if (!overlayWindow_) {
        auto* screen = ui::Screen::main();
        overlayWindow_ = std::make_unique<ui::Window>(screen ? screen->bounds() : ui::Rect());
        overlayWindow_->setAutoresizingMask(ui::FlexibleSize);
        overlayWindow_->setBackgroundColor(ui::Color::clear());
        overlayWindow_->setUserInteractionEnabled(false);
        overlayWindow_->setLevel(ui::WindowLevel::Normal + 1);
        auto dim = std::make_unique<ui::View>(overlayWindow_->frame());
        dim->setAutoresizingMask(ui::FlexibleSize);
        dim->setBackgroundColor(ui::Color::black(0.6));
        hudView_ = overlayWindow_->addSubview(std::move(dim));
    }
    return overlayWindow_.get();
}

ui::View* HintBarView::hudView()
{
    (void)overlayWindow();
    return hudView_;
}

void HintBarView::createSubviews()
{
    if (hadCreateSubView_) {
        return;
    }
    hadCreateSubView_ = true;
    imageViewTitleIcon()->setHidden(false);
    labelTitle()->setHidden(false);
    submitButton()->setHidden(true);
    cancelButton()->setHidden(true);
}

HintBarView* HintBarView::showInView(std::unique_ptr<HintBarView> bar, ui::View* view, double duration,
                                     const QString& title)
{
    if (!bar || view == nullptr) {
        return nullptr;
    }
    HintBarView* shown = view->addSubview(std::move(bar));
    view->bringSubviewToFront(shown);
    shown->show(duration, title);
    return shown;
}

void HintBarView::show(double duration, const QString& title)
{
    scheduleDismiss(duration);
    hintTitle_ = title;
    show();
}

HintBarView* HintBarView::permanentShowInView(std::unique_ptr<HintBarView> bar, ui::View* view, double duration,
                                              const QString& title)
{
    (void)duration;
    if (!bar || view == nullptr) {
        return nullptr;
    }
    HintBarView* shown = view->addSubview(std::move(bar));
    view->bringSubviewToFront(shown);
    shown->slidInStyle_ = 1;
    shown->slidOutStyle_ = 1;
    shown->slidInTimeIntervals_ = float(PermanentSlideSeconds);
    shown->allowGestureTap_ = true;
    shown->hintTitle_ = title;
    shown->show();
    return shown;
}

void HintBarView::scheduleDismiss(double duration)
{
    ui::Weak<HintBarView> self(this);
    dismissTimer_ = platform::Timer::after(seconds(duration), [self] {
        if (auto* bar = self.get()) {
            bar->dismiss();
        }
    });
}

void HintBarView::updateTipTitle(const QString& text)
{
    hintTitle_ = text;
    labelTitle()->setText(text);
}

void HintBarView::show()
{
    ui::View* parent = superview();
    const ui::Rect s = boundsOf(parent);
    const double h = maximumHeight_;
    setFrame(ui::Rect(0, 0, screenWidth(), h));
    if (auto* mask = maskView_.get()) {
        mask->setFrame(s);
        mask->setUserInteractionEnabled(false);
    }
    createSubviews();
    labelTitle()->setText(hintTitle_);
    labelTitle()->setTextColor(textColor_);
    if (!allowGestureTap_ && !tapInstalled_) {
        tapInstalled_ = true;
        ui::Weak<HintBarView> self(this);
        addGestureRecognizer(std::make_unique<ui::TapGestureRecognizer>([self](ui::GestureRecognizer& tap) {
            if (auto* bar = self.get()) {
                bar->topViewTapped(tap);
            }
        }));
    }
    const double w = s.width() * spanWidthWeight_;
    const double x = (s.width() - w) / 2;
    const ui::Rect parentFrame = parent ? parent->frame() : ui::Rect();
    ui::ImageView* picture = imageViewTitleIcon();
    ui::Label* title = labelTitle();
    switch (orientation_) {
    case 1: {
        setFrame(ui::Rect(x, s.y() + s.height() - h + bottomMargin_, w, h));
        boundary_ = std::make_unique<ui::View>(
            ui::Rect(parentFrame.x(), parentFrame.y(), parentFrame.width(), parentFrame.height() + bottomMargin_));
        if (bPresentAnimation_) {
            enter(boundary_.get(), DirectionBottom, slidInTimeIntervals_);
        }
        break;
    }
    case 0: {
        setFrame(ui::Rect(x, -topMargin_, w, h));
        const double pictureHeight = std::min(buttonImage_.size().height, h);
        picture->setFrame(ui::Rect(horizontalMargin_, 0, w - 2.0 * horizontalMargin_, pictureHeight));
        title->setFrame(ui::Rect(4, 0, w - 8, pictureHeight > 0 ? pictureHeight : h));
        boundary_ = std::make_unique<ui::View>(
            ui::Rect(parentFrame.x(), parentFrame.y(), parentFrame.width(), parentFrame.height() - topMargin_));
        if (bPresentAnimation_) {
            enter(boundary_.get(), DirectionTop, QuickSeconds);
        }
        break;
    }
    case 2: {
        const ui::Rect f((s.width() - maximumWidth_) / 2, s.y() + (s.height() - h) / 2, maximumWidth_, h);
        setFrame(f);
        picture->setFrame(ui::Rect(ui::Point{15, 13}, picture->image().size()));
        const double textHeight = ui::Font::system(17).measure(hintTitle_, {1000, 40}).height + 2;
        title->setFrame(ui::Rect(30, 67, f.width() - 60, textHeight));
        title->setAlignment(ui::TextAlignment::Left);
        animationDropInWithDuration(this, CentreDropSeconds);
        break;
    }
    default: {
        const ui::Rect f((s.width() - maximumWidth_) / 2, s.y() + (s.height() - h) / 2, maximumWidth_, h);
        setFrame(f);
        const ui::Size image = picture->image().size();
        picture->setFrame(ui::Rect((f.width() - image.width) / 2, 10, image.width, image.height));
        const ui::Size text = ui::Font::system(17).measure(hintTitle_, {200, 200});
        title->setFrame(
            ui::Rect((f.width() - text.width) / 2, picture->frame().y() + image.height - 10, text.width, text.height));
        break;
    }
    }
    if (hintViewStyle_ == 1) {
        const double side = title->frame().height();
        ui::Button* close = cancelButton();
        close->setHidden(false);
        close->setFrame(ui::Rect(picture->frame().width() - side, 0, side, side));
        bringSubviewToFront(close);
    }
}

void HintBarView::enter(ui::View* boundary, int direction, double slideSeconds)
{
    switch (presentationAnimation_) {
    case 0:
        animationFadeInWithDuration(this, QuickSeconds);
        break;
    case 1:
        animationDropInWithDuration(this, QuickSeconds);
        break;
    case 2:
        animationSwirlInWithDuration(this, SwirlSeconds);
        break;
    case 3:
        animationSlideInWithDirection(this, direction, boundary, slideSeconds, slidInStyle_);
        break;
    case 4:
        animationBounceInWithDirection(this, direction, boundary, QuickSeconds);
        break;
    default:
        break;
    }
}

void HintBarView::dismiss()
{
    if (isDismissing_) {
        return;
    }
    isDismissing_ = true;
    dismissTimer_.cancel();
    ViewAnimationDelegate done;
    done.delegate = this;
    done.stopSelector = [this](const ui::Animation&, ui::View*) { dismissAnimationCompleted(); };
    const bool low = orientation_ == 1 || orientation_ == 2;
    ui::View* boundary = superview();
    switch (presentationAnimation_) {
    case 0:
        animationFadeOutWithDuration(this, QuickSeconds, done);
        break;
    case 1:
        animationDropOutWithDuration(this, low ? CentreDropSeconds : QuickSeconds, done);
        break;
    case 2:
        animationSwirlOutWithDuration(this, SwirlSeconds, done);
        break;
    case 3:
        animationSlideOutWithDirection(this, low ? DirectionBottom : DirectionTop, boundary, QuickSeconds,
                                       slidOutStyle_, done);
        break;
    case 4:
        animationBounceOutWithDirection(this, low ? DirectionBottom : DirectionTop, boundary, QuickSeconds, done);
        break;
    default:
        break; // the bar stays until its owner removes it
    }
}

void HintBarView::dismissAndSubmit()
{
    dismiss();
    bSubmit_ = true;
}

void HintBarView::dismissAndCancel()
{
    dismiss();
}

void HintBarView::topViewTapped(ui::GestureRecognizer& recognizer)
{
    if (!allowGestureTap_ && recognizer.state() == ui::GestureState::Ended) {
        if (auto* bar = dynamic_cast<HintBarView*>(recognizer.view())) {
            bar->dismiss();
        }
    }
}

void HintBarView::dismissAnimationCompleted()
{
    if (auto* delegate = delegate_.get()) {
        delegate->dismissedHintView(*this);
    }
    overlayWindow_.reset();
    hudView_ = nullptr;
    removeLater(this);
}

// ---- ContentHintView ---------------------------------------------------------------------------------------

ContentHintView::ContentHintView(std::unique_ptr<ui::View> contentView)
    : ui::View(contentView ? contentView->frame() : ui::Rect())
{
    if (contentView) {
        contentView_ = addSubview(std::move(contentView));
    }
}

ContentHintView* ContentHintView::showInView(std::unique_ptr<ContentHintView> hint, ui::View* view, double duration,
                                             bool tapDismiss)
{
    if (!hint || view == nullptr) {
        return nullptr;
    }
    hint->tapDismiss_ = tapDismiss;
    ContentHintView* shown = view->addSubview(std::move(hint));
    shown->setCenter({shown->center().x, ContentHintTopCentre});
    view->bringSubviewToFront(shown);
    shown->show(duration);
    return shown;
}

void ContentHintView::show(double duration)
{
    show();
    if (duration > 0) {
        ui::Weak<ContentHintView> self(this);
        dismissTimer_ = platform::Timer::after(seconds(duration), [self] {
            if (auto* hint = self.get()) {
                hint->handleDismissTimer();
            }
        });
    }
}

void ContentHintView::show()
{
    setupView();
    setupAnimationIn();
}

void ContentHintView::setupView()
{
    setBackgroundColor(ui::Color::clear());
    if (shouldMaskSuperView_ && superview() != nullptr) {
        setFrame(superview()->bounds());
    }
    if (contentView_ != nullptr) {
        const double w = bounds().width();
        const double h = bounds().height();
        const double ch = contentView_->bounds().height();
        switch (positionType_) {
        case Top:
            contentView_->setCenter({w / 2, ch / 2});
            break;
        case Centre:
            contentView_->setCenter({w / 2, h / 2});
            break;
        case Bottom:
            contentView_->setCenter({w / 2, h - ch / 2});
            break;
        default:
            break;
        }
    }
    if (tapDismiss_ && tapButton_ == nullptr) {
        auto button = std::make_unique<ui::Button>(bounds());
        button->setAutoresizingMask(ui::FlexibleSize);
        button->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { handleTapDismissBtnAction(); });
        tapButton_ = static_cast<ui::Button*>(insertSubview(std::move(button), 0));
    }
}

int ContentHintView::animationStartPoint(int startPoint)
{
    return startPoint >= 1 && startPoint <= 7 ? startPoint : 0;
}

ui::Point ContentHintView::animationStartCenter(int startPoint, ui::View* view) const
{
    const ui::Rect f = view ? view->frame() : ui::Rect();
    switch (startPoint) {
    case 0:
        return {f.midX(), f.minY()};
    case 1:
        return {f.maxX(), f.midY()};
    case 2:
        return {f.midX(), f.maxY()};
    case 3:
        return {f.minX(), f.midY()};
    case 4:
        return {f.minX(), f.minY()};
    case 5:
        return {f.maxX(), f.minY()};
    case 6:
        return {f.minX(), f.maxY()};
    case 7:
        return {f.maxX(), f.maxY()};
    case 9:
        return customStartCenter_;
    default:
        return view ? view->center() : ui::Point{};
    }
}

void ContentHintView::setupAnimationIn()
{
    ui::View* content = contentView_;
    if (content == nullptr) {
        return;
    }
    const int direction = animationStartPoint(startPoint_);
    switch (animationType_) {
    case Fade:
        animationFadeInWithDuration(content, AnimationSeconds);
        break;
    case Drop:
        animationDropInWithDuration(content, AnimationSeconds);
        break;
    case Slide:
        animationSlideInWithDirection(content, direction, this, AnimationSeconds, 4);
        break;
    case Bounce:
        animationBounceInWithDirection(content, direction, this, AnimationSeconds);
        break;
    case Swirl:
        animationSwirlInWithDuration(content, AnimationSeconds);
        break;
    case Zoom: {
        const ui::Point centre = content->center();
        content->setCenter(animationStartCenter(startPoint_, content));
        content->setAlpha(0.8);
        content->setTransform(content->transform().scaled(0.1, 0.1));
        ui::animate(AnimationSeconds, [content, centre] {
            content->setTransform(ui::Transform::identity());
            content->setAlpha(1.0);
            content->setCenter(centre);
        });
        break;
    }
    default:
        break;
    }
}

void ContentHintView::setupAnimationOut()
{
    ui::View* content = contentView_;
    if (content == nullptr) {
        return;
    }
    ViewAnimationDelegate done;
    done.delegate = this;
    done.stopSelector = [this](const ui::Animation&, ui::View*) { dismissCompletion(); };
    const int direction = animationStartPoint(startPoint_);
    switch (animationType_) {
    case Fade:
        animationFadeOutWithDuration(content, AnimationSeconds, done);
        break;
    case Drop:
        animationDropOutWithDuration(content, AnimationSeconds, done);
        break;
    case Slide:
        animationSlideOutWithDirection(content, direction, this, AnimationSeconds, 4, done);
        break;
    case Bounce:
        animationBounceOutWithDirection(content, direction, this, AnimationSeconds, done);
        break;
    case Swirl:
        animationSwirlOutWithDuration(content, AnimationSeconds, done);
        break;
    case Zoom: {
        content->setTransform(ui::Transform::identity());
        content->setAlpha(1.0);
        const ui::Point start = animationStartCenter(startPoint_, content);
        ui::Weak<ContentHintView> self(this);
        ui::animate(
            AnimationSeconds,
            [content, start] {
                content->setAlpha(0.8);
                content->setTransform(content->transform().scaled(0.1, 0.1));
                content->setCenter(start);
            },
            [self](bool) {
                if (auto* hint = self.get()) {
                    hint->dismissCompletion();
                }
            });
        break;
    }
    default:
        break; // the hint stays
    }
}

void ContentHintView::dismiss()
{
    // A tap or a call ends the hint: its timer must not run the exit again later.
    dismissTimer_.cancel();
    setupAnimationOut();
}

void ContentHintView::dismissHintViewAnimated(bool animated)
{
    if (animated) {
        dismiss();
        return;
    }
    dismissTimer_.cancel();
    dismissCompletion();
}

void ContentHintView::dismissCompletion()
{
    removeLater(this);
}

void ContentHintView::handleTapDismissBtnAction()
{
    dismiss();
}

void ContentHintView::handleDismissTimer()
{
    dismissTimer_.cancel();
    dismiss();
}

void ContentHintView::setupPositionType(int positionType, int animationType)
{
    positionType_ = positionType;
    animationType_ = animationType;
}

void ContentHintView::setupStartPoint(int startPoint, ui::Point customCenter)
{
    startPoint_ = startPoint;
    customStartCenter_ = customCenter;
}
