#pragma once
/// The base of every screen: portrait only, the dark background, one look for bar buttons, titles and the bar,
/// a back item that pops, and the first answer to a failed service call.

#include "screens/common/view_additions.h"

#include "platform/ui/button.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/view_controller.h"

#include <QString>

#include <functional>
#include <memory>

class RequestResult;
class ZQError;

namespace ui {
class BarButtonItem;
class NavigationBar;
class NavigationItem;
} // namespace ui

/// The button every text and back item of the bar is made of; it answers the insets the bar aligns it by.
class AlignmentBarButton final : public ui::Button {
public:
    using ui::Button::Button;

    bool isLeft() const { return isLeft_; }
    void setIsLeft(bool left) { isLeft_ = left; }
    bool isBack() const { return isBack_; }
    void setIsBack(bool back) { isBack_ = back; }

    /// The insets by which the bar lines the button up; a right-hand button also moves its content.
    ui::EdgeInsets alignmentRectInsets();

protected:
    void didMoveToSuperview() override;

private:
    bool isLeft_ = false;
    bool isBack_ = false;
};

class BaseViewController : public ui::ViewController, public InterfaceOrientationAnswers {
public:
    static constexpr double BarButtonMaxWidth = 120;
    static constexpr double BarButtonHeight = 25;
    static constexpr double BackButtonExtraWidth = 8;
    static constexpr int BarBottomLineTag = 98989;

    /// A bar item whose custom view is an AlignmentBarButton; without an action the button has no touch handler.
    static std::unique_ptr<ui::BarButtonItem> newBarButtonWithText(const QString& text, std::function<void()> action,
                                                                   bool isBack);

    void setBackItemText(const QString& text, std::function<void()> action);
    void setLeftNavigationItem(std::unique_ptr<ui::BarButtonItem> item, bool animated);
    void setRightNavigationItem(std::unique_ptr<ui::BarButtonItem> item);
    void setLeftItemText(const QString& text, std::function<void()> action);
    void setRightItemText(const QString& text, std::function<void()> action);
    void setRightItemEnable(bool enabled);
    /// A back item that pops, titled with the previous screen's title (or "返回").
    void setCancelItem();
    /// With a text: a back item of that text that pops; empty: as setCancelItem().
    void setCancelItem(const QString& text);
    /// With a text: a back-style left item that pops; empty: setCancelItem().
    void setLeftItemCancelStyleWith(const QString& text);
    QString backNavItemTitle() const;
    void cancelBtnClick();
    void setNavgationBackgroundColor(const ui::Color& color);
    /// The bar's colour and its one-point bottom line, added once per bar.
    void setNavgationDefaultStyle();

    /// Reports the common failures of a service call (toasts, token expiry) and answers false for them; true
    /// when the caller must handle the result itself.
    static bool validResponse(const ZQError* error);
    static bool validResponse(const RequestResult& result);

    // Portrait only.
    bool shouldAutorotate() const override { return true; }
    unsigned supportedInterfaceOrientations() const override { return OrientationMaskPortrait; }
    int preferredInterfaceOrientationForPresentation() const override { return InterfaceOrientationPortrait; }
    bool shouldAutorotateToInterfaceOrientation(int orientation) const
    {
        return orientation == InterfaceOrientationPortrait;
    }

protected:
    void viewDidLoad() override;

    /// The bar of the stack this screen is in, or null.
    ui::NavigationBar* navigationBar() const;
};

/// Title labels of a navigation item.
/// Sets the title and, unless the item shows a title view of its own that is no label, a bold 18-point label.
void setCustomeTitle(ui::NavigationItem& item, const QString& title);
/// As above in bold 17 points, the label no wider than `maxWidth`.
void setCustomeTitle(ui::NavigationItem& item, const QString& title, double maxWidth);
/// Only on an item without a title view: a clear view of `frame` with a label over it; the title is not set.
void setCustomTitle(ui::NavigationItem& item, const QString& title, const ui::Rect& frame);

/// A screen that may refuse a push onto its stack.
class NavigationPushQuestion {
public:
    virtual ~NavigationPushQuestion() = default;
    virtual bool shouldPushNavigationItem() = 0;
};

/// The app's navigation stack: before a push it asks the top screen, when that screen has an answer.
class AppNavigationController : public ui::NavigationController {
public:
    explicit AppNavigationController(std::unique_ptr<ui::ViewController> root = nullptr);
};
