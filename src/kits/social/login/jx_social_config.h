#pragma once
/// The social kit's one configuration record: what the app registered, the device identity every open-API
/// request carries, the look of the kit's screens and which other app's reply the next URL open brings.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <cstdint>

namespace social {

/// Told by the kit when one of its screens comes and goes; the argument is the screen's view type.
class JXSocialUIDelegate {
public:
    virtual ~JXSocialUIDelegate() = default;
    virtual void socialUIWillShow(int) {}
    virtual void socialUIDidShow(int) {}
    virtual void socialUIWillClose(int) {}
    virtual void socialUIDidClose(int) {}
};

/// Which app's reply the next URL open carries.
enum class HandleApp : int { None = 0, WeiboSignOn = 1, QQSignOn = 2, WeChatShare = 3, QQShare = 4, ChirpaShare = 5 };

/// Single sign-on switches.
inline constexpr std::int32_t kSSOSinaWeibo = 1;
inline constexpr std::int32_t kSSOQQ = 2;

class JXSocialConfig {
public:
    static JXSocialConfig& currentConfig();
    /// Ends the record; the next currentConfig() starts from the defaults.
    static void destroyConfig();

    JXSocialConfig();

    /// Makes cuid, cut and cua; the component's name and version go into cua.
    void initStatisticsConfigWithComponentName(const QString& name, const QString& vesionInfo);
    void initUIConfig();
    void initLocationConfig() { isLocationAvailable = false; }
    /// Registered: an API key and at least one platform list.
    bool isSDKAvailable() const;
    void updateCoordinate(const QVariant&) {}
    /// Location is switched off: no place is ever known.
    QVariant getCacheLocationInfo() const { return {}; }

    QStringList authPlatforms() const;
    QStringList sharePlatforms() const;
    QString appIdOf(const QString& platform) const;

    QString apiKey;
    QVariantMap supportPlatforms; // "auth_platform", "share_platform" → QStringList
    QVariantMap supportPlatformNames;
    QVariantMap thirdPlatformsAppID;
    std::int32_t thirdPlatformsSSOFlag = 0;
    HandleApp handleApp = HandleApp::None;
    double animationTime = 0.3;
    QString imageBundleName;
    QString cuid;
    QString cua;
    QString cut;
    QString crd; // never set: location is off
    bool isLocationAvailable = false;
    QVariantMap theme;
    std::int32_t supportedInterfaceOrientations = 26;
    bool isStatusBarHidden = false;
    JXSocialUIDelegate* uiDelegate = nullptr; // not owned
};

/// The login library's theme: writes the authorization page's default look and lets the app change it.
class JXSocialLoginTheme {
public:
    static void buildDefaultTheme();
    static void setLayerRoundCorner(bool flag);
    static void setStatusBarStyle(int style);
    /// Each given value replaces its key; an invalid QVariant leaves the key as it was.
    static void setHeaderThemeWithBackgroundColor(const QVariant& background, const QVariant& title,
                                                  const QVariant& goBackImage);
    static void setShadeLayerAlpha(double alpha);
};

// Keys of the theme dictionary.
inline constexpr const char* kThemeHeaderBackground = "jxs_color_headerBackground";
inline constexpr const char* kThemeHeaderTitle = "jxs_color_headerTitle";
inline constexpr const char* kThemeGoBack = "jxs_image_goBack";
inline constexpr const char* kThemeCornerFlag = "jxs_corner_flag";
inline constexpr const char* kThemeShadeAlpha = "jxs_shade_layer_alpha";
inline constexpr const char* kThemeStatusBarStyle = "jxs_status_bar_style";
inline constexpr const char* kThemeHeaderButton = "jxs_image_headerButton";
inline constexpr const char* kThemeHeaderButtonTitle = "jxs_color_headerButtonTitle";
inline constexpr const char* kThemeMenuStyle = "jxs_style_menu";

inline constexpr const char* kLoginBundleName = "KorvoSocialLoginSource.bundle";
inline constexpr const char* kShareBundleName = "KorvoSocialShareSource.bundle";

} // namespace social
