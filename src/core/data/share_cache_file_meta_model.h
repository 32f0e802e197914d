#pragma once
/// A cloud file reached through somebody's share (a link, an album, a message or a session), and a whole share's
/// description.

#include "core/data/cache_file_meta_model.h"

#include <QString>
#include <QVariant>

#include <optional>

class ShareCacheFileMetaModel : public DownloadableCacheModel {
public:
    enum class ShareType : int { None = 0, Link = 1, Album = 2, Session = 3, Message = 4 };

    ShareCacheFileMetaModel() = default;
    /// A record from a share address's query fields, with the online-share-link cache type.
    static std::shared_ptr<ShareCacheFileMetaModel> initWithURL(const QString& address);

    CacheFileMetaModel& constructWithCacheMeta(const CacheFileMetaModel& other) override;
    /// The share's source path; nothing for a record that is no share.
    virtual std::optional<QString> getSharePath() const;
    ShareType shareModelType() const;
    bool isDownloadTransType() const;
    bool isFileStatusNormal() const { return fileStatus == 0; }
    /// For a message file its id and fid as one text; for the others the fid as a number.
    QVariant shareKey() const;

    QString shareUK;
    QString shareId;
    int fileStatus = 0;
    QString thumbURL;
    std::optional<Date> localDate;
    QString albumId;
    QString secretKey;
    QString sessionID;
    QString objectID;
    qint64 duration = 0;
    QString msg_id;
    QString toUK;
    std::optional<Date> msg_mtime;
    int isReceiveFile = 0;
    QString gid;
    QString avatarUrl;
    QString uname;
    QString parent_id;
    QString parent_path;
    QString month;
    int file_type = 0;
};

class ShareDescriptionFileModel : public ShareCacheFileMetaModel {
public:
    CacheFileMetaModel& constructWithCacheMeta(const CacheFileMetaModel& other) override;
    /// The session path for a session share, else the inherited one.
    std::optional<QString> getSharePath() const override;

    QString shareUserName;
    QString shareUserAvatarUrl;
    QString shareDescription;
    int shareFileCount = 0;
    int shareMemberCount = 0;
    bool isGroupOwner = false;
    QString tagId;
    QString tagName;
    QString sortForType;
};
