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

void VideoCreationFileModel::encodeWith(platform::KeyedArchiver& archiver) const
{
    archiver.encode(QStringLiteral("videoID"), textOrAbsent(videoID));
    archiver.encode(QStringLiteral("themeID"), textOrAbsent(themeID));
    archiver.encode(QStringLiteral("musicID"), textOrAbsent(musicID));
    archiver.encode(NetImagesKey, netImages_);
    archiver.encode(LocalImagesKey, localImages_);
    archiver.encode(QStringLiteral("createTime"), archiveDate(createTime));
    archiver.encode(QStringLiteral("modifyTime"), archiveDate(modifyTime));
    archiver.encode(QStringLiteral("videoStatus"), static_cast<int>(videoStatus));
    archiver.encode(QStringLiteral("transReason"), static_cast<int>(transReason));
    archiver.encode(QStringLiteral("createType"), static_cast<int>(createType));
}

void VideoCreationFileModel::decodeWith(const platform::KeyedUnarchiver& unarchiver)
{
    videoID = archiveText(unarchiver.decode(QStringLiteral("videoID")));
    themeID = archiveText(unarchiver.decode(QStringLiteral("themeID")));
    musicID = archiveText(unarchiver.decode(QStringLiteral("musicID")));
    // A missing list decodes as an empty one that can still be added to.
    netImages_ = unarchiver.decode(NetImagesKey).toList();
    localImages_ = unarchiver.decode(LocalImagesKey).toStringList();
    createTime = unarchiveDate(unarchiver.decode(QStringLiteral("createTime")));
    modifyTime = unarchiveDate(unarchiver.decode(QStringLiteral("modifyTime")));
    videoStatus = static_cast<VideoStatus>(unarchiver.decode(QStringLiteral("videoStatus")).toInt());
    transReason = static_cast<TransReason>(unarchiver.decode(QStringLiteral("transReason")).toInt());
    createType = static_cast<VideoCreateType>(unarchiver.decode(QStringLiteral("createType")).toInt());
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

void VideoModel::encodeWith(platform::KeyedArchiver& archiver) const
{
    VideoCreationFileModel::encodeWith(archiver);
    archiver.encode(QStringLiteral("fsID"), textOrAbsent(fsID));
    archiver.encode(QStringLiteral("md5"), textOrAbsent(md5));
    archiver.encode(QStringLiteral("desc"), textOrAbsent(desc));
    archiver.encode(QStringLiteral("shorturl"), textOrAbsent(shorturl));
    archiver.encode(QStringLiteral("tags"), tags);
    archiver.encode(QStringLiteral("misStatus"), misStatus);
    archiver.encode(QStringLiteral("likeCount"), likeCount);
    archiver.encode(QStringLiteral("playCount"), playCount);
    archiver.encode(QStringLiteral("thumbnail"), textOrAbsent(thumbnail));
    archiver.encode(QStringLiteral("coverDlink"), textOrAbsent(coverDlink));
    archiver.encode(QStringLiteral("coverMD5"), textOrAbsent(coverMD5));
    archiver.encode(QStringLiteral("coverWidth"), coverWidth);
    archiver.encode(QStringLiteral("coverHeight"), coverHeight);
    archiver.encode(QStringLiteral("uk"), textOrAbsent(uk));
    archiver.encode(QStringLiteral("nickName"), textOrAbsent(nickName));
    archiver.encode(QStringLiteral("avatarUrl"), textOrAbsent(avatarUrl));
    archiver.encode(QStringLiteral("liked"), liked);
}

void VideoModel::decodeWith(const platform::KeyedUnarchiver& unarchiver)
{
    VideoCreationFileModel::decodeWith(unarchiver);
    const auto text = [&](const char* key) { return archiveText(unarchiver.decode(QLatin1String(key))); };
    const auto number = [&](const char* key) { return unarchiver.decode(QLatin1String(key)).toInt(); };
    fsID = text("fsID");
    md5 = text("md5");
    desc = text("desc");
    shorturl = text("shorturl");
    tags = unarchiver.decode(QStringLiteral("tags")).toStringList();
    misStatus = number("misStatus");
    likeCount = number("likeCount");
    playCount = number("playCount");
    thumbnail = text("thumbnail");
    coverDlink = text("coverDlink");
    coverMD5 = text("coverMD5");
    coverWidth = number("coverWidth");
    coverHeight = number("coverHeight");
    uk = text("uk");
    nickName = text("nickName");
    avatarUrl = text("avatarUrl");
    liked = unarchiver.decode(QStringLiteral("liked")).toBool();
}

namespace {
// Archives name their classes; these are the names stored files carry.
const bool archivesRegistered = [] {
    platform::registerArchivableClass<VideoCreationFileModel>(QStringLiteral("VideoCreationFileModel"));
    platform::registerArchivableClass<VideoModel>(QStringLiteral("VideoModel"));
    return true;
}();
} // namespace
