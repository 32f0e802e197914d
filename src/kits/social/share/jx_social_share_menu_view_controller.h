#pragma once
/// The kit screens that host the share menus: they slide or fade a menu panel in over the kit's shade, cancel
/// on a tap outside it, hand a tapped platform to its share component and turn that component's answer into a
/// report, an alert or a close.

#include "kits/social/login/jx_social_base_view_controller.h"
#include "kits/social/share/jx_social_share_content.h"
#include "kits/social/share/jx_social_share_menu_view.h"

#include "platform/runtime/connection.h"

#include <QStringList>

namespace ui {
class Button;
}

namespace social {

class JXSocialPopoverView;

/// The behaviour all four menus share; a subclass makes the panel and moves it.
class JXSocialShareMenuViewController : public JXSocialBaseViewController, public JXSocialShareMenuViewDelegate {
public:
    JXSocialShareMenuViewController(const JXSocialShareContentPtr& content, QStringList supportPlatforms,
                                    JXSocialResult result);
    ~JXSocialShareMenuViewController() override;

    void shareMenuDidCancel() override;
    void selectPlatformWithShareType(const QString& key) override;
    /// The failures that keep the menu open behind an alert: 1003, 1004, 1006, 1007, 1009, 1010.
    static bool isAlertedError(int code);

    JXSocialShareMenuPanel* panel() const { return panel_; }
    ui::Button* backCloseButton() const { return backCloseButton_; }
    const QStringList& supportPlatforms() const { return supportPlatforms_; }
    const JXSocialShareContentPtr& content() const { return content_; }

    /// Screen turns: the panel is laid out again by default.
    virtual void willRotateToInterfaceOrientation(int from, int to);
    virtual void didRotateFromInterfaceOrientation(int from, int to);

protected:
    void loadView() override;
    void viewControllerWillShow() override;
    void viewControllerWillClose() override;
    /// The panel this menu shows.
    virtual std::unique_ptr<JXSocialShareMenuPanel> makePanel() = 0;
    /// Adds the panel's view to the screen's view; the pointing menu keeps it for its bubble instead.
    virtual void placePanel(std::unique_ptr<JXSocialShareMenuPanel> panel);
    /// Where the panel rests while the menu is up; below the bottom edge otherwise.
    virtual ui::Point shownCenter() const;
    ui::Point hiddenCenter() const;
    void viewControllerWillOnForeground() override;
    void viewControllerWillOnBackground() override;

    JXSocialShareMenuPanel* panel_ = nullptr;

private:
    void showAlert(int code);

    JXSocialResult callback_;
    JXSocialShareContentPtr content_;
    QStringList supportPlatforms_;
    ui::Button* backCloseButton_ = nullptr;
    platform::Connection rotation_;
};

/// The iPhone grid of five or more platforms.
class JXSocialShareMatrixMenuViewController final : public JXSocialShareMenuViewController {
public:
    using JXSocialShareMenuViewController::JXSocialShareMenuViewController;

protected:
    std::unique_ptr<JXSocialShareMenuPanel> makePanel() override;
};

/// The iPhone list of fewer than five platforms.
class JXSocialShareListMenuViewController final : public JXSocialShareMenuViewController {
public:
    using JXSocialShareMenuViewController::JXSocialShareMenuViewController;

protected:
    std::unique_ptr<JXSocialShareMenuPanel> makePanel() override;
};

/// The iPad card that rises to the middle of the screen.
class JXSocialShareMatrixMenuViewController_iPad_Layer final : public JXSocialShareMenuViewController {
public:
    using JXSocialShareMenuViewController::JXSocialShareMenuViewController;

protected:
    std::unique_ptr<JXSocialShareMenuPanel> makePanel() override;
    void loadView() override;
    ui::Point shownCenter() const override;
};

/// The iPad card in a bubble that points at a view of the app; turning the device closes it as a cancel.
class JXSocialShareMatrixMenuViewController_iPad_Direct final : public JXSocialShareMenuViewController {
public:
    /// `targetView` belongs to the app; the menu holds it weakly.
    JXSocialShareMatrixMenuViewController_iPad_Direct(const JXSocialShareContentPtr& content,
                                                      QStringList supportPlatforms, ui::View* targetView,
                                                      JXSocialResult result);
    ~JXSocialShareMatrixMenuViewController_iPad_Direct() override;

    JXSocialPopoverView* bubble() const { return bubble_.get(); }
    void willRotateToInterfaceOrientation(int from, int to) override;
    void didRotateFromInterfaceOrientation(int from, int to) override;
    void deviceOrientationDidChange();

protected:
    std::unique_ptr<JXSocialShareMenuPanel> makePanel() override;
    void placePanel(std::unique_ptr<JXSocialShareMenuPanel> panel) override;
    void viewControllerWillShow() override;
    void viewControllerWillOnForeground() override;
    void viewControllerWillOnBackground() override;

private:
    void presentBubble(bool animated);

    ui::Weak<ui::View> targetView_;
    std::unique_ptr<JXSocialPopoverView> bubble_;
};

} // namespace social
