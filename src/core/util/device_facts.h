#pragma once
/// Facts about the device and its storage that requests, statistics and caches need: the hardware identifier
/// and its marketing name, processor and memory figures, the MAC address, disk space, file and folder sizes,
/// system-version tests and the share extension's group folder.

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <optional>

/// Device type codes of the model table, as they are sent.
enum class PlatformType : unsigned {
    Unknown = 0,
    iPhoneSimulator = 1,
    iPhoneSimulatoriPhone = 2,
    iPhoneSimulatoriPad = 3,
    SimulatorAppleTV = 4,
    iPhone1G = 5,
    iPhone3G = 6,
    iPhone3GS = 7,
    iPhone4 = 8,
    iPhone4S = 9,
    iPhone5 = 10,
    iPhone5C = 11,
    iPhone5S = 12,
    iPhone6Plus = 13,
    iPhone6 = 14,
    iPod1G = 15,
    iPod2G = 16,
    iPod3G = 17,
    iPod4G = 18,
    iPod5G = 19,
    iPad1G = 20,
    iPad2G = 21,
    iPad3G = 22,
    iPad4G = 23,
    iPadAir = 24,
    iPadMini2 = 25,
    iPadMini = 26,
    AppleTV2 = 27,
    AppleTV3 = 28,
    AppleTV4 = 29,
    UnknowniPhone = 30,
    UnknowniPod = 31,
    UnknowniPad = 32,
    UnknownAppleTV = 33,
    iFPGA = 34,
};

enum class DeviceFamily : unsigned { iPhone = 0, iPod = 1, iPad = 2, AppleTV = 3, Unknown = 4 };

/// The device's hardware facts, read from the device profile and the kernel.
namespace Hardware {

/// Items of the kernel's hardware namespace that getSysInfo answers.
inline constexpr unsigned MachineItem = 1;
inline constexpr unsigned CpuCountItem = 3;
inline constexpr unsigned PhysicalMemoryItem = 5;
inline constexpr unsigned UserMemoryItem = 6;
inline constexpr unsigned BusFrequencyItem = 14;
inline constexpr unsigned CpuFrequencyItem = 15;

/// A kernel variable by name: "hw.machine" and "hw.model" name the device; other dotted names are read
/// from the kernel's variable tree ("kernel.ostype"). "" when there is no such variable.
QString getSysInfoByName(const QByteArray& name);
/// The hardware identifier, such as "iPhone7,2".
QString platform();
QString hwmodel();
/// A number of the hardware namespace, 64 bits wide so that memory sizes do not wrap; 0 when unknown.
std::uint64_t getSysInfo(unsigned item);
std::uint64_t cpuFrequency();
/// Always 0: the kernel of this machine does not report a bus frequency.
std::uint64_t busFrequency();
std::uint64_t cpuCount();
std::uint64_t totalMemory();
/// Physical memory less what the kernel keeps for itself.
std::uint64_t userMemory();
/// The kernel's maximum socket receive buffer, in bytes.
std::uint64_t maxSocketBufferSize();
/// Bytes of the volume that holds the app's home folder; none when it cannot be read.
std::optional<std::int64_t> totalDiskSpace();
std::optional<std::int64_t> freeDiskSpace();

PlatformType platformType();
/// The type code of an identifier by the model table; the screen width decides between the simulators.
PlatformType platformType(const QString& identifier, std::optional<double> screenWidthPoints);
QString platformString();
QString platformString(PlatformType type);
bool hasRetinaDisplay();
DeviceFamily deviceFamily();
DeviceFamily deviceFamily(const QString& identifier);
/// "XX:XX:XX:XX:XX:XX" in upper-case hex.
std::optional<QString> macaddress();

} // namespace Hardware

/// Tests of the device's system version, by numeric comparison ("10.0" is above "9.3").
namespace SystemVersion {
bool systemVersionIsEqualTo(const QString& version);
bool systemVersionIsGreaterThan(const QString& version);
bool systemVersionIsGreaterThanOrEqualTo(const QString& version);
bool systemVersionIsLessThan(const QString& version);
bool systemVersionIsLessThanOrEqualTo(const QString& version);
} // namespace SystemVersion

class DiskSpaceUtility {
public:
    static std::int64_t getFreeDiskSpaceInBytes();
    /// The size of the volume that holds the Documents folder.
    static std::int64_t getTotalDiskSpaceInBytes();
    static std::int64_t fileOrFolderSizeAtPath(const QString& path);
    /// The item's own size; a link counts as itself. 0 when nothing is there.
    static std::int64_t fileSizeAtPath(const QString& path);
    /// The sizes of everything below the folder, sub-folders' own sizes included; no link is followed.
    static std::int64_t folderSizeAtPath(const QString& path);
    /// The same sum by walking the folder with the system's listing calls.
    static std::int64_t _folderSizeAtPath(const QByteArray& path);
};

class AppInfoUtils {
public:
    static QString shareExtensionGroupId();
    /// "group.<identifier>.share"; an extension's "...-extension" identifier gives its host app's group.
    static QString shareExtensionGroupId(const QString& bundleIdentifier);
    /// None: the desktop has no application groups.
    static std::optional<QUrl> shareExtensionURL();
    static std::optional<QUrl> shareExtensionCachesURL();
    /// Makes sure a folder is at the URL, replacing anything else there; true when it is.
    static bool makeDirectory(const QUrl& url);
};
