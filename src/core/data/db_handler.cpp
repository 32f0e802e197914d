#include "core/data/db_handler.h"

#include "core/data/image_file_diff_dao.h"
#include "core/data/sqlite_database.h"
#include "core/data/theme_list_dao.h"
#include "core/data/trans_file_list_dao.h"
#include "core/data/video_creation_file_dao.h"

#include "platform/runtime/dispatch.h"
#include "platform/runtime/log.h"
#include "platform/runtime/registry.h"
#include "platform/storage/sandbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

struct DBHandler::State {
    State() : queue(std::make_unique<platform::SerialQueue>(QStringLiteral("dbqueue"))) {}
    ~State()
    {
        queue.reset(); // runs what is queued first
        userDatabase.reset();
        publicDatabase.reset();
    }

    // The user and folder change only on the queue; the mutex lets other threads read them.
    mutable std::mutex userMutex;
    std::optional<QString> userId;
    std::optional<QString> userFolder;

    // Touched only on the queue.
    std::unique_ptr<sql::Database> userDatabase;
    std::unique_ptr<sql::Database> publicDatabase;
    std::thread::id runCaller; // the thread whose task runs now

    // The one transaction of the process.
    std::mutex transactionMutex;
    std::condition_variable transactionEnded;
    bool transactionTaken = false;
    bool transactionOvertaken = false; // the user changed under it: its file is closed
    std::thread::id transactionOwner;
    std::optional<QString> synchronousAfterTransaction; // on the queue: the file's setting to put back at its end

    std::unique_ptr<platform::SerialQueue> queue;
};

namespace {

DBHandler::State& state()
{
    return platform::shared<DBHandler::State>();
}

// Runs on the queue: closes the user file and marks an open transaction as overtaken.
void dropUserDatabase(DBHandler::State& s)
{
    s.userDatabase.reset();
    std::lock_guard lock(s.transactionMutex);
    if (s.transactionTaken) {
        s.transactionOvertaken = true;
    }
}

/// Runs `task` on the queue and returns when it has finished, even while another thread's transaction is open.
void runOnQueue(DBHandler::State& s, const std::function<void()>& task)
{
    if (s.queue->isCurrent()) {
        task();
        return;
    }
    const std::thread::id caller = std::this_thread::get_id();
    s.queue->sync([&] {
        s.runCaller = caller;
        task();
        s.runCaller = {};
    });
}

/// A statement of a thread without a transaction waits until another thread's open transaction has ended, so
/// that it is neither committed nor rolled back with that transaction.
void waitForOtherTransaction(DBHandler::State& s)
{
    std::unique_lock lock(s.transactionMutex);
    s.transactionEnded.wait(lock,
                            [&] { return !s.transactionTaken || s.transactionOwner == std::this_thread::get_id(); });
}

/// Frees the transaction slot and wakes the next transaction and the statements that waited for this one.
void releaseTransaction(DBHandler::State& s)
{
    {
        std::lock_guard lock(s.transactionMutex);
        s.transactionTaken = false;
        s.transactionOvertaken = false;
        s.transactionOwner = {};
    }
    s.transactionEnded.notify_all();
}

void makeFolder(const QString& folder)
{
    if (!QFileInfo::exists(folder)) {
        QDir().mkpath(folder); // a failure shows when the file cannot be opened
    }
}

/// Moves a damaged database file (and its journals) aside as "<name>.damaged", so that a fresh one can start.
void setAside(const QString& path)
{
    const QString aside = path + QStringLiteral(".damaged");
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        QFile::remove(aside + QLatin1String(suffix));
        QFile::rename(path + QLatin1String(suffix), aside + QLatin1String(suffix));
    }
    platform::logError("data",
                       QStringLiteral("the database %1 was damaged; kept as %2, starting empty").arg(path, aside));
}

/// Keeps the file in write-ahead mode with normal syncs: a commit no longer waits for the disk. A crash of the app
/// loses nothing committed; only a crash of the machine may take the last commits back, and the file stays sound.
/// Where the mode cannot be had, the file keeps its rollback journal and works as before.
void writeAhead(sql::Database& database)
{
    QString mode;
    database.query(QStringLiteral("PRAGMA journal_mode=WAL;"), {}, [&](const sql::Row& row) {
        mode = row.firstValue().toString();
        return false;
    });
    if (mode.compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
        platform::logWarning("data", QStringLiteral("%1 keeps its rollback journal").arg(database.path()));
        return;
    }
    (void)database.execute(QStringLiteral("PRAGMA synchronous=NORMAL;"));
}

/// Opens the file and creates its tables when its version says they are missing; nothing when it does not open. A
/// file that is no database (or is damaged at its start) is set aside and a fresh one made.
std::unique_ptr<sql::Database> openPrepared(const QString& folder, bool (*prepare)(sql::Database&))
{
    makeFolder(folder);
    const QString path = folder + QLatin1Char('/') + QLatin1String(DBHandler::FileName);
    auto database = sql::Database::open(path);
    if (!database) {
        return nullptr;
    }
    int version = 0;
    const auto readVersion = [&] {
        return database->query(QStringLiteral("PRAGMA user_version;"), {}, [&](const sql::Row& row) {
            version = row.firstValue().toInt();
            return false;
        });
    };
    if (!readVersion() && database->lastFailureIsDamage()) {
        database.reset();
        setAside(path);
        database = sql::Database::open(path);
        if (!database || !readVersion()) {
            return nullptr;
        }
    }
    writeAhead(*database);
    if (version > 0) {
        return database;
    }
    // A table that cannot be created fails only its own statements: the others work, and the file is stamped.
    if (!prepare(*database)) {
        platform::logError("data", QStringLiteral("a table of %1 could not be created").arg(path));
    }
    if (DBHandler::upgradeDatabaseFromVersion(0, DBHandler::SchemaVersion)) {
        (void)database->execute(QStringLiteral("PRAGMA user_version=%1;").arg(DBHandler::SchemaVersion));
    }
    return database;
}

} // namespace

void DBHandler::setUserId(const QString& userId)
{
    State& s = state();
    runOnQueue(s, [&] {
        {
            std::lock_guard lock(s.userMutex);
            if (s.userId && *s.userId == userId) {
                return;
            }
        }
        dropUserDatabase(s);
        const QString folder = platform::Sandbox::current().documents() + QLatin1Char('/') + userId;
        {
            std::lock_guard lock(s.userMutex);
            s.userId = userId;
            s.userFolder = userId.isEmpty() ? std::nullopt : std::optional<QString>(folder);
        }
        if (!userId.isEmpty()) {
            makeFolder(folder);
        }
    });
}

void DBHandler::resetDB()
{
    State& s = state();
    runOnQueue(s, [&] {
        {
            std::lock_guard lock(s.userMutex);
            s.userId.reset();
            s.userFolder.reset();
        }
        dropUserDatabase(s);
    });
}

std::optional<QString> DBHandler::dbPathForCurrentUser()
{
    State& s = state();
    std::lock_guard lock(s.userMutex);
    return s.userFolder;
}

QString DBHandler::dbPathForPublic()
{
    return platform::Sandbox::current().documents();
}

void DBHandler::run(const std::function<void()>& task)
{
    State& s = state();
    if (!s.queue->isCurrent()) {
        waitForOtherTransaction(s);
    }
    runOnQueue(s, task);
}

sql::Database* DBHandler::getDB()
{
    State& s = state();
    {
        std::lock_guard lock(s.transactionMutex);
        if (s.transactionOvertaken && s.runCaller == s.transactionOwner) {
            return nullptr; // the rest of an overtaken transaction reaches no file
        }
    }
    if (s.userDatabase) {
        return s.userDatabase.get();
    }
    const std::optional<QString> folder = dbPathForCurrentUser();
    if (!folder || folder->isEmpty()) {
        return nullptr;
    }
    s.userDatabase = openPrepared(*folder, &DBHandler::prepareDatabase);
    return s.userDatabase.get();
}

sql::Database* DBHandler::getPublicDB()
{
    State& s = state();
    if (!s.publicDatabase) {
        s.publicDatabase = openPrepared(dbPathForPublic(), &DBHandler::preparePublicDatabase);
    }
    return s.publicDatabase.get();
}

namespace {

void putBackSynchronous(DBHandler::State& s, sql::Database& database)
{
    if (auto level = std::exchange(s.synchronousAfterTransaction, std::nullopt)) {
        (void)database.execute(QStringLiteral("PRAGMA synchronous=%1;").arg(*level));
    }
}

/// Makes the file's commits wait for the disk; the setting it had, to put back, or nothing where it stays.
std::optional<QString> commitsWaitForTheDisk(sql::Database& database)
{
    QString level;
    database.query(QStringLiteral("PRAGMA synchronous;"), {}, [&](const sql::Row& row) {
        level = row.firstValue().toString();
        return false;
    });
    if (level.isEmpty() || !database.execute(QStringLiteral("PRAGMA synchronous=FULL;"))) {
        return std::nullopt;
    }
    return level;
}

} // namespace

bool DBHandler::beginDeferredTransaction(Durability durability)
{
    State& s = state();
    {
        std::unique_lock lock(s.transactionMutex);
        s.transactionEnded.wait(lock, [&] { return !s.transactionTaken; });
        s.transactionTaken = true;
        s.transactionOvertaken = false;
        s.transactionOwner = std::this_thread::get_id();
    }
    bool began = false;
    run([&] {
        sql::Database* database = getDB();
        if (!database) {
            return;
        }
        if (durability == Durability::OnDisk) {
            s.synchronousAfterTransaction = commitsWaitForTheDisk(*database);
        }
        began = database->execute(QStringLiteral("begin deferred transaction"));
        if (!began) {
            putBackSynchronous(s, *database);
        }
    });
    if (!began) {
        releaseTransaction(s); // a begin that failed holds nothing: the others go on, and its end ends nothing
    }
    return began;
}

namespace {

bool endTransaction(bool commit)
{
    DBHandler::State& s = state();
    {
        std::lock_guard lock(s.transactionMutex);
        if (!s.transactionTaken || s.transactionOwner != std::this_thread::get_id()) {
            return false; // unpaired: this thread began nothing, so it ends and releases nothing
        }
    }
    bool ended = false;
    DBHandler::run([&] {
        bool overtaken = false;
        {
            std::lock_guard lock(s.transactionMutex);
            overtaken = s.transactionOvertaken;
        }
        sql::Database* database = overtaken ? nullptr : DBHandler::getDB();
        if (!database) {
            s.synchronousAfterTransaction.reset(); // the file it was set on is closed
            return;
        }
        if (commit) {
            ended = database->execute(QStringLiteral("commit transaction"));
            if (!ended && database->inTransaction()) {
                // Leaves no transaction open that would swallow later writes.
                database->execute(QStringLiteral("rollback transaction"));
            }
        } else {
            // A statement that failed for lack of room may have rolled the transaction back already.
            ended = !database->inTransaction() || database->execute(QStringLiteral("rollback transaction"));
        }
        putBackSynchronous(s, *database);
    });
    releaseTransaction(s);
    return ended;
}

} // namespace

bool DBHandler::commit()
{
    return endTransaction(true);
}

bool DBHandler::rollback()
{
    return endTransaction(false);
}

QString DBHandler::lastFailure()
{
    QString message;
    run([&] {
        if (sql::Database* database = getDB()) {
            message = database->lastFailure();
        }
    });
    return message;
}

bool DBHandler::upgradeDatabaseFromVersion(int /*storedVersion*/, int /*targetVersion*/)
{
    return true;
}

bool DBHandler::prepareDatabase(sql::Database& database)
{
    const bool transfers = TransFileListDAO::createTable(database);
    const bool photos = ImageFileDiffDao::createTable(database);
    const bool tasks = VideoCreationFileDAO::createTable(database);
    return transfers && photos && tasks;
}

bool DBHandler::preparePublicDatabase(sql::Database& database)
{
    const bool themes = ThemeListDAO::createTable(database);
    const bool musics = MusicListDAO::createTable(database);
    return themes && musics;
}
