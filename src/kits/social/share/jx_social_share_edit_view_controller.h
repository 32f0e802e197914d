#pragma once
/// The kit screens that host the share edit view: they authorise a platform the user switches on, send the share
/// to every chosen platform with one open-API call and report once to the caller before they close.

#include "kits/social/login/jx_social_base_view_controller.h"
#include "kits/social/share/jx_social_share_content.h"
#include "kits/social/share/jx_social_share_edit_view.h"

#include <optional>

namespace social {

class JXSocialAuthViewController;
class JXSocialWaitingHUD;

class JXSocialShareEditViewController : public JXSocialBaseViewController, public JXSocialShareEditViewDelegate {
public:
    /// With a platform the screen opens for it; without one every authorised platform is selected.
    JXSocialShareEditViewController(const std::optional<QString>& platform, const JXSocialShareContentPtr& content,
                                    JXSocialResult result);
    ~JXSocialShareEditViewController() override;

    JXSocialShareEditView* editView() const { return editView_; }
    /// The web authorisation page laid over the edit view, if any.
    JXSocialAuthViewController* authController() const { return authController_.get(); }
    bool isSending() const { return hud_ != nullptr; }

    void editViewDidCancel() override;
    void editViewDidShareWithDescription(const QString& description, bool takeImage, bool takeLocation,
                                         const QStringList& forPlatfroms) override;
    void editViewOpenAuthWithPlatform(const QString& platform) override;

    void authViewShow();
    void authViewClose();
    void authviewDidClose();

protected:
    void loadView() override;
    void viewControllerWillShow() override;
    void viewControllerWillOnForeground() override;
    void viewControllerWillOnBackground() override;
    void viewControllerDidClose() override;
    /// The iPad card lays itself out and rests in the middle; the phone's view fills the screen.
    virtual bool isCard() const { return false; }

private:
    /// Reports once, then closes: later answers find the screen done.
    void finish(int code, const QString& platform, const QVariant& response,
                const std::optional<platform::Error>& error);
    void attachAuthPage(const QString& platform, bool covering, JXSocialResult result);
    bool isDone() const { return done_ || isClosing(); }

    JXSocialResult callback_;
    std::optional<QString> firstLoadPlatform_;
    JXSocialShareContentPtr content_;
    JXSocialShareEditView* editView_ = nullptr;
    std::unique_ptr<JXSocialAuthViewController> authController_;
    int authPageNumber_ = 0; // counts the pages attached, so that a slide's end knows whether its page still shows
    std::unique_ptr<JXSocialWaitingHUD> hud_;
    bool done_ = false;
};

class JXSocialShareEditViewController_iPad final : public JXSocialShareEditViewController {
public:
    using JXSocialShareEditViewController::JXSocialShareEditViewController;

protected:
    void loadView() override;
    bool isCard() const override { return true; }
};

} // namespace social
