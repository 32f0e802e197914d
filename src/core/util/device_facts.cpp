#include "core/util/device_facts.h"

#include "core/util/app_folders.h"
#include "platform/device/device_profile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <array>
#include <string>

namespace {

const platform::DeviceProfile& profile()
{
    return platform::DeviceProfile::current();
}

QString firstLineOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QString("");
    }
    return QString::fromUtf8(file.readLine()).trimmed();
}

/// A figure of /proc/meminfo in bytes, or 0.
std::uint64_t memInfoBytes(const char* field)
{
    QFile file(QStringLiteral("/proc/meminfo"));
    if (!file.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QByteArray prefix = QByteArray(field) + ':';
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        if (line.startsWith(prefix)) {
            const QList<QByteArray> parts = line.mid(prefix.size()).simplified().split(' ');
            const std::uint64_t kib = parts.value(0).toULongLong();
            return kib * 1024;
        }
    }
    return 0;
}

struct Rule {
    enum Kind { Equals, Begins } kind;
    const char* text;
    PlatformType type;
};

} // namespace

namespace Hardware {

QString getSysInfoByName(const QByteArray& name)
{
    if (name == "hw.machine") {
        return profile().machine();
    }
    if (name == "hw.model") {
        return firstLineOf(QStringLiteral("/sys/devices/virtual/dmi/id/product_name"));
    }
    // Only plain dotted names reach the kernel's variable tree.
    for (const char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                           c == '-' || c == '.';
        if (!plain) {
            return QString("");
        }
    }
    if (name.isEmpty() || name.startsWith('.') || name.contains("..")) {
        return QString("");
    }
    QString path = QString::fromLatin1(name);
    path.replace(u'.', u'/');
    return firstLineOf(QStringLiteral("/proc/sys/") + path);
}

QString platform()
{
    return getSysInfoByName("hw.machine");
}

QString hwmodel()
{
    return getSysInfoByName("hw.model");
}

std::uint64_t getSysInfo(unsigned item)
{
    const auto pageSize = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    switch (item) {
    case CpuCountItem:
        return static_cast<std::uint64_t>(platform::DeviceProfile::cpuCount());
    case PhysicalMemoryItem:
        return static_cast<std::uint64_t>(sysconf(_SC_PHYS_PAGES)) * pageSize;
    case UserMemoryItem: {
        const std::uint64_t kernel = memInfoBytes("Slab") + memInfoBytes("KernelStack") + memInfoBytes("PageTables") +
                                     memInfoBytes("Unevictable");
        const std::uint64_t total = static_cast<std::uint64_t>(sysconf(_SC_PHYS_PAGES)) * pageSize;
        return total > kernel ? total - kernel : 0;
    }
    case CpuFrequencyItem:
        return firstLineOf(QStringLiteral("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq")).toULongLong() *
               1000;
    default:
        return 0;
    }
}

std::uint64_t cpuFrequency()
{
    return getSysInfo(CpuFrequencyItem);
}

std::uint64_t busFrequency()
{
    return getSysInfo(BusFrequencyItem);
}

std::uint64_t cpuCount()
{
    return getSysInfo(CpuCountItem);
}

std::uint64_t totalMemory()
{
    return getSysInfo(PhysicalMemoryItem);
}

std::uint64_t userMemory()
{
    return getSysInfo(UserMemoryItem);
}

std::uint64_t maxSocketBufferSize()
{
    return firstLineOf(QStringLiteral("/proc/sys/net/core/rmem_max")).toULongLong();
}

std::optional<std::int64_t> totalDiskSpace()
{
    return platform::DeviceProfile::totalDiskSpace(appHomeFolder());
}

std::optional<std::int64_t> freeDiskSpace()
{
    return platform::DeviceProfile::freeDiskSpace(appHomeFolder());
}

PlatformType platformType()
{
    return platformType(platform(), profile().screenSize().width());
}

PlatformType platformType(const QString& identifier, std::optional<double> screenWidthPoints)
{
    using enum PlatformType;
    static const std::array<Rule, 16> leading{{
        {Rule::Equals, "iFPGA", iFPGA},
        {Rule::Equals, "iPhone1,1", iPhone1G},
        {Rule::Equals, "iPhone1,2", iPhone3G},
        {Rule::Begins, "iPhone2", iPhone3GS},
        {Rule::Begins, "iPhone3", iPhone4},
        {Rule::Begins, "iPhone4", iPhone4S},
        {Rule::Begins, "iPhone5,1", iPhone5},
        {Rule::Equals, "iPhone5,2", iPhone5},
        {Rule::Equals, "iPhone5,3", iPhone5C},
        {Rule::Equals, "iPhone5,4", iPhone5C},
        {Rule::Equals, "iPhone6,1", iPhone5S},
        {Rule::Equals, "iPhone6,2", iPhone5S},
        {Rule::Equals, "iPhone7,1", iPhone6Plus},
        {Rule::Equals, "iPhone7,2", iPhone6},
        {Rule::Begins, "iPod1", iPod1G},
        {Rule::Begins, "iPod2", iPod2G},
    }};
    static const std::array<Rule, 21> trailing{{
        {Rule::Begins, "iPod3", iPod3G},      {Rule::Begins, "iPod4", iPod4G},
        {Rule::Equals, "iPod5,1", iPod5G},    {Rule::Begins, "iPad1", iPad1G},
        {Rule::Equals, "iPad2,5", iPadMini},  {Rule::Equals, "iPad2,6", iPadMini},
        {Rule::Equals, "iPad2,7", iPadMini},  {Rule::Begins, "iPad2", iPad2G},
        {Rule::Equals, "iPad3,4", iPad4G},    {Rule::Equals, "iPad3,5", iPad4G},
        {Rule::Equals, "iPad3,6", iPad4G},    {Rule::Begins, "iPad3", iPad3G},
        {Rule::Equals, "iPad4,1", iPadAir},   {Rule::Equals, "iPad4,2", iPadAir},
        {Rule::Equals, "iPad4,3", iPadAir},   {Rule::Equals, "iPad4,4", iPadMini2},
        {Rule::Equals, "iPad4,5", iPadMini2}, {Rule::Begins, "AppleTV2", AppleTV2},
        {Rule::Begins, "AppleTV3", AppleTV3}, {Rule::Begins, "iPhone", UnknowniPhone},
        {Rule::Begins, "iPod", UnknowniPod},
    }};
    auto holds = [&](const Rule& rule) {
        const QString text = QString::fromLatin1(rule.text);
        return rule.kind == Rule::Equals ? identifier == text : identifier.startsWith(text);
    };
    for (const auto* table : {leading.data(), trailing.data()}) {
        const size_t size = table == leading.data() ? leading.size() : trailing.size();
        for (size_t i = 0; i < size; ++i) {
            if (holds(table[i])) {
                return table[i].type;
            }
        }
    }
    if (identifier.startsWith(QStringLiteral("iPad"))) {
        return UnknowniPad;
    }
    if (identifier.startsWith(QStringLiteral("AppleTV"))) {
        return UnknownAppleTV;
    }
    if (identifier.endsWith(QStringLiteral("86")) || identifier == QStringLiteral("x86_64")) {
        return !screenWidthPoints || *screenWidthPoints < 768 ? iPhoneSimulatoriPhone : iPhoneSimulatoriPad;
    }
    return Unknown;
}

QString platformString()
{
    return platformString(platformType());
}

QString platformString(PlatformType type)
{
    using enum PlatformType;
    switch (type) {
    case iPhoneSimulator:
    case iPhoneSimulatoriPhone:
        return QStringLiteral("iPhone Simulator");
    case iPhoneSimulatoriPad:
        return QStringLiteral("iPad Simulator");
    case SimulatorAppleTV:
        return QStringLiteral("Apple TV Simulator");
    case iPhone1G:
        return QStringLiteral("iPhone 1G");
    case iPhone3G:
        return QStringLiteral("iPhone 3G");
    case iPhone3GS:
        return QStringLiteral("iPhone 3GS");
    case iPhone4:
        return QStringLiteral("iPhone 4");
    case iPhone4S:
        return QStringLiteral("iPhone 4S");
    case iPhone5:
        return QStringLiteral("iPhone 5");
    case iPhone5C:
        return QStringLiteral("iPhone 5C");
    case iPhone5S:
        return QStringLiteral("iPhone 5S");
    case iPhone6Plus:
        return QStringLiteral("iPhone 6Plus");
    case iPhone6:
        return QStringLiteral("iPhone 6");
    case iPod1G:
        return QStringLiteral("iPod touch 1G");
    case iPod2G:
        return QStringLiteral("iPod touch 2G");
    case iPod3G:
        return QStringLiteral("iPod touch 3G");
    case iPod4G:
        return QStringLiteral("iPod touch 4G");
    case iPod5G:
        return QStringLiteral("iPod touch 5G");
    case iPad1G:
        return QStringLiteral("iPad 1G");
    case iPad2G:
        return QStringLiteral("iPad 2G");
    case iPad3G:
        return QStringLiteral("iPad 3G");
    case iPad4G:
        return QStringLiteral("iPad 4G");
    case iPadMini:
        return QStringLiteral("iPad Mini");
    case AppleTV2:
        return QStringLiteral("Apple TV 2G");
    case AppleTV3:
        return QStringLiteral("Apple TV 3G");
    case AppleTV4:
        return QStringLiteral("Apple TV 4G");
    case UnknowniPhone:
        return QStringLiteral("Unknown iPhone");
    case UnknowniPod:
        return QStringLiteral("Unknown iPod");
    case UnknowniPad:
        return QStringLiteral("Unknown iPad");
    case UnknownAppleTV:
        return QStringLiteral("Unknown Apple TV");
    case iFPGA:
        return QStringLiteral("iFPGA");
    case Unknown:
    case iPadAir:
    case iPadMini2:
        break;
    }
    return QStringLiteral("Unknown iOS device");
}

bool hasRetinaDisplay()
{
    return profile().screenScale() == 2.0;
}

DeviceFamily deviceFamily()
{
    return deviceFamily(platform());
}

DeviceFamily deviceFamily(const QString& identifier)
{
    if (identifier.startsWith(QStringLiteral("iPhone"))) {
        return DeviceFamily::iPhone;
    }
    if (identifier.startsWith(QStringLiteral("iPod"))) {
        return DeviceFamily::iPod;
    }
    if (identifier.startsWith(QStringLiteral("iPad"))) {
        return DeviceFamily::iPad;
    }
    if (identifier.startsWith(QStringLiteral("AppleTV"))) {
        return DeviceFamily::AppleTV;
    }
    return DeviceFamily::Unknown;
}

std::optional<QString> macaddress()
{
    // The desktop plays the phone: its Wi-Fi address is the installation's own, kept by the device profile.
    const QString address = profile().macAddress();
    if (address.isEmpty()) {
        return std::nullopt;
    }
    return address;
}

} // namespace Hardware

namespace SystemVersion {

namespace {
int order(const QString& version)
{
    return platform::DeviceProfile::compareVersions(profile().systemVersion(), version);
}
} // namespace

bool systemVersionIsEqualTo(const QString& version)
{
    return order(version) == 0;
}

bool systemVersionIsGreaterThan(const QString& version)
{
    return order(version) > 0;
}

bool systemVersionIsGreaterThanOrEqualTo(const QString& version)
{
    return order(version) >= 0;
}

bool systemVersionIsLessThan(const QString& version)
{
    return order(version) < 0;
}

bool systemVersionIsLessThanOrEqualTo(const QString& version)
{
    return order(version) <= 0;
}

} // namespace SystemVersion

std::int64_t DiskSpaceUtility::getFreeDiskSpaceInBytes()
{
    return Hardware::freeDiskSpace().value_or(0);
}

std::int64_t DiskSpaceUtility::getTotalDiskSpaceInBytes()
{
    struct statfs stats {};
    if (statfs(QFile::encodeName(documentsFolder()).constData(), &stats) != 0) {
        return 0;
    }
    return static_cast<std::int64_t>(stats.f_bsize) * static_cast<std::int64_t>(stats.f_blocks);
}

std::int64_t DiskSpaceUtility::fileOrFolderSizeAtPath(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) {
        return 0;
    }
    return info.isDir() && !info.isSymLink() ? folderSizeAtPath(path) : fileSizeAtPath(path);
}

std::int64_t DiskSpaceUtility::fileSizeAtPath(const QString& path)
{
    struct stat status {};
    if (lstat(QFile::encodeName(path).constData(), &status) != 0) {
        return 0;
    }
    return static_cast<std::int64_t>(status.st_size);
}

std::int64_t DiskSpaceUtility::folderSizeAtPath(const QString& path)
{
    return _folderSizeAtPath(QFile::encodeName(path));
}

std::int64_t DiskSpaceUtility::_folderSizeAtPath(const QByteArray& path)
{
    DIR* folder = opendir(path.constData());
    if (!folder) {
        return 0;
    }
    std::int64_t total = 0;
    std::string prefix(path.constData(), static_cast<size_t>(path.size()));
    if (prefix.empty() || prefix.back() != '/') {
        prefix += '/';
    }
    while (const dirent* entry = readdir(folder)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        const std::string child = prefix + name; // unbounded: deep trees have long paths
        struct stat status {};
        if (lstat(child.c_str(), &status) != 0) {
            continue;
        }
        if (S_ISREG(status.st_mode) || S_ISLNK(status.st_mode)) {
            total += status.st_size;
        } else if (S_ISDIR(status.st_mode)) {
            total += _folderSizeAtPath(QByteArray::fromStdString(child)) + status.st_size;
        }
    }
    closedir(folder);
    return total;
}

QString AppInfoUtils::shareExtensionGroupId()
{
    return shareExtensionGroupId(appBundleIdentifier());
}

QString AppInfoUtils::shareExtensionGroupId(const QString& bundleIdentifier)
{
    QString identifier = bundleIdentifier;
    if (identifier.endsWith(QStringLiteral("-extension"))) {
        const qsizetype dot = identifier.lastIndexOf(u'.');
        if (dot >= 0) {
            identifier.truncate(dot);
        }
    }
    return QStringLiteral("group.%1.share").arg(identifier);
}

std::optional<QUrl> AppInfoUtils::shareExtensionURL()
{
    return std::nullopt;
}

std::optional<QUrl> AppInfoUtils::shareExtensionCachesURL()
{
    const auto container = shareExtensionURL();
    if (!container) {
        return std::nullopt;
    }
    return QUrl::fromLocalFile(QDir(container->toLocalFile()).filePath(QStringLiteral("Library/Caches")));
}

bool AppInfoUtils::makeDirectory(const QUrl& url)
{
    const QString path = url.toLocalFile();
    const QFileInfo info(path);
    if (!info.isDir() || info.isSymLink()) {
        QFile::remove(path); // a file or a link stands where the folder belongs
    }
    return QDir().mkpath(path);
}
