#pragma once
/// One SQLite connection with bound statements and rows read by column name: the only road to SQLite.

#include "core/data/data_values.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace sql {

/// A value bound to one "?" mark: NULL, text, integer or real.
using Value = std::variant<std::monostate, QString, qint64, double>;
using Values = std::vector<Value>;

/// A null text binds NULL; an empty one binds ''.
Value text(const QString& value);
Value integer(qint64 value);
/// Unsigned ids and sizes are stored as the same 64 bits and read back with a cast.
Value unsignedInteger(quint64 value);
Value boolean(bool value);
Value real(double value);
/// A date binds its seconds since 1970, or NULL when absent.
Value date(const std::optional<Date>& value);
Value null();

/// The current row of a query. Columns are found by name without regard to case; the first of two
/// columns with one name wins. A missing column reads as NULL.
class Row {
public:
    explicit Row(sqlite3_stmt* statement);

    bool isNull(const char* column) const;
    /// NULL reads as a null text.
    QString text(const char* column) const;
    int int32(const char* column) const;
    qint64 int64(const char* column) const;
    quint64 uint64(const char* column) const;
    bool boolean(const char* column) const;
    double real(const char* column) const;
    /// Reads the column as REAL, since datetime columns keep whole seconds as INTEGER.
    std::optional<Date> date(const char* column) const;
    /// Column 0 as SQLite holds it: invalid for NULL, else qint64, double or QString.
    QVariant firstValue() const;

private:
    int indexOf(const char* column) const;

    sqlite3_stmt* statement_;
    mutable std::optional<QHash<QString, int>> columns_;
};

/// A prepared statement that can run many times with new values; a batch reuses one.
class Statement {
public:
    Statement() = default;
    Statement(sqlite3* database, sqlite3_stmt* statement);
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    bool isValid() const { return statement_ != nullptr; }

    /// Resets the statement and binds the values to its marks in order; false when a value does not fit.
    bool bind(const Values& values);
    /// Runs a statement that returns no rows to its end; true when it succeeded.
    bool execute(const Values& values);
    /// Runs a query and hands each row to `onRow`, which returns false to stop early; true when no step failed.
    bool query(const Values& values, const std::function<bool(const Row&)>& onRow);

private:
    sqlite3* database_ = nullptr;
    sqlite3_stmt* statement_ = nullptr;
    std::vector<QByteArray> boundTexts_; // the bound texts, held until the next binding
};

class Database {
public:
    /// Opens the file, creating it when missing; nothing when it cannot be opened for writing.
    static std::unique_ptr<Database> open(const QString& path);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    /// An invalid statement when the text does not prepare (a missing table, say).
    Statement prepare(const QString& statement);
    bool execute(const QString& statement, const Values& values = {});
    bool query(const QString& statement, const Values& values, const std::function<bool(const Row&)>& onRow);

    qint64 lastInsertRowId() const;
    /// True when the last statement failed because the file is no database or is damaged.
    bool lastFailureIsDamage() const;
    /// SQLite's message for the last statement that failed on this connection ("database or disk is full"), or "".
    QString lastFailure() const;
    /// True while a transaction is open (SQLite ends one itself after some failures, a full disk among them).
    bool inTransaction() const;
    QString path() const { return path_; }

private:
    Database(sqlite3* handle, QString path);

    sqlite3* handle_;
    QString path_;
};

/// Escapes "\", "%" and "_" for a LIKE pattern whose ESCAPE character is "\".
QString escapeLike(const QString& text);

} // namespace sql
