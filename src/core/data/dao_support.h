#pragma once
/// What the data-access classes share: running on a database through the handler, and id lists.

#include "core/data/db_handler.h"
#include "core/data/sqlite_database.h"

#include <QList>
#include <QString>
#include <QVariantList>

#include <utility>

namespace dao {

/// Runs `work` on "dbqueue" with the user database and returns its result; `fallback` without a database.
template <class Result, class Work> Result onUserDatabase(Result fallback, Work&& work)
{
    Result result = std::move(fallback);
    DBHandler::run([&] {
        if (sql::Database* database = DBHandler::getDB()) {
            result = work(*database);
        }
    });
    return result;
}

template <class Result, class Work> Result onPublicDatabase(Result fallback, Work&& work)
{
    Result result = std::move(fallback);
    DBHandler::run([&] {
        if (sql::Database* database = DBHandler::getPublicDB()) {
            result = work(*database);
        }
    });
    return result;
}

/// "?,?,?" for `count` marks.
QString marks(qsizetype count);

/// The elements that are 64-bit integers, or texts of one; anything else is dropped.
QList<qint64> integerIds(const QVariantList& ids);
/// Ids in a comma-separated text, each read as a 64-bit integer; the rest is dropped.
QList<qint64> integerIds(const QString& commaSeparated);
/// Decimal texts joined by ",".
QString joined(const QList<qint64>& ids);
QString joined(const QList<int>& values);

} // namespace dao
