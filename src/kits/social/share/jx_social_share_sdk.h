#pragma once
/// The one entry of the share kit: registration, tokens and authorisation of the open platforms, direct and
/// several-platform shares, user info, the URLs other apps open us with, and tear-down.

#include "kits/social/login/jx_social_config.h"
#include "kits/social/share/jx_social_share_content.h"

#include <QStringList>
#include <QUrl>

namespace ui {
class View;
}

namespace social {

/// Settings of the kit's screens for one call.
struct JXSocialScreenSettings {
    std::int32_t supportedInterfaceOrientations = 26;
    bool isStatusBarHidden = false;
    JXSocialUIDelegate* uiDelegate = nullptr;
};

class JXSocialShareSDK_Internal {
public:
    /// A null list wants every platform.
    static void registerApiKey(const QString& apiKey, const std::optional<QStringList>& supportSharePlatforms);
    static void registerWXApp(const QString& appId);
    static void registerSinaWeiboApp(const QString& appKey);
    static void registerQQApp(const QString& appId, bool enableSSO);

    static bool isAccessTokenValidWithShareType(const QString& key);
    static void clearAuthorizeWithShareType(const QString& key);
    static void clearAllAuthorize();
    static void authorizeWithShareType(const QString& key, const JXSocialScreenSettings& screen, const QString& appId,
                                       const QString& jxuss, JXSocialResult result);
    static void shareWithShareType(const QString& key, const JXSocialShareContentPtr& content,
                                   const JXSocialScreenSettings& screen, JXSocialResult result);
    /// The kit's edit screen for one open-API platform.
    static void showEditViewWithShareType(const QString& key, const JXSocialShareContentPtr& content,
                                          const JXSocialScreenSettings& screen, JXSocialResult result);
    /// The share menu: a grid or a list on the phone, a card on the pad, pointing at `targetViewForPad` when given
    /// (the app keeps that view alive while the menu is up). A null list is no list.
    static void showShareMenuWithShareContent(const JXSocialShareContentPtr& content,
                                              const std::optional<QStringList>& displayPlatforms, bool hideMultiShare,
                                              const JXSocialScreenSettings& screen, ui::View* targetViewForPad,
                                              JXSocialResult result);
    /// Entries that are no text count as invalid; a null list is none.
    static void shareToCommunitiesWithShareTypes(const std::optional<QVariantList>& keys,
                                                 const JXSocialShareContentPtr& content, JXSocialResult result);
    static void getUserInfoWithShareType(const QString& key, JXSocialResult result);
    static void closeShareViewController();
    static bool handleOpenURL(const QUrl& url);
    static void destroy();
    /// A null value means the user logged out of the maker's account.
    static void loginStatusChangedWithDovez(const QString& dovez, JXSocialResult result);
    static void setAnimationTime(double seconds);

    static QStringList allAuthPlatforms();
    static QStringList allSharePlatforms();
};

} // namespace social
