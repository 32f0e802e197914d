#pragma once
/// A fresh app world for the database tests: its own registry, Documents folder and a raw SQLite reader.

#include "core/data/db_handler.h"

#include "platform/runtime/registry.h"
#include "platform/storage/sandbox.h"
#include "support/sandbox.h"

#include <QCryptographicHash>
#include <QDir>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <optional>
#include <ostream>

/// Readable texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace datatest {

inline QString userIdOf(const QString& uid)
{
    return QString::fromLatin1(QCryptographicHash::hash(uid.toUtf8(), QCryptographicHash::Md5).toHex());
}

/// Reads a database file with SQLite itself, apart from the app's connection.
class RawFile {
public:
    explicit RawFile(const QString& path)
    {
        sqlite3_open_v2(path.toUtf8().constData(), &handle_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    }
    ~RawFile() { sqlite3_close_v2(handle_); }
    RawFile(const RawFile&) = delete;
    RawFile& operator=(const RawFile&) = delete;

    /// Every value of the first column, NULL as "NULL".
    QStringList column(const QString& statement) const
    {
        QStringList values;
        sqlite3_stmt* prepared = nullptr;
        if (sqlite3_prepare_v2(handle_, statement.toUtf8().constData(), -1, &prepared, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << "cannot prepare: " << statement.toStdString() << ": " << sqlite3_errmsg(handle_);
            return values;
        }
        while (sqlite3_step(prepared) == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(prepared, 0));
            values.append(text ? QString::fromUtf8(text) : QStringLiteral("NULL"));
        }
        sqlite3_finalize(prepared);
        return values;
    }

    QString value(const QString& statement) const
    {
        const QStringList values = column(statement);
        return values.isEmpty() ? QString() : values.first();
    }

    bool execute(const QString& statement)
    {
        return sqlite3_exec(handle_, statement.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }

private:
    sqlite3* handle_ = nullptr;
};

class DataTest : public ::testing::Test {
protected:
    void SetUp() override { startApp(); }

    /// A new app on the same Documents folder, as after a restart.
    void restartApp()
    {
        registry_.reset();
        startApp();
    }

    QString documents() const { return platform::Sandbox::current().documents(); }
    QString userFile(const QString& userId) const
    {
        return documents() + QLatin1Char('/') + userId + QStringLiteral("/vaultikplay.sqlite");
    }
    QString publicFile() const { return documents() + QStringLiteral("/vaultikplay.sqlite"); }

    /// Logs in the user of a uid and answers its user id.
    QString login(const QString& uid)
    {
        const QString id = userIdOf(uid);
        DBHandler::setUserId(id);
        return id;
    }

private:
    void startApp()
    {
        registry_ = std::make_unique<platform::Registry>();
        auto sandbox = platform::Sandbox::open(folder_.path() + QStringLiteral("/data"));
        ASSERT_TRUE(sandbox.ok()) << sandbox.error().message.toStdString();
        platform::Sandbox::setCurrent(sandbox.value());
    }

    testsupport::TemporaryFolder folder_;
    std::unique_ptr<platform::Registry> registry_;
};

} // namespace datatest
