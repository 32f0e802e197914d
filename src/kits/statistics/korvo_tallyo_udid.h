#pragma once
/// The device id and MAC address that the statistics kit keeps in the keychain, and the device facts of its header.

#include <QSize>
#include <QString>

#include <optional>

namespace platform {
class Keychain;
}

namespace statistics {

/// Keychain items shared by both kits; the push kit reads the device id under the same name.
inline constexpr const char* kDeviceIdItem = "rodaduzavizuv";
inline constexpr const char* kMacAddressItem = "korvosdkmacaddress";

/// Reads a text kept under `item` (a keyed archive of one string); when there is none, or it is empty or damaged,
/// stores `fallback` in its place and returns it. The keychain is asked on every call; nothing is cached.
QString keptValue(platform::Keychain& keychain, const QString& item, const QString& fallback, const char* what);

/// The same archive format for both kits: a keyed archive whose root object is a "KeptString" with field "value".
QByteArray archiveKeptString(const QString& text);
std::optional<QString> unarchiveKeptString(const QByteArray& bytes, QString* error = nullptr);

class KorvoTallyoUDID {
public:
    /// The device id: the kept one, else the device's generated id, which is then kept.
    static QString value();
    /// The MAC address text, kept the same way.
    static QString macAddress();
};

class KorvoUsageStatDeviceInfo {
public:
    /// "XX:XX:…" upper-case, or "".
    static QString getMacAddress();
    /// Mobile country code followed by network code; none without a network code (no SIM).
    static std::optional<QString> getNOP();
    static QSize getScreenResolution();
    static QString getBundleVersion();
    static QString getBundleIdentifier();
    /// "wifi" on Wi-Fi, else "".
    static QString getInternetConnection();
    /// The hardware model identifier.
    static QString platform();
    static QString systemVersion();

    /// A marketing name for early hardware identifiers ("iPhone 4" for "iPhone3,1"), else the identifier.
    static QString modelType();
    /// Size of the file system that holds the Documents folder, in whole gigabytes; 0 when it cannot be read.
    static qint64 totalDiskSpace();
    /// Physical memory in bytes.
    static qint64 memory();
    /// Writes the app and device facts to the log.
    static void printAppInfo();
};

} // namespace statistics
