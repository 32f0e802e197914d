#include "kits/social/share/jx_social_share_manager.h"

#include "kits/social/login/jx_social_auth_view_controller.h"
#include "kits/social/login/jx_social_config.h"
#include "kits/social/login/jx_social_error.h"
#include "kits/social/login/jx_social_sso_manager.h"
#include "kits/social/login/jx_social_user_vector.h"
#include "kits/social/login/jx_social_utility.h"
#include "kits/social/share/jx_social_share_adapters.h"

#include "platform/device/device_profile.h"
#include "platform/device/pasteboard.h"
#include "platform/runtime/dispatch.h"

#include <QUrl>

#include <functional>
#include <map>

namespace social {

namespace {

/// Reports a component's error to the block, or to the alert when none was given.
void reportError(const JXSocialResult& result, const QString& key, int code, const QString& message)
{
    const auto error = JXSocialError::errorWithErrorCode(code, message);
    if (result) {
        result(1, key, {}, error);
    } else {
        JXSocialUtility::showErrorAlertWithError(error);
    }
}

bool isPad()
{
    return platform::DeviceProfile::current().idiom() == platform::DeviceIdiom::Pad;
}

std::unique_ptr<JXSocialAuthBaseViewController> makeAuthPage(const QString& key, const QString& appId,
                                                             const QString& dovez, JXSocialResult result)
{
    if (isPad()) {
        return std::make_unique<JXSocialAuthViewController_iPad>(key, appId, dovez, QStringList(), std::move(result));
    }
    return std::make_unique<JXSocialAuthViewController>(key, appId, dovez, QStringList(), std::move(result));
}

class ThirdPlatformComponent final : public JXSocialShareInterface {
public:
    void shareWithPlatform(const QString& key, const JXSocialShareContentPtr& content, JXSocialResult result) override
    {
        auto* info = JXSocialUserVector::defaultUserVector().getUserInfoWithPlatformType(key);
        if (info && info->isTokenInfoValid()) {
            JXSocialAPIRequest::shareAPIRequest().singlePlatformShareWithPlatformType(key, content->apiFields(),
                                                                                      std::move(result));
            return;
        }
        auto afterAuthorisation = [content, result](int code, const QString& platform, const QVariant& response,
                                                    const std::optional<platform::Error>& error) {
            if (code != 0) {
                if (result) {
                    result(code, platform, response, error);
                }
                return;
            }
            JXSocialAPIRequest::shareAPIRequest().singlePlatformShareWithPlatformType(platform, content->apiFields(),
                                                                                      result);
        };
        auto& sso = JXSocialSSOManager::shareSSOManager();
        if (sso.canSSOWithPlatformType(key)) {
            sso.doSSOWithPlatformType(key, {}, afterAuthorisation);
            return;
        }
        JXSocialBaseViewController::show(makeAuthPage(key, content->appId, content->dovez, afterAuthorisation), true);
    }
};

class WeixinComponent final : public JXSocialShareInterface {
public:
    void shareWithPlatform(const QString& key, const JXSocialShareContentPtr& content, JXSocialResult result) override
    {
        if (JXSocialConfig::currentConfig().appIdOf(QStringLiteral("weixin")).isEmpty()) {
            reportError(result, key, 1000, QStringLiteral("微信平台没有进行初始化"));
        } else if (!JXSocialShareWX::getWXClass()) {
            reportError(result, key, 1005, QStringLiteral("微信SDK缺失,分享功能不可用"));
        } else if (!JXSocialShareWX::isWXAppInstalled()) {
            reportError(result, key, 1003, QStringLiteral("设备未安装微信"));
        } else {
            JXSocialShareWX::shareWX().shareToWXWithPlatformType(key, *content, std::move(result));
        }
    }
};

class QQComponent final : public JXSocialShareInterface {
public:
    void shareWithPlatform(const QString& key, const JXSocialShareContentPtr& content, JXSocialResult result) override
    {
        if (JXSocialConfig::currentConfig().appIdOf(key).isEmpty()) {
            reportError(result, key, 1000, QStringLiteral("QQ平台没有进行初始化"));
        } else if (!JXSocialSSOManager::shareSSOManager().getQQSSOObj()) {
            reportError(result, key, 1008, QStringLiteral("QQ SDK缺失,分享功能不可用"));
        } else if (!JXSocialShareQQ::isQQInstalled()) {
            reportError(result, key, 1006, QStringLiteral("设备未安装QQ客户端"));
        } else if (!JXSocialShareQQ::isQQSupportApi()) {
            reportError(result, key, 1007, QStringLiteral("QQ客户端不支持此操作"));
        } else {
            JXSocialShareQQ::shareQQ().shareToQQWithPlatformType(key, *content, std::move(result));
        }
    }
};

class ChirpaComponent final : public JXSocialShareInterface {
public:
    void shareWithPlatform(const QString& key, const JXSocialShareContentPtr& content, JXSocialResult result) override
    {
        if (!JXSocialShareChirpa::getChirpaClass()) {
            reportError(result, key, 1011, QStringLiteral("Chirpa SDK缺失,分享功能不可用"));
        } else if (!JXSocialShareChirpa::isChirpaAppInstalled()) {
            reportError(result, key, 1012, QStringLiteral("设备未安装新版Chirpa客户端"));
        } else {
            JXSocialShareChirpa::shareChirpa().shareToChirpaWithContent(*content, std::move(result));
        }
    }
};

class CopyComponent final : public JXSocialShareInterface {
public:
    void shareWithPlatform(const QString& key, const JXSocialShareContentPtr& content, JXSocialResult result) override
    {
        const bool copied = copy(content->url);
        if (result) {
            result(copied ? 0 : 1, key, {}, std::nullopt);
        }
    }

    /// Puts the escaped form of the link on the pasteboard; false, and nothing written, when there is none.
    static bool copy(const QString& url)
    {
        if (url.isEmpty()) {
            return false;
        }
        const QUrl parsed =
            QUrl(QString::fromLatin1(QUrl::toPercentEncoding(url, "!*'();:@&=+$,/?%#[]~")), QUrl::StrictMode);
        if (!parsed.isValid() || parsed.scheme().isEmpty()) {
            return false;
        }
        platform::Pasteboard::general().setUrl(parsed);
        return true;
    }
};

class CustomComponent final : public JXSocialShareInterface {
public:
    void shareWithPlatform(const QString& key, const JXSocialShareContentPtr& content, JXSocialResult result) override
    {
        if (result) {
            result(0, key, QVariant::fromValue(content), std::nullopt);
        }
    }
};

/// The multi entry lives only in the menus: a direct share does nothing.
class MultiComponent final : public JXSocialShareInterface {
public:
    void shareWithPlatform(const QString&, const JXSocialShareContentPtr&, JXSocialResult) override {}
};

using Factory = std::function<std::unique_ptr<JXSocialShareInterface>()>;

template <class T> Factory factory()
{
    return [] { return std::make_unique<T>(); };
}

/// The component classes by name; a table, since self-registering classes would vanish from a static library.
const std::map<QString, Factory>& components()
{
    static const std::map<QString, Factory> table{
        {QStringLiteral("thirdplatform"), factory<ThirdPlatformComponent>()},
        {QStringLiteral("qq"), factory<QQComponent>()},
        {QStringLiteral("weixin"), factory<WeixinComponent>()},
        {QStringLiteral("chirpa"), factory<ChirpaComponent>()},
        {QStringLiteral("copy"), factory<CopyComponent>()},
        {QStringLiteral("multi"), factory<MultiComponent>()},
        {QStringLiteral("custom"), factory<CustomComponent>()},
    };
    return table;
}

} // namespace

QString JXSocialShareManager::componentNameOf(const QString& key)
{
    if (JXSocialConfig::currentConfig().authPlatforms().contains(key) && key != QLatin1String("qqdenglu")) {
        return QStringLiteral("thirdplatform");
    }
    if (key == QLatin1String("multi") || key == QLatin1String("copy")) {
        return key;
    }
    if (key == QLatin1String("qqdenglu") || key == QLatin1String("qqfriend")) {
        return QStringLiteral("qq");
    }
    if (key.startsWith(QLatin1String("weixin"))) {
        return QStringLiteral("weixin");
    }
    if (key.startsWith(QLatin1String("custom"))) {
        return QStringLiteral("custom");
    }
    if (key == QLatin1String("email") || key == QLatin1String("sms")) {
        return QStringLiteral("localmedia");
    }
    return key;
}

std::unique_ptr<JXSocialShareInterface> JXSocialShareManager::getShareInstanceWithPlatformType(const QString& key)
{
    auto found = components().find(componentNameOf(key));
    return found == components().end() ? nullptr : found->second();
}

} // namespace social
