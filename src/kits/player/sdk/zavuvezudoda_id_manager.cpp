#include "kits/player/sdk/zavuvezudoda_id_manager.h"

#include "kits/player/sdk/zavuvezudoda_file_manager.h"

#include "platform/runtime/registry.h"

#include <QDir>
#include <QFile>
#include <QUuid>
#include <QVariantMap>

namespace player {

namespace {
constexpr const char* IdKeyName = "zavuvezudoda_deviceid";
}

ZavuvezudodaIDManager::ZavuvezudodaIDManager() : files_(ZavuvezudodaFileManager::sharedInstance()) {}

ZavuvezudodaIDManager& ZavuvezudodaIDManager::sharedInstance()
{
    return platform::shared<ZavuvezudodaIDManager>();
}

QString ZavuvezudodaIDManager::readUIDValue()
{
    auto& files = files_;
    std::lock_guard lock(files.filesLock());
    const QString path = files.getUidFilePath();
    const QString key = ZavuvezudodaFileManager::md5(QString::fromLatin1(IdKeyName));
    QVariant stored = files.readFileAndGenerateObject(path);
    if (QFile::exists(path) && stored.typeId() != QMetaType::QVariantMap) {
        QFile::remove(path);
        stored = {};
    }
    QVariantMap map = stored.toMap();
    QString id = map.value(key).toString();
    if (id.isEmpty()) {
        id = createSourceUID();
        map[key] = id;
        files.generateJson(map, path);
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
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

} // namespace player
