#include "core/data/cache_file_list_dao.h"

#include "core/data/cache_file_meta_model.h"
#include "core/data/dao_support.h"

#include "core/util/file_helper.h"

#include <QDateTime>

#include <algorithm>

namespace {

using Model = CacheFileListDAO::Model;
using Models = CacheFileListDAO::Models;

const QString SelectAll = QStringLiteral("select * from cachefilelist");

// Folders are compared with a trailing "/"; a null folder stays null.
QString normalisedFolder(const QString& folder)
{
    if (folder.isNull() || folder.endsWith(QLatin1Char('/'))) {
        return folder;
    }
    return folder + QLatin1Char('/');
}

/// "server_path like ?" for everything below a folder, its "%" and "_" taken as they are.
QString belowFolder(const QString& folder, sql::Values& values)
{
    if (folder.isNull()) {
        return QStringLiteral(" 1=0 "); // no folder lies below nothing
    }
    values.push_back(sql::text(sql::escapeLike(normalisedFolder(folder)) + QLatin1Char('%')));
    return QStringLiteral(" server_path like ? escape '\\' ");
}

Date orNow(const std::optional<Date>& date)
{
    return date ? *date : dateNow();
}

sql::Values fieldValues(const CacheFileMetaModel& model)
{
    return {sql::text(model.serverFullPath),    sql::text(model.serverPath),
            sql::text(model.fileName()),        sql::unsignedInteger(model.fileSize),
            sql::text(model.blockListMd5()),    sql::text(model.fileMd5),
            sql::boolean(model.isDirectory),    sql::integer(model.fileCategory),
            sql::integer(model.filePropety),    sql::boolean(model.empty),
            sql::date(orNow(model.createTime)), sql::date(orNow(model.modifyTime)),
            sql::date(orNow(model.accessTime)), sql::boolean(model.isCache),
            sql::boolean(model.isFavorite)};
}

const QString UpdateFields = QStringLiteral(
    "update cachefilelist set server_full_path = ?, server_path=?, file_name=?, file_size=?, "
    "blocklistmd5=?,file_md5=?, isdir=?, file_category=?, file_property=?, empty=?, ctime=?, mtime=?, atime=?, "
    "iscache = ?, is_favorite = ? where ");

bool executeOnUser(const QString& statement, const sql::Values& values = {})
{
    return dao::onUserDatabase(false, [&](sql::Database& database) { return database.execute(statement, values); });
}

Models queryModels(const QString& statement, const sql::Values& values = {})
{
    Models models;
    dao::onUserDatabase(false, [&](sql::Database& database) {
        return database.query(statement, values, [&](const sql::Row& row) {
            models.push_back(CacheFileListDAO::convertResultModel(row));
            return true;
        });
    });
    return models;
}

Model firstModel(const QString& statement, const sql::Values& values)
{
    Models models = queryModels(statement, values);
    return models.empty() ? nullptr : models.front();
}

int queryCount(const QString& statement, const sql::Values& values, const char* column = nullptr)
{
    return dao::onUserDatabase(0, [&](sql::Database& database) {
        int count = 0;
        database.query(statement, values, [&](const sql::Row& row) {
            count = column ? row.int32(column) : row.firstValue().toInt();
            return false;
        });
        return count;
    });
}

QString fidText(const Model& model)
{
    return QString::number(static_cast<qint64>(model->fid));
}

/// The filters of the composed listings and counts.
QString listingFilter(const QString& folder, int category, bool folderOnly, int shareType, const QString& fids,
                      sql::Values& values)
{
    QString filter;
    if (!folder.isNull()) {
        filter += QStringLiteral(" and server_path = ? collate nocase");
        values.push_back(sql::text(normalisedFolder(folder)));
    }
    if (category > 0) {
        filter += QStringLiteral(" and file_category = %1 and isdir = 0").arg(category);
    } else if (folderOnly) {
        filter += QStringLiteral(" and isdir = 1");
    }
    switch (shareType) {
    case 2:
        filter += QStringLiteral(" and file_property = 2");
        break;
    case 1:
        filter += QStringLiteral(" and file_property in (1,2)");
        break;
    case 0:
        filter += QStringLiteral(" and file_property in (0,2)");
        break;
    default:
        break;
    }
    if (!fids.isEmpty()) {
        filter += QStringLiteral(" and fid in (%1)").arg(dao::joined(dao::integerIds(fids)));
    }
    return filter;
}

/// Folders first, then the key; " desc" only after a key.
QString orderAndLimit(int orderField, int orderType, int skip, int count)
{
    QString clause = QStringLiteral(" order by isdir desc");
    const bool hasKey = orderField >= 1 && orderField <= 3;
    if (orderField == 1) {
        clause += QStringLiteral(" , file_name ");
    } else if (orderField == 2) {
        clause += QStringLiteral(" , mtime");
    } else if (orderField == 3) {
        clause += QStringLiteral(" , file_size");
    }
    if (orderType == 1 && hasKey) {
        clause += QStringLiteral(" desc");
    }
    if (count > 0) {
        clause += QStringLiteral(" limit %1,%2").arg(skip).arg(count);
    }
    return clause;
}

double monthAgo()
{
    const auto milliseconds = static_cast<qint64>(secondsOf(dateNow()) * 1000.0);
    const QDateTime then = QDateTime::fromMSecsSinceEpoch(milliseconds).addMonths(-1);
    return static_cast<double>(then.toMSecsSinceEpoch()) / 1000.0;
}

// The order shared by all file lists decides between the apps folder, the backup folder, folders and files.
// Within one kind it lists names ascending but times and sizes descending, and two folders by name under the
// size key; this table sorts each key ascending for order type 0, folders by their size too.
int compareModels(const CacheFileMetaModel& a, const CacheFileMetaModel& b, int orderField, int orderType)
{
    const int shared = FileHelper::compareCacheFile(a, b, orderField);
    const bool special = a.isAppsPath() || b.isAppsPath() || a.isFromPath() || b.isFromPath();
    if (special || a.isDirectory != b.isDirectory) {
        return shared;
    }
    int ascending = 0;
    if (orderField == FileSortType::BySize && a.isDirectory) {
        ascending = a.fileSize == b.fileSize ? 0 : (a.fileSize < b.fileSize ? -1 : 1);
    } else {
        ascending = orderField == FileSortType::ByName ? shared : -shared;
    }
    return orderType == 0 ? ascending : -ascending;
}

Models sorted(Models models, int orderField, int orderType)
{
    return CacheFileListDAO::customSortSelectArray(models, orderField, orderType);
}

} // namespace

bool CacheFileListDAO::insert(const CacheFileMetaModel* model)
{
    if (!model) {
        return false;
    }
    sql::Values values{sql::unsignedInteger(model->fid)};
    const sql::Values fields = fieldValues(*model);
    values.insert(values.end(), fields.begin(), fields.end());
    return executeOnUser(
        QStringLiteral(
            "insert or replace into cachefilelist (fid, server_full_path, server_path, file_name, file_size, "
            "blocklistmd5,file_md5, isdir, file_category, file_property, empty, ctime, mtime, atime, "
            "iscache, is_favorite) values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
        values);
}

bool CacheFileListDAO::update(const CacheFileMetaModel* model)
{
    if (!model) {
        return false;
    }
    sql::Values values = fieldValues(*model);
    values.push_back(sql::unsignedInteger(model->fid));
    return executeOnUser(UpdateFields + QStringLiteral("fid=?"), values);
}

bool CacheFileListDAO::updateWithPath(const CacheFileMetaModel* model)
{
    if (!model) {
        return false;
    }
    sql::Values values = fieldValues(*model);
    values.push_back(sql::text(model->serverFullPath));
    return executeOnUser(UpdateFields + QStringLiteral("server_full_path=?"), values);
}

bool CacheFileListDAO::updateProperty(int property, quint64 fid)
{
    return executeOnUser(QStringLiteral("update cachefilelist set file_property=? where fid=?"),
                         {sql::integer(property), sql::unsignedInteger(fid)});
}

bool CacheFileListDAO::updateIsCache(bool isCache, quint64 fid)
{
    return executeOnUser(QStringLiteral("update cachefilelist set iscache = ? where fid=?"),
                         {sql::boolean(isCache), sql::unsignedInteger(fid)});
}

bool CacheFileListDAO::updateIsFavorite(bool isFavorite, quint64 fid)
{
    return executeOnUser(QStringLiteral("update cachefilelist set is_favorite = ? where fid=?"),
                         {sql::boolean(isFavorite), sql::unsignedInteger(fid)});
}

bool CacheFileListDAO::updateDecendIsFavorite(bool isFavorite, const QString& serverPath)
{
    sql::Values values{sql::boolean(isFavorite)};
    const QString condition = belowFolder(serverPath, values);
    return executeOnUser(QStringLiteral("update cachefilelist set is_favorite = ? where") + condition, values);
}

bool CacheFileListDAO::updateDescendantPath(const QString& newPath, const QString& originalPath)
{
    // The old path's length is counted by SQLite itself, in the characters that substr counts.
    sql::Values values{sql::text(newPath), sql::text(originalPath), sql::text(newPath), sql::text(originalPath)};
    const QString condition = belowFolder(originalPath, values);
    return executeOnUser(QStringLiteral("UPDATE cachefilelist SET server_path = ?||substr(server_path, length(?)+1), "
                                        "server_full_path = ?||substr(server_full_path,length(?)+1) WHERE ") +
                             condition,
                         values);
}

bool CacheFileListDAO::deleteAll()
{
    return executeOnUser(QStringLiteral("delete from cachefilelist"));
}

bool CacheFileListDAO::deleteWithFid(quint64 fid)
{
    return executeOnUser(QStringLiteral("delete from cachefilelist where fid=?"), {sql::unsignedInteger(fid)});
}

bool CacheFileListDAO::deleteWithFids(const QList<qint64>& fids)
{
    if (fids.isEmpty()) {
        return false;
    }
    return executeOnUser(QStringLiteral("delete from cachefilelist where fid in (%1)").arg(dao::joined(fids)));
}

bool CacheFileListDAO::deleteWithServerFullPath(const QString& path)
{
    return executeOnUser(QStringLiteral("delete from cachefilelist where server_full_path = ? collate nocase"),
                         {sql::text(path)});
}

bool CacheFileListDAO::deleteDescendantFileWithServerPath(const QString& serverPath)
{
    sql::Values values;
    const QString condition = belowFolder(serverPath, values);
    return executeOnUser(QStringLiteral("delete from cachefilelist where") + condition, values);
}

Model CacheFileListDAO::getCacheFileMetaWithFid(quint64 fid)
{
    return firstModel(SelectAll + QStringLiteral(" where fid=?"), {sql::unsignedInteger(fid)});
}

Model CacheFileListDAO::getCacheFileMetaWithBlockList(const QString& blockList)
{
    return firstModel(SelectAll + QStringLiteral(" where blocklistmd5=?"), {sql::text(blockList)});
}

Model CacheFileListDAO::getCacheFileMetaWithServerFullPath(const QString& path)
{
    return firstModel(SelectAll + QStringLiteral(" where server_full_path = ? collate nocase"), {sql::text(path)});
}

std::optional<QMap<QString, Model>> CacheFileListDAO::getCacheFileMetasWithServerFullPaths(const QStringList& paths)
{
    if (paths.isEmpty()) {
        return std::nullopt;
    }
    sql::Values values;
    for (const QString& path : paths) {
        values.push_back(sql::text(path.isNull() ? QLatin1String("") : path));
    }
    QMap<QString, Model> found;
    for (const Model& model : queryModels(
             SelectAll +
                 QStringLiteral(" where server_full_path collate nocase in (%1)").arg(dao::marks(values.size())),
             values)) {
        found.insert(model->serverFullPath, model);
    }
    return found;
}

std::optional<QMap<QString, Model>> CacheFileListDAO::getCacheFileMetasWithFids(const QList<qint64>& fids)
{
    if (fids.isEmpty()) {
        return std::nullopt;
    }
    QMap<QString, Model> found;
    for (const Model& model : getListWithFids(fids)) {
        found.insert(fidText(model), model);
    }
    return found;
}

Models CacheFileListDAO::getListWithFids(const QList<qint64>& fids)
{
    return queryModels(SelectAll + QStringLiteral(" where fid in (%1)").arg(dao::joined(fids)));
}

Models CacheFileListDAO::getCachedList()
{
    return queryModels(SelectAll + QStringLiteral(" where iscache=1"));
}

Models CacheFileListDAO::getFavoritedList()
{
    return queryModels(SelectAll + QStringLiteral(" where is_favorite=1"));
}

Models CacheFileListDAO::getDescendFavoriteFileLists(const QString& serverPath)
{
    sql::Values values;
    const QString condition = belowFolder(serverPath, values);
    return queryModels(SelectAll + QStringLiteral(" where is_favorite=1 and") + condition, values);
}

Models CacheFileListDAO::getDescendantListWithServerPath(const QString& serverPath, bool isFileOnly)
{
    sql::Values values;
    QString statement = SelectAll + QStringLiteral(" where") + belowFolder(serverPath, values);
    if (isFileOnly) {
        statement += QStringLiteral(" and isdir = 0");
    }
    return queryModels(statement, values);
}

int CacheFileListDAO::getDescendFileCountWithServerPath(const QString& serverPath)
{
    if (serverPath.isNull()) {
        return 0; // no condition: nothing to count
    }
    sql::Values values;
    const QString condition = belowFolder(serverPath, values);
    return queryCount(QStringLiteral("select count(*) from cachefilelist where") + condition +
                          QStringLiteral(" and isdir = 0"),
                      values);
}

QMap<QString, Model> CacheFileListDAO::getFileDicByServerPath(const QString& serverPath)
{
    QMap<QString, Model> found;
    if (serverPath.isNull()) {
        return found;
    }
    for (const Model& model : queryModels(SelectAll + QStringLiteral(" where  server_path = ? collate nocase"),
                                          {sql::text(normalisedFolder(serverPath))})) {
        found.insert(fidText(model), model);
    }
    return found;
}

QMap<qint64, Model> CacheFileListDAO::getListDicWithCategory(int category)
{
    QMap<qint64, Model> found;
    if (category <= 0) {
        return found;
    }
    for (const Model& model : queryModels(SelectAll + QStringLiteral(" where  file_category = %1 ").arg(category))) {
        found.insert(static_cast<qint64>(model->fid), model);
    }
    return found;
}

QList<qint64> CacheFileListDAO::getAllFileModelIdArray()
{
    QList<qint64> fids;
    dao::onUserDatabase(false, [&](sql::Database& database) {
        return database.query(QStringLiteral("select fid from cachefilelist where 1=1 and file_category = 3"), {},
                              [&](const sql::Row& row) {
                                  fids.append(row.int64("fid"));
                                  return true;
                              });
    });
    return fids;
}

quint64 CacheFileListDAO::getAllFileModelCount()
{
    return static_cast<quint64>(queryCount(
        QStringLiteral("select count(fid) as numberOfFiles from cachefilelist where 1=1 and file_category = 3"), {},
        "numberOfFiles"));
}

Models CacheFileListDAO::getListWithServerPath(const QString& serverPath, int category, int shareType,
                                               const QString& fids, int orderField, int orderType, bool folderOnly)
{
    sql::Values values;
    const QString statement = SelectAll + QStringLiteral(" where 1=1") +
                              listingFilter(serverPath, category, folderOnly, shareType, fids, values);
    return sorted(queryModels(statement, values), orderField, orderType);
}

Models CacheFileListDAO::getListWithServerPath(const QString& serverPath, int orderField, int orderType)
{
    return getListWithServerPath(serverPath, 0, -1, QString(), orderField, orderType);
}

Models CacheFileListDAO::getListOrderByModifyTimeWithServerPath(const QString& serverPath)
{
    return getListWithServerPath(serverPath, 0, -1, QString(), 2, 1);
}

Models CacheFileListDAO::getListWithServerPathSkipLeadingItems(const QString& serverPath, int skip, int count,
                                                               int orderType, int orderField)
{
    sql::Values values;
    const QString statement = SelectAll + QStringLiteral(" where 1=1") +
                              listingFilter(serverPath, 0, false, -1, QString(), values) +
                              orderAndLimit(orderField, orderType, skip, count);
    return sorted(queryModels(statement, values), orderField, orderType);
}

Models CacheFileListDAO::getListWithServerPathSkipLeadingItemsByField(const QString& serverPath, int skip, int count,
                                                                      int orderField, int orderType)
{
    return getListWithServerPathSkipLeadingItems(serverPath, skip, count, orderType, orderField);
}

Models CacheFileListDAO::getListWithServerPathPage(const QString& serverPath, int category, int orderField,
                                                   int orderType, int page, int count)
{
    sql::Values values;
    const int skip = page >= 1 ? (page - 1) * count : 0;
    const QString statement = SelectAll + QStringLiteral(" where 1=1") +
                              listingFilter(serverPath, category, false, -1, QString(), values) +
                              orderAndLimit(orderField, orderType, skip, page >= 1 ? count : 0);
    return sorted(queryModels(statement, values), orderField, orderType);
}

Models CacheFileListDAO::getListWithCategory(int category, int orderField, int orderType, int skip, int count)
{
    sql::Values values;
    const QString statement = SelectAll + QStringLiteral(" where 1=1") +
                              listingFilter(QString(), category, false, -1, QString(), values) +
                              orderAndLimit(orderField, orderType, skip, count);
    return sorted(queryModels(statement, values), orderField, orderType);
}

Models CacheFileListDAO::getRecentFileListSkipItems(int skip, int count)
{
    QString statement = SelectAll + QStringLiteral(" where 1=1 and isdir = 0 and mtime > ? order by mtime desc");
    if (count > 0) {
        statement += QStringLiteral(" limit %1,%2").arg(skip).arg(count);
    }
    return queryModels(statement, {sql::real(monthAgo())});
}

int CacheFileListDAO::getRecentFileListCount()
{
    return queryCount(QStringLiteral("select count(*) as numberOfFiles from cachefilelist where 1=1 and isdir = 0 and "
                                     "mtime > ?"),
                      {sql::real(monthAgo())}, "numberOfFiles");
}

int CacheFileListDAO::getCountWithServerPath(const QString& serverPath, int category, int shareType,
                                             const QString& fids)
{
    sql::Values values;
    const QString statement = QStringLiteral("select count(*) from cachefilelist where 1=1") +
                              listingFilter(serverPath, category, false, shareType, fids, values);
    return queryCount(statement, values);
}

int CacheFileListDAO::getCountWithCategory(int category)
{
    return getCountWithServerPath(QString(), category, -1, QString());
}

int CacheFileListDAO::getCountWithServerPath(const QString& serverPath)
{
    return getCountWithServerPath(serverPath, 0, -1, QString());
}

Model CacheFileListDAO::convertResultModel(const sql::Row& row)
{
    auto model = std::make_shared<CacheFileMetaModel>();
    model->fid = row.uint64("fid");
    model->serverFullPath = row.text("server_full_path");
    model->serverPath = row.text("server_path");
    model->setFileName(row.text("file_name"));
    model->fileSize = row.uint64("file_size");
    model->setBlockListMd5(row.text("blocklistmd5"));
    model->fileMd5 = row.text("file_md5");
    model->isDirectory = row.boolean("isdir");
    model->fileCategory = row.int32("file_category");
    model->filePropety = row.int32("file_property");
    model->empty = row.boolean("empty");
    model->createTime = row.date("ctime");
    model->modifyTime = row.date("mtime");
    model->accessTime = row.date("atime");
    model->isCache = row.boolean("iscache");
    model->isFavorite = row.boolean("is_favorite");
    return model;
}

Models& CacheFileListDAO::customSortSelectArray(Models& models, int orderField, int orderType)
{
    if (orderField < 1 || orderField > 3) {
        return models;
    }
    std::stable_sort(models.begin(), models.end(), [&](const Model& first, const Model& second) {
        return compareModels(*first, *second, orderField, orderType) < 0;
    });
    return models;
}
