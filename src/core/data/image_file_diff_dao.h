#pragma once
/// The per-user mirror of the cloud photo list, table "image_filelist", with its timeline and place readers.

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <memory>
#include <vector>

class ImageFileModel;
namespace sql {
class Database;
class Row;
} // namespace sql

class ImageFileDiffDao {
public:
    using Photos = std::vector<std::shared_ptr<ImageFileModel>>;

    /// A point of a box: x the longitude, y the latitude.
    struct Point {
        float x = 0;
        float y = 0;
    };

    /// One group of photos: its column value as text, its size, and one of its photos.
    struct Group {
        QString name;
        qint64 count = 0;
        std::shared_ptr<ImageFileModel> model;
    };
    using Groups = std::vector<Group>;

    static QString sqlOfCreateTable();
    static QStringList sqlOfCreateIndexes();
    static bool createTable(sql::Database& database);
    static std::shared_ptr<ImageFileModel> convertResultModel(const sql::Row& row);
    static std::shared_ptr<ImageFileModel> convertTimeResultModel(const sql::Row& row);

    /// Derives the calendar numbers and joined place names into the photo, then stores it by fid and
    /// sets its row id.
    static bool insert(ImageFileModel* photo);
    /// Stops at the first failure; false for an empty list.
    static bool insertFileArray(const Photos& photos);
    /// How a guarded batch ended: every photo stored, one that could not be (or an empty list), or stopped.
    enum class BatchEnd { Stored, Failed, Stopped };
    /// As insertFileArray, in one turn of the database queue, asking `proceed` there before each photo: a false
    /// answer stops the batch, leaving the photos before it written.
    static BatchEnd insertFileArray(const Photos& photos, const std::function<bool()>& proceed);
    static bool updateImageFileWithFid(quint64 fid, const QString& path, const QString& fullPath, bool deleted);
    /// Marks the photos deleted; elements that are no 64-bit integer (or its text) are dropped.
    static bool deleteImageFileModelWithFidArray(const QVariantList& fids);
    static bool updateImageFileModelWithFid(quint64 fid, const QString& serverPath, const QString& serverFullPath);

    /// A count of 0 returns every row, whatever the start.
    static Photos getAllImageFileListWithStart(unsigned start, unsigned count);
    static Photos getAllImageFileListWithType(unsigned groupType, unsigned groupValue, unsigned start, unsigned count);
    static Photos getImageFileListWithFidArray(const QVariantList& fids);
    static Photos getUnDeletedImageFileListWithFidArray(const QVariantList& fids);
    /// 1 "year_month", 2 "year_month_day", any other "year".
    static QString columnNameWithType(unsigned groupType);
    static Groups getImageListInfoWithGroupType(unsigned groupType);
    static Photos getImageListWithGroupType(unsigned groupType, const QList<qint64>& groupValues);
    static Photos getImageListWithGroupType(unsigned groupType, const QList<qint64>& groupValues, unsigned start,
                                            unsigned count);
    static Photos getImageFileByIDArray(const QVariantList& fids);
    /// 1 "province", 2 "district_addr", 3 "full_addr", any other "country".
    static QString columnNameWithLevel(unsigned level);
    static quint64 getChinaImageFileCount();
    static Photos getDiffImageFileListWithLocationLevel(unsigned level, const ImageFileModel& photo, Point topLeft,
                                                        Point bottomRight, unsigned start, unsigned count);
    static qint64 getDiffImageFileListCountWithLocationLevel(unsigned level, const ImageFileModel& photo, Point topLeft,
                                                             Point bottomRight);
    static Groups getDiffImageFileInfoListInfoWithLocationLevel(unsigned level, Point topLeft, Point bottomRight);
    /// Each undeleted photo's fid, mapped to itself.
    static QMap<qint64, qint64> getAllImageFileModelIdDictionary();
    static quint64 getAllImageFileModelCount();
};
