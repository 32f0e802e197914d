#include "platform/storage/user_defaults.h"

#include "platform/runtime/log.h"
#include "platform/runtime/registry.h"
#include "platform/storage/atomic_file.h"
#include "platform/storage/json.h"
#include "platform/storage/sandbox.h"

#include <QDateTime>
#include <QFile>

#include <sqlite3.h>

#include <mutex>

namespace platform {

namespace {

const char* const category = "defaults";
const char* const schema = "CREATE TABLE IF NOT EXISTS defaults (key TEXT PRIMARY KEY NOT NULL, value BLOB NOT NULL)";

struct Statement {
    sqlite3_stmt* handle = nullptr;
    ~Statement() { sqlite3_finalize(handle); }
};

QString sqliteMessage(sqlite3* db)
{
    return QString::fromUtf8(sqlite3_errmsg(db));
}

bool isDamage(int code)
{
    return code == SQLITE_NOTADB || code == SQLITE_CORRUPT;
}

struct Opened {
    sqlite3* db = nullptr;
    QVariantMap values;
};

// Opens the file and reads every row; the code tells damage apart from other failures.
int openAndLoad(const QString& path, Opened& opened, QString& message)
{
    int code = sqlite3_open_v2(QFile::encodeName(path).constData(), &opened.db,
                               SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (code == SQLITE_OK) {
        sqlite3_busy_timeout(opened.db, 5000);
        code = sqlite3_exec(opened.db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    }
    if (code == SQLITE_OK) {
        // A stored value outlives the process at once; only a crash of the whole system may take the last few
        // back (the file stays sound). Settings are written from the main thread, which must not wait for the disk.
        code = sqlite3_exec(opened.db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    }
    if (code == SQLITE_OK) {
        code = sqlite3_exec(opened.db, schema, nullptr, nullptr, nullptr);
    }
    Statement select;
    if (code == SQLITE_OK) {
        code = sqlite3_prepare_v2(opened.db, "SELECT key, value FROM defaults", -1, &select.handle, nullptr);
    }
    while (code == SQLITE_OK || code == SQLITE_ROW) {
        code = sqlite3_step(select.handle);
        if (code != SQLITE_ROW) {
            break;
        }
        const QString key = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(select.handle, 0)));
        const QByteArray bytes(static_cast<const char*>(sqlite3_column_blob(select.handle, 1)),
                               sqlite3_column_bytes(select.handle, 1));
        auto value = parseTypedJson(bytes);
        if (value) {
            opened.values.insert(key, *value);
        } else {
            logError(category, QStringLiteral("the stored value of \"%1\" is damaged and reads as absent").arg(key));
        }
    }
    if (code == SQLITE_DONE) {
        return SQLITE_OK;
    }
    message = opened.db ? sqliteMessage(opened.db) : QStringLiteral("out of memory");
    sqlite3_close_v2(opened.db);
    opened.db = nullptr;
    return code;
}

} // namespace

struct UserDefaults::Store {
    // Guards the values. Writes to the database take `writing` instead, and this one only to change a value once it
    // is stored, so that a reader never waits for the disk.
    mutable std::mutex mutex;
    std::mutex writing;
    sqlite3* db = nullptr; // null: in memory only
    QVariantMap values;
    bool recovered = false;

    ~Store() { sqlite3_close_v2(db); }

    Status write(const QString& key, const QByteArray* bytes)
    {
        if (!db) {
            return {};
        }
        Statement statement;
        const char* sql = bytes ? "INSERT OR REPLACE INTO defaults (key, value) VALUES (?1, ?2)"
                                : "DELETE FROM defaults WHERE key = ?1";
        const QByteArray keyText = key.toUtf8();
        int code = sqlite3_prepare_v2(db, sql, -1, &statement.handle, nullptr);
        if (code == SQLITE_OK) {
            code = sqlite3_bind_text(statement.handle, 1, keyText.constData(), static_cast<int>(keyText.size()),
                                     SQLITE_TRANSIENT);
        }
        if (code == SQLITE_OK && bytes) {
            code = sqlite3_bind_blob(statement.handle, 2, bytes->constData(), static_cast<int>(bytes->size()),
                                     SQLITE_TRANSIENT);
        }
        if (code == SQLITE_OK) {
            code = sqlite3_step(statement.handle);
        }
        if (code != SQLITE_DONE) {
            return storageError(StorageError::NotWritable,
                                QStringLiteral("cannot store \"%1\": %2").arg(key, sqliteMessage(db)));
        }
        return {};
    }
};

UserDefaults::UserDefaults(std::unique_ptr<Store> store) : store_(std::move(store)) {}
UserDefaults::~UserDefaults() = default;

Result<std::unique_ptr<UserDefaults>> UserDefaults::open(const QString& path)
{
    auto store = std::make_unique<Store>();
    Opened opened;
    QString message;
    int code = openAndLoad(path, opened, message);
    if (isDamage(code)) {
        const QString aside = path + QStringLiteral(".damaged");
        QFile::remove(aside);
        QFile::remove(aside + QStringLiteral("-wal"));
        QFile::rename(path, aside);
        QFile::rename(path + QStringLiteral("-wal"), aside + QStringLiteral("-wal"));
        QFile::remove(path + QStringLiteral("-shm"));
        logError(category, QStringLiteral("the defaults in %1 were damaged (%2); kept as %3, starting empty")
                               .arg(path, message, aside));
        store->recovered = true;
        code = openAndLoad(path, opened, message);
    }
    if (code != SQLITE_OK) {
        return storageError(isDamage(code) ? StorageError::Damaged : StorageError::NotWritable,
                            QStringLiteral("cannot open the defaults in %1: %2").arg(path, message));
    }
    store->db = opened.db;
    store->values = std::move(opened.values);
    return std::unique_ptr<UserDefaults>(new UserDefaults(std::move(store)));
}

std::unique_ptr<UserDefaults> UserDefaults::inMemory()
{
    return std::unique_ptr<UserDefaults>(new UserDefaults(std::make_unique<Store>()));
}

namespace {

struct StandardDefaults {
    std::unique_ptr<UserDefaults> defaults;

    StandardDefaults()
    {
        const QString path = Sandbox::current().preferences() + QStringLiteral("/defaults.sqlite");
        auto opened = UserDefaults::open(path);
        if (opened) {
            defaults = std::move(opened.value());
        } else {
            logError(category, opened.error().message + QStringLiteral("; settings will not outlive this run"));
            defaults = UserDefaults::inMemory();
        }
    }
};

} // namespace

UserDefaults& UserDefaults::standard()
{
    return *shared<StandardDefaults>().defaults;
}

QVariant UserDefaults::value(const QString& key) const
{
    std::lock_guard lock(store_->mutex);
    return store_->values.value(key);
}

bool UserDefaults::contains(const QString& key) const
{
    std::lock_guard lock(store_->mutex);
    return store_->values.contains(key);
}

QStringList UserDefaults::keys() const
{
    std::lock_guard lock(store_->mutex);
    return store_->values.keys();
}

QVariantMap UserDefaults::dictionary() const
{
    std::lock_guard lock(store_->mutex);
    return store_->values;
}

Status UserDefaults::setValue(const QString& key, const QVariant& value)
{
    if (!value.isValid()) {
        return remove(key);
    }
    auto bytes = writeTypedJson(value);
    if (!bytes) {
        return bytes.error();
    }
    std::lock_guard writing(store_->writing);
    auto written = store_->write(key, &bytes.value());
    if (written) {
        std::lock_guard lock(store_->mutex);
        store_->values.insert(key, value);
    }
    return written;
}

Status UserDefaults::remove(const QString& key)
{
    std::lock_guard writing(store_->writing);
    auto written = store_->write(key, nullptr);
    if (written) {
        std::lock_guard lock(store_->mutex);
        store_->values.remove(key);
    }
    return written;
}

bool UserDefaults::boolValue(const QString& key, bool fallback) const
{
    const QVariant found = value(key);
    return found.isValid() && !found.isNull() ? found.toBool() : fallback;
}

qint64 UserDefaults::integerValue(const QString& key, qint64 fallback) const
{
    bool ok = false;
    const qint64 number = value(key).toLongLong(&ok);
    return ok ? number : fallback;
}

double UserDefaults::doubleValue(const QString& key, double fallback) const
{
    bool ok = false;
    const double number = value(key).toDouble(&ok);
    return ok ? number : fallback;
}

QString UserDefaults::stringValue(const QString& key) const
{
    const QVariant found = value(key);
    return found.metaType().id() == QMetaType::QString ? found.toString() : QString();
}

Status UserDefaults::synchronize()
{
    return {};
}

bool UserDefaults::recoveredFromDamage() const
{
    std::lock_guard lock(store_->mutex);
    return store_->recovered;
}

} // namespace platform
