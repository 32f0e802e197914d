#include "core/transfer/cache_manager.h"

#include "core/transfer/image_thumb_operation.h"
#include "core/transfer/video_down_operation.h"

#include "core/account/jx_account_manage.h"
#include "core/data/cache_file_meta_model.h"
#include "core/data/hot_resource_model.h"
#include "core/data/video_creation_file_model.h"
#include "core/network/base_request_model.h"
#include "core/network/network_state.h"
#include "core/service/http_facade.h"
#include "core/service/service_identity.h"
#include "core/util/device_facts.h"
#include "core/util/file_helper.h"

#include "platform/device/device_profile.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/log.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/registry.h"
#include "platform/storage/atomic_file.h"
#include "platform/storage/json.h"
#include "platform/storage/sandbox.h"
#include "platform/ui/web_image_loader.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <algorithm>
#include <mutex>

namespace {

constexpr const char* ArchiveClassName = "CacheArchive";
constexpr const char* ArchiveSuffix = ".archiver";
constexpr const char* HotListName = "hotList";
constexpr const char* HotResourceName = "hotResource";
constexpr const char* TagPrefix = "tag_";
constexpr const char* PublishPrefix = "publishVideo_";
constexpr const char* VideoInfoKey = "videoInfo";
constexpr const char* VideoListKey = "videolist";
constexpr const char* ResourceListKey = "resourcelist";
constexpr const char* ListKey = "list";
constexpr double BytesPerMegabyte = 1024.0 * 1024.0;

/// The root of every archive file: one value under one key. Decoding keeps the fields, so that the
/// reader takes what it expects under the key it knows.
class ArchiveRoot final : public platform::Archivable {
public:
    ArchiveRoot() = default;
    ArchiveRoot(QString key, CacheManager::ArchiveValue value) : key_(std::move(key)), value_(std::move(value)) {}

    QString archiveClassName() const override { return QString::fromLatin1(ArchiveClassName); }

    void encodeWith(platform::KeyedArchiver& archiver) const override
    {
        if (const auto* object = std::get_if<std::shared_ptr<platform::Archivable>>(&value_)) {
            archiver.encodeObject(key_, object->get());
        } else if (const auto* objects = std::get_if<CacheManager::Objects>(&value_)) {
            archiver.encodeObjects(key_, *objects);
        } else {
            archiver.encode(key_, std::get<QVariant>(value_));
        }
    }

    void decodeWith(const platform::KeyedUnarchiver& unarchiver) override { fields_ = unarchiver; }

    const std::optional<platform::KeyedUnarchiver>& fields() const { return fields_; }

private:
    QString key_;
    CacheManager::ArchiveValue value_;
    std::optional<platform::KeyedUnarchiver> fields_;
};

void registerClasses()
{
    static std::once_flag once;
    std::call_once(once, [] { platform::registerArchivableClass<ArchiveRoot>(QString::fromLatin1(ArchiveClassName)); });
}

/// The classes an archive may hold; anything else reads as absent.
bool isModelClass(const QString& name)
{
    return name == QLatin1String("VideoModel") || name == QLatin1String("HotResourceModel");
}

bool holdsOnlyModels(const QVariant& stored)
{
    if (stored.metaType() == QMetaType::fromType<platform::TypedObject>()) {
        return isModelClass(stored.value<platform::TypedObject>().className);
    }
    if (stored.metaType().id() == QMetaType::QVariantList) {
        const QVariantList list = stored.toList();
        return std::all_of(list.begin(), list.end(), [](const QVariant& item) {
            return item.metaType() == QMetaType::fromType<platform::TypedObject>() &&
                   isModelClass(item.value<platform::TypedObject>().className);
        });
    }
    return false;
}

std::optional<QString> documentsChild(const QString& name)
{
    auto path = platform::joinName(platform::Sandbox::current().documents(), name);
    return path ? std::optional<QString>(*path) : std::nullopt;
}

QString storageFile(const QString& fileName)
{
    return QDir(CacheManager::publicStoragePath()).filePath(fileName);
}

std::optional<QString> accuseListPath()
{
    const auto user = CacheManager::userDateStoragePath();
    if (!user) {
        return std::nullopt;
    }
    QDir().mkpath(*user);
    return QDir(*user).filePath(QStringLiteral("accuseList") + QLatin1String(ArchiveSuffix));
}

template <class T> CacheManager::Objects asObjects(const std::vector<std::shared_ptr<T>>& list)
{
    CacheManager::Objects objects;
    objects.reserve(list.size());
    for (const auto& item : list) {
        if (item) {
            objects.push_back(item);
        }
    }
    return objects;
}

template <class T> std::optional<std::vector<std::shared_ptr<T>>> readList(const QString& path, const QString& key)
{
    const auto value = CacheManager::readFromArchiver(path, key);
    const auto* objects = value ? std::get_if<CacheManager::Objects>(&*value) : nullptr;
    const auto* loose = value ? std::get_if<QVariant>(&*value) : nullptr;
    if (loose && loose->metaType().id() == QMetaType::QVariantList && loose->toList().isEmpty()) {
        return std::vector<std::shared_ptr<T>>{}; // an empty list carries no class
    }
    if (!objects) {
        return std::nullopt;
    }
    std::vector<std::shared_ptr<T>> list;
    for (const auto& object : *objects) {
        if (auto typed = std::dynamic_pointer_cast<T>(object)) {
            list.push_back(std::move(typed));
        }
    }
    return list;
}

ui::Image imageOf(const QImage& pixels)
{
    return pixels.isNull() ? ui::Image() : ui::Image(pixels, platform::DeviceProfile::current().screenScale());
}

bool removeFile(const QString& path)
{
    return QFile::exists(path) && QFile::remove(path);
}

} // namespace

CacheManager::CacheManager()
    : thumbnailImageQueue_(QStringLiteral("thumbnailImageQueue"), ThumbnailQueueWidth),
      downQueue_(QStringLiteral("downQueue"), 1)
{
    HTTPFacade::sharedHttpFacade(); // made first, so that it ends after the operations that it still cancels
    registerClasses();
    addNotification();
}

CacheManager::~CacheManager()
{
    observers_.clear();
    life_.reset();
    thumbnailImageQueue_.cancelAll();
    downQueue_.cancelAll();
}

CacheManager& CacheManager::sharedCacheManager()
{
    return platform::shared<CacheManager>();
}

void CacheManager::addNotification()
{
    if (!observers_.empty()) {
        return;
    }
    auto& center = platform::NotificationCenter::defaultCenter();
    observers_.push_back(center.addObserver(QString::fromLatin1(ZQUserLoginOutNotification),
                                            [this](const platform::Notification&) { handleApplogOut(); }));
    observers_.push_back(center.addObserver(QString::fromLatin1(ZQNetworkWifiSwitch),
                                            [this](const platform::Notification&) { handleWifiChanged(); }));
}

// Folders.

void CacheManager::createCacheFolder()
{
    const auto folder = CacheFileMetaModel::cachePath();
    if (!folder) {
        return;
    }
    QDir().mkpath(*folder);
    ICloudPatch::addSkipBackupAttributeToItemAtURL(QUrl::fromLocalFile(*folder));
}

void CacheManager::installAccountHooks()
{
    auto& hooks = JXAccountManage::hooks();
    hooks.createUserCacheFolders = [] {
        createCacheFolder();
        (void)avatarCachePath();
    };
    // Without a user the avatar has no folder of its own; nothing is kept then.
    hooks.avatarCachePath = [] { return avatarCachePath().value_or(platform::Sandbox::current().temporary()); };
}

std::optional<QString> CacheManager::userDateStoragePath()
{
    const auto user = ServiceIdentity::shared().currentUserId();
    return user && !user->isEmpty() ? documentsChild(*user) : std::nullopt;
}

std::optional<QString> CacheManager::avatarCachePath()
{
    const auto user = userDateStoragePath();
    if (!user) {
        return std::nullopt;
    }
    const QString folder = QDir(*user).filePath(QStringLiteral("AvatarCache"));
    QDir().mkpath(folder);
    return folder;
}

QString CacheManager::publicStoragePath()
{
    const QString folder = QDir(platform::Sandbox::current().documents()).filePath(QStringLiteral("storage"));
    QDir().mkpath(folder);
    return folder;
}

// Archives.

QString CacheManager::archiveFileName(const QString& prefix, const QString& name)
{
    QString escaped;
    const QByteArray utf8 = name.toUtf8();
    for (const char byte : utf8) {
        const auto c = static_cast<unsigned char>(byte);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '_' || c == '.';
        escaped += plain ? QString(QChar(c)) : QStringLiteral("%%1").arg(c, 2, 16, QChar('0')).toUpper();
    }
    if (prefix.isEmpty()) {
        // A record's name must not be taken for a list: the fixed names and the prefixed families.
        const bool taken = escaped == QLatin1String(HotListName) || escaped == QLatin1String(HotResourceName) ||
                           escaped.startsWith(QLatin1String(TagPrefix)) ||
                           escaped.startsWith(QLatin1String(PublishPrefix)) || escaped.isEmpty();
        if (taken && !escaped.isEmpty()) {
            const auto first = static_cast<unsigned char>(escaped.at(0).toLatin1());
            escaped = QStringLiteral("%%1").arg(first, 2, 16, QChar('0')).toUpper() + escaped.mid(1);
        } else if (escaped.isEmpty()) {
            escaped = QStringLiteral("%00");
        }
    }
    return prefix + escaped + QLatin1String(ArchiveSuffix);
}

void CacheManager::saveToArchiver(const ArchiveValue& value, const QString& path, const QString& key)
{
    registerClasses();
    const ArchiveRoot root(key, value);
    // The feeds show what they fetched all the same; only the next launch starts without this copy.
    if (auto written = platform::archiveObjectToFile(path, root); !written) {
        platform::logWarning("transfer",
                             QStringLiteral("a cached feed list could not be stored: %1").arg(written.error().message));
    }
}

std::optional<CacheManager::ArchiveValue> CacheManager::readFromArchiver(const QString& path, const QString& key)
{
    registerClasses();
    if (QFileInfo(path).size() <= 0) {
        return std::nullopt;
    }
    const auto object = platform::unarchiveObjectFromFile(path);
    const auto root = object ? std::dynamic_pointer_cast<ArchiveRoot>(*object) : nullptr;
    if (!root || !root->fields() || !root->fields()->contains(key)) {
        return std::nullopt;
    }
    const auto& fields = *root->fields();
    const QVariant stored = fields.decode(key);
    if (stored.metaType() == QMetaType::fromType<platform::TypedObject>()) {
        if (!holdsOnlyModels(stored)) {
            return std::nullopt;
        }
        auto decoded = fields.decodeObject(key);
        return decoded ? std::optional<ArchiveValue>(decoded) : std::nullopt;
    }
    if (stored.metaType().id() == QMetaType::QVariantList && !stored.toList().isEmpty() &&
        stored.toList().front().metaType() == QMetaType::fromType<platform::TypedObject>()) {
        if (!holdsOnlyModels(stored)) {
            return std::nullopt;
        }
        return ArchiveValue(fields.decodeObjects(key));
    }
    return ArchiveValue(stored);
}

void CacheManager::saveVideoInfoWith(const VideoModel& video)
{
    saveToArchiver(std::shared_ptr<platform::Archivable>(video.copyVideo()),
                   storageFile(archiveFileName(QString(), video.videoID)), QString::fromLatin1(VideoInfoKey));
}

std::shared_ptr<VideoModel> CacheManager::getVideoInfoWithVideoId(const QString& videoId)
{
    const auto value =
        readFromArchiver(storageFile(archiveFileName(QString(), videoId)), QString::fromLatin1(VideoInfoKey));
    const auto* object = value ? std::get_if<std::shared_ptr<platform::Archivable>>(&*value) : nullptr;
    return object ? std::dynamic_pointer_cast<VideoModel>(*object) : nullptr;
}

void CacheManager::saveHotListWith(const VideoList& list)
{
    saveToArchiver(asObjects(list), storageFile(QLatin1String(HotListName) + QLatin1String(ArchiveSuffix)),
                   QString::fromLatin1(VideoListKey));
}

std::optional<CacheManager::VideoList> CacheManager::getHotList()
{
    return readList<VideoModel>(storageFile(QLatin1String(HotListName) + QLatin1String(ArchiveSuffix)),
                                QString::fromLatin1(VideoListKey));
}

void CacheManager::saveHotResourceWith(const ResourceList& list)
{
    saveToArchiver(asObjects(list), storageFile(QLatin1String(HotResourceName) + QLatin1String(ArchiveSuffix)),
                   QString::fromLatin1(ResourceListKey));
}

std::optional<CacheManager::ResourceList> CacheManager::getHotResource()
{
    return readList<HotResourceModel>(storageFile(QLatin1String(HotResourceName) + QLatin1String(ArchiveSuffix)),
                                      QString::fromLatin1(ResourceListKey));
}

void CacheManager::saveListInfoOfTag(const QString& tag, const VideoList& list)
{
    saveToArchiver(asObjects(list), storageFile(archiveFileName(QLatin1String(TagPrefix), tag)),
                   QString::fromLatin1(ListKey));
}

std::optional<CacheManager::VideoList> CacheManager::getListInfoOfTagWith(const QString& tag)
{
    return readList<VideoModel>(storageFile(archiveFileName(QLatin1String(TagPrefix), tag)),
                                QString::fromLatin1(ListKey));
}

void CacheManager::savePublishVideoWith(const VideoList& list, const QString& uk)
{
    saveToArchiver(asObjects(list), storageFile(archiveFileName(QLatin1String(PublishPrefix), uk)),
                   QString::fromLatin1(ListKey));
}

std::optional<CacheManager::VideoList> CacheManager::getPublishVideoWith(const QString& uk)
{
    return readList<VideoModel>(storageFile(archiveFileName(QLatin1String(PublishPrefix), uk)),
                                QString::fromLatin1(ListKey));
}

void CacheManager::deletePublishVideoWith(const QString& videoId, const QString& uk)
{
    VideoList list = getPublishVideoWith(uk).value_or(VideoList{});
    const auto found =
        std::find_if(list.begin(), list.end(), [&](const auto& video) { return video->videoID == videoId; });
    if (found != list.end()) {
        list.erase(found);
    }
    savePublishVideoWith(list, uk);
}

void CacheManager::saveAccuseVideoIdList(const QStringList& ids)
{
    if (const auto path = accuseListPath()) {
        saveToArchiver(QVariant(ids), *path, QString::fromLatin1(ListKey));
    }
}

std::optional<QStringList> CacheManager::getAccuseVideoIdList()
{
    const auto path = accuseListPath();
    const auto value = path ? readFromArchiver(*path, QString::fromLatin1(ListKey)) : std::nullopt;
    const auto* loose = value ? std::get_if<QVariant>(&*value) : nullptr;
    if (!loose || loose->metaType().id() != QMetaType::QVariantList) {
        return std::nullopt;
    }
    QStringList ids;
    for (const QVariant& id : loose->toList()) {
        if (id.metaType().id() == QMetaType::QString) {
            ids.append(id.toString());
        }
    }
    return ids;
}

void CacheManager::addAccuseVideoIdWith(const QString& videoId)
{
    QStringList ids = getAccuseVideoIdList().value_or(QStringList{});
    ids.append(videoId);
    saveAccuseVideoIdList(ids);
}

bool CacheManager::isAccuseVideoWith(const QString& videoId)
{
    return !videoId.isEmpty() && getAccuseVideoIdList().value_or(QStringList{}).contains(videoId);
}

// Images of cloud files.

void CacheManager::getFileThumbImageWithFileMeta(const std::shared_ptr<CacheFileMetaModel>& file, float width,
                                                 float height, const QString& localPath, bool fullScreen,
                                                 ImageCompletion completion)
{
    if (!completion) {
        completion = [](const ui::Image&) {};
    }
    if (QFileInfo::exists(localPath)) {
        // Decoding stays off the main thread; a file that does not decode is removed, to be fetched again.
        std::weak_ptr<int> life = life_;
        platform::globalQueue().async([localPath, completion, life] {
            const QImage pixels(localPath);
            if (pixels.isNull()) {
                QFile::remove(localPath);
            }
            const ui::Image image = imageOf(pixels);
            platform::mainQueue().async([completion, image, life] {
                if (life.lock()) {
                    completion(image);
                }
            });
        });
        return;
    }
    if (auto found = thumbnailImageDic_.find(localPath); found != thumbnailImageDic_.end()) {
        if (found->second.model != file) {
            found->second.waiting.push_back(std::move(completion));
        }
        return;
    }
    auto operation = std::make_shared<ImageThumbOperation>();
    operation->setFileMeta(file);
    operation->setIsFullScreenThumb(fullScreen);
    operation->setWidth(width);
    operation->setHeight(height);
    operation->setQuality(ThumbnailQuality);
    operation->setLocalPath(localPath);
    operation->setPriority(platform::Operation::Priority::VeryHigh);
    std::weak_ptr<int> life = life_;
    const ImageThumbOperation* key = operation.get();
    operation->setDoneblock([this, life, localPath, key](const RequestResult& result, RequestTag) {
        if (!life.lock()) {
            return;
        }
        const auto model = result.model();
        imageRequestEnded(localPath, key, imageOf(model ? model->attributeForKey("image").value<QImage>() : QImage()));
    });
    // A cancelled operation reports nothing: its waiters learn of it here, and the path can load again.
    operation->setCompletion([this, life, localPath, key] {
        platform::mainQueue().async([this, life, localPath, key] {
            if (life.lock()) {
                imageRequestEnded(localPath, key, ui::Image());
            }
        });
    });
    thumbnailImageDic_.emplace(localPath, ImageRequest{file, {std::move(completion)}, operation});
    thumbnailImageQueue_.addOperation(operation);
}

void CacheManager::imageRequestEnded(const QString& localPath, const ImageThumbOperation* operation,
                                     const ui::Image& image)
{
    const auto found = thumbnailImageDic_.find(localPath);
    if (found == thumbnailImageDic_.end() || found->second.operation.get() != operation) {
        return; // reported already, or a newer request for the path
    }
    const std::vector<ImageCompletion> waiting = std::move(found->second.waiting);
    thumbnailImageDic_.erase(found);
    for (const auto& completion : waiting) {
        completion(image);
    }
}

void CacheManager::getFileFullScreenWithFileMeta(const std::shared_ptr<CacheFileMetaModel>& file,
                                                 ImageCompletion completion)
{
    const auto path = file ? file->localFullScreenPath() : std::nullopt;
    if (!path) {
        platform::mainQueue().async([completion] {
            if (completion) {
                completion(ui::Image());
            }
        });
        return;
    }
    const auto side = static_cast<float>(ImageThumbOperation::fullScreenSidePixels());
    getFileThumbImageWithFileMeta(file, side, side, *path, true, std::move(completion));
}

void CacheManager::cancelMatching(const std::function<bool(const ImageThumbOperation&)>& matches, bool firstOnly)
{
    for (const auto& operation : thumbnailImageQueue_.operations()) {
        const auto thumb = std::dynamic_pointer_cast<ImageThumbOperation>(operation);
        if (thumb && !thumb->isCancelled() && thumb->isFullScreenThumb() && matches(*thumb)) {
            thumb->cancel();
            if (firstOnly) {
                return;
            }
        }
    }
}

void CacheManager::cancelFullScreenRequest()
{
    cancelMatching([](const ImageThumbOperation&) { return true; }, false);
}

void CacheManager::cancelFullScreenRequest(const CacheFileMetaModel& file)
{
    const auto wanted = file.localFullPath();
    cancelMatching(
        [&](const ImageThumbOperation& operation) {
            return operation.fileMeta() && operation.fileMeta()->localFullPath() == wanted;
        },
        true);
}

// Video pre-downloads.

std::optional<QString> CacheManager::localVideoCachePath(const VideoModel& video)
{
    return VideoDownOperation::localVideoPathForModel(video);
}

std::optional<QString> CacheManager::localUrlCachePath(const QString& url)
{
    return VideoDownOperation::localVideoPathForUrl(url);
}

void CacheManager::discardCachedCopy(const QString& path, const QString& why)
{
    platform::logWarning("transfer", QStringLiteral("a cached video is removed: %1").arg(why));
    QFile::remove(path);
}

QString CacheManager::getVideoDownKey(const VideoModel* video, const QString& url)
{
    if (!url.isEmpty()) {
        return url;
    }
    return video && !video->videoID.isEmpty() ? video->videoID : QString("");
}

std::size_t CacheManager::queuedDownloadCount() const
{
    std::lock_guard lock(downLock_);
    return downVideoDic_.size();
}

void CacheManager::downVideoFromModel(const std::shared_ptr<VideoModel>& video, bool immediately)
{
    if (!video || !NetWorkUtility::wifiCheck()) {
        return;
    }
    if (immediately) {
        cancelVideoDowntask();
    }
    checkLocalVideo();
    const QString key = getVideoDownKey(video.get(), QString());
    {
        std::lock_guard lock(downLock_);
        if (!key.isEmpty() && downVideoDic_.count(key)) {
            return;
        }
    }
    addDownOperation(video, QString());
}

void CacheManager::downVideoFromUrl(const QString& url)
{
    if (!NetWorkUtility::wifiCheck()) {
        return;
    }
    cancelVideoDowntask();
    addDownOperation(nullptr, url);
}

void CacheManager::addDownOperation(const std::shared_ptr<VideoModel>& video, const QString& url)
{
    auto operation = std::make_shared<VideoDownOperation>();
    operation->setPriority(platform::Operation::Priority::Low);
    operation->setVideoModel(video);
    operation->setVideoUrl(url);
    operation->setTransStartBlock([](const QVariant&) {});
    operation->setTransProgressBlock([](std::int64_t, std::int64_t, std::int64_t) {});
    const QString key = getVideoDownKey(video.get(), url);
    std::weak_ptr<int> life = life_;
    const platform::Operation* identity = operation.get();
    operation->setTransDoneBlock([this, life, key, identity](const QVariant&, const QVariant&) {
        if (!life.lock()) {
            return;
        }
        std::lock_guard lock(downLock_);
        if (auto found = downVideoDic_.find(key); found != downVideoDic_.end() && found->second.get() == identity) {
            downVideoDic_.erase(found);
        }
    });
    {
        std::lock_guard lock(downLock_);
        downVideoDic_[key] = operation;
    }
    downQueue_.addOperation(operation);
}

void CacheManager::cancelVideoDowntask()
{
    downQueue_.cancelAll();
    std::lock_guard lock(downLock_);
    downVideoDic_.clear();
}

void CacheManager::deleteLocalCacheVideo(const VideoModel& video)
{
    const QString key = getVideoDownKey(&video, QString());
    std::shared_ptr<platform::Operation> operation;
    {
        std::lock_guard lock(downLock_);
        if (auto found = downVideoDic_.find(key); found != downVideoDic_.end()) {
            operation = found->second;
            downVideoDic_.erase(found);
        }
    }
    if (operation) {
        operation->cancel();
    }
    const auto path = localVideoCachePath(video);
    if (!path) {
        return;
    }
    if (!removeFile(*path)) {
        removeFile(*path + QStringLiteral(".tmp"));
    }
}

QStringList CacheManager::filesByModifiedDate(const QString& folder)
{
    const QDir dir(folder);
    if (!dir.exists()) {
        return {};
    }
    std::vector<std::pair<QDateTime, QString>> dated;
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QFileInfo info(dir.filePath(name));
        const QDateTime modified = info.lastModified();
        if (modified.isValid()) {
            dated.emplace_back(modified, name);
        }
    }
    std::stable_sort(dated.begin(), dated.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList names;
    for (const auto& entry : dated) {
        names.append(entry.second);
    }
    return names;
}

void CacheManager::checkLocalVideo()
{
    const auto folder = VideoDownOperation::localVideoRootPath();
    if (!folder) {
        return;
    }
    const QStringList files = filesByModifiedDate(*folder);
    if (files.size() < KeptVideoFiles) {
        return;
    }
    for (qsizetype i = 0; i < files.size() - KeptVideoFiles; ++i) {
        QFile::remove(QDir(*folder).filePath(files[i]));
    }
}

void CacheManager::handleApplogOut()
{
    cancelVideoDowntask();
}

void CacheManager::handleWifiChanged()
{
    if (queuedDownloadCount() > 0 && !NetWorkUtility::wifiCheck()) {
        cancelVideoDowntask();
    }
}

// Cache size.

float CacheManager::localCacheSize() const
{
    const auto folder = VideoDownOperation::localVideoRootPath();
    const std::int64_t videos = folder ? DiskSpaceUtility::folderSizeAtPath(*folder) : 0;
    const std::int64_t images = ui::WebImageLoader::shared().diskBytes();
    const std::int64_t total = videos + images;
    return static_cast<float>(static_cast<double>(total) / BytesPerMegabyte);
}

void CacheManager::clearLocalCache()
{
    cancelVideoDowntask();
    if (const auto folder = VideoDownOperation::localVideoRootPath()) {
        QDir(*folder).removeRecursively();
    }
    ui::WebImageLoader::shared().clearDisk();
}
