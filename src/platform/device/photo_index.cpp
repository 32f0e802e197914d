#include "platform/device/photo_index.h"

#include "platform/runtime/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

namespace platform {

namespace {

constexpr const char* kCategory = "photos";
constexpr int kSchemaVersion = 1;

// `date` is the picture's local date and time counted in milliseconds as if it were UTC, so that what the camera
// wrote reads back the same in any time zone; it also orders the pictures.
constexpr const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS album (root TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS files (
    path TEXT PRIMARY KEY NOT NULL,
    size INTEGER NOT NULL,
    modified INTEGER NOT NULL,
    id TEXT,
    extension TEXT,
    type TEXT,
    date INTEGER,
    exif INTEGER,
    width INTEGER,
    height INTEGER,
    orientation INTEGER
);
CREATE INDEX IF NOT EXISTS files_by_date ON files (date) WHERE id IS NOT NULL;
CREATE INDEX IF NOT EXISTS files_by_id ON files (id) WHERE id IS NOT NULL;
)";

constexpr const char* kColumns = "path, size, modified, id, extension, type, date, exif, width, height, orientation";

struct Statement {
    sqlite3_stmt* handle = nullptr;
    Statement(sqlite3* db, const char* sql, int& code)
    {
        if (code == SQLITE_OK) {
            code = sqlite3_prepare_v2(db, sql, -1, &handle, nullptr);
        }
    }
    ~Statement() { sqlite3_finalize(handle); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void bind(int column, const QString& text, int& code)
    {
        if (code == SQLITE_OK) {
            const QByteArray bytes = text.toUtf8();
            code = sqlite3_bind_text(handle, column, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        }
    }
    void bind(int column, qint64 value, int& code)
    {
        if (code == SQLITE_OK) {
            code = sqlite3_bind_int64(handle, column, value);
        }
    }
    void bindNull(int column, int& code)
    {
        if (code == SQLITE_OK) {
            code = sqlite3_bind_null(handle, column);
        }
    }
    QString text(int column) const
    {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(handle, column)),
                                 sqlite3_column_bytes(handle, column));
    }
    qint64 integer(int column) const { return sqlite3_column_int64(handle, column); }
    bool isNull(int column) const { return sqlite3_column_type(handle, column) == SQLITE_NULL; }
};

bool isDamage(int code)
{
    return code == SQLITE_NOTADB || code == SQLITE_CORRUPT;
}

qint64 wallClockMilliseconds(const QDateTime& date)
{
    return QDateTime(date.date(), date.time(), Qt::UTC).toMSecsSinceEpoch();
}

QDateTime fromWallClockMilliseconds(qint64 milliseconds)
{
    const QDateTime utc = QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::UTC);
    return QDateTime(utc.date(), utc.time(), Qt::LocalTime);
}

IndexedFile fileOf(const Statement& row)
{
    IndexedFile file;
    file.relativePath = row.text(0);
    file.size = row.integer(1);
    file.modified = row.integer(2);
    if (!row.isNull(3)) {
        IndexedPicture picture;
        picture.id = row.text(3);
        picture.extension = row.text(4);
        picture.typeIdentifier = row.text(5);
        picture.dateFromExif = row.integer(7) != 0;
        picture.date = picture.dateFromExif ? fromWallClockMilliseconds(row.integer(6))
                                            : QDateTime::fromMSecsSinceEpoch(file.modified);
        picture.pixelSize = QSize(int(row.integer(8)), int(row.integer(9)));
        picture.orientation = static_cast<ExifOrientation>(row.integer(10));
        file.picture = picture;
    }
    return file;
}

/// Steps a query to its end, handing each row on; the final code (SQLITE_DONE when all went well).
template <class OnRow> int eachRow(Statement& query, int code, OnRow&& onRow)
{
    while (code == SQLITE_OK || code == SQLITE_ROW) {
        code = sqlite3_step(query.handle);
        if (code == SQLITE_ROW) {
            onRow(query);
        }
    }
    return code;
}

int execute(sqlite3* db, const char* sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

} // namespace

PhotoIndex::PhotoIndex(const QString& file, const QString& root) : file_(file), root_(root) {}

PhotoIndex::~PhotoIndex()
{
    sqlite3_close_v2(db_);
}

bool PhotoIndex::open()
{
    if (!file_.isEmpty() && !QDir().mkpath(QFileInfo(file_).absolutePath())) {
        logWarning(kCategory, QStringLiteral("cannot make the folder of ") + file_);
    }
    const QByteArray name = file_.isEmpty() ? QByteArray(":memory:") : QFile::encodeName(file_);
    int code = sqlite3_open_v2(name.constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (code == SQLITE_OK && !file_.isEmpty()) {
        sqlite3_busy_timeout(db_, 5000);
        code = execute(db_, "PRAGMA journal_mode=WAL");
    }
    if (code == SQLITE_OK) {
        // A lost commit only means reading a few files again.
        code = execute(db_, "PRAGMA synchronous=NORMAL");
    }
    int version = 0;
    {
        Statement query(db_, "PRAGMA user_version", code);
        code = eachRow(query, code, [&](const Statement& row) { version = int(row.integer(0)); });
    }
    if (code == SQLITE_DONE && version != kSchemaVersion) {
        code = execute(db_, "DROP TABLE IF EXISTS files; DROP TABLE IF EXISTS album");
        if (code == SQLITE_OK) {
            code = execute(db_, kSchema);
        }
        if (code == SQLITE_OK) {
            code = execute(db_, QByteArray("PRAGMA user_version=" + QByteArray::number(kSchemaVersion)).constData());
        }
        code = code == SQLITE_OK ? SQLITE_DONE : code;
    }
    std::optional<QString> root;
    if (code == SQLITE_DONE) {
        code = SQLITE_OK;
        Statement query(db_, "SELECT root FROM album", code);
        code = eachRow(query, code, [&](const Statement& row) { root = row.text(0); });
    }
    if (code == SQLITE_DONE && root != root_) {
        // An index of another folder says nothing of this one.
        code = execute(db_, "DELETE FROM files; DELETE FROM album");
        Statement insert(db_, "INSERT INTO album (root) VALUES (?1)", code);
        insert.bind(1, root_, code);
        if (code == SQLITE_OK) {
            code = sqlite3_step(insert.handle);
        }
    }
    if (code != SQLITE_DONE) {
        logWarning(kCategory, QStringLiteral("the photo index %1 cannot be opened: %2")
                                  .arg(file_, db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString()));
        sqlite3_close_v2(db_);
        db_ = nullptr;
        return false;
    }
    return true;
}

void PhotoIndex::startAfresh(const QString& why)
{
    sqlite3_close_v2(db_);
    db_ = nullptr;
    if (file_.isEmpty()) {
        return;
    }
    logWarning(kCategory, QStringLiteral("the photo index %1 is started afresh: %2").arg(file_, why));
    for (const char* suffix : {"", "-wal", "-shm"}) {
        QFile::remove(file_ + QLatin1String(suffix));
    }
    if (!open()) {
        logWarning(kCategory, QStringLiteral("the album will be read in full at each launch"));
    }
}

template <class Work> void PhotoIndex::run(Work&& work)
{
    std::lock_guard lock(mutex_);
    if (!opened_) {
        opened_ = true; // on first use, off the main thread
        if (!open()) {
            startAfresh(QStringLiteral("it cannot be read"));
        }
    }
    if (!db_) {
        return;
    }
    const int code = work(db_);
    if (isDamage(code)) {
        startAfresh(QString::fromUtf8(sqlite3_errstr(code)));
    } else if (code != SQLITE_DONE && code != SQLITE_OK) {
        logWarning(kCategory,
                   QStringLiteral("the photo index %1: %2").arg(file_, QString::fromUtf8(sqlite3_errmsg(db_))));
    }
}

std::vector<IndexedFile> PhotoIndex::all()
{
    std::vector<IndexedFile> files;
    run([&](sqlite3* db) {
        int code = SQLITE_OK;
        Statement query(db, QByteArray(QByteArray("SELECT ") + kColumns + " FROM files").constData(), code);
        code = eachRow(query, code, [&](const Statement& row) { files.push_back(fileOf(row)); });
        if (code != SQLITE_DONE) {
            files.clear(); // a part of a damaged index is not trusted either
        }
        return code;
    });
    return files;
}

std::vector<IndexedFile> PhotoIndex::newest(int count)
{
    std::vector<IndexedFile> files;
    run([&](sqlite3* db) {
        int code = SQLITE_OK;
        Statement query(db,
                        QByteArray(QByteArray("SELECT ") + kColumns +
                                   " FROM files WHERE id IS NOT NULL ORDER BY date DESC, path DESC LIMIT ?1")
                            .constData(),
                        code);
        query.bind(1, qint64(count), code);
        code = eachRow(query, code, [&](const Statement& row) { files.push_back(fileOf(row)); });
        if (code != SQLITE_DONE) {
            files.clear();
        }
        return code;
    });
    return files;
}

std::optional<IndexedFile> PhotoIndex::picture(const QString& id)
{
    std::optional<IndexedFile> found;
    run([&](sqlite3* db) {
        int code = SQLITE_OK;
        Statement query(db, QByteArray(QByteArray("SELECT ") + kColumns + " FROM files WHERE id = ?1").constData(),
                        code);
        query.bind(1, id, code);
        code = eachRow(query, code, [&](const Statement& row) { found = fileOf(row); });
        if (code != SQLITE_DONE) {
            found.reset();
        }
        return code;
    });
    return found;
}

void PhotoIndex::update(const std::vector<IndexedFile>& read, const std::vector<QString>& gone)
{
    if (read.empty() && gone.empty()) {
        return;
    }
    run([&](sqlite3* db) {
        int code = execute(db, "BEGIN");
        {
            Statement remove(db, "DELETE FROM files WHERE path = ?1", code);
            for (const QString& path : gone) {
                remove.bind(1, path, code);
                code = code == SQLITE_OK ? sqlite3_step(remove.handle) : code;
                code = code == SQLITE_DONE ? sqlite3_reset(remove.handle) : code;
            }
            Statement insert(db,
                             QByteArray(QByteArray("INSERT OR REPLACE INTO files (") + kColumns +
                                        ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)")
                                 .constData(),
                             code);
            for (const IndexedFile& file : read) {
                insert.bind(1, file.relativePath, code);
                insert.bind(2, file.size, code);
                insert.bind(3, file.modified, code);
                if (const auto& picture = file.picture) {
                    insert.bind(4, picture->id, code);
                    insert.bind(5, picture->extension, code);
                    insert.bind(6, picture->typeIdentifier, code);
                    insert.bind(7, wallClockMilliseconds(picture->date), code);
                    insert.bind(8, qint64(picture->dateFromExif), code);
                    insert.bind(9, qint64(picture->pixelSize.width()), code);
                    insert.bind(10, qint64(picture->pixelSize.height()), code);
                    insert.bind(11, qint64(picture->orientation), code);
                } else {
                    for (int column = 4; column <= 11; ++column) {
                        insert.bindNull(column, code);
                    }
                }
                code = code == SQLITE_OK ? sqlite3_step(insert.handle) : code;
                code = code == SQLITE_DONE ? sqlite3_reset(insert.handle) : code;
                code = code == SQLITE_OK ? sqlite3_clear_bindings(insert.handle) : code;
            }
        }
        if (code == SQLITE_OK) {
            return execute(db, "COMMIT");
        }
        execute(db, "ROLLBACK");
        return code;
    });
}

} // namespace platform
