#include "platform/storage/keyed_archive.h"

#include "platform/storage/atomic_file.h"
#include "platform/storage/json.h"

#include <QHash>

#include <mutex>

namespace platform {

namespace {

const char* const rootKey = "root";

struct ClassTable {
    std::mutex mutex;
    QHash<QString, ArchivableFactory> factories;
};

ClassTable& classTable()
{
    static ClassTable table;
    return table;
}

ArchivableFactory factoryFor(const QString& className)
{
    auto& table = classTable();
    std::lock_guard lock(table.mutex);
    return table.factories.value(className);
}

QVariant objectValue(const Archivable& object)
{
    KeyedArchiver archiver;
    object.encodeWith(archiver);
    return QVariant::fromValue(TypedObject{object.archiveClassName(), archiver.fields()});
}

QVariant objectListValue(const std::vector<std::shared_ptr<Archivable>>& objects)
{
    QVariantList list;
    list.reserve(static_cast<qsizetype>(objects.size()));
    for (const auto& object : objects) {
        list.append(object ? objectValue(*object) : QVariant::fromValue(nullptr));
    }
    return list;
}

Result<QByteArray> archiveValue(const QVariant& value)
{
    return writeTypedJson(QVariantMap{{QString::fromLatin1(rootKey), value}});
}

Result<KeyedUnarchiver> readArchive(const QByteArray& bytes, std::shared_ptr<std::optional<Error>> failure)
{
    auto parsed = parseTypedJson(bytes);
    if (!parsed || parsed->metaType().id() != QMetaType::QVariantMap) {
        return storageError(StorageError::Damaged, QStringLiteral("not a keyed archive"));
    }
    return KeyedUnarchiver(parsed->toMap(), std::move(failure));
}

} // namespace

void registerArchivableClass(const QString& className, ArchivableFactory factory)
{
    auto& table = classTable();
    std::lock_guard lock(table.mutex);
    table.factories.insert(className, std::move(factory));
}

void KeyedArchiver::encode(const QString& key, const QVariant& value)
{
    if (value.isValid()) {
        fields_.insert(key, value);
    } else {
        fields_.remove(key);
    }
}

void KeyedArchiver::encodeObject(const QString& key, const Archivable* object)
{
    if (object) {
        fields_.insert(key, objectValue(*object));
    } else {
        fields_.remove(key);
    }
}

void KeyedArchiver::encodeObjects(const QString& key, const std::vector<std::shared_ptr<Archivable>>& objects)
{
    fields_.insert(key, objectListValue(objects));
}

KeyedUnarchiver::KeyedUnarchiver(QVariantMap fields, std::shared_ptr<std::optional<Error>> failure)
    : fields_(std::move(fields)), failure_(std::move(failure))
{}

bool KeyedUnarchiver::contains(const QString& key) const
{
    return fields_.contains(key);
}

QVariant KeyedUnarchiver::decode(const QString& key) const
{
    return fields_.value(key);
}

void KeyedUnarchiver::fail(const QString& message) const
{
    if (!failure_->has_value()) {
        *failure_ = storageError(StorageError::Damaged, message);
    }
}

std::shared_ptr<Archivable> KeyedUnarchiver::restore(const QVariant& stored) const
{
    if (stored.metaType() != QMetaType::fromType<TypedObject>()) {
        if (stored.isValid() && !stored.isNull()) {
            fail(QStringLiteral("an archived value where an object was expected"));
        }
        return nullptr;
    }
    const auto object = stored.value<TypedObject>();
    const ArchivableFactory factory = factoryFor(object.className);
    if (!factory) {
        fail(QStringLiteral("the archive holds an object of the unknown class \"%1\"").arg(object.className));
        return nullptr;
    }
    std::shared_ptr<Archivable> made = factory();
    made->decodeWith(KeyedUnarchiver(object.fields, failure_));
    return made;
}

std::shared_ptr<Archivable> KeyedUnarchiver::decodeObject(const QString& key) const
{
    return restore(fields_.value(key));
}

std::vector<std::shared_ptr<Archivable>> KeyedUnarchiver::decodeObjects(const QString& key) const
{
    std::vector<std::shared_ptr<Archivable>> objects;
    const QVariant stored = fields_.value(key);
    if (!stored.isValid()) {
        return objects;
    }
    if (stored.metaType().id() != QMetaType::QVariantList) {
        fail(QStringLiteral("\"%1\" is not a list of objects").arg(key));
        return objects;
    }
    for (const QVariant& item : stored.toList()) {
        if (auto object = restore(item)) {
            objects.push_back(std::move(object));
        }
    }
    return objects;
}

Result<QByteArray> archiveObject(const Archivable& root)
{
    return archiveValue(objectValue(root));
}

Result<QByteArray> archiveObjects(const std::vector<std::shared_ptr<Archivable>>& objects)
{
    return archiveValue(objectListValue(objects));
}

Result<std::shared_ptr<Archivable>> unarchiveObject(const QByteArray& bytes)
{
    auto failure = std::make_shared<std::optional<Error>>();
    auto archive = readArchive(bytes, failure);
    if (!archive) {
        return archive.error();
    }
    auto object = archive->decodeObject(QString::fromLatin1(rootKey));
    if (failure->has_value()) {
        return **failure;
    }
    if (!object) {
        return storageError(StorageError::Damaged, QStringLiteral("the archive holds no object"));
    }
    return object;
}

Result<std::vector<std::shared_ptr<Archivable>>> unarchiveObjects(const QByteArray& bytes)
{
    auto failure = std::make_shared<std::optional<Error>>();
    auto archive = readArchive(bytes, failure);
    if (!archive) {
        return archive.error();
    }
    auto objects = archive->decodeObjects(QString::fromLatin1(rootKey));
    if (failure->has_value()) {
        return **failure;
    }
    return objects;
}

Status archiveObjectToFile(const QString& path, const Archivable& root)
{
    auto bytes = archiveObject(root);
    if (!bytes) {
        return bytes.error();
    }
    // A file that holds this very archive already is left alone: writing it again would only wait for the disk.
    if (const auto kept = readFile(path); kept && *kept == *bytes) {
        return {};
    }
    return writeFileAtomically(path, *bytes);
}

Result<std::shared_ptr<Archivable>> unarchiveObjectFromFile(const QString& path)
{
    auto bytes = readFile(path);
    if (!bytes) {
        return bytes.error();
    }
    return unarchiveObject(*bytes);
}

} // namespace platform
