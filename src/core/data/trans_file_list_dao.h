#pragma once
/// The transfer rows of the per-user table "transfilelist", tied to their creation task by its video id.

#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class TransFileModel;
namespace sql {
class Database;
class Row;
} // namespace sql

class TransFileListDAO {
public:
    using Models = std::vector<std::shared_ptr<TransFileModel>>;

    static QString createTableSQL();
    /// Creates the table and its index; false when either failed.
    static bool createTable(sql::Database& database);

    /// Stores a new row; the model's transId is not set.
    static bool insert(const TransFileModel* model);
    /// Stores each row in one go; each model's transId becomes its row id, or FailedRowId.
    static void insertTransArray(const Models& models);
    static bool update(const TransFileModel* model);
    static bool updateStatus(const TransFileModel* model);
    static bool updateReason(const TransFileModel* model);
    static bool deleteWithTransId(qint64 transId);
    static bool deleteWithAssociate(const QString& videoId);
    static bool deleteWithTransIdArray(const QList<qint64>& transIds);
    /// The rows of a task in table order; nothing for an empty id.
    static std::optional<Models> getTransFileArrayByAssociateID(const QString& videoId);
    static bool updateAssociate(const QString& oldId, const QString& newId);

    static std::shared_ptr<TransFileModel> convertResultModel(const sql::Row& row);
};
