#include "screens/common/share_manage.h"

#include "kits/social/share/jx_social_share_content.h"
#include "kits/social/share/jx_social_share_sdk.h"

#include "core/service/zq_settings.h"
#include "screens/common/zq_styles.h"

#include "platform/ui/image.h"

#include <QColor>
#include <QImage>
#include <QStringList>

namespace {

QColor qcolor(const ui::Color& color)
{
    return QColor::fromRgbF(static_cast<float>(color.red), static_cast<float>(color.green),
                            static_cast<float>(color.blue), static_cast<float>(color.alpha));
}

QImage pixelsOf(const QString& name)
{
    const ui::Image image = ui::Image::named(name);
    if (image.isNull()) {
        return {};
    }
    QImage pixels = image.pixels();
    pixels.setDevicePixelRatio(image.scale());
    return pixels;
}

} // namespace

QStringList ShareManage::supportedPlatforms()
{
    return {QStringLiteral("weixin_session"),
            QStringLiteral("weixin_timeline"),
            QStringLiteral("sinaweibo"),
            QStringLiteral("qqdenglu"),
            QStringLiteral("qqfriend"),
            QStringLiteral("renren"),
            QStringLiteral("copy")};
}

void ShareManage::registerShareSDK()
{
    using social::JXSocialShareSDK_Internal;
    JXSocialShareSDK_Internal::registerApiKey(ZQSettings::korvoSocialShareApiKey(), supportedPlatforms());
    JXSocialShareSDK_Internal::registerSinaWeiboApp(ZQSettings::sinaShareApiKey());
    JXSocialShareSDK_Internal::registerWXApp(ZQSettings::weixinShareApiKey());
    JXSocialShareSDK_Internal::registerQQApp(ZQSettings::tencentShareApiKey(), true);
    social::JXSocialShareTheme::setHeaderThemeWithBackgroundColor(
        qcolor(ZQStyles::navigationBarBackgroundColor()), qcolor(ZQStyles::navigationBarTitleColor()),
        pixelsOf(QStringLiteral("share_edit_button.png")), QColor(Qt::white));
    social::JXSocialShareTheme::setAuthorizeViewThemeWithGoBackImage(pixelsOf(QStringLiteral("back_icon.png")));
}

bool ShareManage::handleOpenURL(const QUrl& url)
{
    return social::JXSocialShareSDK_Internal::handleOpenURL(url);
}

void ShareManage::clearAllAuthorize()
{
    social::JXSocialShareSDK_Internal::clearAllAuthorize();
}

void ShareManage::destroy()
{
    social::JXSocialShareSDK_Internal::destroy();
}
