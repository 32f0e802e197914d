#include "core/data/video_creation_file_model.h"

#include "core/data/trans_file_model.h"

#include <QDateTime>

#include <charconv>

namespace {

const QString NetImagesKey = QStringLiteral("netImagesArray");
const QString LocalImagesKey = QStringLiteral("localImagesArray");
const QString LocalPrefix = QStringLiteral("local_");

QVariant archiveDate(const std::optional<Date>& date)
{
    if (!date) {
        return {};
    }
    return QDateTime::fromMSecsSinceEpoch(qRound64(secondsOf(*date) * 1000.0), Qt::UTC);
}

std::optional<Date> unarchiveDate(const QVariant& value)
{
    if (!value.isValid() || value.isNull()) {
        return std::nullopt;
    }
    if (value.typeId() == QMetaType::QDateTime) {
        return dateFromSeconds(static_cast<double>(value.toDateTime().toMSecsSinceEpoch()) / 1000.0);
    }
    bool ok = false;
    const double seconds = value.toDouble(&ok);
    return ok ? std::optional<Date>(dateFromSeconds(seconds)) : std::nullopt;
}

QString archiveText(const QVariant& value)
{
    return value.isValid() && !value.isNull() ? value.toString() : QString();
}

QVariant textOrAbsent(const QString& text)
{
    return text.isNull() ? QVariant() : QVariant(text);
}

} // namespace

VideoCreationFileModel::VideoCreationFileModel() : videoID(newLocalVideoId()) {}

VideoCreationFileModel::VideoCreationFileModel(const VideoCreationFileModel& other)
    : videoID(other.videoID), themeID(other.themeID), musicID(other.musicID), createTime(other.createTime),
      modifyTime(other.modifyTime), videoStatus(other.videoStatus), transReason(other.transReason),
      createType(other.createType), netImages_(other.netImages_), localImages_(other.localImages_)
{}

std::shared_ptr<VideoCreationFileModel> VideoCreationFileModel::copy() const
{
    return std::shared_ptr<VideoCreationFileModel>(new VideoCreationFileModel(*this));
}

QString VideoCreationFileModel::newLocalVideoId()
{
    // The shortest text that reads back as the same double keeps the fraction, so that two tasks made
    // close together get different ids.
    const double seconds = secondsOf(dateNow());
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed);
    return LocalPrefix + QString::fromLatin1(buffer, static_cast<int>(result.ptr - buffer));
}

void VideoCreationFileModel::setNetImagesArray(const QVariantList& images)
{
    netImages_ = images;
    notify({NetImagesKey, ImagesChange::Kind::Setting, -1});
}

void VideoCreationFileModel::insertNetImage(int index, const QVariant& image)
{
    netImages_.insert(index, image);
    notify({NetImagesKey, ImagesChange::Kind::Insertion, index});
}

void VideoCreationFileModel::removeNetImage(int index)
{
    netImages_.removeAt(index);
    notify({NetImagesKey, ImagesChange::Kind::Removal, index});
}

void VideoCreationFileModel::replaceNetImage(int index, const QVariant& image)
{
    netImages_[index] = image;
    notify({NetImagesKey, ImagesChange::Kind::Replacement, index});
}

void VideoCreationFileModel::setLocalImagesArray(const QStringList& images)
{
    localImages_ = images;
    notify({LocalImagesKey, ImagesChange::Kind::Setting, -1});
}

void VideoCreationFileModel::insertLocalImage(int index, const QString& image)
{
    localImages_.insert(index, image);
    notify({LocalImagesKey, ImagesChange::Kind::Insertion, index});
}

void VideoCreationFileModel::removeLocalImage(int index)
{
    localImages_.removeAt(index);
    notify({LocalImagesKey, ImagesChange::Kind::Removal, index});
}

void VideoCreationFileModel::replaceLocalImage(int index, const QString& image)
{
    localImages_[index] = image;
    notify({LocalImagesKey, ImagesChange::Kind::Replacement, index});
}

platform::Connection VideoCreationFileModel::observeImages(ImagesObserver observer)
{
    auto link = std::make_shared<platform::detail::Link>();
    std::lock_guard lock(observersMutex_);
    std::erase_if(observers_, [](const Observer& entry) { return !entry.link->alive(); });
    observers_.push_back({link, std::make_shared<ImagesObserver>(std::move(observer))});
    return platform::Connection(link);
}

void VideoCreationFileModel::notify(const ImagesChange& change)
{
    std::vector<Observer> observers;
    {
        std::lock_guard lock(observersMutex_);
        observers = observers_;
    }
    for (const Observer& observer : observers) {
        observer.link->invoke([&] { (*observer.call)(change); });
    }
}

std::shared_ptr<TransFileModel> VideoCreationFileModel::convertToTransFile() const
{
    auto transfer = std::make_shared<TransFileModel>();
    transfer->associateID = videoID;
    return transfer;
}

bool VideoCreationFileModel::isLocalVideoID() const
{
    return videoID.startsWith(LocalPrefix);
}

bool VideoCreationFileModel::isCreateFailVideo() const
{
    switch (videoStatus) {
    case VideoStatus::ServiceFailed:
    case VideoStatus::ServiceFailedOther:
    case VideoStatus::ServiceFailedNoSpace:
    case VideoStatus::ServiceUnknown:
    case VideoStatus::LocalFailed:
        return true;
    default:
        return false;
    }
}

QVariantMap VideoCreationFileModel::encode() const
{
    QVariantMap archive;
    archive.insert(QStringLiteral("videoID"), textOrAbsent(videoID));
    archive.insert(QStringLiteral("themeID"), textOrAbsent(themeID));
    archive.insert(QStringLiteral("musicID"), textOrAbsent(musicID));
    archive.insert(NetImagesKey, netImages_);
    archive.insert(LocalImagesKey, localImages_);
    archive.insert(QStringLiteral("createTime"), archiveDate(createTime));
    archive.insert(QStringLiteral("modifyTime"), archiveDate(modifyTime));
    archive.insert(QStringLiteral("videoStatus"), static_cast<int>(videoStatus));
    archive.insert(QStringLiteral("transReason"), static_cast<int>(transReason));
    archive.insert(QStringLiteral("createType"), static_cast<int>(createType));
    return archive;
}

void VideoCreationFileModel::decodeFields(const QVariantMap& archive)
{
    videoID = archiveText(archive.value(QStringLiteral("videoID")));
    themeID = archiveText(archive.value(QStringLiteral("themeID")));
    musicID = archiveText(archive.value(QStringLiteral("musicID")));
    // A missing list decodes as an empty one that can still be added to.
    netImages_ = archive.value(NetImagesKey).toList();
    localImages_ = archive.value(LocalImagesKey).toStringList();
    createTime = unarchiveDate(archive.value(QStringLiteral("createTime")));
    modifyTime = unarchiveDate(archive.value(QStringLiteral("modifyTime")));
    videoStatus = static_cast<VideoStatus>(archive.value(QStringLiteral("videoStatus")).toInt());
    transReason = static_cast<TransReason>(archive.value(QStringLiteral("transReason")).toInt());
    createType = static_cast<VideoCreateType>(archive.value(QStringLiteral("createType")).toInt());
}

std::shared_ptr<VideoCreationFileModel> VideoCreationFileModel::decode(const QVariantMap& archive)
{
    auto task = std::make_shared<VideoCreationFileModel>();
    task->decodeFields(archive);
    return task;
}

std::shared_ptr<VideoCreationFileModel> VideoModel::copy() const
{
    auto video = std::shared_ptr<VideoModel>(new VideoModel(*this));
    video->shorturl = QString();
    video->misStatus = 0;
    return video;
}

std::shared_ptr<VideoModel> VideoModel::copyVideo() const
{
    return std::static_pointer_cast<VideoModel>(copy());
}

QVariantMap VideoModel::encode() const
{
    QVariantMap archive = VideoCreationFileModel::encode();
    archive.insert(QStringLiteral("fsID"), textOrAbsent(fsID));
    archive.insert(QStringLiteral("md5"), textOrAbsent(md5));
    archive.insert(QStringLiteral("desc"), textOrAbsent(desc));
    archive.insert(QStringLiteral("shorturl"), textOrAbsent(shorturl));
    archive.insert(QStringLiteral("tags"), tags);
    archive.insert(QStringLiteral("misStatus"), misStatus);
    archive.insert(QStringLiteral("likeCount"), likeCount);
    archive.insert(QStringLiteral("playCount"), playCount);
    archive.insert(QStringLiteral("thumbnail"), textOrAbsent(thumbnail));
    archive.insert(QStringLiteral("coverDlink"), textOrAbsent(coverDlink));
    archive.insert(QStringLiteral("coverMD5"), textOrAbsent(coverMD5));
    archive.insert(QStringLiteral("coverWidth"), coverWidth);
    archive.insert(QStringLiteral("coverHeight"), coverHeight);
    archive.insert(QStringLiteral("uk"), textOrAbsent(uk));
    archive.insert(QStringLiteral("nickName"), textOrAbsent(nickName));
    archive.insert(QStringLiteral("avatarUrl"), textOrAbsent(avatarUrl));
    archive.insert(QStringLiteral("liked"), liked);
    return archive;
}

std::shared_ptr<VideoModel> VideoModel::decode(const QVariantMap& archive)
{
    auto video = std::make_shared<VideoModel>();
    video->decodeFields(archive);
    video->fsID = archiveText(archive.value(QStringLiteral("fsID")));
    video->md5 = archiveText(archive.value(QStringLiteral("md5")));
    video->desc = archiveText(archive.value(QStringLiteral("desc")));
    video->shorturl = archiveText(archive.value(QStringLiteral("shorturl")));
    video->tags = archive.value(QStringLiteral("tags")).toStringList();
    video->misStatus = archive.value(QStringLiteral("misStatus")).toInt();
    video->likeCount = archive.value(QStringLiteral("likeCount")).toInt();
    video->playCount = archive.value(QStringLiteral("playCount")).toInt();
    video->thumbnail = archiveText(archive.value(QStringLiteral("thumbnail")));
    video->coverDlink = archiveText(archive.value(QStringLiteral("coverDlink")));
    video->coverMD5 = archiveText(archive.value(QStringLiteral("coverMD5")));
    video->coverWidth = archive.value(QStringLiteral("coverWidth")).toInt();
    video->coverHeight = archive.value(QStringLiteral("coverHeight")).toInt();
    video->uk = archiveText(archive.value(QStringLiteral("uk")));
    video->nickName = archiveText(archive.value(QStringLiteral("nickName")));
    video->avatarUrl = archiveText(archive.value(QStringLiteral("avatarUrl")));
    video->liked = archive.value(QStringLiteral("liked")).toBool();
    return video;
}
