#pragma once
/// Sliding hint bars: a strip with a picture and one line of text that comes into a view, stays a while and goes;
/// and a content hint that brings any content view in and out over its super view.

#include "platform/runtime/timer.h"
#include "platform/ui/color.h"
#include "platform/ui/image.h"
#include "platform/ui/view.h"
#include "platform/ui/weak.h"

#include <QString>
#include <QVariant>

#include <memory>

namespace ui {
class Button;
class GestureRecognizer;
class ImageView;
class Label;
class Window;
} // namespace ui

class HintBarView;

/// Told once the bar has gone.
class HintBarViewDelegate : public virtual ui::Referable {
public:
    virtual void dismissedHintView(HintBarView& bar) { (void)bar; }
};

class HintBarView final : public ui::View {
public:
    static constexpr double DefaultHeight = 45;

    HintBarView();
    explicit HintBarView(const ui::Rect& frame);
    ~HintBarView() override;

    /// Adds the bar to `view`, brings it to the front, schedules its dismissal after `duration` and shows it.
    static HintBarView* showInView(std::unique_ptr<HintBarView> bar, ui::View* view, double duration,
                                   const QString& title);
    /// As showInView for a bar already in a view.
    void show(double duration, const QString& title);
    /// Shows with a quick slide and no timer: the owner dismisses it.
    static HintBarView* permanentShowInView(std::unique_ptr<HintBarView> bar, ui::View* view, double duration,
                                            const QString& title);
    /// Lays out and brings the bar in.
    void show();
    void updateTipTitle(const QString& text);
    /// Takes the bar out; only the first call counts.
    void dismiss();
    void dismissAndSubmit();
    void dismissAndCancel();
    void topViewTapped(ui::GestureRecognizer& recognizer);
    void dismissAnimationCompleted();

    void setDelegate(HintBarViewDelegate* delegate) { delegate_ = delegate; }
    HintBarViewDelegate* delegate() const { return delegate_.get(); }
    QVariant userInfo() const { return userInfo_; }
    void setUserInfo(const QVariant& info) { userInfo_ = info; }
    ui::Image backgroundImage() const { return backgroundImage_; }
    void setBackgroundImage(const ui::Image& image);
    ui::Color textColor() const { return textColor_; }
    void setTextColor(const ui::Color& color) { textColor_ = color; }
    QString hintTitle() const { return hintTitle_; }
    void setHintTitle(const QString& title) { hintTitle_ = title; }
    float spanWidthWeight() const { return spanWidthWeight_; }
    /// Kept within 0.1 and 1.
    void setSpanWidthWeight(float weight);
    int presentationAnimation() const { return presentationAnimation_; }
    void setPresentationAnimation(int animation) { presentationAnimation_ = animation; }
    int orientation() const { return orientation_; }
    void setOrientation(int orientation) { orientation_ = orientation; }
    int hintViewStyle() const { return hintViewStyle_; }
    void setHintViewStyle(int style) { hintViewStyle_ = style; }
    float maximumHeight() const { return maximumHeight_; }
    void setMaximumHeight(float height) { maximumHeight_ = height; }
    float maximumWidth() const { return maximumWidth_; }
    void setMaximumWidth(float width) { maximumWidth_ = width; }
    unsigned type() const { return type_; }
    void setType(unsigned type) { type_ = type; }
    unsigned bottomMargin() const { return bottomMargin_; }
    void setBottomMargin(unsigned margin) { bottomMargin_ = margin; }
    int topMargin() const { return topMargin_; }
    void setTopMargin(int margin) { topMargin_ = margin; }
    unsigned horizontalMargin() const { return horizontalMargin_; }
    void setHorizontalMargin(unsigned margin) { horizontalMargin_ = margin; }
    ui::Image buttonImage() const { return buttonImage_; }
    void setButtonImage(const ui::Image& image) { buttonImage_ = image; }
    ui::Image buttonCancelImage() const { return buttonCancelImage_; }
    void setButtonCancelImage(const ui::Image& image) { buttonCancelImage_ = image; }
    bool bPresentAnimation() const { return bPresentAnimation_; }
    void setBPresentAnimation(bool on) { bPresentAnimation_ = on; }
    float slidInTimeIntervals() const { return slidInTimeIntervals_; }
    void setSlidInTimeIntervals(float seconds) { slidInTimeIntervals_ = seconds; }
    bool allowGestureTap() const { return allowGestureTap_; }
    void setAllowGestureTap(bool allow) { allowGestureTap_ = allow; }
    int slidInStyle() const { return slidInStyle_; }
    void setSlidInStyle(int style) { slidInStyle_ = style; }
    int slidOutStyle() const { return slidOutStyle_; }
    void setSlidOutStyle(int style) { slidOutStyle_ = style; }
    /// An optional view sized to the super view at each show; the bar sets none itself.
    void setMaskView(ui::View* mask) { maskView_ = mask; }
    bool isDismissing() const { return isDismissing_; }
    bool bSubmit() const { return bSubmit_; }
    bool hadCreateSubView() const { return hadCreateSubView_; }
    bool isTimerRunning() const { return dismissTimer_.isActive(); }

    ui::ImageView* imageViewTitleIcon();
    ui::Button* submitButton();
    ui::Button* cancelButton();
    ui::Label* labelTitle();
    /// A dimming window above the app; the bar itself never asks for it.
    ui::Window* overlayWindow();
    ui::View* hudView();

protected:
    bool hasCustomDrawing() const override { return !backgroundImage_.isNull(); }
    void draw(QPainter& painter, const ui::Rect& rect) override;

private:
    void createSubviews();
    void scheduleDismiss(double duration);
    void enter(ui::View* boundary, int direction, double slideSeconds);

    ui::Weak<HintBarViewDelegate> delegate_;
    QVariant userInfo_;
    ui::Image backgroundImage_;
    ui::Color textColor_ = ui::Color::white();
    QString hintTitle_;
    float spanWidthWeight_ = 1.0f;
    int presentationAnimation_ = 3;
    int orientation_ = 1;
    int hintViewStyle_ = 0;
    float maximumHeight_ = float(DefaultHeight);
    float maximumWidth_ = 0;
    unsigned type_ = 0;
    unsigned bottomMargin_ = 10;
    int topMargin_ = 10;
    unsigned horizontalMargin_ = 4;
    ui::Image buttonImage_;
    ui::Image buttonCancelImage_;
    bool bPresentAnimation_ = true;
    float slidInTimeIntervals_ = 0.7f;
    bool allowGestureTap_ = false;
    ui::ImageView* imageViewTitleIcon_ = nullptr;
    ui::Button* submitButton_ = nullptr;
    ui::Button* cancelButton_ = nullptr;
    ui::Label* labelTitle_ = nullptr;
    ui::Weak<ui::View> maskView_;
    platform::Timer dismissTimer_;
    bool isDismissing_ = false;
    int slidInStyle_ = 4;
    int slidOutStyle_ = 4;
    std::unique_ptr<ui::Window> overlayWindow_;
    ui::View* hudView_ = nullptr;
    bool bSubmit_ = false;
    bool hadCreateSubView_ = false;
    bool tapInstalled_ = false;
    std::unique_ptr<ui::View> boundary_; // lends its size to the entrance
};

/// Wraps a content view, covers its super view, places the content and brings it in and out.
class ContentHintView final : public ui::View {
public:
    enum Position : int { Top = 1, Centre = 2, Bottom = 3 };
    enum AnimationType : int { Fade = 0, Drop = 1, Slide = 2, Bounce = 3, Swirl = 4, Zoom = 5 };
    static constexpr double AnimationSeconds = 0.3;

    explicit ContentHintView(std::unique_ptr<ui::View> contentView);

    static ContentHintView* showInView(std::unique_ptr<ContentHintView> hint, ui::View* view, double duration = 0,
                                       bool tapDismiss = false);
    /// Shows, and with a duration above 0 dismisses after it.
    void show(double duration);
    void show();
    void dismiss();
    /// Without animation: the timer stops and the hint leaves at once.
    void dismissHintViewAnimated(bool animated);
    void dismissCompletion();
    void handleTapDismissBtnAction();
    void handleDismissTimer();
    void setupPositionType(int positionType, int animationType);
    void setupStartPoint(int startPoint, ui::Point customCenter);
    /// The slide or bounce direction for a start point: 1 to 7 give the same number, others 0 (top).
    static int animationStartPoint(int startPoint);
    ui::Point animationStartCenter(int startPoint, ui::View* view) const;

    int positionType() const { return positionType_; }
    int startPoint() const { return startPoint_; }
    int animationType() const { return animationType_; }
    ui::Point customStartCenter() const { return customStartCenter_; }
    bool shouldMaskSuperView() const { return shouldMaskSuperView_; }
    void setShouldMaskSuperView(bool on) { shouldMaskSuperView_ = on; }
    bool tapDismiss() const { return tapDismiss_; }
    ui::View* contentView() const { return contentView_; }
    bool isTimerRunning() const { return dismissTimer_.isActive(); }

private:
    void setupView();
    void setupAnimationIn();
    void setupAnimationOut();

    int positionType_ = Bottom;
    int startPoint_ = 2;
    int animationType_ = Slide;
    ui::Point customStartCenter_;
    bool shouldMaskSuperView_ = true;
    ui::View* contentView_ = nullptr;
    platform::Timer dismissTimer_;
    bool tapDismiss_ = false;
    ui::Button* tapButton_ = nullptr;
};
