#include "kits/social/share/jx_social_share_content.h"

#include "kits/social/login/jx_social_config.h"
#include "kits/social/login/jx_social_error.h"
#include "kits/social/login/jx_social_utility.h"

#include "platform/device/device_profile.h"

#include <QColor>
#include <QImage>

namespace social {

namespace {

QString latin(const char* text)
{
    return QString::fromLatin1(text);
}

QString orEmpty(const QString& text)
{
    return text.isNull() ? QString(QLatin1String("")) : text;
}

bool registered()
{
    if (JXSocialConfig::currentConfig().isSDKAvailable()) {
        return true;
    }
    JXSocialUtility::showErrorAlertWithError(
        JXSocialError::errorWithErrorCode(1000, QStringLiteral("组件还没有进行初始化")));
    return false;
}

} // namespace

std::shared_ptr<JXSocialShareContent>
JXSocialShareContent::shareContentWithDescription(const QString& description, const QString& url, const QString& title)
{
    return std::make_shared<JXSocialShareContent>(description, url, title);
}

JXSocialShareContent::JXSocialShareContent(const QString& description_, const QString& url_, const QString& title_)
    : title(orEmpty(title_)), description(orEmpty(description_)), url(orEmpty(url_))
{
    // Location is off, so the configuration never knows a place.
    (void)JXSocialConfig::currentConfig().getCacheLocationInfo();
}

void JXSocialShareContent::addImageWithThumbImage(const QImage& thumb, const QVariant& source)
{
    const bool given = (source.typeId() == QMetaType::QString && !source.toString().isNull()) ||
                       (source.typeId() == QMetaType::QImage && !source.value<QImage>().isNull()) ||
                       (source.typeId() == QMetaType::QByteArray && !source.toByteArray().isNull());
    if (!given) {
        return;
    }
    QVariantMap entry{{QStringLiteral("source_image"), source}};
    if (!thumb.isNull()) {
        entry.insert(QStringLiteral("thumb_image"), thumb);
    }
    imageObjects.append(entry);
}

void JXSocialShareContent::addLocationInfo(const std::optional<JXSocialLocation>& place)
{
    if (place) {
        location = place;
    }
}

void JXSocialShareContent::addAppId(const QString& id)
{
    if (!id.isNull()) {
        appId = id;
    }
}

void JXSocialShareContent::addDovez(const QString& value)
{
    if (!value.isNull()) {
        dovez = value;
    }
}

void JXSocialShareContent::setShareToAPPContentType(int type)
{
    contentType = imageObjects.isEmpty() ? 0 : type;
}

QVariantMap JXSocialShareContent::lastImage() const
{
    return imageObjects.isEmpty() ? QVariantMap() : imageObjects.last().toMap();
}

QVariant JXSocialShareContent::lastSourceImage() const
{
    return lastImage().value(QStringLiteral("source_image"));
}

JXSocialShareFields JXSocialShareContent::apiFields() const
{
    JXSocialShareFields fields;
    fields.title = title;
    fields.url = url;
    fields.description = description;
    fields.imageSource = lastSourceImage();
    fields.location = location;
    fields.appId = appId;
    fields.jxuss = dovez;
    return fields;
}

void JXSocialShareTheme::setHeaderThemeWithBackgroundColor(const QVariant& background, const QVariant& title,
                                                           const QVariant& buttonImage, const QVariant& buttonTitle)
{
    if (!registered()) {
        return;
    }
    auto& theme = JXSocialConfig::currentConfig().theme;
    const std::pair<const char*, const QVariant*> entries[] = {{kThemeHeaderBackground, &background},
                                                               {kThemeHeaderTitle, &title},
                                                               {kThemeHeaderButton, &buttonImage},
                                                               {kThemeHeaderButtonTitle, &buttonTitle}};
    for (const auto& [key, value] : entries) {
        if (value->isValid() && !value->isNull()) {
            theme.insert(latin(key), *value);
        }
    }
}

void JXSocialShareTheme::setAuthorizeViewThemeWithGoBackImage(const QImage& image)
{
    if (registered() && !image.isNull()) {
        JXSocialConfig::currentConfig().theme.insert(latin(kThemeGoBack), image);
    }
}

void JXSocialShareTheme::setShareMenuStyle(int style)
{
    if (registered()) {
        JXSocialConfig::currentConfig().theme.insert(latin(kThemeMenuStyle), QString::number(style));
    }
}

void JXSocialShareTheme::setLayerRoundCorner(bool flag)
{
    JXSocialConfig::currentConfig().theme.insert(latin(kThemeCornerFlag), flag);
}

void JXSocialShareTheme::setStatusBarStyle(int style)
{
    JXSocialConfig::currentConfig().theme.insert(latin(kThemeStatusBarStyle), style);
}

void JXSocialShareTheme::setShadeLayerAlpha(double alpha)
{
    JXSocialConfig::currentConfig().theme.insert(latin(kThemeShadeAlpha), alpha);
}

void JXSocialShareTheme::buildDefaultTheme()
{
    auto& config = JXSocialConfig::currentConfig();
    auto& theme = config.theme;
    const bool pad = platform::DeviceProfile::current().idiom() == platform::DeviceIdiom::Pad;
    theme.insert(latin(kThemeHeaderBackground), pad ? QColor::fromRgbF(1, 1, 1, 0.97f) : QColor(246, 246, 246));
    theme.insert(latin(kThemeHeaderTitle), QColor(Qt::black));
    const QImage button = JXSocialUtility::getSourceImage(QStringLiteral("editmodal/JXSocialShareEditButton.png"),
                                                          config.imageBundleName);
    if (!button.isNull()) {
        theme.insert(latin(kThemeHeaderButton), button);
    }
    theme.insert(latin(kThemeHeaderButtonTitle), QColor(Qt::black));
    const QImage goBack = JXSocialUtility::getSourceImage(
        QStringLiteral("authorizemodal/JXSocialAuthorizeReturnButton.png"), config.imageBundleName);
    if (!goBack.isNull()) {
        theme.insert(latin(kThemeGoBack), goBack);
    }
    theme.insert(latin(kThemeMenuStyle), QStringLiteral("0"));
    theme.insert(latin(kThemeCornerFlag), true);
    theme.insert(latin(kThemeShadeAlpha), 0.26);
    theme.insert(latin(kThemeStatusBarStyle), 0);
}

} // namespace social
