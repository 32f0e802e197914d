#pragma once
/// One file transfer (the upload of one photo of a creation task), and a cloud file record with transfer fields.

#include "core/data/cache_file_meta_model.h"
#include "core/data/data_values.h"
#include "core/data/video_codes.h"

#include <QString>

#include <memory>
#include <optional>

enum class TransStatus : int { Failed = -1, Waiting = 0, Done = 1, Paused = 2 };

class TransFileModel {
public:
    /// The id a row gets when its insert failed: 2^32 - 1, as stored records have it.
    static constexpr qint64 FailedRowId = 4294967295LL;

    qint64 transId = 0; // 0 for a model not read from the table
    quint64 fid = 0;
    QString serverFullPath;
    QString serverFileName;
    QString fileName;
    quint64 fileSize = 0;
    QString blockListMd5;
    QString fileMd5;
    bool isDirectory = false;
    int transType = 0; // 0 upload
    TransStatus transStatus = TransStatus::Waiting;
    int fileCategory = 0;
    QString assetStr;
    int assetType = 0; // 0, 1 library asset; 2 camera capture; 3, 4 local file
    TransReason transReason = TransReason::None;
    QString associateID;
    std::optional<Date> createTime;
    std::optional<Date> modifyTime;
    std::optional<Date> accessTime;
    quint64 uploadedFileSize = 0; // not stored

    /// Documents/ThumbCache.
    static QString tinyThumbCachePath();
    /// The current user's folder, and its Cache folder; absent without a user.
    static std::optional<QString> userTransFileRootPath();
    static std::optional<QString> transFileCacheRootPath();
    std::optional<QString> cachePath() const { return transFileCacheRootPath(); }
};

class Cache2TransFileModel : public CacheFileMetaModel {
public:
    static std::shared_ptr<Cache2TransFileModel>
    convertFromFileMeta(const CacheFileMetaModel& meta, const QString& localPath, int coalitionLevel, bool isTranscode);

    int coalitionLevel = 0;
    QString transLocalPath;
    bool isTranscodeFile = false;
};
