#pragma once
/// The login library's own entry, for an app that uses it without the share kit: registration, token
/// checks, authorisation through the platform's app or the web page, user info and tear-down.

#include "kits/social/login/jx_social_request_operation.h"

#include <QUrl>

namespace social {

class JXSocialLoginSDK {
public:
    static void registerApiKey(const QString& apiKey);
    static void registerSinaWeiboApp(const QString& appId);
    static void registerQQApp(const QString& appId);
    static void destroy();
    static bool isAccessTokenValidWithPlatformType(const QString& platform);
    static void clearAuthorizeInfoWithPlatformType(const QString& platform);
    static void clearAllAuthorizeInfo();
    static void authorizeWithPlatformType(const QString& platform, std::int32_t supportedInterfaceOrientations,
                                          bool isStatusBarHidden, const QString& appId, const QString& jxuss,
                                          JXSocialResult result);
    static void getUserInfoWithPlatformType(const QString& platform, JXSocialResult result);
    static bool handleOpenURL(const QUrl& url);
};

} // namespace social
