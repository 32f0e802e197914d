#pragma once
/// One file or folder of the user's cloud space as the app holds it, with the local cache paths named by its content
/// hash.

#include "core/data/data_values.h"

#include <QString>

#include <memory>
#include <optional>

class QImage;

class CacheFileMetaModel {
public:
    CacheFileMetaModel() = default;
    CacheFileMetaModel(const CacheFileMetaModel&) = default;
    CacheFileMetaModel& operator=(const CacheFileMetaModel&) = default;
    virtual ~CacheFileMetaModel() = default;

    quint64 fid = 0;
    QString serverFullPath;
    QString serverPath; // the cloud folder, with its trailing "/"
    QString fileMd5;
    quint64 fileSize = 0;
    bool isDirectory = false;
    int fileCategory = 0; // 1 video, 2 audio, 3 image, 4 document, 5 application
    int filePropety = 0;
    bool empty = false;
    std::optional<Date> createTime;
    std::optional<Date> modifyTime;
    std::optional<Date> accessTime;
    bool isCache = false;
    bool isFavorite = false;
    std::shared_ptr<QImage> image;
    int cacheType = 0; // 1 and 2 a download transfer, 3 an online share link
    bool isConvert = false;

    /// The content hash that names every cache file of the record; a photo names them by its file MD5.
    virtual QString blockListMd5() const { return blockListMd5_; }
    void setBlockListMd5(const QString& hash) { blockListMd5_ = hash; }
    /// A photo's name is the last component of its cloud path.
    virtual QString fileName() const { return fileName_; }
    void setFileName(const QString& name) { fileName_ = name; }

    std::shared_ptr<QImage> underlyingImage() const { return image; }
    void unloadUnderlyingImage() { image.reset(); }
    void releaseImage() { image.reset(); }

    // Cache paths. A hash that is empty, "." or "..", or holds "/" or NUL, names no cache file: the
    // first four then give a throw-away path in the temporary folder. Paths under the user's cache
    // folder are absent while no user is selected.
    std::optional<QString> localFullPath() const;
    QString relativelyFullPath() const;
    QString localThumbPath() const;
    std::optional<QString> localFullScreenPath() const;
    /// The whole file's path without the fallback; absent for an unusable hash.
    std::optional<QString> previewPath() const;
    bool downloaded() const;
    std::optional<QString> localZipRootFolderPath() const;

    bool isAppsPath() const;
    bool isAppsFile() const;
    bool isFromPath() const;
    bool isFromIPad() const;
    bool isFromIPhone() const;
    bool isFromPC() const;
    bool isFromWeb() const;
    bool isDocPath() const;
    bool isPhotoPath() const;
    bool isMusicPath() const;
    bool isVideoPath() const;
    QString fileCategoryDescription() const;
    bool shouldShowAsFolderFile() const { return fileCategory == 0 || fileCategory == 900; }

    /// Copies the other record's fields through its accessors and returns this record.
    virtual CacheFileMetaModel& constructWithCacheMeta(const CacheFileMetaModel& other);

    bool isDownloadTransType() const;
    bool isOnlineShareLinkTransType() const { return cacheType == 3; }

    QString transcodeBlockListMd5() const;
    QString nonTranscodeBlockListMd5() const;
    bool isTranscodeBlockListMd5() const;
    static QString transcodeFileSuffix();
    bool isTranscodeFileExist() const;
    bool isDownloadFileExist() const;
    bool isFileAsyncTranscode() const;
    std::optional<QString> localTranscodeFilePath() const;

    /// The current user's cache folder, Documents/<user id>/Cache; absent without a user.
    static std::optional<QString> cachePath();
    /// Documents/ThumbCache, one folder for all users.
    static QString thumbnailFolder();
    /// The thumbnail path of a hash; absent for an unusable one.
    static std::optional<QString> thumbnailFullPath(const QString& md5);

    /// The hash when it can name a file, else nothing.
    static std::optional<QString> usableHash(const QString& hash);

private:
    std::optional<QString> hash() const { return usableHash(blockListMd5()); }
    QString extension() const;
    std::optional<QString> transcodeFolder() const;

    QString blockListMd5_;
    QString fileName_;
};

/// A cloud file that can be fetched by a link.
class DownloadableCacheModel : public CacheFileMetaModel {
public:
    QString downloadLink;
    QString downloadSourceUrl;
    bool isTranscodeFile = false;

    CacheFileMetaModel& constructWithCacheMeta(const CacheFileMetaModel& other) override;
};

/// The current time as "yyyyMMddHHmmssSSS" in the device's time zone: 17 digits.
QString cacheTimeStamp();
