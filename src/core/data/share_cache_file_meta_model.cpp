#include "core/data/share_cache_file_meta_model.h"

#include "core/util/object_helper.h"
#include "core/util/string_helper.h"

#include <QUrl>

namespace {
constexpr int OnlineShareLinkCacheType = 3;
}

std::shared_ptr<ShareCacheFileMetaModel> ShareCacheFileMetaModel::initWithURL(const QString& address)
{
    auto model = std::make_shared<ShareCacheFileMetaModel>();
    model->cacheType = OnlineShareLinkCacheType;
    const QMap<QString, QString> fields = parameters(QUrl(address)).value_or(QMap<QString, QString>());
    model->shareId = fields.value(QStringLiteral("shareid"));
    model->shareUK = fields.value(QStringLiteral("uk"));
    model->secretKey = fields.value(QStringLiteral("privateKey"));
    if (fields.contains(QStringLiteral("path"))) {
        const auto path = StringHelper::stringByDecodingURLFormat(fields.value(QStringLiteral("path")));
        if (path && path->size() > 1) {
            model->serverFullPath = *path;
        }
    }
    model->fid = static_cast<quint64>(fields.value(QStringLiteral("fsid")).toLongLong());
    model->downloadSourceUrl = model->getSharePath().value_or(QString());
    return model;
}

CacheFileMetaModel& ShareCacheFileMetaModel::constructWithCacheMeta(const CacheFileMetaModel& other)
{
    DownloadableCacheModel::constructWithCacheMeta(other);
    if (const auto* share = dynamic_cast<const ShareCacheFileMetaModel*>(&other)) {
        shareId = share->shareId;
        shareUK = share->shareUK;
        albumId = share->albumId;
        thumbURL = share->thumbURL;
        localDate = share->localDate;
        fileStatus = share->fileStatus;
        secretKey = share->secretKey;
        sessionID = share->sessionID;
        objectID = share->objectID;
        duration = share->duration;
        msg_id = share->msg_id;
        gid = share->gid;
        msg_mtime = share->msg_mtime;
        isReceiveFile = share->isReceiveFile;
        toUK = share->toUK;
        avatarUrl = share->avatarUrl;
        uname = share->uname;
        parent_id = share->parent_id;
        parent_path = share->parent_path;
        month = share->month;
        file_type = share->file_type;
    }
    return *this;
}

std::optional<QString> ShareCacheFileMetaModel::getSharePath() const
{
    // Absent texts are written as empty ones.
    if (!shareId.isEmpty()) {
        QString path = QStringLiteral("/shareid=%1&uk=%2").arg(shareId, shareUK);
        if (fid != 0) {
            path += QStringLiteral("&fid=%1").arg(fid);
        }
        if (!secretKey.isEmpty()) {
            path += QStringLiteral("&privateKey=%1").arg(secretKey);
        }
        return path;
    }
    if (!albumId.isEmpty()) {
        return QStringLiteral("/albumid=%1&uk=%2").arg(albumId, shareUK);
    }
    if (!msg_id.isEmpty()) {
        if (!gid.isEmpty()) {
            return QStringLiteral("/msgid=%1&uk=%2&groupid=%3").arg(msg_id, shareUK, gid);
        }
        return QStringLiteral("/msgid=%1&uk=%2&to_uk=%3").arg(msg_id, shareUK, toUK);
    }
    return std::nullopt;
}

ShareCacheFileMetaModel::ShareType ShareCacheFileMetaModel::shareModelType() const
{
    if (!sessionID.isEmpty()) {
        return ShareType::Session;
    }
    if (!shareId.isEmpty()) {
        return ShareType::Link;
    }
    if (!albumId.isEmpty()) {
        return ShareType::Album;
    }
    if (!msg_id.isEmpty()) {
        return ShareType::Message;
    }
    return ShareType::None;
}

bool ShareCacheFileMetaModel::isDownloadTransType() const
{
    return shareModelType() != ShareType::None || CacheFileMetaModel::isDownloadTransType();
}

QVariant ShareCacheFileMetaModel::shareKey() const
{
    if (shareModelType() == ShareType::Message) {
        return QString(msg_id + QString::number(fid));
    }
    return QVariant::fromValue<quint64>(fid);
}

CacheFileMetaModel& ShareDescriptionFileModel::constructWithCacheMeta(const CacheFileMetaModel& other)
{
    ShareCacheFileMetaModel::constructWithCacheMeta(other);
    if (const auto* description = dynamic_cast<const ShareDescriptionFileModel*>(&other)) {
        shareUserAvatarUrl = description->shareUserAvatarUrl;
        shareUserName = description->shareUserName;
        shareDescription = description->shareDescription;
        shareFileCount = description->shareFileCount;
        isReceiveFile = description->isReceiveFile;
        shareMemberCount = description->shareMemberCount;
    }
    return *this;
}

std::optional<QString> ShareDescriptionFileModel::getSharePath() const
{
    if (shareModelType() != ShareType::Session) {
        return ShareCacheFileMetaModel::getSharePath();
    }
    return QStringLiteral("/sessionid=%1&objectid=%2&uk=%3&fid=%4&isreceive=%5")
        .arg(sessionID, objectID, shareUK, QString::number(fid), QString::number(isReceiveFile));
}
