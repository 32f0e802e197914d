#pragma once
/// The app's toast and progress box: a dark rounded box with a spinner or a face and a text, shown app-wide in
/// an overlay window (the shared HUD) or inside one view (a per-view HUD).

#include "platform/runtime/connection.h"
#include "platform/runtime/timer.h"
#include "platform/ui/view.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace ui {
class ActivityIndicator;
class ImageView;
class Label;
class Window;
} // namespace ui

/// How the area around the box is treated.
enum class HUDMaskType : unsigned {
    None = 1,     // touches pass through; nothing drawn
    Clear = 2,    // touches blocked; nothing drawn
    Black = 3,    // touches blocked; black at alpha 0.5
    Gradient = 4, // touches blocked; a radial shade from the middle
};

/// The face of a result.
enum class HUDDismissType : int { Failure = 0, Success = 1, Warning = 2, TextOnly = 3, StatusUpdate = 4 };

class StatusHUD final : public ui::View {
public:
    static constexpr double TimeOutSeconds = 40;
    static constexpr double DefaultDuration = 1;
    static constexpr double DefaultDismissDelay = 0.9;

    StatusHUD();
    ~StatusHUD() override;

    // ---- The shared HUD ----
    static void show();
    static void show(const QString& status);
    static void show(HUDMaskType maskType);
    static void show(const QString& status, HUDMaskType maskType);
    static void show(const QString& status, HUDMaskType maskType, bool withTimeout);
    static void showWithNetworkIndicator(const QString& status, bool networkIndicator);
    static void showWithNetworkIndicator(HUDMaskType maskType, bool networkIndicator);
    static void showWithNetworkIndicator(const QString& status, HUDMaskType maskType, bool networkIndicator);
    static void showSuccessWithStatus(const QString& status, double duration = DefaultDuration);
    static void showErrorWithStatus(const QString& status, double duration = DefaultDuration);
    static void showTextWithStatus(const QString& status, double duration = DefaultDuration);
    static void showWarningWithStatus(const QString& status, double duration = DefaultDuration);
    /// Lays the box out anew with the text, at once.
    static void setStatus(const QString& status);
    static void dismiss();
    static void dismissWithSuccess(const QString& status, double afterDelay = DefaultDismissDelay);
    static void dismissWithError(const QString& status, double afterDelay = DefaultDismissDelay);
    static void dismissTextWithStatus(const QString& status, double afterDelay = DefaultDismissDelay);
    static void dismissWarningWithStatus(const QString& status, double afterDelay = DefaultDismissDelay);
    static bool isVisible();
    /// The shared HUD, made on first use.
    static StatusHUD& sharedView();

    // ---- Per-view HUDs ----
    // Each show makes a new HUD that the view will own; the HUD is returned and needs no holding. The operations
    // that look a view's HUD up run in call order behind the shows, so a dismiss right after a show finds it.
    static StatusHUD* showInView(ui::View* view, const QString& status);
    static StatusHUD* showInView(ui::View* view, HUDMaskType maskType);
    static StatusHUD* showInView(ui::View* view, const QString& status, HUDMaskType maskType);
    static StatusHUD* showInView(ui::View* view, const QString& status, HUDMaskType maskType, bool withTimeout);
    static StatusHUD* showSuccessInView(ui::View* view, const QString& status, double duration = DefaultDuration);
    static StatusHUD* showErrorInView(ui::View* view, const QString& status, double duration = DefaultDuration);
    static StatusHUD* showWarningInView(ui::View* view, const QString& status, double duration = DefaultDuration);
    static StatusHUD* showTextInView(ui::View* view, const QString& status, double duration = DefaultDuration);
    /// Text only after a spinner shown with the mask and without time-out.
    static StatusHUD* showTextInView(ui::View* view, const QString& status, double duration, HUDMaskType maskType);
    /// The HUD among the view's direct subviews that comes last, or null.
    static StatusHUD* HUDForView(ui::View* view);
    static void dismissForView(ui::View* view);
    static void setStatusForView(ui::View* view, const QString& status);
    static void dismissWithSuccessForView(ui::View* view, const QString& status,
                                          double afterDelay = DefaultDismissDelay);
    /// Without a HUD in the view, shows a failure toast there instead.
    static void dismissWithErrorForView(ui::View* view, const QString& status);
    static void dismissWithErrorForView(ui::View* view, const QString& status, double afterDelay);
    static void dismissTextWithStatusForView(ui::View* view, const QString& status,
                                             double afterDelay = DefaultDismissDelay);
    static void dismissWarningWithStatusForView(ui::View* view, const QString& status,
                                                double afterDelay = DefaultDismissDelay);

    // ---- One HUD ----
    /// Shows in `view`, or in the overlay window when it is null; runs later, in call order.
    void showInView(ui::View* view, const QString& status, HUDMaskType maskType, bool networkIndicator,
                    bool withTimeOut);
    /// Lays the box out for the text and the face.
    void layout(const QString& status, HUDDismissType type);
    /// Shows the face and the text and hides after the delay; runs later. Nothing when hidden.
    void dismissWithStatus(const QString& status, HUDDismissType type, double delay = DefaultDismissDelay);
    void dismissWithTimeOutError();
    /// Hides and detaches; runs later.
    void hide();
    bool visible() const { return alpha() == 1; }
    void positionHUD(const QVariantMap* keyboardInfo = nullptr, const QString& notification = {});
    void moveToPoint(ui::Point center, double angle);

    HUDMaskType maskType() const { return maskType_; }
    bool showNetworkIndicator() const { return showNetworkIndicator_; }
    double visibleKeyboardHeight() const { return 0; }
    ui::Window* overlayWindow();
    ui::View* hudView();
    ui::Label* stringLabel();
    ui::ImageView* imageView();
    ui::ActivityIndicator* spinnerView();
    /// Whether any HUD holds the network activity indicator on.
    static bool isNetworkActivityIndicatorVisible();

protected:
    bool hasCustomDrawing() const override;
    void draw(QPainter& painter, const ui::Rect& rect) override;

private:
    static StatusHUD* makeInView(ui::View* view, const QString& status, HUDMaskType maskType, bool withTimeout);
    static void forView(ui::View* view, std::function<void(StatusHUD*)> action);
    void showNow(ui::View* view, const QString& status, HUDMaskType maskType, bool networkIndicator, bool withTimeOut);
    void setNetworkIndicator(bool on);
    void registerNotifications();
    void later(std::function<void(StatusHUD&)> body);
    void releaseFromView();

    std::unique_ptr<ui::Window> overlayWindow_;
    ui::View* hudView_ = nullptr;
    ui::Label* stringLabel_ = nullptr;
    ui::ImageView* imageView_ = nullptr;
    ui::ActivityIndicator* spinnerView_ = nullptr;
    platform::Timer fadeOutTimer_;
    HUDMaskType maskType_ = HUDMaskType::None;
    bool showNetworkIndicator_ = false;
    std::vector<platform::Connection> observers_;
};
