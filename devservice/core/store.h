#pragma once
/// The service's SQLite database in its data folder, where endpoints keep what must survive a restart.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

struct sqlite3;

namespace devservice {

using Value = std::variant<std::nullptr_t, std::int64_t, double, std::string>;
using Row = std::vector<Value>;

class Store {
public:
    Store() = default;
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    /// Opens or creates the database; an empty text means success.
    std::string open(const std::filesystem::path& file);
    void close();

    /// Runs one statement with its values bound in order; returns the rows it yields, or an error text.
    std::variant<std::vector<Row>, std::string> run(const std::string& sql, const std::vector<Value>& values = {});

    /// A small key-value table for settings of the service itself.
    std::optional<std::string> setting(const std::string& key);
    void setSetting(const std::string& key, const std::string& value);

private:
    std::recursive_mutex mutex_;
    sqlite3* db_ = nullptr;
};

} // namespace devservice
