#include "core/data/trans_file_model.h"

#include "core/data/db_handler.h"

QString TransFileModel::tinyThumbCachePath()
{
    return CacheFileMetaModel::thumbnailFolder();
}

std::optional<QString> TransFileModel::userTransFileRootPath()
{
    return DBHandler::dbPathForCurrentUser();
}

std::optional<QString> TransFileModel::transFileCacheRootPath()
{
    return CacheFileMetaModel::cachePath();
}

std::shared_ptr<Cache2TransFileModel> Cache2TransFileModel::convertFromFileMeta(const CacheFileMetaModel& meta,
                                                                                const QString& localPath,
                                                                                int coalitionLevel, bool isTranscode)
{
    auto model = std::make_shared<Cache2TransFileModel>();
    model->constructWithCacheMeta(meta);
    model->coalitionLevel = coalitionLevel;
    model->transLocalPath = localPath;
    model->isTranscodeFile = isTranscode;
    return model;
}
