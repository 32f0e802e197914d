#include "kits/social/share/jx_social_share_edit_view_controller.h"

#include "kits/social/login/jx_social_api_request.h"
#include "kits/social/login/jx_social_auth_view_controller.h"
#include "kits/social/login/jx_social_config.h"
#include "kits/social/login/jx_social_error.h"
#include "kits/social/login/jx_social_sso_manager.h"
#include "kits/social/login/jx_social_user_vector.h"
#include "kits/social/login/jx_social_utility.h"
#include "kits/social/login/jx_social_waiting_hud.h"
#include "kits/social/share/jx_social_share_manager.h"
#include "kits/social/share/jx_social_share_widgets.h"

#include "platform/runtime/dispatch.h"
#include "platform/ui/animation.h"

namespace social {

namespace {

constexpr double kAuthSlide = 0.3;

} // namespace

JXSocialShareEditViewController::JXSocialShareEditViewController(const std::optional<QString>& platform,
                                                                 const JXSocialShareContentPtr& content,
                                                                 JXSocialResult result)
    : JXSocialBaseViewController(JXSocialViewType::EditScreen), callback_(std::move(result)),
      firstLoadPlatform_(platform), content_(content)
{}

JXSocialShareEditViewController::~JXSocialShareEditViewController()
{
    if (authController_) {
        authController_->stopPage();
    }
}

void JXSocialShareEditViewController::loadView()
{
    JXSocialBaseViewController::loadView();
    view()->setBackgroundColor(ui::Color::clear());
    auto edit = std::make_unique<JXSocialShareEditView>(content_);
    edit->setDelegate(this);
    if (!isCard()) {
        edit->setBounds(view()->bounds());
        edit->setCenter({view()->bounds().size.width / 2, view()->bounds().size.height / 2});
        edit->setAutoresizingMask(ui::FlexibleSize);
    }
    editView_ = view()->addSubview(std::move(edit));

    if (firstLoadPlatform_ && !JXSocialUserVector::defaultUserVector().hasValidToken(*firstLoadPlatform_)) {
        ui::Weak<ui::ViewController> weak(this);
        attachAuthPage(*firstLoadPlatform_, true,
                       [weak](int code, const QString& platform, const QVariant& response,
                              const std::optional<platform::Error>& error) {
                           auto* self = static_cast<JXSocialShareEditViewController*>(weak.get());
                           if (!self || self->isDone()) {
                               return;
                           }
                           if (code == 0) {
                               self->editView_->firstLoadPlatform(platform);
                               self->authViewClose();
                           } else {
                               self->finish(code, platform, response, error);
                           }
                       });
        return;
    }
    editView_->firstLoadPlatform(firstLoadPlatform_);
}

void JXSocialShareEditViewController::attachAuthPage(const QString& platform, bool covering, JXSocialResult result)
{
    auto page = std::make_unique<JXSocialAuthViewController>(platform, content_->appId, content_->dovez, QStringList(),
                                                             std::move(result));
    page->setAttachedToSocialPage(true);
    ui::View* pageView = page->view();
    const ui::Rect bounds = editView_->bounds();
    pageView->setFrame({{0, covering ? 0 : bounds.size.height}, bounds.size});
    editView_->addSubview(*pageView);
    page->loadAuthWebPage();
    authviewDidClose(); // a page that still slides out goes now; its slide's end leaves the new one
    authController_ = std::move(page);
    ++authPageNumber_;
}

void JXSocialShareEditViewController::authViewShow()
{
    if (!authController_) {
        return;
    }
    ui::View* pageView = authController_->view();
    ui::animate(kAuthSlide, [this, pageView] { pageView->setFrame(editView_->bounds()); });
}

void JXSocialShareEditViewController::authViewClose()
{
    if (!authController_) {
        return;
    }
    const int closing = authPageNumber_;
    ui::View* pageView = authController_->view();
    const ui::Rect bounds = editView_->bounds();
    ui::Weak<ui::ViewController> weak(this);
    ui::animate(
        kAuthSlide,
        [pageView, bounds] {
            pageView->setFrame({{0, bounds.size.height}, bounds.size});
        },
        [weak, closing](bool) {
            auto* self = static_cast<JXSocialShareEditViewController*>(weak.get());
            if (self && self->authPageNumber_ == closing) {
                self->authviewDidClose();
            }
        });
}

void JXSocialShareEditViewController::authviewDidClose()
{
    if (!authController_) {
        return;
    }
    authController_->stopPage();
    authController_->view()->removeFromSuperview();
    // The page may be answering from inside its own web view: it ends on a later turn.
    auto* page = authController_.release();
    platform::mainQueue().async([page] { delete page; });
}

void JXSocialShareEditViewController::viewControllerWillShow()
{
    JXSocialBaseViewController::viewControllerWillShow();
    if (isCard()) {
        // The card sizes itself in its layout pass.
        editView_->setNeedsLayout();
        editView_->layoutIfNeeded();
    }
    viewControllerWillOnBackground();
}

void JXSocialShareEditViewController::viewControllerWillOnForeground()
{
    const ui::Size size = view()->bounds().size;
    const double height = editView_->bounds().size.height;
    editView_->setCenter({size.width / 2, isCard() ? size.height / 2 : size.height - height / 2});
}

void JXSocialShareEditViewController::viewControllerWillOnBackground()
{
    const ui::Size size = view()->bounds().size;
    editView_->setCenter({size.width / 2, size.height + editView_->bounds().size.height / 2});
}

void JXSocialShareEditViewController::viewControllerDidClose()
{
    authviewDidClose();
    JXSocialBaseViewController::viewControllerDidClose();
}

void JXSocialShareEditViewController::finish(int code, const QString& platform, const QVariant& response,
                                             const std::optional<platform::Error>& error)
{
    if (isDone()) {
        return;
    }
    done_ = true;
    hud_.reset();
    if (callback_) {
        callback_(code, platform, response, error);
    } else if (code == 1 && error) {
        JXSocialUtility::showErrorAlertWithError(*error);
    }
    close(true);
}

void JXSocialShareEditViewController::editViewDidCancel()
{
    if (isDone()) {
        return;
    }
    JXSocialAPIRequest::shareAPIRequest().cancelRequest();
    finish(2, {}, {}, std::nullopt);
}

void JXSocialShareEditViewController::editViewDidShareWithDescription(const QString& description, bool takeImage,
                                                                      bool takeLocation,
                                                                      const QStringList& forPlatfroms)
{
    if (isDone()) {
        return;
    }
    hud_ = std::make_unique<JXSocialWaitingHUD>(*view(), QStringLiteral("请稍后"), true);
    JXSocialShareFields fields;
    fields.title = content_->title;
    fields.url = content_->url;
    fields.description = description;
    if (takeImage) {
        fields.imageSource = content_->lastSourceImage();
    }
    if (takeLocation) {
        fields.location = content_->location;
    }
    fields.appId = content_->appId;
    fields.jxuss = content_->dovez;
    ui::Weak<ui::ViewController> weak(this);
    JXSocialAPIRequest::shareAPIRequest().multiplePlatformShareWithPlatformTypes(
        forPlatfroms, fields,
        [weak, forPlatfroms](int code, const QString& platform, const QVariant& response,
                             const std::optional<platform::Error>& error) {
            auto* self = static_cast<JXSocialShareEditViewController*>(weak.get());
            if (!self || self->isDone()) {
                return;
            }
            if (code != 0) {
                self->finish(code, platform, response, error);
                return;
            }
            self->finish(0, forPlatfroms.join(QLatin1Char(',')),
                         JXSocialShareManager::splitBatchOutcome(forPlatfroms, response), error);
        });
}

void JXSocialShareEditViewController::editViewOpenAuthWithPlatform(const QString& platform)
{
    if (isDone()) {
        return;
    }
    if (!JXSocialUtility::isExistenceNetwork()) {
        finish(1, platform, {}, JXSocialError::errorWithErrorCode(1001, QStringLiteral("当前网络不可用")));
        return;
    }
    editView_->setIsAuthing(true);
    ui::Weak<ui::ViewController> weak(this);
    auto& sso = JXSocialSSOManager::shareSSOManager();
    if (sso.canSSOWithPlatformType(platform)) {
        sso.doSSOWithPlatformType(platform, {},
                                  [weak](int code, const QString& reported, const QVariant& response,
                                         const std::optional<platform::Error>& error) {
                                      auto* self = static_cast<JXSocialShareEditViewController*>(weak.get());
                                      if (!self || self->isDone()) {
                                          return;
                                      }
                                      self->editView_->setIsAuthing(false);
                                      if (code == 0) {
                                          self->editView_->updateStatusForAddPlatform(reported);
                                      } else if (code == 1) {
                                          self->finish(code, reported, response, error);
                                      }
                                  });
        return;
    }
    attachAuthPage(platform, false,
                   [weak](int code, const QString& reported, const QVariant& response,
                          const std::optional<platform::Error>& error) {
                       auto* self = static_cast<JXSocialShareEditViewController*>(weak.get());
                       if (!self || self->isDone()) {
                           return;
                       }
                       self->editView_->setIsAuthing(false);
                       if (code == 0) {
                           self->editView_->updateStatusForAddPlatform(reported);
                           self->authViewClose();
                       } else if (code == 2) {
                           self->authViewClose();
                       } else {
                           self->finish(code, reported, response, error);
                       }
                   });
    authViewShow();
}

void JXSocialShareEditViewController_iPad::loadView()
{
    JXSocialShareEditViewController::loadView();
    if (themeFlag(kThemeCornerFlag)) {
        editView()->setCornerRadius(6);
    }
    editView()->setClipsToBounds(true);
}

} // namespace social
