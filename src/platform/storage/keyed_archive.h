#pragma once
/// Archives of model objects: each object stores its class name and keyed fields, and only classes
/// registered by name come back, as the subclass that was stored.

#include "platform/runtime/result.h"

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

class KeyedArchiver;
class KeyedUnarchiver;

/// A model that can be archived. The class name is what decoding looks up, so it must stay stable.
class Archivable {
public:
    virtual ~Archivable() = default;
    virtual QString archiveClassName() const = 0;
    virtual void encodeWith(KeyedArchiver& archiver) const = 0;
    virtual void decodeWith(const KeyedUnarchiver& unarchiver) = 0;
};

using ArchivableFactory = std::function<std::shared_ptr<Archivable>()>;

/// Makes `className` decodable; later registrations of the same name replace earlier ones. Process-wide.
void registerArchivableClass(const QString& className, ArchivableFactory factory);

template <class T> void registerArchivableClass(const QString& className)
{
    registerArchivableClass(className, [] { return std::make_shared<T>(); });
}

class KeyedArchiver {
public:
    /// Loose values as UserDefaults stores them (maps, lists, texts, numbers, dates, data, null).
    void encode(const QString& key, const QVariant& value);
    /// A nested object; a null pointer stores nothing, so the key reads as absent.
    void encodeObject(const QString& key, const Archivable* object);
    void encodeObjects(const QString& key, const std::vector<std::shared_ptr<Archivable>>& objects);

    QVariantMap fields() const { return fields_; }

private:
    QVariantMap fields_;
};

class KeyedUnarchiver {
public:
    explicit KeyedUnarchiver(QVariantMap fields, std::shared_ptr<std::optional<Error>> failure);

    bool contains(const QString& key) const;
    /// Invalid when the key is missing.
    QVariant decode(const QString& key) const;
    /// Null when the key is missing; an unregistered class also gives null and fails the whole archive.
    std::shared_ptr<Archivable> decodeObject(const QString& key) const;
    std::vector<std::shared_ptr<Archivable>> decodeObjects(const QString& key) const;

    template <class T> std::shared_ptr<T> decodeObjectOf(const QString& key) const
    {
        return std::dynamic_pointer_cast<T>(decodeObject(key));
    }

    /// A model marks a field it cannot accept; the whole archive then fails with this message.
    void fail(const QString& message) const;

private:
    std::shared_ptr<Archivable> restore(const QVariant& stored) const;

    QVariantMap fields_;
    std::shared_ptr<std::optional<Error>> failure_;
};

/// The archive of `root` as bytes (our own typed JSON), or of a list of objects.
Result<QByteArray> archiveObject(const Archivable& root);
Result<QByteArray> archiveObjects(const std::vector<std::shared_ptr<Archivable>>& objects);
Result<std::shared_ptr<Archivable>> unarchiveObject(const QByteArray& bytes);
Result<std::vector<std::shared_ptr<Archivable>>> unarchiveObjects(const QByteArray& bytes);

/// File forms, written atomically; a missing file is NotFound, a damaged one Damaged.
Status archiveObjectToFile(const QString& path, const Archivable& root);
Result<std::shared_ptr<Archivable>> unarchiveObjectFromFile(const QString& path);

} // namespace platform
