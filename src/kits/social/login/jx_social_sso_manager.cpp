#include "kits/social/login/jx_social_sso_manager.h"

#include "kits/social/login/jx_social_api_request.h"
#include "kits/social/login/jx_social_config.h"
#include "kits/social/login/jx_social_error.h"
#include "kits/social/login/jx_social_user_vector.h"
#include "kits/social/login/jx_social_utility.h"

#include "platform/device/other_apps.h"
#include "platform/runtime/registry.h"

namespace social {

namespace {

constexpr double kMinimumWeiboSdkVersion = 2.1;

struct ManagerHolder {
    std::mutex mutex;
    std::unique_ptr<JXSocialSSOManager> manager;
};

QStringList defaultQQPermissions()
{
    return {QStringLiteral("get_user_info"),
            QStringLiteral("add_share"),
            QStringLiteral("check_page_fans"),
            QStringLiteral("add_t"),
            QStringLiteral("del_t"),
            QStringLiteral("add_pic_t"),
            QStringLiteral("get_repost_list"),
            QStringLiteral("get_info"),
            QStringLiteral("get_other_info"),
            QStringLiteral("get_fanslist"),
            QStringLiteral("get_idollist"),
            QStringLiteral("add_idol"),
            QStringLiteral("del_idol"),
            QStringLiteral("get_simple_userinfo"),
            QStringLiteral("match_nick_tips_weibo"),
            QStringLiteral("get_intimate_friends_weibo")};
}

} // namespace

JXSocialSSOManager& JXSocialSSOManager::shareSSOManager()
{
    auto& holder = platform::shared<ManagerHolder>();
    std::lock_guard lock(holder.mutex);
    if (!holder.manager) {
        holder.manager = std::make_unique<JXSocialSSOManager>();
    }
    return *holder.manager;
}

void JXSocialSSOManager::destroyManager()
{
    std::unique_ptr<JXSocialSSOManager> ending;
    auto& holder = platform::shared<ManagerHolder>();
    {
        std::lock_guard lock(holder.mutex);
        ending = std::move(holder.manager);
    }
}

JXSocialSSOManager::~JXSocialSSOManager()
{
    *alive_ = false;
}

QString JXSocialSSOManager::receiverUrl()
{
    // The scheme is the deployment's: https wherever the open API is deployed for real.
    return JXSocialAPIRequest::openApiHost() + QStringLiteral("/social/oauth/2.0/receiver");
}

bool JXSocialSSOManager::canSSOWithPlatformType(const QString& platform)
{
    const auto& config = JXSocialConfig::currentConfig();
    if (platform == QLatin1String("sinaweibo")) {
        auto weibo = JXSocialLibraries::weiboSDK();
        return weibo && weibo->isWeiboAppInstalled() &&
               JXSocialUtility::leadingNumber(weibo->getWeiboAppSupportMaxSDKVersion()) >= kMinimumWeiboSdkVersion &&
               !config.appIdOf(platform).isEmpty() && (config.thirdPlatformsSSOFlag & kSSOSinaWeibo) != 0;
    }
    if (platform == QLatin1String("qqdenglu")) {
        return isInstalledQQClient() && getQQSSOObj() && (config.thirdPlatformsSSOFlag & kSSOQQ) != 0;
    }
    return false;
}

void JXSocialSSOManager::doSSOWithPlatformType(const QString& platform, const QStringList& scope, JXSocialResult result)
{
    auto& config = JXSocialConfig::currentConfig();
    if (platform == QLatin1String("sinaweibo")) {
        auto weibo = JXSocialLibraries::weiboSDK();
        if (!weibo) {
            return;
        }
        weibo->registerApp(config.appIdOf(platform));
        WBAuthorizeRequest request{receiverUrl(), scope.join(QLatin1Char(','))};
        config.handleApp = HandleApp::WeiboSignOn;
        callback_ = std::move(result);
        weibo->sendRequest(request);
        return;
    }
    if (platform == QLatin1String("qqdenglu")) {
        auto login = getQQSSOObj();
        if (!login) {
            return;
        }
        config.handleApp = HandleApp::QQSignOn;
        callback_ = std::move(result);
        login->logout();
        login->authorize(scope.isEmpty() ? defaultQQPermissions() : scope, false);
    }
}

bool JXSocialSSOManager::handleOpenURL(const QUrl& url)
{
    auto& config = JXSocialConfig::currentConfig();
    const HandleApp expected = config.handleApp;
    if ((expected != HandleApp::WeiboSignOn && expected != HandleApp::QQSignOn) || !callback_) {
        return false;
    }
    // The answer ends the wait: a later URL cannot bind another account.
    config.handleApp = HandleApp::None;
    if (expected == HandleApp::WeiboSignOn) {
        auto weibo = JXSocialLibraries::weiboSDK();
        return weibo && weibo->handleOpenURL(url, this);
    }
    auto library = JXSocialLibraries::tencentOAuth();
    return library && library->handleOpenURL(url);
}

bool JXSocialSSOManager::isInstalledQQClient()
{
    auto& apps = platform::OtherApps::shared();
    return apps.canOpenUrl(QUrl(QStringLiteral("mqqOpensdkSSoLogin://"))) ||
           apps.canOpenUrl(QUrl(QStringLiteral("mqzoneopensdkapi://")));
}

std::shared_ptr<TencentOAuth> JXSocialSSOManager::getQQSSOObj()
{
    std::lock_guard lock(qqMutex_);
    if (!qqLogin_) {
        const QString appId = JXSocialConfig::currentConfig().appIdOf(QStringLiteral("qqdenglu"));
        auto library = JXSocialLibraries::tencentOAuth();
        if (!appId.isEmpty() && library) {
            qqLogin_ = library->create(appId, this);
        }
    }
    return qqLogin_;
}

void JXSocialSSOManager::didReceiveWeiboResponse(const WBAuthorizeResponse& response)
{
    const QString platform = QStringLiteral("sinaweibo");
    if (response.statusCode == 0) {
        convert(platform, response.accessToken, response.userID);
    } else if (response.statusCode == -1) {
        report(2, platform, {}, std::nullopt);
    } else {
        fail(platform);
    }
}

void JXSocialSSOManager::tencentDidLogin()
{
    auto login = getQQSSOObj();
    convert(QStringLiteral("qqdenglu"), login ? login->accessToken() : QString(), login ? login->openId() : QString());
}

void JXSocialSSOManager::tencentDidNotLogin(bool cancelled)
{
    if (cancelled) {
        report(2, QStringLiteral("qqdenglu"), {}, std::nullopt);
    } else {
        fail(QStringLiteral("qqdenglu"));
    }
}

void JXSocialSSOManager::tencentDidNotNetWork()
{
    fail(QStringLiteral("qqdenglu"));
}

void JXSocialSSOManager::convert(const QString& platform, const QString& token, const QString& uid)
{
    if (!callback_) {
        return; // no sign-on waits for this answer
    }
    std::weak_ptr<bool> alive = alive_;
    JXSocialAPIRequest::shareAPIRequest().convertThirdPlatformTokenWithPlatformType(
        platform, token, uid, {}, {},
        [this, alive, platform](int code, const QString&, const QVariant& response,
                                const std::optional<platform::Error>&) {
            if (alive.expired()) {
                return;
            }
            const QVariantMap reply = response.toMap();
            if (code != 0 || JXSocialUtility::textOf(reply.value(QStringLiteral("access_token"))).isEmpty()) {
                fail(platform);
                return;
            }
            JXSocialUserInfo info;
            info.storeTokenInfo(reply);
            JXSocialUserVector::defaultUserVector().updateUserInfo(info, platform);
            report(0, platform, reply, std::nullopt);
        });
}

void JXSocialSSOManager::fail(const QString& platform)
{
    const auto error = JXSocialError::errorWithErrorCode(1, QStringLiteral("授权过程发生未知错误"));
    if (!callback_) {
        JXSocialUtility::showErrorAlertWithError(error);
        return;
    }
    report(1, platform, {}, error);
}

void JXSocialSSOManager::report(int code, const QString& platform, const QVariant& response,
                                const std::optional<platform::Error>& error)
{
    JXSocialResult callback = std::move(callback_);
    callback_ = nullptr;
    if (callback) {
        callback(code, platform, response, error);
    }
}

} // namespace social
