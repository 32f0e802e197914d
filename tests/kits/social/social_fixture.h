#pragma once
/// What the tests of the social kit (and of the app's share screens) share: the outcome a result block reports,
/// the app's registration of the kit, a bound account, the two other makers' apps as stand-ins, and a UI delegate
/// that tells when a kit screen is up.

#include "kits/social/login/jx_social_base_view_controller.h"
#include "kits/social/login/jx_social_config.h"
#include "kits/social/login/jx_social_libraries.h"
#include "kits/social/login/jx_social_user_vector.h"
#include "kits/social/share/jx_social_share_sdk.h"

#include "devservice/social/social_endpoints.h"
#include "platform/net/reachability.h"
#include "platform/runtime/dispatch.h"

#include <QStringList>
#include <QUrl>
#include <QUrlQuery>
#include <QVariant>

#include <optional>
#include <vector>

namespace socialtest {

/// Everything a result block was told, and how often.
struct Outcome {
    int calls = 0;
    int code = -1;
    QString platform;
    QVariant response;
    std::optional<platform::Error> error;
};

inline social::JXSocialResult recordInto(Outcome& outcome)
{
    return [&outcome](int code, const QString& platform, const QVariant& response,
                      const std::optional<platform::Error>& error) {
        ++outcome.calls;
        outcome.code = code;
        outcome.platform = platform;
        outcome.response = response;
        outcome.error = error;
    };
}

/// The platforms the app registers the kit with.
inline const QStringList kAppPlatforms{"weixin_session", "weixin_timeline", "sinaweibo", "qqdenglu",
                                       "qqfriend",       "renren",          "copy"};

/// The kit registered as an app does it, on a network that is up, with its secrets in a keychain file.
inline void registerKit(const QStringList& platforms = kAppPlatforms)
{
    qputenv("REELIX_KEYCHAIN", "file");
    platform::Reachability::shared().setOverride(platform::NetworkStatus::ViaWiFi);
    social::JXSocialShareSDK_Internal::registerApiKey(QString::fromLatin1(devservice::DefaultSocialApiKey), platforms);
}

/// An account the kit takes as bound; the service need not know its token when the test sets its replies.
inline void bindAccount(const QString& platform, const QString& name = {})
{
    social::JXSocialUserInfo info;
    info.storeTokenInfo({{QStringLiteral("access_token"), QString(platform + QStringLiteral("-token"))},
                         {QStringLiteral("expires_in"), 3600},
                         {QStringLiteral("session_key"), QString(platform + QStringLiteral("-session"))},
                         {QStringLiteral("session_secret"), QStringLiteral("secret")}});
    info.userName = name;
    social::JXSocialUserVector::defaultUserVector().updateUserInfo(info, platform);
}

inline bool isBound(const QString& platform)
{
    return social::JXSocialShareSDK_Internal::isAccessTokenValidWithShareType(platform);
}

/// WeChat as a test sees it: it keeps each request and answers through the URL it opens the app with.
struct WeChatStandIn final : social::WXApi {
    bool installed = true;
    bool supportsApi = true;
    bool accepts = true;
    int answer = 0;
    std::vector<social::SendMessageToWXReq> sent;
    bool registerApp(const QString&) override { return true; }
    bool isWXAppInstalled() override { return installed; }
    bool isWXAppSupportApi() override { return supportsApi; }
    bool sendReq(const social::SendMessageToWXReq& request) override
    {
        sent.push_back(request);
        if (accepts) {
            const int code = answer;
            platform::mainQueue().async([code] {
                social::JXSocialShareSDK_Internal::handleOpenURL(
                    QUrl(QStringLiteral("wxc09f31d2a8e45b06://platformId/wechat?errCode=%1").arg(code)));
            });
        }
        return accepts;
    }
    bool handleOpenURL(const QUrl& url, social::WXApiDelegate* delegate) override
    {
        if (!url.toString().startsWith(QLatin1String("wxc09f31d2a8e45b06://"))) {
            return false;
        }
        delegate->onResp(QUrlQuery(url).queryItemValue(QStringLiteral("errCode")).toInt());
        return true;
    }
};

/// The Sina Weibo app: answers a sign-on with its own token, through the URL it opens the app with.
struct WeiboStandIn final : social::WeiboSDK {
    QString version = QStringLiteral("2.1");
    std::vector<social::WBAuthorizeRequest> requests;
    bool registerApp(const QString&) override { return true; }
    bool isWeiboAppInstalled() override { return true; }
    QString getWeiboAppSupportMaxSDKVersion() override { return version; }
    bool sendRequest(const social::WBAuthorizeRequest& request) override
    {
        requests.push_back(request);
        platform::mainQueue().async([] { social::JXSocialShareSDK_Internal::handleOpenURL(answerUrl()); });
        return true;
    }
    static QUrl answerUrl() { return QUrl(QStringLiteral("wb483105728://response?status=0&token=weibo-at&uid=42")); }
    bool handleOpenURL(const QUrl& url, social::WeiboSDKDelegate* delegate) override
    {
        const QUrlQuery query(url);
        delegate->didReceiveWeiboResponse({query.queryItemValue(QStringLiteral("status")).toInt(),
                                           query.queryItemValue(QStringLiteral("token")),
                                           query.queryItemValue(QStringLiteral("uid"))});
        return true;
    }
};

/// The app's UI delegate: what it heard, and whether a kit screen has finished coming in.
struct ScreenWatch final : social::JXSocialUIDelegate {
    QStringList calls;
    int shown = 0;
    void socialUIWillShow(int type) override { calls << QStringLiteral("willShow %1").arg(type); }
    void socialUIDidShow(int type) override
    {
        calls << QStringLiteral("didShow %1").arg(type);
        ++shown;
    }
    void socialUIWillClose(int type) override { calls << QStringLiteral("willClose %1").arg(type); }
    void socialUIDidClose(int type) override { calls << QStringLiteral("didClose %1").arg(type); }
};

} // namespace socialtest
