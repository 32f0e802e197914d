#include "core/service/video_models.h"

#include "core/data/hot_resource_model.h"
#include "core/data/video_creation_file_model.h"
#include "core/util/object_helper.h"

#include <limits>

namespace {

constexpr int UnknownServiceState = 11;
/// A cover side beyond this is no picture's: it reads as unknown, as a missing one does.
constexpr int MaxCoverSide = 16384;
/// The service keeps descriptions of 30 characters; a longer text than this is no description of it.
constexpr qsizetype MaxDescriptionLength = 1000;
/// Tags are short titles of the service's catalogue; a longer text than this is no tag and is dropped.
constexpr qsizetype MaxTagLength = 100;
/// The feed shows two lines of tags; beyond this many the rest are dropped.
constexpr qsizetype MaxTags = 100;

QString textOr(const std::optional<QString>& text)
{
    return text.value_or(QString());
}

} // namespace

Date VideoRequestModel::dateFor(const QString& key) const
{
    const QVariant value = attributeForKey(key);
    bool ok = false;
    double seconds = 0;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        seconds = value.toDouble(&ok);
        break;
    case QMetaType::QString:
        seconds = value.toString().trimmed().toDouble(&ok);
        break;
    default:
        break;
    }
    return dateFromSeconds(ok ? seconds : 0);
}

std::optional<QString> VideoRequestModel::desc() const
{
    auto text = stringValueForKey("desc");
    return text && text->size() <= MaxDescriptionLength ? text : std::nullopt;
}

int VideoRequestModel::coverSide(const QString& key) const
{
    auto cover = dictionaryValueForKey("cover_info");
    if (!cover) {
        return 0;
    }
    BaseRequestModel reader;
    reader.setAttribute(cover->value(key), key);
    const int side = reader.intValueForKey(key);
    return side >= 0 && side <= MaxCoverSide ? side : 0;
}

int replyCount(const BaseRequestModel& reply, const QString& key)
{
    const std::int64_t count = longLongValueWithDefault(reply.attributeForKey(key));
    return count >= 0 && count <= std::numeric_limits<int>::max() ? static_cast<int>(count) : 0;
}

QStringList VideoRequestModel::tags() const
{
    QStringList texts;
    for (const QVariant& tag : arrayValueForKey("tags").value_or(QVariantList{})) {
        if (texts.size() == MaxTags) {
            break;
        }
        if (tag.typeId() == QMetaType::QString && tag.toString().size() <= MaxTagLength) {
            texts << tag.toString();
        }
    }
    return texts;
}

int ConvertUnit::convertVideoStatus(const VideoRequestModel& reply)
{
    const int state = reply.status();
    return state >= 1 && state <= 6 ? state + 4 : UnknownServiceState;
}

std::shared_ptr<VideoModel> ConvertUnit::convertVideoModelByRequestModel(const VideoRequestModel& reply)
{
    auto video = std::make_shared<VideoModel>();
    video->videoID = textOr(reply.videoID());
    video->themeID = textOr(reply.themeID());
    video->musicID = textOr(reply.musicID());
    video->setNetImagesArray(reply.imgFids().value_or(QVariantList{}));
    video->modifyTime = reply.mtime();
    video->createTime = reply.ctime();
    video->videoStatus = static_cast<VideoStatus>(convertVideoStatus(reply));
    video->fsID = textOr(reply.fsID());
    video->md5 = textOr(reply.md5());
    video->desc = textOr(reply.desc());
    video->thumbnail = textOr(reply.thumbnail());
    video->shorturl = textOr(reply.shorturl());
    video->coverDlink = textOr(reply.coverDlink());
    video->coverMD5 = textOr(reply.coverMD5());
    video->tags = reply.tags();
    video->likeCount = reply.likeCount();
    video->playCount = reply.playCount();
    video->liked = reply.liked();
    video->uk = textOr(reply.uk());
    video->nickName = textOr(reply.nickName());
    video->avatarUrl = textOr(reply.avatarUrl());
    video->coverWidth = reply.coverW();
    video->misStatus = reply.misStatus();
    video->coverHeight = reply.coverH();
    return video;
}

HotResourceModel ConvertUnit::convertHotResourceModelByRequestModel(const HotResourceInfoModel& reply)
{
    HotResourceModel model;
    model.ID = textOr(reply.ID());
    model.title = textOr(reply.title());
    model.desc = textOr(reply.desc());
    model.url = textOr(reply.url());
    model.logoUrl = textOr(reply.logoUrl());
    model.originalUrl = textOr(reply.originalUrl());
    model.type = reply.type();
    return model;
}
