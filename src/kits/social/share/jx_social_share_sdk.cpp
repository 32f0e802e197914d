#include "kits/social/share/jx_social_share_sdk.h"

#include "kits/social/login/jx_social_api_request.h"
#include "kits/social/login/jx_social_auth_view_controller.h"
#include "kits/social/login/jx_social_error.h"
#include "kits/social/login/jx_social_sso_manager.h"
#include "kits/social/login/jx_social_user_vector.h"
#include "kits/social/login/jx_social_utility.h"
#include "kits/social/share/jx_social_share_adapters.h"
#include "kits/social/share/jx_social_share_manager.h"
#include "kits/social/share/jx_social_share_menu_view_controller.h"

#include "platform/device/device_profile.h"
#include "platform/storage/bundle.h"
#include "platform/storage/property_list.h"

#include <QDir>

namespace social {

namespace {

const QString kNotRegistered = QStringLiteral("组件还没有进行初始化");
const QString kUnsupportedType = QStringLiteral("组件不支持此shareType");

JXSocialConfig& config()
{
    return JXSocialConfig::currentConfig();
}

/// The error to the block as code 1 without response, or to the alert when there is none.
void fail(const JXSocialResult& result, const QString& platform, int code, const QString& message)
{
    const auto error = JXSocialError::errorWithErrorCode(code, message);
    if (result) {
        result(1, platform, {}, error);
    } else {
        JXSocialUtility::showErrorAlertWithError(error);
    }
}

void alert(int code, const QString& message)
{
    JXSocialUtility::showErrorAlertWithError(JXSocialError::errorWithErrorCode(code, message));
}

bool acceptable(const QString& key, const QStringList& list)
{
    return !key.isEmpty() && list.contains(key);
}

QStringList authListLessQQ()
{
    QStringList list = config().authPlatforms();
    list.removeAll(QStringLiteral("qqdenglu"));
    return list;
}

void storeScreen(const JXSocialScreenSettings& screen)
{
    config().supportedInterfaceOrientations = screen.supportedInterfaceOrientations;
    config().isStatusBarHidden = screen.isStatusBarHidden;
    config().uiDelegate = screen.uiDelegate;
}

} // namespace

QStringList JXSocialShareSDK_Internal::allAuthPlatforms()
{
    return {QStringLiteral("sinaweibo"), QStringLiteral("qqweibo"), QStringLiteral("qqdenglu"),
            QStringLiteral("renren"), QStringLiteral("kaixin")};
}

QStringList JXSocialShareSDK_Internal::allSharePlatforms()
{
    return allAuthPlatforms() + QStringList{QStringLiteral("weixin_session"), QStringLiteral("weixin_timeline"),
                                            QStringLiteral("qqfriend"),       QStringLiteral("sms"),
                                            QStringLiteral("email"),          QStringLiteral("copy"),
                                            QStringLiteral("chirpa")};
}

void JXSocialShareSDK_Internal::registerApiKey(const QString& apiKey,
                                               const std::optional<QStringList>& supportSharePlatforms)
{
    if (apiKey.isEmpty()) {
        alert(1002, QStringLiteral("无效的apiKey"));
        return;
    }
    auto& c = config();
    c.apiKey = apiKey;
    c.imageBundleName = QString::fromLatin1(kShareBundleName);
    QStringList auth = allAuthPlatforms();
    QStringList share = allSharePlatforms();
    if (supportSharePlatforms) {
        QStringList wantedAuth;
        QStringList wantedShare;
        for (const QString& key : *supportSharePlatforms) {
            if (auth.contains(key)) {
                wantedAuth << key;
            }
            if (share.contains(key)) {
                wantedShare << key;
            }
        }
        auth = wantedAuth;
        share = wantedShare;
    }
    c.supportPlatforms.insert(QStringLiteral("auth_platform"), auth);
    c.supportPlatforms.insert(QStringLiteral("share_platform"), share);
    const QString bundle = platform::Bundle::main().resourcePath() + QStringLiteral("/images/") + c.imageBundleName;
    if (QDir(bundle).exists()) {
        auto names = platform::readPropertyListFile(bundle + QStringLiteral("/platform_name.plist"));
        if (names.ok()) {
            c.supportPlatformNames = names.value().toMap();
        }
    }
    JXSocialShareTheme::buildDefaultTheme();
    c.initStatisticsConfigWithComponentName(QStringLiteral("share_i"), QStringLiteral("2.4.4"));
    JXSocialAPIRequest::shareAPIRequest().statisticsActivateWithresult(
        [](int, const QString&, const QVariant&, const std::optional<platform::Error>&) {});
}

void JXSocialShareSDK_Internal::registerWXApp(const QString& appId)
{
    if (appId.isEmpty()) {
        alert(1002, QStringLiteral("无效的appId"));
        return;
    }
    config().thirdPlatformsAppID.insert(QStringLiteral("weixin"), appId);
    JXSocialShareWX::registerApp(appId);
}

void JXSocialShareSDK_Internal::registerSinaWeiboApp(const QString& appKey)
{
    if (appKey.isEmpty()) {
        alert(1002, QStringLiteral("无效的appId"));
        return;
    }
    config().thirdPlatformsAppID.insert(QStringLiteral("sinaweibo"), appKey);
    config().thirdPlatformsSSOFlag |= kSSOSinaWeibo;
}

void JXSocialShareSDK_Internal::registerQQApp(const QString& appId, bool enableSSO)
{
    if (appId.isEmpty()) {
        alert(1002, QStringLiteral("无效的appId"));
        return;
    }
    config().thirdPlatformsAppID.insert(QStringLiteral("qqdenglu"), appId);
    config().thirdPlatformsAppID.insert(QStringLiteral("qqfriend"), appId);
    if (enableSSO) {
        config().thirdPlatformsSSOFlag |= kSSOQQ;
    }
}

bool JXSocialShareSDK_Internal::isAccessTokenValidWithShareType(const QString& key)
{
    if (!config().isSDKAvailable()) {
        alert(1000, kNotRegistered);
        return false;
    }
    if (!acceptable(key, config().authPlatforms())) {
        alert(1002, kUnsupportedType);
        return false;
    }
    return JXSocialUserVector::defaultUserVector().hasValidToken(key);
}

void JXSocialShareSDK_Internal::clearAuthorizeWithShareType(const QString& key)
{
    if (!config().isSDKAvailable()) {
        alert(1000, kNotRegistered);
        return;
    }
    if (!acceptable(key, config().authPlatforms())) {
        alert(1002, kUnsupportedType);
        return;
    }
    JXSocialUserVector::defaultUserVector().clearUserInfoWithPlatformType(key);
}

void JXSocialShareSDK_Internal::clearAllAuthorize()
{
    if (!config().isSDKAvailable()) {
        alert(1000, kNotRegistered);
        return;
    }
    for (const QString& key : config().authPlatforms()) {
        JXSocialUserVector::defaultUserVector().clearUserInfoWithPlatformType(key);
    }
}

void JXSocialShareSDK_Internal::authorizeWithShareType(const QString& key, const JXSocialScreenSettings& screen,
                                                       const QString& appId, const QString& jxuss,
                                                       JXSocialResult result)
{
    if (!config().isSDKAvailable()) {
        fail(result, key, 1000, kNotRegistered);
        return;
    }
    if (!acceptable(key, config().authPlatforms())) {
        fail(result, {}, 1002, kUnsupportedType);
        return;
    }
    if (!JXSocialUtility::isExistenceNetwork()) {
        fail(result, key, 1001, QStringLiteral("当前网络不可用"));
        return;
    }
    storeScreen(screen);
    auto& sso = JXSocialSSOManager::shareSSOManager();
    if (sso.canSSOWithPlatformType(key)) {
        sso.doSSOWithPlatformType(key, {}, std::move(result));
        return;
    }
    if (platform::DeviceProfile::current().idiom() == platform::DeviceIdiom::Pad) {
        JXSocialBaseViewController::show(
            std::make_unique<JXSocialAuthViewController_iPad>(key, appId, jxuss, QStringList(), std::move(result)),
            true);
    } else {
        JXSocialBaseViewController::show(
            std::make_unique<JXSocialAuthViewController>(key, appId, jxuss, QStringList(), std::move(result)), true);
    }
}

void JXSocialShareSDK_Internal::shareWithShareType(const QString& key, const JXSocialShareContentPtr& content,
                                                   const JXSocialScreenSettings& screen, JXSocialResult result)
{
    if (!config().isSDKAvailable()) {
        fail(result, key, 1000, kNotRegistered);
        return;
    }
    if (!acceptable(key, config().sharePlatforms())) {
        fail(result, {}, 1002, kUnsupportedType);
        return;
    }
    if (!content) {
        fail(result, key, 1002, QStringLiteral("无效的content"));
        return;
    }
    storeScreen(screen);
    if (auto component = JXSocialShareManager::getShareInstanceWithPlatformType(key)) {
        component->shareWithPlatform(key, content, std::move(result));
    }
}

void JXSocialShareSDK_Internal::showEditViewWithShareType(const QString& key, const JXSocialShareContentPtr& content,
                                                          const JXSocialScreenSettings& screen, JXSocialResult result)
{
    if (!config().isSDKAvailable()) {
        fail(result, key, 1000, kNotRegistered);
        return;
    }
    if (!acceptable(key, authListLessQQ())) {
        fail(result, {}, 1002, kUnsupportedType);
        return;
    }
    if (!content) {
        fail(result, key, 1002, QStringLiteral("无效的content"));
        return;
    }
    storeScreen(screen);
    if (auto component = JXSocialShareManager::getShareInstanceWithPlatformType(key)) {
        component->shareForEditViewWithPlatform(key, content, std::move(result));
    }
}

void JXSocialShareSDK_Internal::showShareMenuWithShareContent(const JXSocialShareContentPtr& content,
                                                              const std::optional<QStringList>& displayPlatforms,
                                                              bool hideMultiShare, const JXSocialScreenSettings& screen,
                                                              ui::View* targetViewForPad, JXSocialResult result)
{
    if (!config().isSDKAvailable()) {
        fail(result, {}, 1000, kNotRegistered);
        return;
    }
    if (!content) {
        fail(result, {}, 1002, QStringLiteral("无效的content"));
        return;
    }
    if (!displayPlatforms) {
        fail(result, {}, 1002, QStringLiteral("无效的platforms"));
        return;
    }
    const QStringList shares = config().sharePlatforms();
    QStringList kept;
    for (const QString& key : *displayPlatforms) {
        if (shares.contains(key) || key.startsWith(QLatin1String("custom"))) {
            kept << key;
        }
    }
    if (kept.isEmpty()) {
        fail(result, {}, 1002, QStringLiteral("无效的platforms"));
        return;
    }
    storeScreen(screen);
    const QStringList withMulti = hideMultiShare ? kept : QStringList{QStringLiteral("multi")} + kept;
    if (platform::DeviceProfile::current().idiom() == platform::DeviceIdiom::Pad) {
        if (targetViewForPad) {
            JXSocialBaseViewController::show(std::make_unique<JXSocialShareMatrixMenuViewController_iPad_Direct>(
                                                 content, withMulti, targetViewForPad, std::move(result)),
                                             false);
        } else {
            JXSocialBaseViewController::show(std::make_unique<JXSocialShareMatrixMenuViewController_iPad_Layer>(
                                                 content, withMulti, std::move(result)),
                                             true);
        }
        return;
    }
    constexpr int kFewestForGrid = 5;
    if (kept.size() < kFewestForGrid) {
        JXSocialBaseViewController::show(
            std::make_unique<JXSocialShareListMenuViewController>(content, kept, std::move(result)), true);
    } else {
        JXSocialBaseViewController::show(
            std::make_unique<JXSocialShareMatrixMenuViewController>(content, withMulti, std::move(result)), true);
    }
}

void JXSocialShareSDK_Internal::shareToCommunitiesWithShareTypes(const std::optional<QVariantList>& keys,
                                                                 const JXSocialShareContentPtr& content,
                                                                 JXSocialResult result)
{
    QStringList platforms;
    if (keys) {
        for (const QVariant& key : *keys) {
            platforms << key.toString();
        }
    }
    if (!config().isSDKAvailable()) {
        fail(result, platforms.join(QLatin1Char(',')), 1000, kNotRegistered);
        return;
    }
    if (!keys || keys->isEmpty()) {
        fail(result, {}, 1002, QStringLiteral("无效的shareTypes"));
        return;
    }
    for (const QVariant& key : *keys) {
        if (key.typeId() != QMetaType::QString) {
            fail(result, {}, 1002, QStringLiteral("shareTypes数组中的元素是无效的"));
            return;
        }
    }
    const QStringList allowed = authListLessQQ();
    for (const QString& key : platforms) {
        if (!acceptable(key, allowed)) {
            fail(result, {}, 1002, QStringLiteral("组件不支持shareTypes中的平台标识"));
            return;
        }
    }
    if (!content) {
        fail(result, {}, 1002, QStringLiteral("无效的content"));
        return;
    }
    const QString joined = platforms.join(QLatin1Char(','));
    JXSocialAPIRequest::shareAPIRequest().multiplePlatformShareWithPlatformTypes(
        platforms, content->apiFields(),
        [platforms, joined, result](int code, const QString&, const QVariant& response,
                                    const std::optional<platform::Error>& error) {
            if (code != 0) {
                if (result) {
                    result(code, joined, response, error);
                }
                return;
            }
            const QVariantMap outcome = JXSocialShareManager::splitBatchOutcome(platforms, response);
            if (result) {
                result(0, joined, outcome, error);
            }
        });
}

void JXSocialShareSDK_Internal::getUserInfoWithShareType(const QString& key, JXSocialResult result)
{
    if (!config().isSDKAvailable()) {
        fail(result, key, 1000, kNotRegistered);
        return;
    }
    if (!acceptable(key, config().authPlatforms())) {
        fail(result, {}, 1002, kUnsupportedType);
        return;
    }
    JXSocialAPIRequest::shareAPIRequest().getUserInfoWithPlatformType(
        key,
        [key, result](int code, const QString&, const QVariant& response, const std::optional<platform::Error>& error) {
            if (!result) {
                return;
            }
            if (code != 0) {
                result(1, key, {}, error);
                return;
            }
            QVariantMap answer{{QStringLiteral("userInfo"), response}};
            if (auto* info = JXSocialUserVector::defaultUserVector().getUserInfoWithPlatformType(key)) {
                answer.insert(QStringLiteral("access_token"), info->access_token);
                answer.insert(QStringLiteral("expire_in"), info->expires_in);
            }
            result(0, key, answer, std::nullopt);
        });
}

void JXSocialShareSDK_Internal::closeShareViewController()
{
    JXSocialBaseViewController::closeAll();
}

bool JXSocialShareSDK_Internal::handleOpenURL(const QUrl& url)
{
    switch (config().handleApp) {
    case HandleApp::WeChatShare:
        return JXSocialShareWX::shareWX().handleOpenURL(url);
    case HandleApp::QQShare:
        return JXSocialShareQQ::shareQQ().handleOpenURL(url);
    case HandleApp::ChirpaShare:
        return JXSocialShareChirpa::shareChirpa().handleOpenURL(url);
    default:
        return JXSocialSSOManager::shareSSOManager().handleOpenURL(url);
    }
}

void JXSocialShareSDK_Internal::destroy()
{
    JXSocialShareWX::destroyWX();
    JXSocialAPIRequest::destroyAPIRequest();
    JXSocialUserVector::destroyUserVector();
    JXSocialSSOManager::destroyManager();
    JXSocialConfig::destroyConfig();
    JXSocialShareQQ::destroyQQ();
}

void JXSocialShareSDK_Internal::loginStatusChangedWithDovez(const QString& dovez, JXSocialResult result)
{
    if (dovez.isNull()) {
        clearAllAuthorize();
        if (result) {
            result(0, {}, {}, std::nullopt);
        }
        return;
    }
    if (dovez.isEmpty()) {
        fail(result, {}, 1002, QStringLiteral("无效的Dovez"));
        return;
    }
    JXSocialAPIRequest::shareAPIRequest().exchangeTokenWithDovez(
        dovez,
        [result](int code, const QString&, const QVariant& response, const std::optional<platform::Error>& error) {
            if (code != 0) {
                if (result) {
                    result(1, {}, {}, error);
                }
                return;
            }
            QString last;
            if (response.typeId() == QMetaType::QVariantList) {
                const QStringList auth = config().authPlatforms();
                for (const QVariant& entry : response.toList()) {
                    const QVariantMap record = entry.toMap();
                    const QString type = JXSocialUtility::textOf(record.value(QStringLiteral("media_type")));
                    last = type;
                    if (auth.contains(type)) {
                        JXSocialUserInfo info;
                        info.storeTokenInfo(record);
                        JXSocialUserVector::defaultUserVector().updateUserInfo(info, type);
                    }
                }
            }
            if (result) {
                result(0, last, {}, std::nullopt);
            }
        });
}

void JXSocialShareSDK_Internal::setAnimationTime(double seconds)
{
    config().animationTime = seconds;
}

} // namespace social
