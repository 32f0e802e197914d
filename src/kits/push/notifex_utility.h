#pragma once
/// What the push kit stands on: its configuration file, the settings file it keeps in Documents, its credentials
/// in the keychain, the kept device id and the clock, network and digest helpers.

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <optional>

namespace push {

inline constexpr const char* kConfigFile = "NotifexConfig.plist";
inline constexpr const char* kSettingsName = "settings"; // Documents/settings.plist
inline constexpr const char* kDeviceIdItem = "rodaduzavizuv";

// Settings keys.
inline constexpr const char* kDeviceTokenKey = "device_token";
inline constexpr const char* kDeviceTokenOldKey = "device_token_old";
inline constexpr const char* kUdidOldKey = "udid_old";
inline constexpr const char* kChannelIdKey = "channel_id";
inline constexpr const char* kUserIdKey = "user_id";
inline constexpr const char* kAppIdKey = "app_id";
inline constexpr const char* kStatsSwitchKey = "stats_switch";
// "YES" while the unbind of the binding in "channel_id" has not reached the channel: it is sent again.
inline constexpr const char* kUnbindOwedKey = "unbind_owed";

/// The twin of the statistics kit's device id: the same keychain item, so both kits report the same id.
class NotifexKorvoUDID {
public:
    static QString value();
};

/// Credentials of the channel requests; they live in the keychain, never in the settings file.
enum class Credential : int { AccessToken = 0, Dovez = 1 };

class NotifexUtility {
public:
    static bool isEmptyString(const QString& text) { return text.isEmpty(); }
    static bool isDebugMode();
    /// 2 in production, else 1.
    static int getProductionMode();

    /// A value of the bundle's property list `fileName` (with its extension), or none when the file is missing.
    static QVariant getBundlePlist(const QString& fileName, const QString& key);
    /// The value of `key` in Documents/name.plist as text, or none.
    static std::optional<QString> getPlist(const QString& name, const QString& key);
    /// Sets `key` to the value's text ("" for none) and writes the file atomically, starting an empty one when
    /// there is none; true when it was written.
    static bool setPlist(const QString& name, const QString& key, const std::optional<QString>& value);
    /// Copies the bundle's configuration to Documents/name.plist when that file is missing.
    static void copyPlistToDocuments(const QString& name);
    static QString documentsPath(const QString& fileName);

    static std::optional<QString> setting(const char* key)
    {
        return getPlist(QLatin1String(kSettingsName), QLatin1String(key));
    }
    static bool setSetting(const char* key, const std::optional<QString>& value)
    {
        return setPlist(QLatin1String(kSettingsName), QLatin1String(key), value);
    }

    static QString credential(Credential which);
    static bool setCredential(Credential which, const QString& value);

    /// Each new app version counts as a first launch once.
    static bool isFirstLaunch();
    static void enableStats();
    static void disableStats();
    static bool isEnableStats();

    /// 32 lower-case hexadecimal digits.
    static QString md5(const QString& text);
    /// Local time in whole seconds: seconds since 1970 plus the time zone's offset.
    static qint64 getCurrentSenconds();
    static qint64 timeIntervalSince1970();
    static bool isWIFIEnabled();
    static bool is3GEnabled();
    static QString GetSharedDeviceID();
    static QString GetUniqueDeviceID() { return NotifexKorvoUDID::value(); }

    /// The kit's debug line, written only with the configuration's debug flag.
    static void debugLog(const QString& line);
    /// The form body with the values of its credentials replaced by "***", for debug lines.
    static QString maskedBody(const QString& body);
    /// A token shown by its first four characters only.
    static QString maskedToken(const QString& token);
};

} // namespace push
