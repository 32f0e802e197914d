#include "kits/social/login/jx_social_config.h"

#include "kits/social/login/jx_social_error.h"
#include "kits/social/login/jx_social_utility.h"

#include "platform/device/device_profile.h"
#include "platform/runtime/registry.h"
#include "platform/storage/bundle.h"
#include "platform/storage/user_defaults.h"

#include <QColor>
#include <QImage>
#include <QUuid>

#include <memory>
#include <mutex>

namespace social {

namespace {

constexpr const char* kCuidKey = "share_sdk_cuid";

struct ConfigHolder {
    std::mutex mutex;
    std::unique_ptr<JXSocialConfig> config;
};

QString latin(const char* text)
{
    return QString::fromLatin1(text);
}

/// A stable per-device id: drawn once, then kept in the defaults.
QString newDeviceId()
{
    return QUuid::createUuid().toString(QUuid::Id128).toUpper();
}

} // namespace

JXSocialConfig& JXSocialConfig::currentConfig()
{
    auto& holder = platform::shared<ConfigHolder>();
    std::lock_guard lock(holder.mutex);
    if (!holder.config) {
        holder.config = std::make_unique<JXSocialConfig>();
    }
    return *holder.config;
}

void JXSocialConfig::destroyConfig()
{
    auto& holder = platform::shared<ConfigHolder>();
    std::lock_guard lock(holder.mutex);
    holder.config.reset();
}

JXSocialConfig::JXSocialConfig()
{
    initUIConfig();
}

void JXSocialConfig::initStatisticsConfigWithComponentName(const QString& name, const QString& vesionInfo)
{
    auto& defaults = platform::UserDefaults::standard();
    cuid = defaults.stringValue(latin(kCuidKey));
    if (cuid.isEmpty()) {
        cuid = newDeviceId();
        (void)defaults.setValue(latin(kCuidKey), cuid);
        (void)defaults.synchronize();
    }
    const auto& device = platform::DeviceProfile::current();
    const QString system = device.systemVersion();
    cut = QStringLiteral("%1_%2_%3_Apple").arg(JXSocialUtility::getMachine(), system, system);
    const QSize pixels = device.screenPixels();
    cua = QStringLiteral("%1_%2_%3_ios_%4_%5_%6")
              .arg(pixels.width())
              .arg(pixels.height())
              .arg(JXSocialUtility::getDevicePpi())
              .arg(name, vesionInfo, platform::Bundle::main().identifier());
    initLocationConfig();
}

void JXSocialConfig::initUIConfig()
{
    supportedInterfaceOrientations = 26;
    isStatusBarHidden = false;
    theme.clear();
    animationTime = 0.3;
}

bool JXSocialConfig::isSDKAvailable() const
{
    return !apiKey.isEmpty() && !supportPlatforms.isEmpty();
}

QStringList JXSocialConfig::authPlatforms() const
{
    return supportPlatforms.value(QStringLiteral("auth_platform")).toStringList();
}

QStringList JXSocialConfig::sharePlatforms() const
{
    return supportPlatforms.value(QStringLiteral("share_platform")).toStringList();
}

QString JXSocialConfig::appIdOf(const QString& platform) const
{
    return thirdPlatformsAppID.value(platform).toString();
}

void JXSocialLoginTheme::buildDefaultTheme()
{
    auto& config = JXSocialConfig::currentConfig();
    const bool pad = platform::DeviceProfile::current().idiom() == platform::DeviceIdiom::Pad;
    QColor background = pad ? QColor::fromRgbF(1, 1, 1, 0.97f) : QColor(246, 246, 246);
    config.theme.insert(latin(kThemeHeaderBackground), background);
    config.theme.insert(latin(kThemeHeaderTitle), QColor(Qt::black));
    const QImage goBack = JXSocialUtility::getSourceImage(
        QStringLiteral("authorizemodal/JXSocialAuthorizeReturnButton.png"), config.imageBundleName);
    if (!goBack.isNull()) {
        config.theme.insert(latin(kThemeGoBack), goBack);
    }
    config.theme.insert(latin(kThemeCornerFlag), true);
    config.theme.insert(latin(kThemeShadeAlpha), 0.26);
    config.theme.insert(latin(kThemeStatusBarStyle), 0);
}

void JXSocialLoginTheme::setLayerRoundCorner(bool flag)
{
    JXSocialConfig::currentConfig().theme.insert(latin(kThemeCornerFlag), flag);
}

void JXSocialLoginTheme::setStatusBarStyle(int style)
{
    JXSocialConfig::currentConfig().theme.insert(latin(kThemeStatusBarStyle), style);
}

void JXSocialLoginTheme::setHeaderThemeWithBackgroundColor(const QVariant& background, const QVariant& title,
                                                           const QVariant& goBackImage)
{
    auto& config = JXSocialConfig::currentConfig();
    if (!config.isSDKAvailable()) {
        JXSocialUtility::showErrorAlertWithError(
            JXSocialError::errorWithErrorCode(1000, QStringLiteral("组件还没有进行初始化")));
        return;
    }
    const std::pair<const char*, const QVariant*> entries[] = {
        {kThemeHeaderBackground, &background}, {kThemeHeaderTitle, &title}, {kThemeGoBack, &goBackImage}};
    for (const auto& [key, value] : entries) {
        if (value->isValid()) {
            config.theme.insert(latin(key), *value);
        }
    }
}

void JXSocialLoginTheme::setShadeLayerAlpha(double alpha)
{
    JXSocialConfig::currentConfig().theme.insert(latin(kThemeShadeAlpha), alpha);
}

} // namespace social
