#include "core/data/trans_file_list_dao.h"

#include "core/data/dao_support.h"
#include "core/data/trans_file_model.h"

namespace {

const QString InsertStatement = QStringLiteral(
    "insert into transfilelist (fid, server_full_path, file_name, server_file_name, file_size, blocklistmd5, "
    "file_md5, isdir, trans_type, trans_status, file_category, ctime, mtime, atime, assetstr, "
    "trans_reason,assettype,associateid) values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");

Date orNow(const std::optional<Date>& date)
{
    return date ? *date : dateNow();
}

sql::Values rowValues(const TransFileModel& model)
{
    return {sql::unsignedInteger(model.fid),
            sql::text(model.serverFullPath),
            sql::text(model.fileName),
            sql::text(model.serverFileName),
            sql::unsignedInteger(model.fileSize),
            sql::text(model.blockListMd5),
            sql::text(model.fileMd5),
            sql::boolean(model.isDirectory),
            sql::integer(model.transType),
            sql::integer(static_cast<int>(model.transStatus)),
            sql::integer(model.fileCategory),
            sql::date(orNow(model.createTime)),
            sql::date(orNow(model.modifyTime)),
            sql::date(orNow(model.accessTime)),
            sql::text(model.assetStr),
            sql::integer(static_cast<int>(model.transReason)),
            sql::integer(model.assetType),
            sql::text(model.associateID)};
}

bool executeOnUser(const QString& statement, const sql::Values& values)
{
    return dao::onUserDatabase(false, [&](sql::Database& database) { return database.execute(statement, values); });
}

} // namespace

QString TransFileListDAO::createTableSQL()
{
    return QStringLiteral(
        "create table if not exists \"transfilelist\" (\"transid\" integer primary key  autoincrement  not null "
        ",\"fid\" integer, \"file_name\" text COLLATE NOCASE, \"server_file_name\" text COLLATE NOCASE, "
        "\"file_size\" integer, \"server_full_path\" text not null COLLATE NOCASE, \"blocklistmd5\" text,  "
        "\"file_md5\" text, \"isdir\" bool, \"trans_type\" integer, \"trans_status\" integer, \"file_category\" "
        "integer, \"ctime\" datetime, \"mtime\" datetime, \"atime\" datetime ,\"assetstr\" text ,\"trans_reason\" "
        "integer ,\"assettype\" integer,\"associateid\" text)");
}

bool TransFileListDAO::createTable(sql::Database& database)
{
    const bool table = database.execute(createTableSQL());
    const bool index = database.execute(
        QStringLiteral("create index if not exists idxtrans_associateid on transfilelist(associateid);"));
    return table && index;
}

bool TransFileListDAO::insert(const TransFileModel* model)
{
    if (!model) {
        return false;
    }
    return executeOnUser(InsertStatement, rowValues(*model));
}

void TransFileListDAO::insertTransArray(const Models& models)
{
    DBHandler::run([&] {
        sql::Database* database = DBHandler::getDB();
        sql::Statement statement = database ? database->prepare(InsertStatement) : sql::Statement();
        for (const auto& model : models) {
            if (!model) {
                continue;
            }
            const bool stored = statement.execute(rowValues(*model));
            model->transId = stored ? database->lastInsertRowId() : TransFileModel::FailedRowId;
        }
    });
}

bool TransFileListDAO::update(const TransFileModel* model)
{
    if (!model) {
        return false;
    }
    sql::Values values = rowValues(*model);
    values.push_back(sql::integer(model->transId));
    return executeOnUser(
        QStringLiteral("update transfilelist set fid = ?, server_full_path = ?, file_name = ?,server_file_name = ?, "
                       "file_size = ?, blocklistmd5 = ?, file_md5 = ?, isdir = ?, trans_type = ?, trans_status = ?, "
                       "file_category = ?, ctime = ?, mtime = ?, atime = ?, assetstr = ?, trans_reason = ? , "
                       "assettype = ? , associateid = ?  where transid = ?"),
        values);
}

bool TransFileListDAO::updateStatus(const TransFileModel* model)
{
    if (!model) {
        return false;
    }
    return executeOnUser(
        QStringLiteral("update transfilelist set trans_status = ?, mtime = ? where transid = ?"),
        {sql::integer(static_cast<int>(model->transStatus)), sql::date(dateNow()), sql::integer(model->transId)});
}

bool TransFileListDAO::updateReason(const TransFileModel* model)
{
    if (!model) {
        return false;
    }
    return executeOnUser(
        QStringLiteral("update transfilelist set trans_reason = ?, mtime = ? where transid = ?"),
        {sql::integer(static_cast<int>(model->transReason)), sql::date(dateNow()), sql::integer(model->transId)});
}

bool TransFileListDAO::deleteWithTransId(qint64 transId)
{
    return executeOnUser(QStringLiteral("delete from transfilelist where transid = ?"), {sql::integer(transId)});
}

bool TransFileListDAO::deleteWithAssociate(const QString& videoId)
{
    return executeOnUser(QStringLiteral("delete from transfilelist where associateid = ?"),
                         {sql::text(videoId.isNull() ? QLatin1String("") : videoId)});
}

bool TransFileListDAO::deleteWithTransIdArray(const QList<qint64>& transIds)
{
    if (transIds.isEmpty()) {
        return false;
    }
    return executeOnUser(QStringLiteral("delete from transfilelist where  transid in (%1)").arg(dao::joined(transIds)),
                         {});
}

std::optional<TransFileListDAO::Models> TransFileListDAO::getTransFileArrayByAssociateID(const QString& videoId)
{
    if (videoId.isEmpty()) {
        return std::nullopt;
    }
    Models models;
    dao::onUserDatabase(false, [&](sql::Database& database) {
        return database.query(QStringLiteral("select * from transfilelist where associateid = ?"), {sql::text(videoId)},
                              [&](const sql::Row& row) {
                                  models.push_back(convertResultModel(row));
                                  return true;
                              });
    });
    return models;
}

bool TransFileListDAO::updateAssociate(const QString& oldId, const QString& newId)
{
    if (oldId.isEmpty() || newId.isEmpty()) {
        return false;
    }
    return executeOnUser(QStringLiteral("update transfilelist set associateid = ?  where associateid = ?"),
                         {sql::text(newId), sql::text(oldId)});
}

std::shared_ptr<TransFileModel> TransFileListDAO::convertResultModel(const sql::Row& row)
{
    auto model = std::make_shared<TransFileModel>();
    model->transId = row.int64("transid");
    model->fid = row.uint64("fid");
    model->serverFullPath = row.text("server_full_path");
    model->serverFileName = row.text("server_file_name");
    model->fileName = row.text("file_name");
    model->fileSize = row.uint64("file_size");
    model->blockListMd5 = row.text("blocklistmd5");
    model->fileMd5 = row.text("file_md5");
    model->isDirectory = row.boolean("isdir");
    model->transType = row.int32("trans_type");
    model->transStatus = static_cast<TransStatus>(row.int32("trans_status"));
    model->fileCategory = row.int32("file_category");
    model->assetStr = row.text("assetstr");
    model->assetType = row.int32("assettype");
    model->transReason = static_cast<TransReason>(row.int32("trans_reason"));
    model->associateID = row.text("associateid");
    model->createTime = row.date("ctime");
    model->modifyTime = row.date("mtime");
    model->accessTime = row.date("atime");
    return model;
}
