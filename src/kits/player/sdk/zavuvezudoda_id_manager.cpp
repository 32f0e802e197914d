#include "kits/player/sdk/zavuvezudoda_id_manager.h"

#include "kits/player/sdk/zavuvezudoda_file_manager.h"

#include "platform/device/device_profile.h"
#include "platform/runtime/log.h"
#include "platform/runtime/registry.h"
#include "platform/storage/keychain.h"
#include "platform/storage/keyed_archive.h"
#include "platform/storage/sandbox.h"

#include <QDir>
#include <QFile>
#include <QVariantMap>

#include <mutex>
#include <optional>

namespace player {

namespace {

constexpr const char* IdKeyName = "zavuvezudoda_deviceid";
constexpr const char* LogCategory = "player";
constexpr const char* KeychainItemName = "rodaduzavizuv";
constexpr const char* KeptStringClass = "KeptString";

/// The keychain item's archive, in the form every user of the item reads: a "KeptString" object with "value".
class KeptString final : public platform::Archivable {
public:
    QString text;

    QString archiveClassName() const override { return QString::fromLatin1(KeptStringClass); }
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
    std::call_once(once, [] { platform::registerArchivableClass<KeptString>(QString::fromLatin1(KeptStringClass)); });
}

/// The text of a kept-string archive; the error says why there is none.
std::optional<QString> keptText(const QByteArray& archive, QString& error)
{
    registerKeptString();
    auto object = platform::unarchiveObject(archive);
    if (!object) {
        error = object.error().message;
        return std::nullopt;
    }
    // Read through the object's own fields: other kits register their twins of this class under the same name.
    if ((*object)->archiveClassName() != QLatin1String(KeptStringClass)) {
        error = QStringLiteral("the archive holds no kept text");
        return std::nullopt;
    }
    platform::KeyedArchiver fields;
    (*object)->encodeWith(fields);
    return fields.fields().value(QStringLiteral("value")).toString();
}

} // namespace

ZavuvezudodaIDManager::ZavuvezudodaIDManager() : files_(ZavuvezudodaFileManager::sharedInstance())
{
    // What the source id is read from is made before this manager: the registry ends its objects newest first, and
    // the statistics queue asks for the id until its manager, newer than this one, has ended. The keychain lives in
    // the data folder; without one it cannot be made, and the id cannot be read either.
    (void)platform::DeviceProfile::current();
    if (platform::Sandbox::hasCurrent()) {
        (void)platform::Keychain::shared();
    }
}

ZavuvezudodaIDManager& ZavuvezudodaIDManager::sharedInstance()
{
    return platform::shared<ZavuvezudodaIDManager>();
}

QString ZavuvezudodaIDManager::readUIDValue()
{
    auto& files = files_;
    const QString key = ZavuvezudodaFileManager::md5(QString::fromLatin1(IdKeyName));
    const auto storedId = [&] {
        const QString path = files.getUidFilePath();
        const QVariant stored = files.readFileAndGenerateObject(path);
        if (QFile::exists(path) && stored.typeId() != QMetaType::QVariantMap) {
            QFile::remove(path);
            return QString();
        }
        return stored.toMap().value(key).toString();
    };
    {
        std::lock_guard lock(files.filesLock());
        if (const QString id = storedId(); !id.isEmpty()) {
            return ZavuvezudodaFileManager::encodeURL(id);
        }
    }
    // Made without the files lock: the keychain lives in the registry, whose lock is held while the statistics
    // manager is made, and that takes the files lock.
    const QString created = createSourceUID();
    std::lock_guard lock(files.filesLock());
    QString id = storedId();
    if (id.isEmpty()) {
        id = created;
        QVariantMap map = files.readFileAndGenerateObject(files.getUidFilePath()).toMap();
        map[key] = id;
        files.generateJson(map, files.getUidFilePath());
    }
    return ZavuvezudodaFileManager::encodeURL(id);
}

QString ZavuvezudodaIDManager::createSourceUID()
{
    return ZavuveZudodaKorvoUDID::value();
}

void ZavuvezudodaIDManager::clearUIDValue()
{
    auto& files = files_;
    std::lock_guard lock(files.filesLock());
    const QString path = files.getUidFilePath();
    const QVariant stored = files.readFileAndGenerateObject(path);
    if (stored.typeId() != QMetaType::QVariantMap) {
        QFile::remove(path);
        return;
    }
    QVariantMap map = stored.toMap();
    map.remove(ZavuvezudodaFileManager::md5(QString::fromLatin1(IdKeyName)));
    files.generateJson(map, path);
}

QString ZavuvezudodaIDManager::getMACAddress() const
{
    const QDir interfaces(QStringLiteral("/sys/class/net"));
    for (const QString& name : interfaces.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (name == QLatin1String("lo")) {
            continue;
        }
        QFile file(interfaces.filePath(name + QStringLiteral("/address")));
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        QString address = QString::fromLatin1(file.readAll().trimmed()).remove(QLatin1Char(':')).toUpper();
        if (address.size() == 12 && address != QLatin1String("000000000000")) {
            return address;
        }
    }
    return {};
}

QString ZavuveZudodaKorvoUDID::value()
{
    auto& keychain = platform::Keychain::shared();
    const platform::KeychainItem item{QString::fromLatin1(KeychainItemName), QString::fromLatin1(KeychainItemName), {}};
    if (auto stored = keychain.password(item); stored && stored->has_value()) {
        QString error;
        if (auto text = keptText(**stored, error)) {
            if (!text->isEmpty()) {
                return *text;
            }
        } else {
            platform::logWarning(LogCategory, QStringLiteral("Unarchive of korvodeviceid failed: %1").arg(error));
        }
    }
    const QString fresh = platform::DeviceProfile::current().deviceId();
    registerKeptString();
    KeptString kept;
    kept.text = fresh;
    // A failure to store is not fatal: the id is returned all the same and the next call tries again.
    (void)keychain.remove(item);
    if (auto archive = platform::archiveObject(kept)) {
        (void)keychain.setPassword(item, *archive);
    }
    return fresh;
}

} // namespace player
