#include "core/data/video_creation_file_dao.h"

#include "core/data/dao_support.h"
#include "core/data/video_creation_file_model.h"

#include "platform/storage/json.h"

namespace {

const QString SelectAll = QStringLiteral("select * from videocreationlist");

sql::Value imagesValue(const QVariantList& images)
{
    if (images.isEmpty()) {
        return sql::null();
    }
    const auto json = platform::writeJson(images);
    return json ? sql::text(QString::fromUtf8(*json)) : sql::null();
}

QVariantList imagesFrom(const sql::Row& row, const char* column)
{
    const QString text = row.text(column);
    if (text.isNull()) {
        return {};
    }
    const auto value = platform::parseJson(text.toUtf8());
    if (!value || value->typeId() != QMetaType::QVariantList) {
        return {};
    }
    return value->toList();
}

// Cloud ids are stored as JSON numbers, whether the task holds them as numbers or as texts.
QVariantList netIdsForStorage(const QVariantList& images)
{
    QVariantList ids;
    for (const QVariant& image : images) {
        const QList<qint64> parsed = dao::integerIds(QVariantList{image});
        ids.append(parsed.isEmpty() ? image : QVariant::fromValue<quint64>(static_cast<quint64>(parsed.first())));
    }
    return ids;
}

// Cloud ids read back as unsigned 64-bit numbers.
QVariantList netIdsFromStorage(const QVariantList& items)
{
    QVariantList ids;
    for (const QVariant& item : items) {
        ids.append(item.typeId() == QMetaType::LongLong
                       ? QVariant::fromValue<quint64>(static_cast<quint64>(item.toLongLong()))
                       : item);
    }
    return ids;
}

QStringList textsOf(const QVariantList& items)
{
    QStringList texts;
    for (const QVariant& item : items) {
        if (item.typeId() == QMetaType::QString) {
            texts.append(item.toString());
        }
    }
    return texts;
}

Date orNow(const std::optional<Date>& date)
{
    return date ? *date : dateNow();
}

int code(VideoStatus status)
{
    return static_cast<int>(status);
}

QList<int> codes(const QList<VideoStatus>& statuses)
{
    QList<int> values;
    for (const VideoStatus status : statuses) {
        values.append(code(status));
    }
    return values;
}

bool executeOnUser(const QString& statement, const sql::Values& values)
{
    return dao::onUserDatabase(false, [&](sql::Database& database) { return database.execute(statement, values); });
}

VideoCreationFileDAO::Videos queryVideos(const QString& statement, const sql::Values& values = {})
{
    VideoCreationFileDAO::Videos videos;
    dao::onUserDatabase(false, [&](sql::Database& database) {
        return database.query(statement, values, [&](const sql::Row& row) {
            videos.push_back(VideoCreationFileDAO::convertResultModel(row));
            return true;
        });
    });
    return videos;
}

} // namespace

QString VideoCreationFileDAO::createTableSQL()
{
    return QStringLiteral(
        "create table if not exists \"videocreationlist\" (\"id\" integer primary key  autoincrement  not null , "
        "\"videoid\" text not null UNIQUE COLLATE NOCASE, \"themeid\" text COLLATE NOCASE, \"musicid\" text COLLATE "
        "NOCASE, \"netimages\" text COLLATE NOCASE, \"localimages\" text COLLATE NOCASE, \"ctime\" datetime not null "
        ", \"mtime\" datetime, \"video_status\" integer, \"trans_reason\" integer,\"fs_id\" text, \"md5\" "
        "text,\"mis_status\" integer, \"create_type\" integer, \"cover_link\" text,\"cover_md5\" text, "
        "\"cover_width\" integer,\"cover_height\" integer)");
}

bool VideoCreationFileDAO::createTable(sql::Database& database)
{
    const bool table = database.execute(createTableSQL());
    const bool index =
        database.execute(QStringLiteral("create index if not exists idxtrans_videoid on videocreationlist(videoid);"));
    return table && index;
}

namespace {

const QString InsertStatement = QStringLiteral(
    "insert or replace into videocreationlist (videoid, themeid, musicid, netimages, localimages, "
    "ctime,mtime,video_status,trans_reason,fs_id,md5,mis_status,create_type,cover_link,cover_md5,cover_width,"
    "cover_height) values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");

// The batch names the reason before the status.
const QString BatchInsertStatement = QStringLiteral(
    "insert or replace into videocreationlist (videoid, themeid, musicid, netimages, localimages, "
    "ctime,mtime,trans_reason,video_status,fs_id,md5,mis_status,create_type,cover_link,cover_md5,cover_width,"
    "cover_height) values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");

sql::Values insertValues(const VideoModel& video, bool reasonFirst)
{
    const sql::Value status = sql::integer(code(video.videoStatus));
    const sql::Value reason = sql::integer(static_cast<int>(video.transReason));
    QVariantList local;
    for (const QString& asset : video.localImagesArray()) {
        local.append(asset);
    }
    return {sql::text(video.videoID),
            sql::text(video.themeID),
            sql::text(video.musicID),
            imagesValue(netIdsForStorage(video.netImagesArray())),
            imagesValue(local),
            sql::date(orNow(video.createTime)),
            sql::date(orNow(video.modifyTime)),
            reasonFirst ? reason : status,
            reasonFirst ? status : reason,
            sql::text(video.fsID),
            sql::text(video.md5),
            sql::integer(video.misStatus),
            sql::integer(static_cast<int>(video.createType)),
            sql::text(video.coverDlink),
            sql::text(video.coverMD5),
            sql::integer(video.coverWidth),
            sql::integer(video.coverHeight)};
}

} // namespace

bool VideoCreationFileDAO::insert(const VideoModel* video)
{
    if (!video) {
        return true;
    }
    return executeOnUser(InsertStatement, insertValues(*video, false));
}

bool VideoCreationFileDAO::insertVideosArray(const Videos& videos)
{
    if (videos.empty()) {
        return true;
    }
    return dao::onUserDatabase(false, [&](sql::Database& database) {
        sql::Statement statement = database.prepare(BatchInsertStatement);
        bool all = true;
        for (const auto& video : videos) {
            if (video && !statement.execute(insertValues(*video, true))) {
                all = false;
            }
        }
        return all;
    });
}

bool VideoCreationFileDAO::update(const VideoModel* video)
{
    if (!video) {
        return false;
    }
    QVariantList local;
    for (const QString& asset : video->localImagesArray()) {
        local.append(asset);
    }
    return executeOnUser(
        QStringLiteral("update videocreationlist set videoid = ?, themeid = ?, musicid = ?,netimages = ?, "
                       "localimages = ?, ctime = ?, mtime = ?, video_status = ?,trans_reason = ?,create_type=?,"
                       "cover_link=?, cover_md5=?, cover_width=?, cover_height=? where videoid = ? "),
        {sql::text(video->videoID), sql::text(video->themeID), sql::text(video->musicID),
         imagesValue(netIdsForStorage(video->netImagesArray())), imagesValue(local),
         sql::date(orNow(video->createTime)), sql::date(orNow(video->modifyTime)),
         sql::integer(code(video->videoStatus)), sql::integer(static_cast<int>(video->transReason)),
         sql::integer(static_cast<int>(video->createType)), sql::text(video->coverDlink), sql::text(video->coverMD5),
         sql::integer(video->coverWidth), sql::integer(video->coverHeight), sql::text(video->videoID)});
}

bool VideoCreationFileDAO::updateStatus(const QString& videoId, VideoStatus status)
{
    if (videoId.isEmpty()) {
        return false;
    }
    return executeOnUser(QStringLiteral("update videocreationlist set video_status = ?, mtime = ? where videoid = ?"),
                         {sql::integer(code(status)), sql::date(dateNow()), sql::text(videoId)});
}

bool VideoCreationFileDAO::updateReason(const QString& videoId, TransReason reason)
{
    if (videoId.isEmpty()) {
        return false;
    }
    return executeOnUser(QStringLiteral("update videocreationlist set trans_reason = ?, mtime = ? where videoid = ?"),
                         {sql::integer(static_cast<int>(reason)), sql::date(dateNow()), sql::text(videoId)});
}

bool VideoCreationFileDAO::updateVideoByID(const QString& videoId, VideoStatus status, TransReason reason,
                                           const QString& newId)
{
    if (videoId.isEmpty() || newId.isEmpty()) {
        return false;
    }
    // "or replace": the service's list may have stored the new id already.
    return executeOnUser(QStringLiteral("update or replace videocreationlist set trans_reason = ?, mtime = "
                                        "?,videoid=?,video_status = ? where videoid = ?"),
                         {sql::integer(static_cast<int>(reason)), sql::date(dateNow()), sql::text(newId),
                          sql::integer(code(status)), sql::text(videoId)});
}

bool VideoCreationFileDAO::deleteWithVideosIdArray(const QStringList& videoIds)
{
    if (videoIds.isEmpty()) {
        return false;
    }
    sql::Values values;
    for (const QString& id : videoIds) {
        values.push_back(sql::text(id.isNull() ? QLatin1String("") : id));
    }
    const QString condition = videoIds.size() == 1 ? QStringLiteral(" videoid = ?")
                                                   : QStringLiteral(" videoid in (%1)").arg(dao::marks(values.size()));
    return executeOnUser(QStringLiteral("delete from videocreationlist where ") + condition, values);
}

bool VideoCreationFileDAO::deleteWithVideosStatusArray(const QList<VideoStatus>& statuses)
{
    if (statuses.isEmpty()) {
        return false;
    }
    const QString condition = statuses.size() == 1
                                  ? QStringLiteral(" video_status = '%1'").arg(code(statuses.first()))
                                  : QStringLiteral(" video_status in (%1)").arg(dao::joined(codes(statuses)));
    return executeOnUser(QStringLiteral("delete from videocreationlist where ") + condition, {});
}

bool VideoCreationFileDAO::deleteDraftVideo()
{
    return executeOnUser(QStringLiteral("delete from videocreationlist where video_status in(1,2) "), {});
}

std::shared_ptr<VideoModel> VideoCreationFileDAO::getVideoCreationFileModel(const QString& videoId)
{
    if (videoId.isEmpty()) {
        return nullptr;
    }
    Videos videos = queryVideos(SelectAll + QStringLiteral(" where videoid=?"), {sql::text(videoId)});
    return videos.empty() ? nullptr : videos.front();
}

VideoCreationFileDAO::Videos VideoCreationFileDAO::getVideoArrayByStatusArray(const QList<VideoStatus>& statuses)
{
    if (statuses.isEmpty()) {
        return {};
    }
    if (statuses.size() == 1) {
        return queryVideos(SelectAll +
                           QStringLiteral(" where video_status = %1 order by mtime desc ").arg(code(statuses.first())));
    }
    return queryVideos(
        SelectAll + QStringLiteral(" where video_status in(%1) order by mtime desc").arg(dao::joined(codes(statuses))));
}

std::shared_ptr<VideoModel> VideoCreationFileDAO::getLocalDraftVideo()
{
    Videos videos = queryVideos(SelectAll + QStringLiteral(" where video_status in(1,2) order by mtime desc"));
    return videos.empty() ? nullptr : videos.front();
}

VideoCreationFileDAO::Videos VideoCreationFileDAO::getNormalLocalVideoArray()
{
    return getVideoArrayByStatusArray({VideoStatus::Uploading, VideoStatus::LocalFailed});
}

VideoCreationFileDAO::Videos VideoCreationFileDAO::getNotPublishVideoArray()
{
    return getVideoArrayByStatusArray({VideoStatus::Producing, VideoStatus::Produced, VideoStatus::ServiceFailedNoSpace,
                                       VideoStatus::ServiceFailedOther, VideoStatus::ServiceUnknown,
                                       VideoStatus::ServiceFailed});
}

VideoCreationFileDAO::Videos VideoCreationFileDAO::getVideoArrayWithStatus(VideoStatus status)
{
    return getVideoArrayByStatusArray({status});
}

std::shared_ptr<VideoModel> VideoCreationFileDAO::convertResultModel(const sql::Row& row)
{
    auto video = std::make_shared<VideoModel>();
    video->videoID = row.text("videoid");
    video->themeID = row.text("themeid");
    video->musicID = row.text("musicid");
    video->setNetImagesArray(netIdsFromStorage(imagesFrom(row, "netimages")));
    video->setLocalImagesArray(textsOf(imagesFrom(row, "localimages")));
    video->videoStatus = static_cast<VideoStatus>(row.int32("video_status"));
    video->createTime = row.date("ctime");
    video->modifyTime = row.date("mtime");
    video->transReason = static_cast<TransReason>(row.int32("trans_reason"));
    video->fsID = row.text("fs_id");
    video->md5 = row.text("md5");
    video->misStatus = row.int32("mis_status");
    video->createType = static_cast<VideoCreateType>(row.int32("create_type"));
    video->coverDlink = row.text("cover_link");
    video->coverMD5 = row.text("cover_md5");
    video->coverWidth = row.int32("cover_width");
    video->coverHeight = row.int32("cover_height");
    return video;
}
