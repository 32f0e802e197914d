#pragma once
/// Owns the per-user and the public database files, runs every statement on the serial queue "dbqueue"
/// and admits one transaction at a time in the whole process.

#include <QString>

#include <functional>
#include <optional>

namespace sql {
class Database;
}

class DBHandler {
public:
    /// Both files bear this name; only the folder differs.
    static constexpr const char* FileName = "vaultikplay.sqlite";
    static constexpr int SchemaVersion = 1;

    /// Selects the user's folder Documents/<user id>; the same id again changes nothing. A transaction
    /// that is open on the previous user's file is overtaken: its remaining statements and its commit fail.
    /// Neither this nor resetDB() waits for a transaction of another thread.
    static void setUserId(const QString& userId);
    /// Forgets the user and closes the user database once the statements queued before have run.
    static void resetDB();

    /// Documents/<user id>, or nothing while no user is selected.
    static std::optional<QString> dbPathForCurrentUser();
    static QString dbPathForPublic();

    /// Runs `task` on "dbqueue" and returns when it has finished. A task that calls run again runs in line.
    /// While another thread's transaction is open, the caller first waits until it has ended: a statement
    /// made outside a transaction is never undone by another thread's rollback.
    static void run(const std::function<void()>& task);

    /// The user database, opened and prepared on first use; null without a user or when the file cannot be
    /// opened (the next call tries again). A table that cannot be created fails only its own statements; the file
    /// is stamped with the version all the same. Only inside a task given to run().
    static sql::Database* getDB();
    /// The public database; as getDB().
    static sql::Database* getPublicDB();

    /// When a commit returns. Quick: before it is on the disk, so a crash of the machine may take it back (the file
    /// stays sound). OnDisk: once it is there, for a write that something stored outside the file must not get
    /// ahead of.
    enum class Durability { Quick, OnDisk };

    /// Waits until no other transaction is open, then begins one on the user database. A begin that fails
    /// (no user database, say) holds nothing: the others go on, and a commit() or rollback() after it ends
    /// nothing. A begin that succeeds is ended by commit() or rollback(). Begin, the transaction's
    /// own statements and its commit or rollback run on one thread: the transaction belongs to that thread.
    static bool beginDeferredTransaction(Durability durability = Durability::Quick);
    /// Commits and ends the transaction; a failed commit rolls back first. False, ending and releasing
    /// nothing, when the calling thread has no open transaction (another thread's stays open).
    static bool commit();
    /// The message of the user database's last failed statement, or "" (none, or no file open).
    static QString lastFailure();
    static bool rollback();

    /// The schema step between versions; version 1 is the only one and needs no statement.
    static bool upgradeDatabaseFromVersion(int storedVersion, int targetVersion);
    /// Creates the per-user tables on the given handle; false when one of them could not be created.
    static bool prepareDatabase(sql::Database& database);
    static bool preparePublicDatabase(sql::Database& database);

    struct State;
};
