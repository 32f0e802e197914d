#include "kits/push/notifex_utility.h"

#include "platform/crypto/digest.h"
#include "platform/device/device_profile.h"
#include "platform/net/reachability.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/log.h"
#include "platform/storage/atomic_file.h"
#include "platform/storage/bundle.h"
#include "platform/storage/keychain.h"
#include "platform/storage/keyed_archive.h"
#include "platform/storage/property_list.h"
#include "platform/storage/sandbox.h"
#include "platform/storage/user_defaults.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>

#include <mutex>

namespace push {

namespace {

constexpr const char* kCategory = "push";
constexpr const char* kKeptStringClass = "KeptString";
constexpr const char* kCredentialService = "notifex";
constexpr const char* kVersionOldKey = "notifex_app_version_old";
constexpr const char* kEverLaunchedKey = "notifex_everLaunched";

std::mutex& settingsMutex()
{
    static std::mutex mutex; // the statistics queue reads the settings while the main thread writes them
    return mutex;
}

/// The device id's keychain archive, in the one format both kits read: a "KeptString" object with "value".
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

/// Text of a stored value, as the settings keep every value ("%@" form).
QString textOf(const QVariant& value)
{
    if (value.metaType().id() == QMetaType::Bool) {
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    }
    return value.toString();
}

QVariantMap readSettingsFile(const QString& path, bool* exists)
{
    auto read = platform::readPropertyListFile(path);
    *exists = read.ok() || read.error().code != static_cast<int>(platform::StorageError::NotFound);
    return read ? read->toMap() : QVariantMap();
}

platform::KeychainItem credentialItem(Credential which)
{
    return {QString::fromLatin1(kCredentialService),
            which == Credential::Dovez ? QStringLiteral("dovez") : QStringLiteral("access_token"),
            {}};
}

} // namespace

QString NotifexKorvoUDID::value()
{
    static std::once_flag once;
    std::call_once(once, [] { platform::registerArchivableClass<KeptString>(QString::fromLatin1(kKeptStringClass)); });
    auto& keychain = platform::Keychain::shared();
    const platform::KeychainItem item{QString::fromLatin1(kDeviceIdItem), QString::fromLatin1(kDeviceIdItem), {}};
    if (auto stored = keychain.password(item); stored && stored->has_value()) {
        auto object = platform::unarchiveObject(**stored);
        // Read through the object's own fields: the statistics kit registers its twin of this class.
        const bool kept = object && (*object)->archiveClassName() == QLatin1String(kKeptStringClass);
        if (kept) {
            platform::KeyedArchiver fields;
            (*object)->encodeWith(fields);
            const QString text = fields.fields().value(QStringLiteral("value")).toString();
            if (!text.isEmpty()) {
                return text;
            }
        } else {
            platform::logWarning(kCategory, QStringLiteral("Unarchive of korvodeviceid failed: %1")
                                                .arg(object ? QStringLiteral("no kept text") : object.error().message));
        }
    }
    const QString fallback = NotifexUtility::GetSharedDeviceID();
    KeptString kept;
    kept.text = fallback;
    (void)keychain.remove(item);
    if (auto archive = platform::archiveObject(kept)) {
        (void)keychain.setPassword(item, *archive);
    }
    return fallback;
}

bool NotifexUtility::isDebugMode()
{
    return getBundlePlist(QString::fromLatin1(kConfigFile), QStringLiteral("DEBUG")).toBool();
}

int NotifexUtility::getProductionMode()
{
    return getBundlePlist(QString::fromLatin1(kConfigFile), QStringLiteral("PRODUCTION_MODE")).toBool() ? 2 : 1;
}

QVariant NotifexUtility::getBundlePlist(const QString& fileName, const QString& key)
{
    auto path = platform::Bundle::main().pathForResource(fileName);
    if (!path) {
        return {};
    }
    auto read = platform::readPropertyListFile(*path);
    return read ? read->toMap().value(key) : QVariant();
}

QString NotifexUtility::documentsPath(const QString& fileName)
{
    return platform::joinName(platform::Sandbox::current().documents(), fileName).valueOr(QString());
}

std::optional<QString> NotifexUtility::getPlist(const QString& name, const QString& key)
{
    std::lock_guard lock(settingsMutex());
    bool exists = false;
    const QVariantMap values = readSettingsFile(documentsPath(name + QLatin1String(".plist")), &exists);
    const QVariant value = values.value(key);
    if (!value.isValid()) {
        return std::nullopt;
    }
    return textOf(value);
}

bool NotifexUtility::setPlist(const QString& name, const QString& key, const std::optional<QString>& value)
{
    std::lock_guard lock(settingsMutex());
    const QString path = documentsPath(name + QLatin1String(".plist"));
    if (path.isEmpty()) {
        return false;
    }
    bool exists = false;
    QVariantMap values = readSettingsFile(path, &exists);
    const QString stored = value.value_or(QString());
    if (exists && values.contains(key) && values.value(key) == QVariant(stored)) {
        return true; // the file holds it already; rewriting it would only wait for the disk
    }
    values.insert(key, stored);
    auto written = platform::writePropertyListFile(path, values);
    if (!written) {
        platform::logError(kCategory, QStringLiteral("%1 could not be written: %2").arg(name, written.error().message));
    }
    return written.ok();
}

void NotifexUtility::copyPlistToDocuments(const QString& name)
{
    std::lock_guard lock(settingsMutex());
    const QString target = documentsPath(name + QLatin1String(".plist"));
    if (target.isEmpty() || QFile::exists(target)) {
        return;
    }
    auto source = platform::Bundle::main().pathForResource(QString::fromLatin1(kConfigFile));
    auto bytes = source ? platform::readFile(*source) : platform::Result<QByteArray>(platform::Error{});
    if (!bytes) {
        debugLog(QStringLiteral("NotifexConfig.plist is not exists, please check!"));
        return;
    }
    if (auto written = platform::writeFileAtomically(target, *bytes); !written) {
        platform::logError(kCategory,
                           QStringLiteral("the push settings could not be made: %1").arg(written.error().message));
    }
}

QString NotifexUtility::credential(Credential which)
{
    auto stored = platform::Keychain::shared().password(credentialItem(which));
    return stored && stored->has_value() ? QString::fromUtf8(**stored) : QString();
}

bool NotifexUtility::setCredential(Credential which, const QString& value)
{
    auto& keychain = platform::Keychain::shared();
    if (value.isEmpty()) {
        return keychain.remove(credentialItem(which)).ok();
    }
    return keychain.setPassword(credentialItem(which), value.toUtf8()).ok();
}

bool NotifexUtility::isFirstLaunch()
{
    auto& defaults = platform::UserDefaults::standard();
    const QString current = platform::Bundle::main().buildVersion();
    const QString old = defaults.stringValue(QString::fromLatin1(kVersionOldKey));
    platform::logInfo(kCategory, QStringLiteral("cur ver: %1, old ver: %2").arg(current, old));
    if (current != old) {
        (void)defaults.setValue(QString::fromLatin1(kEverLaunchedKey), false);
        (void)defaults.setValue(QString::fromLatin1(kVersionOldKey), current);
    }
    if (defaults.boolValue(QString::fromLatin1(kEverLaunchedKey))) {
        return false;
    }
    (void)defaults.setValue(QString::fromLatin1(kEverLaunchedKey), true);
    return true;
}

void NotifexUtility::enableStats()
{
    setSetting(kStatsSwitchKey, QStringLiteral("YES"));
}

void NotifexUtility::disableStats()
{
    setSetting(kStatsSwitchKey, QStringLiteral("NO"));
}

bool NotifexUtility::isEnableStats()
{
    return setting(kStatsSwitchKey) == QStringLiteral("YES");
}

QString NotifexUtility::md5(const QString& text)
{
    return QString::fromLatin1(platform::md5(text.toUtf8()).toHex());
}

qint64 NotifexUtility::getCurrentSenconds()
{
    const qint64 utc = timeIntervalSince1970();
    return utc + QDateTime::fromSecsSinceEpoch(utc).offsetFromUtc();
}

qint64 NotifexUtility::timeIntervalSince1970()
{
    return static_cast<qint64>(platform::secondsSince1970());
}

bool NotifexUtility::isWIFIEnabled()
{
    return platform::Reachability::shared().status() == platform::NetworkStatus::ViaWiFi;
}

bool NotifexUtility::is3GEnabled()
{
    return platform::Reachability::shared().status() != platform::NetworkStatus::NotReachable;
}

QString NotifexUtility::GetSharedDeviceID()
{
    return platform::DeviceProfile::current().deviceId();
}

void NotifexUtility::debugLog(const QString& line)
{
    if (isDebugMode()) {
        platform::logInfo(kCategory, line);
    }
}

QString NotifexUtility::maskedBody(const QString& body)
{
    static const QRegularExpression secrets(QStringLiteral("([?&](?:jxuss|access_token|apikey|device_token)=)[^&]*"));
    QString masked = body;
    masked.replace(secrets, QStringLiteral("\\1***"));
    return masked;
}

QString NotifexUtility::maskedToken(const QString& token)
{
    return token.left(4) + QStringLiteral("***");
}

} // namespace push
