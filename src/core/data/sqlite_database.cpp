#include "core/data/sqlite_database.h"

#include "platform/runtime/log.h"

#include <sqlite3.h>

#include <map>
#include <mutex>
#include <utility>

namespace sql {

namespace {
constexpr const char* LogCategory = "database";

// The last failure of each open connection, kept past the statements that follow it (a rollback, say).
std::mutex gFailuresMutex;
std::map<sqlite3*, QString> gLastFailures;

void logFailure(sqlite3* database, const char* what)
{
    const QString message = QString::fromUtf8(sqlite3_errmsg(database));
    platform::logDebug(LogCategory, QStringLiteral("%1: %2").arg(QLatin1String(what), message));
    std::lock_guard lock(gFailuresMutex);
    gLastFailures[database] = message;
}
} // namespace

Value text(const QString& value)
{
    if (value.isNull()) {
        return std::monostate{};
    }
    return value;
}

Value integer(qint64 value)
{
    return value;
}

Value unsignedInteger(quint64 value)
{
    return static_cast<qint64>(value);
}

Value boolean(bool value)
{
    return qint64(value ? 1 : 0);
}

Value real(double value)
{
    return value;
}

Value date(const std::optional<Date>& value)
{
    if (!value) {
        return std::monostate{};
    }
    return secondsOf(*value);
}

Value null()
{
    return std::monostate{};
}

// ---- Row

Row::Row(sqlite3_stmt* statement) : statement_(statement) {}

int Row::indexOf(const char* column) const
{
    if (!columns_) {
        columns_.emplace();
        const int count = sqlite3_column_count(statement_);
        for (int index = count - 1; index >= 0; --index) { // the first of equal names wins
            columns_->insert(QString::fromUtf8(sqlite3_column_name(statement_, index)).toLower(), index);
        }
    }
    return columns_->value(QString::fromUtf8(column).toLower(), -1);
}

bool Row::isNull(const char* column) const
{
    const int index = indexOf(column);
    return index < 0 || sqlite3_column_type(statement_, index) == SQLITE_NULL;
}

QString Row::text(const char* column) const
{
    const int index = indexOf(column);
    if (index < 0 || sqlite3_column_type(statement_, index) == SQLITE_NULL) {
        return {};
    }
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement_, index));
    const int size = sqlite3_column_bytes(statement_, index);
    QString value = QString::fromUtf8(bytes, size);
    if (value.isNull()) {
        value = QLatin1String(""); // an empty text is not NULL
    }
    return value;
}

int Row::int32(const char* column) const
{
    return static_cast<int>(int64(column));
}

qint64 Row::int64(const char* column) const
{
    const int index = indexOf(column);
    return index < 0 ? 0 : sqlite3_column_int64(statement_, index);
}

quint64 Row::uint64(const char* column) const
{
    return static_cast<quint64>(int64(column));
}

bool Row::boolean(const char* column) const
{
    return int64(column) != 0;
}

double Row::real(const char* column) const
{
    const int index = indexOf(column);
    return index < 0 ? 0.0 : sqlite3_column_double(statement_, index);
}

std::optional<Date> Row::date(const char* column) const
{
    if (isNull(column)) {
        return std::nullopt;
    }
    return dateFromSeconds(real(column));
}

QVariant Row::firstValue() const
{
    if (sqlite3_column_count(statement_) < 1) {
        return {};
    }
    switch (sqlite3_column_type(statement_, 0)) {
    case SQLITE_INTEGER:
        return QVariant::fromValue<qint64>(sqlite3_column_int64(statement_, 0));
    case SQLITE_FLOAT:
        return sqlite3_column_double(statement_, 0);
    case SQLITE_NULL:
        return {};
    default:
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement_, 0)),
                                 sqlite3_column_bytes(statement_, 0));
    }
}

// ---- Statement

Statement::Statement(sqlite3* database, sqlite3_stmt* statement) : database_(database), statement_(statement) {}

Statement::Statement(Statement&& other) noexcept
    : database_(std::exchange(other.database_, nullptr)), statement_(std::exchange(other.statement_, nullptr)),
      boundTexts_(std::move(other.boundTexts_))
{}

Statement& Statement::operator=(Statement&& other) noexcept
{
    if (this != &other) {
        sqlite3_finalize(statement_);
        database_ = std::exchange(other.database_, nullptr);
        statement_ = std::exchange(other.statement_, nullptr);
        boundTexts_ = std::move(other.boundTexts_);
    }
    return *this;
}

Statement::~Statement()
{
    sqlite3_finalize(statement_);
}

bool Statement::bind(const Values& values)
{
    if (!statement_) {
        return false;
    }
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
    boundTexts_.clear();
    boundTexts_.reserve(values.size());
    if (static_cast<int>(values.size()) != sqlite3_bind_parameter_count(statement_)) {
        platform::logWarning(LogCategory, QStringLiteral("wrong number of values for a statement"));
        return false;
    }
    int index = 1;
    for (const Value& value : values) {
        int result = SQLITE_OK;
        if (const auto* textValue = std::get_if<QString>(&value)) {
            // The statement keeps the text until its next binding, so that SQLite need not copy it.
            const QByteArray& bytes = boundTexts_.emplace_back(textValue->toUtf8());
            result =
                sqlite3_bind_text(statement_, index, bytes.constData(), static_cast<int>(bytes.size()), SQLITE_STATIC);
        } else if (const auto* integerValue = std::get_if<qint64>(&value)) {
            result = sqlite3_bind_int64(statement_, index, *integerValue);
        } else if (const auto* realValue = std::get_if<double>(&value)) {
            result = sqlite3_bind_double(statement_, index, *realValue);
        } else {
            result = sqlite3_bind_null(statement_, index);
        }
        if (result != SQLITE_OK) {
            logFailure(database_, "bind");
            return false;
        }
        ++index;
    }
    return true;
}

bool Statement::execute(const Values& values)
{
    return query(values, [](const Row&) { return true; });
}

bool Statement::query(const Values& values, const std::function<bool(const Row&)>& onRow)
{
    if (!bind(values)) {
        return false;
    }
    Row row(statement_);
    for (;;) {
        const int result = sqlite3_step(statement_);
        if (result == SQLITE_DONE) {
            sqlite3_reset(statement_);
            return true;
        }
        if (result != SQLITE_ROW) {
            logFailure(database_, "step");
            sqlite3_reset(statement_);
            return false;
        }
        if (!onRow(row)) {
            sqlite3_reset(statement_);
            return true;
        }
    }
}

// ---- Database

Database::Database(sqlite3* handle, QString path) : handle_(handle), path_(std::move(path)) {}

Database::~Database()
{
    {
        std::lock_guard lock(gFailuresMutex);
        gLastFailures.erase(handle_);
    }
    sqlite3_close_v2(handle_);
}

bool Database::inTransaction() const
{
    return sqlite3_get_autocommit(handle_) == 0;
}

QString Database::lastFailure() const
{
    std::lock_guard lock(gFailuresMutex);
    const auto found = gLastFailures.find(handle_);
    return found == gLastFailures.end() ? QString() : found->second;
}

std::unique_ptr<Database> Database::open(const QString& path)
{
    sqlite3* handle = nullptr;
    const int result = sqlite3_open_v2(path.toUtf8().constData(), &handle,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (result != SQLITE_OK || sqlite3_db_readonly(handle, "main") == 1) {
        platform::logWarning(LogCategory, QStringLiteral("cannot open a database file"));
        sqlite3_close_v2(handle);
        return nullptr;
    }
    return std::unique_ptr<Database>(new Database(handle, path));
}

bool Database::lastFailureIsDamage() const
{
    const int code = sqlite3_errcode(handle_) & 0xff;
    return code == SQLITE_NOTADB || code == SQLITE_CORRUPT;
}

Statement Database::prepare(const QString& statement)
{
    sqlite3_stmt* prepared = nullptr;
    const QByteArray bytes = statement.toUtf8();
    if (sqlite3_prepare_v2(handle_, bytes.constData(), static_cast<int>(bytes.size()), &prepared, nullptr) !=
        SQLITE_OK) {
        logFailure(handle_, "prepare");
        sqlite3_finalize(prepared);
        return {};
    }
    return Statement(handle_, prepared);
}

bool Database::execute(const QString& statement, const Values& values)
{
    Statement prepared = prepare(statement);
    return prepared.execute(values);
}

bool Database::query(const QString& statement, const Values& values, const std::function<bool(const Row&)>& onRow)
{
    Statement prepared = prepare(statement);
    return prepared.query(values, onRow);
}

qint64 Database::lastInsertRowId() const
{
    return sqlite3_last_insert_rowid(handle_);
}

QString escapeLike(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar character : text) {
        if (character == QLatin1Char('\\') || character == QLatin1Char('%') || character == QLatin1Char('_')) {
            escaped += QLatin1Char('\\');
        }
        escaped += character;
    }
    return escaped;
}

} // namespace sql
