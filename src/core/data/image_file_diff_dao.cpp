#include "core/data/image_file_diff_dao.h"

#include "core/data/dao_support.h"
#include "core/data/image_file_model.h"

#include <algorithm>
#include <limits>

namespace {

const QString SelectUndeleted = QStringLiteral("select * from image_filelist where 1=1 and deleted = 0");
const QString HomeCountry = QStringLiteral("中国");

QString paging(unsigned start, unsigned count)
{
    if (count == 0) {
        return {};
    }
    return QStringLiteral(" limit %1,%2").arg(start).arg(count);
}

using Convert = std::shared_ptr<ImageFileModel> (*)(const sql::Row&);

ImageFileDiffDao::Photos queryPhotos(const QString& statement, const sql::Values& values = {},
                                     Convert convert = &ImageFileDiffDao::convertResultModel)
{
    ImageFileDiffDao::Photos photos;
    dao::onUserDatabase(false, [&](sql::Database& database) {
        return database.query(statement, values, [&](const sql::Row& row) {
            photos.push_back(convert(row));
            return true;
        });
    });
    return photos;
}

ImageFileDiffDao::Groups queryGroups(const QString& statement, const QString& column, const sql::Values& values)
{
    ImageFileDiffDao::Groups groups;
    const QByteArray name = column.toUtf8();
    dao::onUserDatabase(false, [&](sql::Database& database) {
        return database.query(statement, values, [&](const sql::Row& row) {
            groups.push_back(
                {row.text(name.constData()), row.int64("numberOfImage"), ImageFileDiffDao::convertResultModel(row)});
            return true;
        });
    });
    return groups;
}

qint64 queryCount(const QString& statement, const sql::Values& values = {})
{
    return dao::onUserDatabase(qint64(0), [&](sql::Database& database) {
        qint64 count = 0;
        database.query(statement, values, [&](const sql::Row& row) {
            count = row.int64("numberOfImage");
            return false;
        });
        return count;
    });
}

bool executeOnUser(const QString& statement, const sql::Values& values)
{
    return dao::onUserDatabase(false, [&](sql::Database& database) { return database.execute(statement, values); });
}

bool boxIsOff(ImageFileDiffDao::Point topLeft)
{
    return topLeft.x == 0.0f && topLeft.y == 0.0f;
}

// The box limits are bound as the same floats the coordinates were stored from, so that edges compare equal.
QString boxClause(ImageFileDiffDao::Point topLeft, ImageFileDiffDao::Point bottomRight, bool inclusive,
                  sql::Values& values)
{
    if (boxIsOff(topLeft)) {
        return {};
    }
    values.push_back(sql::real(bottomRight.y));
    values.push_back(sql::real(topLeft.y));
    values.push_back(sql::real(topLeft.x));
    values.push_back(sql::real(bottomRight.x));
    return inclusive ? QStringLiteral(" and latitude >= ? and latitude <= ? and longitude >= ? and longitude <= ? ")
                     : QStringLiteral(" and latitude > ? and latitude < ? and longitude > ? and longitude < ? ");
}

QString twoDigits(int value)
{
    return value <= 9 ? QStringLiteral("0%1").arg(value) : QString::number(value);
}

// Absent parts of a joined place name count as empty; the name itself is never a null text.
QString joinedNames(std::initializer_list<QString> parts)
{
    QString joined = QStringLiteral("");
    for (const QString& part : parts) {
        joined += part;
    }
    return joined;
}

// A calendar key is the decimal text of the year joined with those of the further parts (two digits at least)
// and read as one number, 0 when that text is no number that fits: 2014, 3, 5 give 201403 and 20140305. Parts in
// the calendar's own range join by arithmetic, which gives the same number without the texts.
int calendarKey(int year, std::initializer_list<int> parts)
{
    const bool arithmetic =
        year >= 0 && std::all_of(parts.begin(), parts.end(), [](int part) { return part >= 0 && part <= 99; });
    if (arithmetic) {
        qint64 key = year;
        for (const int part : parts) {
            key = key * 100 + part;
        }
        return key <= std::numeric_limits<int>::max() ? static_cast<int>(key) : 0;
    }
    QString text = QString::number(year);
    for (const int part : parts) {
        text += twoDigits(part);
    }
    return text.toInt();
}

void deriveFields(ImageFileModel& photo)
{
    photo.yearMonth = calendarKey(photo.year, {photo.month});
    photo.yearMonthDay = calendarKey(photo.year, {photo.month, photo.day});
    if (photo.country == QLatin1String("other")) {
        photo.country = QString();
        photo.province = QString();
        photo.district = QString();
        photo.street = QString();
    }
    if (!photo.district.isNull()) {
        photo.fullAddress = joinedNames({photo.province, photo.district, photo.street});
        photo.districtAddress = joinedNames({photo.province, photo.district});
    }
}

const QString InsertStatement = QStringLiteral(
    "insert or replace into image_filelist (fid, file_category, deleted, year, month, day, country, province, "
    "district, street, district_addr,full_addr, latitude, longitude, date_taken,ctime,mtime, resolution, "
    "orientation, server_full_path,server_path, file_size,file_md5,year_month,year_month_day) values "
    "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");

sql::Values insertValues(const ImageFileModel& photo)
{
    return {sql::unsignedInteger(photo.fid),  sql::integer(photo.fileCategory),
            sql::boolean(photo.isDelete),     sql::integer(photo.year),
            sql::integer(photo.month),        sql::integer(photo.day),
            sql::text(photo.country),         sql::text(photo.province),
            sql::text(photo.district),        sql::text(photo.street),
            sql::text(photo.districtAddress), sql::text(photo.fullAddress),
            sql::real(photo.latitude),        sql::real(photo.longitude),
            sql::date(photo.dateTaken),       sql::date(photo.createTime),
            sql::date(photo.modifyTime),      sql::text(photo.resolution),
            sql::text(photo.orientation),     sql::text(photo.serverFullPath),
            sql::text(photo.serverPath),      sql::unsignedInteger(photo.fileSize),
            sql::text(photo.fileMd5),         sql::integer(photo.yearMonth),
            sql::integer(photo.yearMonthDay)};
}

bool store(sql::Statement& statement, sql::Database& database, ImageFileModel& photo)
{
    if (!statement.execute(insertValues(photo))) {
        return false;
    }
    photo.dbId = database.lastInsertRowId();
    return true;
}

} // namespace

QString ImageFileDiffDao::sqlOfCreateTable()
{
    return QStringLiteral(
        "CREATE TABLE if not exists image_filelist (id integer primary key autoincrement not null, fid integer not "
        "null UNIQUE, file_category integer,deleted bool, year integer DEFAULT 0, month integer DEFAULT 0, day "
        "integer DEFAULT 0, country text NOT NULL DEFAULT '', province text NOT NULL DEFAULT '', district text NOT "
        "NULL DEFAULT '', street text NOT NULL DEFAULT '', district_addr text NOT NULL DEFAULT '', full_addr text NOT "
        "NULL DEFAULT '', latitude integer, longitude integer, date_taken datetime DEFAULT 0, ctime datetime,mtime "
        "datetime,resolution text, orientation text, server_path text, server_full_path text, file_md5 "
        "text,file_size integer,year_month integer DEFAULT 0,year_month_day integer DEFAULT 0)");
}

QStringList ImageFileDiffDao::sqlOfCreateIndexes()
{
    return {
        QStringLiteral("create index if not exists idximagefiledate on image_filelist(date_taken)"),
        QStringLiteral("create index if not exists idximagefile_year_month_day on image_filelist(year_month_day)"),
        QStringLiteral("create index if not exists idximagefile_year_month on image_filelist(year_month)"),
        QStringLiteral("create index if not exists idximagefile_year_ on image_filelist(year)"),
        QStringLiteral("create index if not exists idximagefile_province on image_filelist(province)"),
        QStringLiteral("create index if not exists idximagefile_district_addr on image_filelist(district_addr)"),
        QStringLiteral("create index if not exists idximagefile_full_addr on image_filelist(full_addr)"),
    };
}

bool ImageFileDiffDao::createTable(sql::Database& database)
{
    bool all = database.execute(sqlOfCreateTable());
    for (const QString& index : sqlOfCreateIndexes()) {
        all = database.execute(index) && all;
    }
    return all;
}

std::shared_ptr<ImageFileModel> ImageFileDiffDao::convertResultModel(const sql::Row& row)
{
    auto photo = std::make_shared<ImageFileModel>();
    photo->dbId = row.int64("id");
    photo->fid = row.uint64("fid");
    photo->fileCategory = row.int32("file_category");
    photo->year = row.int32("year");
    photo->month = row.int32("month");
    photo->day = row.int32("day");
    photo->country = row.text("country");
    photo->province = row.text("province");
    photo->district = row.text("district");
    photo->street = row.text("street");
    const QString fullAddress = row.text("full_addr");
    const QString districtAddress = row.text("district_addr");
    photo->fullAddress = fullAddress.isNull() ? QLatin1String("") : fullAddress;
    photo->districtAddress = districtAddress.isNull() ? QLatin1String("") : districtAddress;
    photo->latitude = static_cast<float>(row.real("latitude"));
    photo->longitude = static_cast<float>(row.real("longitude"));
    photo->dateTaken = row.date("date_taken");
    photo->createTime = row.date("ctime");
    photo->modifyTime = row.date("mtime");
    photo->serverPath = row.text("server_path");
    photo->serverFullPath = row.text("server_full_path");
    photo->fileMd5 = row.text("file_md5");
    photo->fileSize = row.uint64("file_size");
    photo->yearMonth = row.int32("year_month");
    photo->yearMonthDay = row.int32("year_month_day");
    photo->isDelete = row.boolean("deleted");
    return photo;
}

std::shared_ptr<ImageFileModel> ImageFileDiffDao::convertTimeResultModel(const sql::Row& row)
{
    auto photo = std::make_shared<ImageFileModel>();
    photo->dbId = row.int64("id");
    photo->fid = row.uint64("fid");
    photo->fileCategory = 3;
    photo->year = row.int32("year");
    photo->month = row.int32("month");
    photo->day = row.int32("day");
    photo->dateTaken = row.date("date_taken");
    photo->serverPath = row.text("server_path");
    photo->serverFullPath = row.text("server_full_path");
    photo->fileMd5 = row.text("file_md5");
    photo->fileSize = row.uint64("file_size");
    photo->yearMonth = row.int32("year_month");
    photo->yearMonthDay = row.int32("year_month_day");
    return photo;
}

bool ImageFileDiffDao::insert(ImageFileModel* photo)
{
    if (!photo) {
        return false;
    }
    deriveFields(*photo);
    return dao::onUserDatabase(false, [&](sql::Database& database) {
        sql::Statement statement = database.prepare(InsertStatement);
        return store(statement, database, *photo);
    });
}

bool ImageFileDiffDao::insertFileArray(const Photos& photos)
{
    return insertFileArray(photos, [] { return true; }) == BatchEnd::Stored;
}

ImageFileDiffDao::BatchEnd ImageFileDiffDao::insertFileArray(const Photos& photos, const std::function<bool()>& proceed)
{
    if (photos.empty()) {
        return BatchEnd::Failed;
    }
    return dao::onUserDatabase(BatchEnd::Failed, [&](sql::Database& database) {
        sql::Statement statement = database.prepare(InsertStatement);
        for (const auto& photo : photos) {
            if (!proceed()) {
                return BatchEnd::Stopped;
            }
            if (!photo) {
                return BatchEnd::Failed;
            }
            deriveFields(*photo);
            if (!store(statement, database, *photo)) {
                return BatchEnd::Failed;
            }
        }
        return BatchEnd::Stored;
    });
}

bool ImageFileDiffDao::updateImageFileWithFid(quint64 fid, const QString& path, const QString& fullPath, bool deleted)
{
    return executeOnUser(
        QStringLiteral("update image_filelist set deleted = ? ,server_path = ? , server_full_path = ? where fid = ?"),
        {sql::boolean(deleted), sql::text(path), sql::text(fullPath), sql::unsignedInteger(fid)});
}

bool ImageFileDiffDao::deleteImageFileModelWithFidArray(const QVariantList& fids)
{
    if (fids.isEmpty()) {
        return false;
    }
    return executeOnUser(QStringLiteral("update image_filelist set deleted = ? where fid in (%1)")
                             .arg(dao::joined(dao::integerIds(fids))),
                         {sql::integer(1)});
}

bool ImageFileDiffDao::updateImageFileModelWithFid(quint64 fid, const QString& serverPath,
                                                   const QString& serverFullPath)
{
    return executeOnUser(QStringLiteral("update image_filelist set server_path = ?,server_full_path = ? where fid = ?"),
                         {sql::text(serverPath), sql::text(serverFullPath), sql::unsignedInteger(fid)});
}

ImageFileDiffDao::Photos ImageFileDiffDao::getAllImageFileListWithStart(unsigned start, unsigned count)
{
    return queryPhotos(SelectUndeleted + QStringLiteral(" order by date_taken desc") + paging(start, count), {},
                       &ImageFileDiffDao::convertTimeResultModel);
}

ImageFileDiffDao::Photos ImageFileDiffDao::getAllImageFileListWithType(unsigned groupType, unsigned groupValue,
                                                                       unsigned start, unsigned count)
{
    QString statement =
        SelectUndeleted + QStringLiteral(" and %1 = ? order by date_taken desc").arg(columnNameWithType(groupType));
    if (groupValue == 0) {
        statement += QStringLiteral(",id desc");
    }
    return queryPhotos(statement + paging(start, count), {sql::integer(groupValue)});
}

ImageFileDiffDao::Photos ImageFileDiffDao::getImageFileListWithFidArray(const QVariantList& fids)
{
    return queryPhotos(QStringLiteral("select * from image_filelist where 1=1 and fid in(%1) order by date_taken desc")
                           .arg(dao::joined(dao::integerIds(fids))));
}

ImageFileDiffDao::Photos ImageFileDiffDao::getUnDeletedImageFileListWithFidArray(const QVariantList& fids)
{
    return queryPhotos(
        QStringLiteral("select * from image_filelist where 1=1 and deleted=0 and fid in(%1) order by date_taken desc")
            .arg(dao::joined(dao::integerIds(fids))));
}

QString ImageFileDiffDao::columnNameWithType(unsigned groupType)
{
    switch (groupType) {
    case 1:
        return QStringLiteral("year_month");
    case 2:
        return QStringLiteral("year_month_day");
    default:
        return QStringLiteral("year");
    }
}

ImageFileDiffDao::Groups ImageFileDiffDao::getImageListInfoWithGroupType(unsigned groupType)
{
    const QString column = columnNameWithType(groupType);
    return queryGroups(QStringLiteral("select DISTINCT %1,count(*) as numberOfImage,* from image_filelist where 1=1 "
                                      "and deleted = 0 group by %1 order by MAX(date_taken) desc ")
                           .arg(column),
                       column, {});
}

ImageFileDiffDao::Photos ImageFileDiffDao::getImageListWithGroupType(unsigned groupType,
                                                                     const QList<qint64>& groupValues)
{
    return getImageListWithGroupType(groupType, groupValues, 0, 0);
}

ImageFileDiffDao::Photos ImageFileDiffDao::getImageListWithGroupType(unsigned groupType,
                                                                     const QList<qint64>& groupValues, unsigned start,
                                                                     unsigned count)
{
    return queryPhotos(SelectUndeleted +
                       QStringLiteral(" and %1 in (%2) order by date_taken desc")
                           .arg(columnNameWithType(groupType), dao::joined(groupValues)) +
                       paging(start, count));
}

ImageFileDiffDao::Photos ImageFileDiffDao::getImageFileByIDArray(const QVariantList& fids)
{
    if (fids.isEmpty()) {
        return {};
    }
    const QList<qint64> ids = dao::integerIds(fids);
    const QString statement =
        ids.size() == 1 ? QStringLiteral("select * from image_filelist where fid = %1").arg(ids.first())
                        : QStringLiteral("select * from image_filelist where fid in (%1)").arg(dao::joined(ids));
    return queryPhotos(statement);
}

QString ImageFileDiffDao::columnNameWithLevel(unsigned level)
{
    switch (level) {
    case 1:
        return QStringLiteral("province");
    case 2:
        return QStringLiteral("district_addr");
    case 3:
        return QStringLiteral("full_addr");
    default:
        return QStringLiteral("country");
    }
}

quint64 ImageFileDiffDao::getChinaImageFileCount()
{
    return static_cast<quint64>(
        queryCount(QStringLiteral("select count(country) as numberOfImage from image_filelist where 1=1 and longitude "
                                  "> 0 and deleted = 0 and country like ? order by date_taken desc"),
                   {sql::text(HomeCountry)}));
}

namespace {

// The place name is bound as a LIKE pattern with its wildcards escaped: letter case still does not count.
QString placeCondition(unsigned level, const ImageFileModel& photo, sql::Values& values)
{
    const QString name = sql::escapeLike(photo.nameWithLevel(level));
    values.push_back(sql::text(name.isNull() ? QLatin1String("") : name)); // no name matches the empty ones
    return QStringLiteral(" and %1 like ? escape '\\' ").arg(ImageFileDiffDao::columnNameWithLevel(level));
}

} // namespace

ImageFileDiffDao::Photos ImageFileDiffDao::getDiffImageFileListWithLocationLevel(unsigned level,
                                                                                 const ImageFileModel& photo,
                                                                                 Point topLeft, Point bottomRight,
                                                                                 unsigned start, unsigned count)
{
    sql::Values values;
    QString statement = SelectUndeleted + placeCondition(level, photo, values);
    statement += boxClause(topLeft, bottomRight, false, values);
    statement += QStringLiteral(" order by date_taken desc ") + paging(start, count);
    return queryPhotos(statement, values);
}

qint64 ImageFileDiffDao::getDiffImageFileListCountWithLocationLevel(unsigned level, const ImageFileModel& photo,
                                                                    Point topLeft, Point bottomRight)
{
    sql::Values values;
    QString statement =
        QStringLiteral("select count(*) as numberOfImage from image_filelist where 1=1 and deleted = 0") +
        placeCondition(level, photo, values);
    statement += boxClause(topLeft, bottomRight, false, values);
    return queryCount(statement, values);
}

ImageFileDiffDao::Groups ImageFileDiffDao::getDiffImageFileInfoListInfoWithLocationLevel(unsigned level, Point topLeft,
                                                                                         Point bottomRight)
{
    const QString column = columnNameWithLevel(level);
    sql::Values values{sql::text(HomeCountry)};
    const QString box = boxClause(topLeft, bottomRight, true, values);
    const QString statement =
        QStringLiteral("select DISTINCT %1,count(%1) as numberOfImage, * from image_filelist where deleted = 0 and %1 "
                       "!= 'other' and %1 != '' and country = ? %2 group by %1 order by MAX(date_taken) desc")
            .arg(column, box);
    return queryGroups(statement, column, values);
}

QMap<qint64, qint64> ImageFileDiffDao::getAllImageFileModelIdDictionary()
{
    QMap<qint64, qint64> fids;
    dao::onUserDatabase(false, [&](sql::Database& database) {
        return database.query(QStringLiteral("select fid from image_filelist where 1=1 and deleted = 0"), {},
                              [&](const sql::Row& row) {
                                  const qint64 fid = row.int64("fid");
                                  fids.insert(fid, fid);
                                  return true;
                              });
    });
    return fids;
}

quint64 ImageFileDiffDao::getAllImageFileModelCount()
{
    return static_cast<quint64>(
        queryCount(QStringLiteral("select count(fid) as numberOfImage from image_filelist where 1=1 and deleted = 0")));
}
