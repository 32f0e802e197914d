#include "kits/social/share/jx_social_share_menu_view_controller.h"

#include "kits/social/login/jx_social_config.h"
#include "kits/social/login/jx_social_utility.h"
#include "kits/social/share/jx_social_share_manager.h"
#include "kits/social/share/jx_social_share_widgets.h"

#include "platform/device/other_apps.h"
#include "platform/runtime/notification_center.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/button.h"
#include "platform/ui/screen.h"

#include <map>

namespace social {

namespace {

struct MenuAlert {
    QString message;
    QString cancel;
    QString other;
};

const std::map<int, MenuAlert>& menuAlerts()
{
    static const std::map<int, MenuAlert> alerts{
        {1003, {QStringLiteral("该手机还没有安装微信，请您进行确认"), QStringLiteral("确定"), {}}},
        {1004, {QStringLiteral("微信版本过低，无法分享到朋友圈，请您进行确认"), QStringLiteral("确定"), {}}},
        {1006, {QStringLiteral("该手机还没有QQ客户端，请您进行确认"), QStringLiteral("确定"), {}}},
        {1007, {QStringLiteral("QQ客户端版本过低，无法完成分享，请您进行确认"), QStringLiteral("确定"), {}}},
        {1009, {QStringLiteral("该手机目前无法发送短信，请您进行确认"), QStringLiteral("确定"), {}}},
        {1010,
         {QStringLiteral("该手机暂时无法发送邮件，请您进行设置"), QStringLiteral("取消"), QStringLiteral("确定")}},
    };
    return alerts;
}

bool isPortraitValue(int orientation)
{
    return orientation == 1 || orientation == 2;
}

bool isLandscapeValue(int orientation)
{
    return orientation == 3 || orientation == 4;
}

/// A turn from portrait to landscape or back.
bool crossesKinds(int from, int to)
{
    return (isPortraitValue(from) != isPortraitValue(to)) && (isLandscapeValue(from) != isLandscapeValue(to));
}

} // namespace

JXSocialShareMenuViewController::JXSocialShareMenuViewController(const JXSocialShareContentPtr& content,
                                                                 QStringList supportPlatforms, JXSocialResult result)
    : JXSocialBaseViewController(JXSocialViewType::ShareMenu), callback_(std::move(result)), content_(content),
      supportPlatforms_(std::move(supportPlatforms))
{
    rotation_ = platform::NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(ui::kOrientationDidChangeNotification), [this](const platform::Notification& note) {
            const int from = note.userInfo.value(QStringLiteral("old")).toInt();
            const int to = note.userInfo.value(QStringLiteral("new")).toInt();
            willRotateToInterfaceOrientation(from, to);
            didRotateFromInterfaceOrientation(from, to);
        });
}

JXSocialShareMenuViewController::~JXSocialShareMenuViewController() = default;

bool JXSocialShareMenuViewController::isAlertedError(int code)
{
    return menuAlerts().contains(code);
}

void JXSocialShareMenuViewController::loadView()
{
    JXSocialBaseViewController::loadView();
    ui::View* root = view();
    root->setBackgroundColor(ui::Color::clear());
    auto shade = std::make_unique<ui::Button>();
    shade->setBounds({{0, 0}, root->bounds().size});
    shade->setCenter({root->bounds().size.width / 2, root->bounds().size.height / 2});
    shade->setAutoresizingMask(ui::FlexibleSize);
    shade->setAdjustsImageWhenHighlighted(false);
    shade->addAction(
        ui::ControlEvent::TouchUpInside, [this](ui::Control&) { shareMenuDidCancel(); }, this);
    backCloseButton_ = root->addSubview(std::move(shade));
    auto panel = makePanel();
    panel->setDelegate(this);
    panel_ = panel.get();
    placePanel(std::move(panel));
}

void JXSocialShareMenuViewController::placePanel(std::unique_ptr<JXSocialShareMenuPanel> panel)
{
    view()->addSubview(std::move(panel));
    panel_->setNeedsLayout();
}

ui::Point JXSocialShareMenuViewController::hiddenCenter() const
{
    const ui::Size size = const_cast<JXSocialShareMenuViewController*>(this)->view()->bounds().size;
    return {size.width / 2, size.height + panel_->bounds().size.height / 2};
}

ui::Point JXSocialShareMenuViewController::shownCenter() const
{
    const ui::Size size = const_cast<JXSocialShareMenuViewController*>(this)->view()->bounds().size;
    return {size.width / 2, size.height - panel_->bounds().size.height / 2};
}

void JXSocialShareMenuViewController::viewControllerWillShow()
{
    JXSocialBaseViewController::viewControllerWillShow();
    panel_->layoutIfNeeded();
    panel_->setCenter(hiddenCenter());
}

void JXSocialShareMenuViewController::viewControllerWillOnForeground()
{
    panel_->setCenter(shownCenter());
}

void JXSocialShareMenuViewController::viewControllerWillClose()
{
    JXSocialBaseViewController::viewControllerWillClose();
    backCloseButton_->setEnabled(false);
}

void JXSocialShareMenuViewController::viewControllerWillOnBackground()
{
    panel_->setCenter(hiddenCenter());
}

void JXSocialShareMenuViewController::willRotateToInterfaceOrientation(int, int)
{
    if (panel_) {
        panel_->setNeedsLayout();
    }
}

void JXSocialShareMenuViewController::didRotateFromInterfaceOrientation(int, int) {}

void JXSocialShareMenuViewController::shareMenuDidCancel()
{
    if (isClosing()) {
        return;
    }
    if (callback_) {
        callback_(2, {}, {}, std::nullopt);
    }
    close(true);
}

void JXSocialShareMenuViewController::selectPlatformWithShareType(const QString& key)
{
    if (isClosing()) {
        return;
    }
    auto component = JXSocialShareManager::getShareInstanceWithPlatformType(key);
    if (!component) {
        return;
    }
    ui::Weak<ui::ViewController> weak(this);
    auto callback = callback_;
    component->shareForShareMenu(*this, key, content_,
                                 [weak, key, callback](int code, const QString& platform, const QVariant& response,
                                                       const std::optional<platform::Error>& error) {
                                     if (code == 0 || code == 2) {
                                         if (callback) {
                                             callback(code, platform, response, std::nullopt);
                                         }
                                         return;
                                     }
                                     if (code != 1) {
                                         return;
                                     }
                                     auto* menu = static_cast<JXSocialShareMenuViewController*>(weak.get());
                                     const JXSocialWindow* window = currentWindow();
                                     const bool current =
                                         menu && !menu->isClosing() && window && window->root() == menu;
                                     if (current && error && isAlertedError(error->code)) {
                                         menu->showAlert(error->code);
                                         return;
                                     }
                                     if (callback) {
                                         callback(1, key, {}, error);
                                     } else if (error) {
                                         JXSocialUtility::showErrorAlertWithError(*error);
                                     }
                                     // A late answer finds the menu gone or replaced: it leaves whatever screen is up
                                     // alone.
                                     if (current) {
                                         menu->close(true);
                                     }
                                 });
}

void JXSocialShareMenuViewController::showAlert(int code)
{
    const MenuAlert& entry = menuAlerts().at(code);
    auto alert = std::make_unique<ui::AlertController>(QStringLiteral("提示"), entry.message);
    alert->addAction({entry.cancel, ui::AlertActionStyle::Cancel, {}});
    if (!entry.other.isEmpty()) {
        alert->addAction({entry.other, ui::AlertActionStyle::Default,
                          [] { (void)platform::OtherApps::shared().openUrl(QUrl(QStringLiteral("mailto://"))); }});
    }
    ui::AlertController::show(std::move(alert));
}

std::unique_ptr<JXSocialShareMenuPanel> JXSocialShareMatrixMenuViewController::makePanel()
{
    return std::make_unique<JXSocialShareMatrixMenuView>(supportPlatforms());
}

std::unique_ptr<JXSocialShareMenuPanel> JXSocialShareListMenuViewController::makePanel()
{
    return std::make_unique<JXSocialShareListMenuView>(supportPlatforms());
}

std::unique_ptr<JXSocialShareMenuPanel> JXSocialShareMatrixMenuViewController_iPad_Layer::makePanel()
{
    return std::make_unique<JXSocialShareMatrixMenuView_iPad_Layer>(supportPlatforms());
}

void JXSocialShareMatrixMenuViewController_iPad_Layer::loadView()
{
    JXSocialShareMenuViewController::loadView();
    if (themeFlag(kThemeCornerFlag)) {
        panel_->setCornerRadius(8);
    }
    panel_->setClipsToBounds(true);
}

ui::Point JXSocialShareMatrixMenuViewController_iPad_Layer::shownCenter() const
{
    const ui::Size size = const_cast<JXSocialShareMatrixMenuViewController_iPad_Layer*>(this)->view()->bounds().size;
    return {size.width / 2, size.height / 2 + 0.5};
}

JXSocialShareMatrixMenuViewController_iPad_Direct::JXSocialShareMatrixMenuViewController_iPad_Direct(
    const JXSocialShareContentPtr& content, QStringList supportPlatforms, ui::View* targetView, JXSocialResult result)
    : JXSocialShareMenuViewController(content, std::move(supportPlatforms), std::move(result)), targetView_(targetView)
{}

JXSocialShareMatrixMenuViewController_iPad_Direct::~JXSocialShareMatrixMenuViewController_iPad_Direct()
{
    if (bubble_) {
        bubble_->removeFromSuperview();
    }
}

std::unique_ptr<JXSocialShareMenuPanel> JXSocialShareMatrixMenuViewController_iPad_Direct::makePanel()
{
    return std::make_unique<JXSocialShareMatrixMenuView_iPad_Direct>(supportPlatforms());
}

void JXSocialShareMatrixMenuViewController_iPad_Direct::placePanel(std::unique_ptr<JXSocialShareMenuPanel> panel)
{
    bubble_ = std::make_unique<JXSocialPopoverView>(std::move(panel));
    const int style = shareMenuStyle();
    const bool dark = style == 1 || style == 2;
    bubble_->setFillColor(dark ? grey(26, 0.82) : ui::Color::white(1, 0.97));
    bubble_->setStrokeColor(dark ? grey(38) : ui::Color::white(1, 0.97));
    bubble_->setDismissesOnTap(false);
    bubble_->setBubbleCornerRadius(themeFlag(kThemeCornerFlag) ? 8 : 0);
}

void JXSocialShareMatrixMenuViewController_iPad_Direct::viewControllerWillShow()
{
    JXSocialBaseViewController::viewControllerWillShow();
}

void JXSocialShareMatrixMenuViewController_iPad_Direct::presentBubble(bool animated)
{
    if (auto* target = targetView_.get()) {
        bubble_->presentPointingAt(*target, *backCloseButton(), animated);
    } else {
        // The app's view went: the bubble stands in the middle with nothing to point at.
        ui::View* shade = backCloseButton();
        bubble_->presentPointingAt(*shade, *shade, animated);
    }
}

void JXSocialShareMatrixMenuViewController_iPad_Direct::viewControllerWillOnForeground()
{
    presentBubble(true);
}

void JXSocialShareMatrixMenuViewController_iPad_Direct::viewControllerWillOnBackground()
{
    bubble_->dismiss(false);
}

void JXSocialShareMatrixMenuViewController_iPad_Direct::willRotateToInterfaceOrientation(int from, int to)
{
    if (crossesKinds(from, to)) {
        bubble_->dismiss(false);
    }
}

void JXSocialShareMatrixMenuViewController_iPad_Direct::didRotateFromInterfaceOrientation(int from, int to)
{
    if (crossesKinds(from, to) && !isClosing()) {
        presentBubble(true);
    }
    deviceOrientationDidChange();
}

void JXSocialShareMatrixMenuViewController_iPad_Direct::deviceOrientationDidChange()
{
    // Turning the device ends the pointing menu, reported as a cancel.
    shareMenuDidCancel();
}

} // namespace social
