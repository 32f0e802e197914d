#include "kits/statistics/korvo_tallyo_udid.h"

#include "platform/device/device_profile.h"
#include "platform/net/reachability.h"
#include "platform/runtime/log.h"
#include "platform/storage/bundle.h"
#include "platform/storage/keychain.h"
#include "platform/storage/keyed_archive.h"
#include "platform/storage/sandbox.h"

#include <QHash>

#include <mutex>

namespace statistics {

namespace {

constexpr const char* kCategory = "statistics";
constexpr const char* kKeptStringClass = "KeptString";

class KeptString final : public platform::Archivable {
public:
    QString text;

    QString archiveClassName() const override { return QString::fromLatin1(kKeptStringClass); }
    void encodeWith(platform::KeyedArchiver& archiver) const override
    {
        archiver.encode(QStringLiteral("value"), text);
    }
    void decodeWith(const platform::KeyedUnarchiver& unarchiver) override
    {
        const QVariant value = unarchiver.decode(QStringLiteral("value"));
        if (value.metaType().id() != QMetaType::QString) {
            unarchiver.fail(QStringLiteral("the kept value is no text"));
            return;
        }
        text = value.toString();
    }
};

void registerKeptString()
{
    static std::once_flag once;
    std::call_once(once, [] { platform::registerArchivableClass<KeptString>(QString::fromLatin1(kKeptStringClass)); });
}

} // namespace

QByteArray archiveKeptString(const QString& text)
{
    registerKeptString();
    KeptString kept;
    kept.text = text;
    return platform::archiveObject(kept).valueOr({});
}

std::optional<QString> unarchiveKeptString(const QByteArray& bytes, QString* error)
{
    registerKeptString();
    auto object = platform::unarchiveObject(bytes);
    if (!object) {
        if (error) {
            *error = object.error().message;
        }
        return std::nullopt;
    }
    // Read through the object's own fields: the push kit registers its twin of this class under the same name.
    if ((*object)->archiveClassName() != QLatin1String(kKeptStringClass)) {
        if (error) {
            *error = QStringLiteral("the archive holds no kept text");
        }
        return std::nullopt;
    }
    platform::KeyedArchiver fields;
    (*object)->encodeWith(fields);
    return fields.fields().value(QStringLiteral("value")).toString();
}

QString keptValue(platform::Keychain& keychain, const QString& item, const QString& fallback, const char* what)
{
    const platform::KeychainItem key{item, item, {}};
    if (auto stored = keychain.password(key); stored && stored->has_value()) {
        QString error;
        if (auto text = unarchiveKeptString(**stored, &error)) {
            if (!text->isEmpty()) {
                return *text;
            }
        } else {
            platform::logWarning(kCategory,
                                 QStringLiteral("Unarchive of %1 failed: %2").arg(QLatin1String(what), error));
        }
    }
    // Failures to store are ignored: the value is returned all the same, and the next call tries again.
    (void)keychain.remove(key);
    (void)keychain.setPassword(key, archiveKeptString(fallback));
    return fallback;
}

QString KorvoTallyoUDID::value()
{
    return keptValue(platform::Keychain::shared(), QString::fromLatin1(kDeviceIdItem),
                     platform::DeviceProfile::current().deviceId(), "korvodeviceid");
}

QString KorvoTallyoUDID::macAddress()
{
    return keptValue(platform::Keychain::shared(), QString::fromLatin1(kMacAddressItem),
                     KorvoUsageStatDeviceInfo::getMacAddress(), "korvomac");
}

QString KorvoUsageStatDeviceInfo::getMacAddress()
{
    return platform::DeviceProfile::current().macAddress();
}

std::optional<QString> KorvoUsageStatDeviceInfo::getNOP()
{
    const auto& carrier = platform::DeviceProfile::current().carrier();
    if (!carrier || carrier->mobileNetworkCode.isEmpty()) {
        return std::nullopt;
    }
    return carrier->mobileCountryCode + carrier->mobileNetworkCode;
}

QSize KorvoUsageStatDeviceInfo::getScreenResolution()
{
    return platform::DeviceProfile::current().screenPixels();
}

QString KorvoUsageStatDeviceInfo::getBundleVersion()
{
    return platform::Bundle::main().buildVersion();
}

QString KorvoUsageStatDeviceInfo::getBundleIdentifier()
{
    return platform::Bundle::main().identifier();
}

QString KorvoUsageStatDeviceInfo::getInternetConnection()
{
    return platform::Reachability::shared().status() == platform::NetworkStatus::ViaWiFi ? QStringLiteral("wifi")
                                                                                         : QString();
}

QString KorvoUsageStatDeviceInfo::platform()
{
    return platform::DeviceProfile::current().machine();
}

QString KorvoUsageStatDeviceInfo::systemVersion()
{
    return platform::DeviceProfile::current().systemVersion();
}

QString KorvoUsageStatDeviceInfo::modelType()
{
    static const QHash<QString, QString> names{
        {QStringLiteral("iPhone1,1"), QStringLiteral("iPhone 1G")},
        {QStringLiteral("iPhone1,2"), QStringLiteral("iPhone 3G")},
        {QStringLiteral("iPhone2,1"), QStringLiteral("iPhone 3GS")},
        {QStringLiteral("iPhone3,1"), QStringLiteral("iPhone 4")},
        {QStringLiteral("iPhone3,3"), QStringLiteral("Verizon iPhone 4")},
        {QStringLiteral("iPhone4,1"), QStringLiteral("iPhone 4S")},
        {QStringLiteral("iPod1,1"), QStringLiteral("iPod Touch 1G")},
        {QStringLiteral("iPod2,1"), QStringLiteral("iPod Touch 2G")},
        {QStringLiteral("iPod3,1"), QStringLiteral("iPod Touch 3G")},
        {QStringLiteral("iPod4,1"), QStringLiteral("iPod Touch 4G")},
        {QStringLiteral("iPad1,1"), QStringLiteral("iPad")},
        {QStringLiteral("iPad2,1"), QStringLiteral("iPad 2 (WiFi)")},
        {QStringLiteral("i386"), QStringLiteral("Simulator")},
        {QStringLiteral("x86_64"), QStringLiteral("Simulator")},
    };
    const QString machine = platform();
    return names.value(machine, machine);
}

qint64 KorvoUsageStatDeviceInfo::totalDiskSpace()
{
    constexpr qint64 bytesPerGigabyte = 1024LL * 1024 * 1024;
    if (!platform::Sandbox::hasCurrent()) {
        return 0;
    }
    return platform::DeviceProfile::totalDiskSpace(platform::Sandbox::current().documents()).value_or(0) /
           bytesPerGigabyte;
}

qint64 KorvoUsageStatDeviceInfo::memory()
{
    return platform::DeviceProfile::totalMemory();
}

void KorvoUsageStatDeviceInfo::printAppInfo()
{
    platform::logInfo(kCategory,
                      QStringLiteral("app %1 %2, device %3 (%4), system %5, disk %6 GB, memory %7")
                          .arg(getBundleIdentifier(), getBundleVersion(), modelType(), platform(), systemVersion())
                          .arg(totalDiskSpace())
                          .arg(memory()));
}

} // namespace statistics
