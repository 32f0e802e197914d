#pragma once
/// The creation tasks and the user's own videos in the per-user table "videocreationlist", read back as videos.

#include "core/data/video_codes.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class VideoModel;
namespace sql {
class Database;
class Row;
} // namespace sql

class VideoCreationFileDAO {
public:
    using Videos = std::vector<std::shared_ptr<VideoModel>>;

    static QString createTableSQL();
    static bool createTable(sql::Database& database);

    /// Insert or replace by video id (letter case ignored); true for no model.
    static bool insert(const VideoModel* video);
    /// Every row in one go; true when all were stored (an empty list included).
    static bool insertVideosArray(const Videos& videos);
    /// Rewrites the row of the model's id; leaves its file id, MD5 and review status.
    static bool update(const VideoModel* video);
    static bool updateStatus(const QString& videoId, VideoStatus status);
    static bool updateReason(const QString& videoId, TransReason reason);
    /// Re-keys a row; a row already stored under the new id gives way.
    static bool updateVideoByID(const QString& videoId, VideoStatus status, TransReason reason, const QString& newId);
    static bool deleteWithVideosIdArray(const QStringList& videoIds);
    static bool deleteWithVideosStatusArray(const QList<VideoStatus>& statuses);
    static bool deleteDraftVideo();

    static std::shared_ptr<VideoModel> getVideoCreationFileModel(const QString& videoId);
    /// Latest change first.
    static Videos getVideoArrayByStatusArray(const QList<VideoStatus>& statuses);
    static std::shared_ptr<VideoModel> getLocalDraftVideo();
    static Videos getNormalLocalVideoArray();
    static Videos getNotPublishVideoArray();
    static Videos getVideoArrayWithStatus(VideoStatus status);

    static std::shared_ptr<VideoModel> convertResultModel(const sql::Row& row);
};
