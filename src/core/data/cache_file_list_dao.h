#pragma once
/// A flat list of the user's cloud files and folders in the per-user table "cachefilelist", one row per file id.

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class CacheFileMetaModel;
namespace sql {
class Row;
}

/// Folder arguments gain a trailing "/" and compare without regard to case; a null folder is no filter.
class CacheFileListDAO {
public:
    using Model = std::shared_ptr<CacheFileMetaModel>;
    using Models = std::vector<Model>;

    static bool insert(const CacheFileMetaModel* model);
    static bool update(const CacheFileMetaModel* model);
    static bool updateWithPath(const CacheFileMetaModel* model);
    static bool updateProperty(int property, quint64 fid);
    static bool updateIsCache(bool isCache, quint64 fid);
    static bool updateIsFavorite(bool isFavorite, quint64 fid);
    static bool updateDecendIsFavorite(bool isFavorite, const QString& serverPath);
    /// Moves everything below the old folder under the new one; the folder's own row is left.
    static bool updateDescendantPath(const QString& newPath, const QString& originalPath);
    static bool deleteAll();
    static bool deleteWithFid(quint64 fid);
    static bool deleteWithFids(const QList<qint64>& fids);
    static bool deleteWithServerFullPath(const QString& path);
    static bool deleteDescendantFileWithServerPath(const QString& serverPath);

    static Model getCacheFileMetaWithFid(quint64 fid);
    static Model getCacheFileMetaWithBlockList(const QString& blockList);
    static Model getCacheFileMetaWithServerFullPath(const QString& path);
    /// Stored full path to record; nothing for an empty list.
    static std::optional<QMap<QString, Model>> getCacheFileMetasWithServerFullPaths(const QStringList& paths);
    /// Decimal fid text to record; nothing for an empty list.
    static std::optional<QMap<QString, Model>> getCacheFileMetasWithFids(const QList<qint64>& fids);
    static Models getListWithFids(const QList<qint64>& fids);
    static Models getCachedList();
    static Models getFavoritedList();
    static Models getDescendFavoriteFileLists(const QString& serverPath);
    static Models getDescendantListWithServerPath(const QString& serverPath, bool isFileOnly);
    static int getDescendFileCountWithServerPath(const QString& serverPath);
    static QMap<QString, Model> getFileDicByServerPath(const QString& serverPath);
    static QMap<qint64, Model> getListDicWithCategory(int category);
    static QList<qint64> getAllFileModelIdArray();
    static quint64 getAllFileModelCount();

    /// Share type 2: property 2; 1: property 1 or 2; 0: property 0 or 2; any other: all. `fids` is a
    /// comma-separated text of ids.
    static Models getListWithServerPath(const QString& serverPath, int category, int shareType, const QString& fids,
                                        int orderField, int orderType, bool folderOnly = false);
    static Models getListWithServerPath(const QString& serverPath, int orderField, int orderType);
    static Models getListOrderByModifyTimeWithServerPath(const QString& serverPath);
    /// Folders first, then by the key; `count` rows after `skip` when `count` is above 0.
    static Models getListWithServerPathSkipLeadingItems(const QString& serverPath, int skip, int count, int orderType,
                                                        int orderField);
    /// The same with the key before the type.
    static Models getListWithServerPathSkipLeadingItemsByField(const QString& serverPath, int skip, int count,
                                                               int orderField, int orderType);
    /// Page 1 is the first; page 0 is not paged.
    static Models getListWithServerPathPage(const QString& serverPath, int category, int orderField, int orderType,
                                            int page, int count);
    static Models getListWithCategory(int category, int orderField, int orderType, int skip, int count);
    /// Files changed within the last calendar month, latest first.
    static Models getRecentFileListSkipItems(int skip, int count);
    static int getRecentFileListCount();
    static int getCountWithServerPath(const QString& serverPath, int category, int shareType, const QString& fids);
    static int getCountWithCategory(int category);
    static int getCountWithServerPath(const QString& serverPath);

    static Model convertResultModel(const sql::Row& row);
    /// Apps folder, then this device's backup folder, then folders, then files; within them by the key
    /// (1 name, 2 change time, 3 size), ascending for order type 0. Other keys leave the list as it is.
    static Models& customSortSelectArray(Models& models, int orderField, int orderType);
};
