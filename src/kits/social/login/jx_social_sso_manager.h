#pragma once
/// Single sign-on through the Sina Weibo and QQ apps: hands the request over, takes the answer from the URL
/// the other app opens us with, and turns its token into a stored token of the open API.

#include "kits/social/login/jx_social_libraries.h"
#include "kits/social/login/jx_social_request_operation.h"

#include <QStringList>
#include <QUrl>

#include <memory>
#include <mutex>

namespace social {

class JXSocialSSOManager final : public WeiboSDKDelegate, public TencentSessionDelegate {
public:
    static JXSocialSSOManager& shareSSOManager();
    static void destroyManager();

    ~JXSocialSSOManager() override;

    bool canSSOWithPlatformType(const QString& platform);
    /// Starts the sign-on for "sinaweibo" or "qqdenglu"; a pending one is replaced without a report.
    void doSSOWithPlatformType(const QString& platform, const QStringList& scope, JXSocialResult result);
    /// Takes the other app's answer while a sign-on waits for it; anything else is not ours.
    bool handleOpenURL(const QUrl& url);
    bool isInstalledQQClient();
    std::shared_ptr<TencentOAuth> getQQSSOObj();

    void didReceiveWeiboResponse(const WBAuthorizeResponse& response) override;
    void tencentDidLogin() override;
    void tencentDidNotLogin(bool cancelled) override;
    void tencentDidNotNetWork() override;

    /// The redirect the Sina Weibo app sends its answer to.
    static QString receiverUrl();

private:
    void convert(const QString& platform, const QString& token, const QString& uid);
    void fail(const QString& platform);
    void report(int code, const QString& platform, const QVariant& response,
                const std::optional<platform::Error>& error);

    JXSocialResult callback_;
    std::mutex qqMutex_;
    std::shared_ptr<TencentOAuth> qqLogin_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace social
