#include "devservice/core/store.h"

#include <sqlite3.h>

namespace devservice {

namespace {

constexpr int BusyTimeoutMs = 5000;

void bind(sqlite3_stmt* statement, int index, const Value& value)
{
    std::visit(
        [&](const auto& held) {
            using T = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<T, std::nullptr_t>) {
                sqlite3_bind_null(statement, index);
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                sqlite3_bind_int64(statement, index, held);
            } else if constexpr (std::is_same_v<T, double>) {
                sqlite3_bind_double(statement, index, held);
            } else {
                sqlite3_bind_text(statement, index, held.data(), static_cast<int>(held.size()), SQLITE_TRANSIENT);
            }
        },
        value);
}

Value column(sqlite3_stmt* statement, int index)
{
    switch (sqlite3_column_type(statement, index)) {
    case SQLITE_INTEGER:
        return static_cast<std::int64_t>(sqlite3_column_int64(statement, index));
    case SQLITE_FLOAT:
        return sqlite3_column_double(statement, index);
    case SQLITE_NULL:
        return nullptr;
    default: {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(statement, index));
        return std::string(data ? data : "", static_cast<std::size_t>(sqlite3_column_bytes(statement, index)));
    }
    }
}

} // namespace

Store::~Store()
{
    close();
}

std::string Store::open(const std::filesystem::path& file)
{
    std::lock_guard lock(mutex_);
    if (sqlite3_open(file.c_str(), &db_) != SQLITE_OK) {
        std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        return "cannot open " + file.string() + ": " + message;
    }
    sqlite3_busy_timeout(db_, BusyTimeoutMs);
    // A commit is handed to the system and not waited for on the disk: what is committed survives the service's
    // end, however it ends, and only a crash of the machine may lose it. Uploaded blocks then store at the pace they
    // come instead of the disk's.
    sqlite3_exec(db_, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
    auto made = run("CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value TEXT NOT NULL)");
    if (auto* error = std::get_if<std::string>(&made)) {
        return *error;
    }
    return {};
}

void Store::close()
{
    std::lock_guard lock(mutex_);
    if (db_) {
        sqlite3_close(db_);
        db_ = nullptr;
    }
}

std::variant<std::vector<Row>, std::string> Store::run(const std::string& sql, const std::vector<Value>& values)
{
    std::lock_guard lock(mutex_);
    if (!db_) {
        return std::string("the store is not open");
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        return std::string(sqlite3_errmsg(db_));
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        bind(statement, static_cast<int>(i + 1), values[i]);
    }
    std::vector<Row> rows;
    int status = SQLITE_OK;
    while ((status = sqlite3_step(statement)) == SQLITE_ROW) {
        Row row;
        for (int i = 0, n = sqlite3_column_count(statement); i < n; ++i) {
            row.push_back(column(statement, i));
        }
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(statement);
    if (status != SQLITE_DONE) {
        return std::string(sqlite3_errmsg(db_));
    }
    return rows;
}

std::optional<std::string> Store::setting(const std::string& key)
{
    auto result = run("SELECT value FROM settings WHERE key = ?", {key});
    auto* rows = std::get_if<std::vector<Row>>(&result);
    if (!rows || rows->empty()) {
        return std::nullopt;
    }
    const auto* text = std::get_if<std::string>(&rows->front().front());
    return text ? std::optional(*text) : std::nullopt;
}

void Store::setSetting(const std::string& key, const std::string& value)
{
    (void)run("INSERT INTO settings (key, value) VALUES (?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
              {key, value});
}

} // namespace devservice
