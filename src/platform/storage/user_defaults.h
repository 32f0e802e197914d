#pragma once
/// The app's small settings store: loose values under text keys, kept across restarts, safe from any thread.

#include "platform/runtime/result.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>

namespace platform {

class UserDefaults {
public:
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    /// The standard defaults of the current sandbox (Library/Preferences). A store that cannot be opened
    /// is reported in the log, and the defaults then live in memory only, so the app keeps running.
    static UserDefaults& standard();

    /// Opens or makes the store at `path`. A damaged store is moved aside beside it (".damaged"), reported
    /// through `recoveredFromDamage()` and the log, and replaced by an empty one.
    static Result<std::unique_ptr<UserDefaults>> open(const QString& path);
    /// A store that keeps nothing on disk.
    static std::unique_ptr<UserDefaults> inMemory();

    /// Absent keys give an invalid QVariant. Values keep their kind: maps, lists, texts, booleans, whole
    /// numbers (quint64 exact), doubles, QDateTime (to the millisecond), QByteArray and null.
    QVariant value(const QString& key) const;
    bool contains(const QString& key) const;
    QStringList keys() const;
    QVariantMap dictionary() const;

    /// Stores one key; only that key's row is written. An invalid value removes the key.
    Status setValue(const QString& key, const QVariant& value);
    Status remove(const QString& key);

    bool boolValue(const QString& key, bool fallback = false) const;
    qint64 integerValue(const QString& key, qint64 fallback = 0) const;
    double doubleValue(const QString& key, double fallback = 0) const;
    QString stringValue(const QString& key) const;

    /// Every write is on disk when it returns; kept for callers that flush at fixed points.
    Status synchronize();

    bool recoveredFromDamage() const;

private:
    struct Store;
    explicit UserDefaults(std::unique_ptr<Store> store);

    std::unique_ptr<Store> store_;
};

} // namespace platform
