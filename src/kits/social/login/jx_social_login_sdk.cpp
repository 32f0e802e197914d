#include "kits/social/login/jx_social_login_sdk.h"

#include "kits/social/login/jx_social_api_request.h"
#include "kits/social/login/jx_social_auth_view_controller.h"
#include "kits/social/login/jx_social_config.h"
#include "kits/social/login/jx_social_error.h"
#include "kits/social/login/jx_social_sso_manager.h"
#include "kits/social/login/jx_social_user_vector.h"
#include "kits/social/login/jx_social_utility.h"

#include "platform/device/device_profile.h"

namespace social {

namespace {

const QString kNotRegistered = QStringLiteral("组件还没有进行初始化");
const QString kUnsupported = QStringLiteral("组件不支持此platform");

JXSocialConfig& config()
{
    return JXSocialConfig::currentConfig();
}

void alert(int code, const QString& message)
{
    JXSocialUtility::showErrorAlertWithError(JXSocialError::errorWithErrorCode(code, message));
}

void fail(const JXSocialResult& result, const QString& platform, int code, const QString& message)
{
    const auto error = JXSocialError::errorWithErrorCode(code, message);
    if (result) {
        result(1, platform, {}, error);
    } else {
        JXSocialUtility::showErrorAlertWithError(error);
    }
}

bool valid(const QString& platform)
{
    return !platform.isEmpty() && config().authPlatforms().contains(platform);
}

/// Both checks every operation makes first, as alerts; false when one failed.
bool checked(const QString& platform)
{
    if (!config().isSDKAvailable()) {
        alert(1000, kNotRegistered);
        return false;
    }
    if (!valid(platform)) {
        alert(1002, kUnsupported);
        return false;
    }
    return true;
}

} // namespace

void JXSocialLoginSDK::registerApiKey(const QString& apiKey)
{
    if (apiKey.isEmpty()) {
        alert(1002, QStringLiteral("无效的 apiKey"));
        return;
    }
    auto& c = config();
    c.apiKey = apiKey;
    c.supportPlatforms.insert(QStringLiteral("auth_platform"),
                              QStringList{QStringLiteral("sinaweibo"), QStringLiteral("qqweibo"),
                                          QStringLiteral("qqdenglu"), QStringLiteral("renren"),
                                          QStringLiteral("kaixin"), QStringLiteral("korvo")});
    c.imageBundleName = QString::fromLatin1(kLoginBundleName);
    JXSocialLoginTheme::buildDefaultTheme();
    c.initStatisticsConfigWithComponentName(QStringLiteral("login_o"), QStringLiteral("2.3.1"));
    JXSocialAPIRequest::shareAPIRequest().statisticsActivateWithresult(
        [](int, const QString&, const QVariant&, const std::optional<platform::Error>&) {});
}

void JXSocialLoginSDK::registerSinaWeiboApp(const QString& appId)
{
    if (appId.isEmpty()) {
        alert(1002, QStringLiteral("无效的appId"));
        return;
    }
    config().thirdPlatformsAppID.insert(QStringLiteral("sinaweibo"), appId);
    config().thirdPlatformsSSOFlag |= kSSOSinaWeibo;
}

void JXSocialLoginSDK::registerQQApp(const QString& appId)
{
    if (appId.isEmpty()) {
        alert(1002, QStringLiteral("无效的appId"));
        return;
    }
    config().thirdPlatformsAppID.insert(QStringLiteral("qqdenglu"), appId);
    config().thirdPlatformsSSOFlag |= kSSOQQ;
}

void JXSocialLoginSDK::destroy()
{
    JXSocialUserVector::destroyUserVector();
    JXSocialConfig::destroyConfig();
    JXSocialSSOManager::destroyManager();
    JXSocialAPIRequest::destroyAPIRequest();
}

bool JXSocialLoginSDK::isAccessTokenValidWithPlatformType(const QString& platform)
{
    if (!checked(platform)) {
        return false;
    }
    return JXSocialUserVector::defaultUserVector().hasValidToken(platform);
}

void JXSocialLoginSDK::clearAuthorizeInfoWithPlatformType(const QString& platform)
{
    if (checked(platform)) {
        JXSocialUserVector::defaultUserVector().clearUserInfoWithPlatformType(platform);
    }
}

void JXSocialLoginSDK::clearAllAuthorizeInfo()
{
    if (!config().isSDKAvailable()) {
        alert(1000, kNotRegistered);
        return;
    }
    for (const QString& platform : config().authPlatforms()) {
        JXSocialUserVector::defaultUserVector().clearUserInfoWithPlatformType(platform);
    }
}

void JXSocialLoginSDK::authorizeWithPlatformType(const QString& platform, std::int32_t supportedInterfaceOrientations,
                                                 bool isStatusBarHidden, const QString& appId, const QString& jxuss,
                                                 JXSocialResult result)
{
    if (!config().isSDKAvailable()) {
        fail(result, platform, 1000, kNotRegistered);
        return;
    }
    if (!valid(platform)) {
        fail(result, {}, 1002, kUnsupported);
        return;
    }
    if (!JXSocialUtility::isExistenceNetwork()) {
        fail(result, platform, 1001, QStringLiteral("目前网络不可用"));
        return;
    }
    auto* info = JXSocialUserVector::defaultUserVector().getUserInfoWithPlatformType(platform);
    if (info && info->isTokenInfoValid()) {
        if (result) {
            result(0, platform, info->prepareDictionaryParams(), std::nullopt);
        }
        return;
    }
    auto& sso = JXSocialSSOManager::shareSSOManager();
    if (sso.canSSOWithPlatformType(platform)) {
        sso.doSSOWithPlatformType(platform, {}, std::move(result));
        return;
    }
    config().supportedInterfaceOrientations = supportedInterfaceOrientations;
    config().isStatusBarHidden = isStatusBarHidden;
    if (platform::DeviceProfile::current().idiom() == platform::DeviceIdiom::Pad) {
        JXSocialBaseViewController::show(
            std::make_unique<JXSocialAuthViewController_iPad>(platform, appId, jxuss, QStringList(), std::move(result)),
            true);
    } else {
        JXSocialBaseViewController::show(
            std::make_unique<JXSocialAuthViewController>(platform, appId, jxuss, QStringList(), std::move(result)),
            true);
    }
}

void JXSocialLoginSDK::getUserInfoWithPlatformType(const QString& platform, JXSocialResult result)
{
    if (!config().isSDKAvailable()) {
        fail(result, platform, 1000, kNotRegistered);
        return;
    }
    if (!valid(platform)) {
        fail(result, {}, 1002, kUnsupported);
        return;
    }
    auto* info = JXSocialUserVector::defaultUserVector().getUserInfoWithPlatformType(platform);
    if (!info || !info->isTokenInfoValid()) {
        fail(result, platform, 102, QStringLiteral("此platform的 access token 是无效的"));
        return;
    }
    if (!JXSocialUtility::isExistenceNetwork()) {
        fail(result, platform, 1001, QStringLiteral("目前网络不可用"));
        return;
    }
    JXSocialAPIRequest::shareAPIRequest().getUserInfoWithPlatformType(platform, std::move(result));
}

bool JXSocialLoginSDK::handleOpenURL(const QUrl& url)
{
    return JXSocialSSOManager::shareSSOManager().handleOpenURL(url);
}

} // namespace social
