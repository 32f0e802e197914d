#include "kits/social/share/jx_social_share_manager.h"

#include "kits/social/login/jx_social_auth_view_controller.h"
#include "kits/social/login/jx_social_config.h"
#include "kits/social/login/jx_social_error.h"
#include "kits/social/login/jx_social_sso_manager.h"
#include "kits/social/login/jx_social_user_vector.h"
#include "kits/social/login/jx_social_utility.h"
#include "kits/social/login/jx_social_waiting_hud.h"
#include "kits/social/share/jx_social_share_adapters.h"
#include "kits/social/share/jx_social_share_edit_view_controller.h"
#include "kits/social/share/jx_social_share_local_media_view_controller.h"

#include "platform/device/device_profile.h"
#include "platform/device/message_composer.h"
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

const QString kNoNetworkNotice = QStringLiteral("目前没有网络，无法分享");
constexpr std::chrono::milliseconds kNoticeTime{1500};

/// A component's error in a menu share: to the block only.
void reportToBlock(const JXSocialResult& result, const QString& key, int code, const QString& message)
{
    if (result) {
        result(1, key, {}, JXSocialError::errorWithErrorCode(code, message));
    }
}

std::unique_ptr<JXSocialBaseViewController>
makeEditScreen(const std::optional<QString>& key, const JXSocialShareContentPtr& content, JXSocialResult result)
{
    if (isPad()) {
        return std::make_unique<JXSocialShareEditViewController_iPad>(key, content, std::move(result));
    }
    return std::make_unique<JXSocialShareEditViewController>(key, content, std::move(result));
}

/// Sign-on first; on success the edit screen that waited is shown, else the caller hears the outcome.
void signOnThenEdit(const QString& key, std::unique_ptr<JXSocialBaseViewController> edit, JXSocialResult result)
{
    auto held = std::make_shared<std::unique_ptr<JXSocialBaseViewController>>(std::move(edit));
    JXSocialSSOManager::shareSSOManager().doSSOWithPlatformType(
        key, {},
        [held, result](int code, const QString& platform, const QVariant& response,
                       const std::optional<platform::Error>& error) {
            if (code == 0 && *held) {
                JXSocialBaseViewController::show(std::move(*held), true);
                return;
            }
            held->reset();
            if (result) {
                result(code, platform, response, error);
            }
        });
}

class ThirdPlatformComponent final : public JXSocialShareInterface {
public:
    void shareWithPlatform(const QString& key, const JXSocialShareContentPtr& content, JXSocialResult result) override
    {
        if (JXSocialUserVector::defaultUserVector().hasValidToken(key)) {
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

    void shareForShareMenu(JXSocialBaseViewController& menu, const QString& key, const JXSocialShareContentPtr& content,
                           JXSocialResult result) override
    {
        if (!JXSocialUtility::isExistenceNetwork()) {
            JXSocialWaitingHUD::showNotice(kNoNetworkNotice, kNoticeTime);
            return;
        }
        auto edit = makeEditScreen(key, content, result);
        if (!JXSocialUserVector::defaultUserVector().hasValidToken(key) &&
            JXSocialSSOManager::shareSSOManager().canSSOWithPlatformType(key)) {
            auto held = std::make_shared<std::unique_ptr<JXSocialBaseViewController>>(std::move(edit));
            menu.close(true, [key, held, result] { signOnThenEdit(key, std::move(*held), result); });
            return;
        }
        menu.changeToViewController(std::move(edit));
    }

    bool shareForEditViewWithPlatform(const QString& key, const JXSocialShareContentPtr& content,
                                      JXSocialResult result) override
    {
        if (!JXSocialUtility::isExistenceNetwork()) {
            reportToBlock(result, key, 1001, QStringLiteral("当前网络不可用"));
            return true;
        }
        auto edit = makeEditScreen(key, content, result);
        if (!JXSocialUserVector::defaultUserVector().hasValidToken(key) &&
            JXSocialSSOManager::shareSSOManager().canSSOWithPlatformType(key)) {
            signOnThenEdit(key, std::move(edit), result);
        } else {
            JXSocialBaseViewController::show(std::move(edit), true);
        }
        return true;
    }
};

/// The checks of the WeChat road; the first failure, or none.
std::optional<std::pair<int, QString>> weixinFailure(const QString& key, bool fromMenu)
{
    if (JXSocialConfig::currentConfig().appIdOf(QStringLiteral("weixin")).isEmpty()) {
        return std::pair{1000, QStringLiteral("微信平台没有进行初始化")};
    }
    if (!JXSocialShareWX::getWXClass()) {
        return std::pair{1005, QStringLiteral("微信SDK缺失,分享功能不可用")};
    }
    if (!JXSocialShareWX::isWXAppInstalled()) {
        return std::pair{1003, QStringLiteral("设备未安装微信")};
    }
    if (fromMenu && key == QLatin1String("weixin_timeline") && !JXSocialShareWX::isWXAppSupportApi()) {
        return std::pair{1004, QStringLiteral("微信版本过低")};
    }
    return std::nullopt;
}

class WeixinComponent final : public JXSocialShareInterface {
public:
    void shareWithPlatform(const QString& key, const JXSocialShareContentPtr& content, JXSocialResult result) override
    {
        if (const auto failure = weixinFailure(key, false)) {
            reportError(result, key, failure->first, failure->second);
            return;
        }
        JXSocialShareWX::shareWX().shareToWXWithPlatformType(key, *content, std::move(result));
    }

    void shareForShareMenu(JXSocialBaseViewController& menu, const QString& key, const JXSocialShareContentPtr& content,
                           JXSocialResult result) override
    {
        if (const auto failure = weixinFailure(key, true)) {
            reportToBlock(result, failure->first == 1000 ? QString() : key, failure->first, failure->second);
            return;
        }
        menu.close(true, [key, content, result] {
            JXSocialShareWX::shareWX().shareToWXWithPlatformType(key, *content, result);
        });
    }
};

std::optional<std::pair<int, QString>> qqFailure(const QString& key)
{
    if (JXSocialConfig::currentConfig().appIdOf(key).isEmpty()) {
        return std::pair{1000, QStringLiteral("QQ平台没有进行初始化")};
    }
    if (!JXSocialSSOManager::shareSSOManager().getQQSSOObj()) {
        return std::pair{1008, QStringLiteral("QQ SDK缺失,分享功能不可用")};
    }
    if (!JXSocialShareQQ::isQQInstalled()) {
        return std::pair{1006, QStringLiteral("设备未安装QQ客户端")};
    }
    if (!JXSocialShareQQ::isQQSupportApi()) {
        return std::pair{1007, QStringLiteral("QQ客户端不支持此操作")};
    }
    return std::nullopt;
}

class QQComponent final : public JXSocialShareInterface {
public:
    void shareWithPlatform(const QString& key, const JXSocialShareContentPtr& content, JXSocialResult result) override
    {
        if (const auto failure = qqFailure(key)) {
            reportError(result, key, failure->first, failure->second);
            return;
        }
        JXSocialShareQQ::shareQQ().shareToQQWithPlatformType(key, *content, std::move(result));
    }

    void shareForShareMenu(JXSocialBaseViewController& menu, const QString& key, const JXSocialShareContentPtr& content,
                           JXSocialResult result) override
    {
        if (const auto failure = qqFailure(key)) {
            reportToBlock(result, key, failure->first, failure->second);
            return;
        }
        menu.close(true, [key, content, result] {
            JXSocialShareQQ::shareQQ().shareToQQWithPlatformType(key, *content, result);
        });
    }
};

std::optional<std::pair<int, QString>> chirpaFailure()
{
    if (!JXSocialShareChirpa::getChirpaClass()) {
        return std::pair{1011, QStringLiteral("Chirpa SDK缺失,分享功能不可用")};
    }
    if (!JXSocialShareChirpa::isChirpaAppInstalled()) {
        return std::pair{1012, QStringLiteral("设备未安装新版Chirpa客户端")};
    }
    return std::nullopt;
}

class ChirpaComponent final : public JXSocialShareInterface {
public:
    void shareWithPlatform(const QString& key, const JXSocialShareContentPtr& content, JXSocialResult result) override
    {
        if (const auto failure = chirpaFailure()) {
            reportError(result, key, failure->first, failure->second);
            return;
        }
        JXSocialShareChirpa::shareChirpa().shareToChirpaWithContent(*content, std::move(result));
    }

    void shareForShareMenu(JXSocialBaseViewController& menu, const QString& key, const JXSocialShareContentPtr& content,
                           JXSocialResult result) override
    {
        if (const auto failure = chirpaFailure()) {
            reportToBlock(result, key, failure->first, failure->second);
            return;
        }
        menu.close(
            true, [content, result] { JXSocialShareChirpa::shareChirpa().shareToChirpaWithContent(*content, result); });
    }
};

/// Mail and text messages through the kit's composer screen.
class LocalMediaComponent final : public JXSocialShareInterface {
public:
    void shareWithPlatform(const QString& key, const JXSocialShareContentPtr& content, JXSocialResult result) override
    {
        if (const auto failure = unableToSend(key)) {
            reportError(result, key, failure->first, failure->second);
            return;
        }
        JXSocialBaseViewController::show(
            std::make_unique<JXSocialShareLocalMediaViewController>(key, content, std::move(result)), true);
    }

    void shareForShareMenu(JXSocialBaseViewController& menu, const QString& key, const JXSocialShareContentPtr& content,
                           JXSocialResult result) override
    {
        if (const auto failure = unableToSend(key)) {
            reportToBlock(result, key, failure->first, failure->second);
            return;
        }
        menu.changeToViewController(
            std::make_unique<JXSocialShareLocalMediaViewController>(key, content, std::move(result)));
    }

private:
    static std::optional<std::pair<int, QString>> unableToSend(const QString& key)
    {
        if (key == QLatin1String("sms") && !platform::MessageComposer::canSendText()) {
            return std::pair{1009, QStringLiteral("当前发送信息功能不可用")};
        }
        if (key == QLatin1String("email") && !platform::MessageComposer::canSendMail()) {
            return std::pair{1010, QStringLiteral("当前发送邮件功能不可用")};
        }
        return std::nullopt;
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

    void shareForShareMenu(JXSocialBaseViewController& menu, const QString& key, const JXSocialShareContentPtr& content,
                           JXSocialResult result) override
    {
        const bool copied = copy(content->url);
        menu.close(true, [key, copied, result] {
            if (result) {
                result(copied ? 0 : 1, key, {}, std::nullopt);
            }
        });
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

    void shareForShareMenu(JXSocialBaseViewController& menu, const QString& key, const JXSocialShareContentPtr& content,
                           JXSocialResult result) override
    {
        menu.close(true, [key, content, result] {
            if (result) {
                result(0, key, QVariant::fromValue(content), std::nullopt);
            }
        });
    }
};

/// The multi entry lives only in the menus: a direct share does nothing.
class MultiComponent final : public JXSocialShareInterface {
public:
    void shareWithPlatform(const QString&, const JXSocialShareContentPtr&, JXSocialResult) override {}

    void shareForShareMenu(JXSocialBaseViewController& menu, const QString&, const JXSocialShareContentPtr& content,
                           JXSocialResult result) override
    {
        if (!JXSocialUtility::isExistenceNetwork()) {
            JXSocialWaitingHUD::showNotice(kNoNetworkNotice, kNoticeTime);
            return;
        }
        menu.changeToViewController(makeEditScreen(std::nullopt, content, std::move(result)));
    }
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
        {QStringLiteral("localmedia"), factory<LocalMediaComponent>()},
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

QVariantMap JXSocialShareManager::splitBatchOutcome(const QStringList& chosen, const QVariant& reply)
{
    const QString success = JXSocialUtility::textOf(reply.toMap().value(QStringLiteral("success")));
    const QStringList succeeded = success.split(QLatin1Char(','), Qt::SkipEmptyParts);
    QStringList failed;
    for (const QString& key : chosen) {
        if (!succeeded.contains(key)) {
            failed << key;
            JXSocialUserVector::defaultUserVector().clearUserInfoWithPlatformType(key);
        }
    }
    return {{QStringLiteral("success"), succeeded}, {QStringLiteral("fail"), failed}};
}

std::unique_ptr<JXSocialShareInterface> JXSocialShareManager::getShareInstanceWithPlatformType(const QString& key)
{
    auto found = components().find(componentNameOf(key));
    return found == components().end() ? nullptr : found->second();
}

} // namespace social
