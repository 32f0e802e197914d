#include "core/transfer/jx_image_manager.h"

#include "core/data/cache_file_meta_model.h"
#include "core/network/base_request.h"
#include "core/service/http_facade.h"
#include "core/util/app_folders.h"
#include "core/util/device_facts.h"

#include "platform/device/application.h"
#include "platform/device/device_profile.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/log.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/registry.h"
#include "platform/storage/atomic_file.h"
#include "platform/storage/json.h"
#include "platform/storage/sandbox.h"

#include "core/util/base_manage.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QUuid>

namespace {

constexpr const char* DownloadImageDomain = "DownloadImage";
constexpr int CancelledFetchCode = 404;
constexpr int FailedFetchCode = 500;
constexpr double BytesPerMegabyte = 1048576.0;

ui::Image imageOf(const QImage& pixels)
{
    return pixels.isNull() ? ui::Image() : ui::Image(pixels, platform::DeviceProfile::current().screenScale());
}

platform::Error errorOf(const ZQError& error)
{
    return platform::Error{error.domain(), error.code(), error.localizedDescription(), {}};
}

QString reverseDomainPrefix()
{
    const QString identifier = appBundleIdentifier();
    return identifier.isEmpty() ? QStringLiteral("com.reelix.") : identifier + QLatin1Char('.');
}

} // namespace

// The fetch handle.

void JXImageFetchHandle::cancel()
{
    std::function<void()> block;
    {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
        block = std::move(cancelBlock_);
        cancelBlock_ = nullptr;
    }
    if (block) {
        block();
    }
}

void JXImageFetchHandle::setCancelBlock(std::function<void()> block)
{
    {
        std::lock_guard lock(mutex_);
        if (!cancelled_) {
            cancelBlock_ = std::move(block);
            return;
        }
    }
    if (block) {
        block();
    }
}

// The table-cache entity.

JXImageUnit::JXImageUnit(std::shared_ptr<CacheFileMetaModel> file, unsigned long long key)
    : fileMeta_(std::move(file)), key_(key)
{
    address_.setScheme(QStringLiteral("cache"));
    address_.setHost(QStringLiteral("md5"));
    address_.setPath(QLatin1Char('/') + (fileMeta_ ? fileMeta_->blockListMd5() : QString()));
    const QByteArray digest = QCryptographicHash::hash(address_.toString().toUtf8(), QCryptographicHash::Md5);
    identifier_ = QUuid::fromRfc4122(digest).toString(QUuid::WithoutBraces).toUpper();
}

// The download operation.

JXImageDownloaderOperation::JXImageDownloaderOperation(std::shared_ptr<CacheFileMetaModel> file, QSizeF size,
                                                       float quality, Type type, ImageCompletedBlock completed)
    : fileMeta_(std::move(file)), size_(size), quality_(quality), type_(type), completedBlock_(std::move(completed))
{}

void JXImageDownloaderOperation::complete(const ui::Image& image, const std::optional<platform::Error>& error)
{
    if (completed_.exchange(true)) {
        return;
    }
    if (completedBlock_) {
        completedBlock_(image, error);
    }
}

void JXImageDownloaderOperation::start()
{
    if (isCancelled()) {
        finish();
        return;
    }
    const QString target =
        type_ == Type::FullScreen ? fileMeta_->localFullScreenPath().value_or(QString()) : fileMeta_->localThumbPath();
    auto self = std::dynamic_pointer_cast<JXImageDownloaderOperation>(shared_from_this());
    auto callBack = std::make_shared<HttpCallBack>();
    callBack->setDoneBlock([self](const RequestResult& result, RequestTag) {
        if (!self->isCancelled()) {
            if (const auto model = result.model()) {
                self->complete(imageOf(model->attributeForKey(QStringLiteral("image")).value<QImage>()), std::nullopt);
            } else {
                const ZQError failure = result.error() ? *result.error() : ZQError(ZQError::RequestFailed);
                self->complete(ui::Image(), errorOf(failure));
            }
        }
        self->finish();
    });
    std::lock_guard lock(mutex_);
    if (isCancelled()) {
        finish();
        return;
    }
    imageDownloaderTag_ = HTTPFacade::downFileThumbNailWithServerFullPath(
        fileMeta_->serverFullPath, target, static_cast<unsigned>(std::max(0.0, size_.width())),
        static_cast<unsigned>(std::max(0.0, size_.height())), static_cast<unsigned>(std::max(0.0f, quality_)),
        callBack);
}

void JXImageDownloaderOperation::cancel()
{
    platform::Operation::cancel();
}

void JXImageDownloaderOperation::onCancel()
{
    complete(ui::Image(), platform::Error{});
    if (!isExecuting()) {
        return; // start() finds the flag and finishes
    }
    std::optional<std::uint32_t> tag;
    {
        std::lock_guard lock(mutex_);
        tag.swap(imageDownloaderTag_);
    }
    if (tag) {
        HTTPFacade::cancelMutilRequestWithTag(*tag);
    }
    finish();
}

// The downloader.

JXImageDownloader::JXImageDownloader()
    : downloadQueue_(QStringLiteral("JXImageDownloaderQueue"), static_cast<int>(2 * Hardware::cpuCount()))
{
    HTTPFacade::sharedHttpFacade(); // made first, so that it ends after the downloads that it still cancels
}

JXImageDownloader::~JXImageDownloader()
{
    life_.reset();
    downloadQueue_.cancelAll();
}

JXImageDownloader& JXImageDownloader::sharedInstance()
{
    return platform::shared<JXImageDownloader>();
}

QString JXImageDownloader::requestKey(const CacheFileMetaModel& file, QSizeF size, float quality)
{
    const QString hash = file.blockListMd5();
    // Files without a hash would share one key, and one picture.
    const QString subject =
        hash.isEmpty() ? QStringLiteral("path=") + file.serverFullPath : QStringLiteral("md5=") + hash;
    return QStringLiteral("%1&size=%2_%3&quality=%4")
        .arg(subject)
        .arg(size.width(), 0, 'f', 6)
        .arg(size.height(), 0, 'f', 6)
        .arg(double(quality), 0, 'f', 6);
}

std::shared_ptr<JXImageDownloaderOperation>
JXImageDownloader::downloadImageWithCacheFileMeta(const std::shared_ptr<CacheFileMetaModel>& file, QSizeF size,
                                                  float quality, JXImageDownloaderOperation::Type type,
                                                  ImageCompletedBlock completed)
{
    if (!file) {
        return nullptr;
    }
    const QString key = requestKey(*file, size, quality);
    bool first = false;
    {
        std::lock_guard lock(callbacksLock_);
        auto [entry, made] = requestCallbacks_.try_emplace(key);
        first = made;
        entry->second.push_back(std::move(completed));
    }
    if (!first) {
        return nullptr;
    }
    std::weak_ptr<int> life = life_;
    auto operation = std::make_shared<JXImageDownloaderOperation>(
        file, size, quality, type,
        [this, life, key](const ui::Image& image, const std::optional<platform::Error>& error) {
            if (!life.lock()) {
                return;
            }
            std::vector<ImageCompletedBlock> waiting;
            {
                std::lock_guard lock(callbacksLock_);
                if (auto found = requestCallbacks_.find(key); found != requestCallbacks_.end()) {
                    waiting = std::move(found->second);
                    requestCallbacks_.erase(found);
                }
            }
            for (const auto& block : waiting) {
                if (block) {
                    block(image, error);
                }
            }
        });
    downloadQueue_.addOperation(operation);
    return operation;
}

// The table cache.

ThumbnailTableCache::ThumbnailTableCache(QString folder) : folder_(std::move(folder)) {}

void ThumbnailTableCache::setFormats(std::vector<ThumbnailTableFormat> formats)
{
    formats_ = std::move(formats);
    QDir().mkpath(folder_);
    for (const auto& format : formats_) {
        const QVariantMap description{{"name", format.name},
                                      {"family", format.family},
                                      {"entryWidth", format.entryWidth},
                                      {"entryHeight", format.entryHeight},
                                      {"pixelStyle", format.pixelStyle},
                                      {"maximumCount", static_cast<qint64>(format.maximumCount)},
                                      {"devices", format.devices},
                                      {"fileProtection", format.fileProtection}};
        if (auto bytes = platform::writeJson(description)) {
            const QString path = QDir(folder_).filePath(format.name + QStringLiteral(".format"));
            if (auto written = platform::writeFileAtomically(path, *bytes); !written) {
                platform::logWarning(
                    "transfer",
                    QStringLiteral("a thumbnail table format could not be stored: %1").arg(written.error().message));
            }
        }
    }
}

void ThumbnailTableCache::clear()
{
    // Entries would live beside the format descriptions; none is ever stored, and none is kept.
    for (const QFileInfo& file : QDir(folder_).entryInfoList(QDir::Files)) {
        if (file.suffix() != QLatin1String("format")) {
            QFile::remove(file.absoluteFilePath());
        }
    }
}

void ThumbnailTableCache::deleteFolder()
{
    QDir(folder_).removeRecursively();
}

void ThumbnailTableCache::cancelRetrievals(const JXImageUnit&, const QString&) {}

// The manager.

JXImageManager::JXImageManager()
    : tableCache_(QDir(platform::Sandbox::current().caches()).filePath(QStringLiteral("ThumbnailTable")))
{
    auto& center = platform::NotificationCenter::defaultCenter();
    observers_.push_back(center.addObserver(QString::fromLatin1(ZQUserLoginOutNotification),
                                            [this](const platform::Notification&) { clearImageCache(); }));
    observers_.push_back(center.addObserver(QString::fromLatin1(platform::kApplicationDidEnterBackgroundNotification),
                                            [this](const platform::Notification&) { tableCache_.deleteFolder(); }));
    observers_.push_back(center.addObserver(QString::fromLatin1(platform::kApplicationWillEnterForegroundNotification),
                                            [this](const platform::Notification&) { setupImageCache(); }));
}

JXImageManager::~JXImageManager()
{
    observers_.clear();
    life_.reset();
}

JXImageManager& JXImageManager::sharedInstance()
{
    JXImageDownloader::sharedInstance(); // made first, so that it ends after the manager
    return platform::shared<JXImageManager>();
}

bool JXImageManager::imageExistsForCacheFileMeta(const CacheFileMetaModel& file)
{
    return QFileInfo::exists(file.localThumbPath());
}

bool JXImageManager::asynchronouslyRetrieveThumbnailForCacheFileMeta(
    const std::shared_ptr<CacheFileMetaModel>& file, ImageCompletedBlock completion,
    const std::function<void(unsigned long long)>& cancellable)
{
    if (!file) {
        return false;
    }
    if (imageExistsForCacheFileMeta(*file)) {
        const QString path = file->localThumbPath();
        const QImage pixels(path);
        if (pixels.isNull()) {
            QFile::remove(path); // fetched again next time
        }
        if (completion) {
            completion(imageOf(pixels),
                       pixels.isNull() ? std::optional<platform::Error>(platform::Error{}) : std::nullopt);
        }
        return true;
    }
    unsigned long long key = 0;
    std::shared_ptr<JXImageUnit> unit;
    {
        std::lock_guard lock(cacheLock_);
        key = currentOperationIndex_++;
        unit = std::make_shared<JXImageUnit>(file, key);
        runningCacheOperations_[key] = unit;
    }
    if (cancellable) {
        cancellable(key);
    }
    std::weak_ptr<int> life = life_;
    platform::mainQueue().async([this, life, unit, completion] {
        if (life.lock()) {
            fetchFromNetwork(unit, completion);
        }
    });
    return false;
}

void JXImageManager::fetchFromNetwork(const std::shared_ptr<JXImageUnit>& unit, const ImageCompletedBlock& completion)
{
    const unsigned long long key = unit->imageDownloaderOperationKey();
    auto handle = std::make_shared<JXImageFetchHandle>();
    {
        std::lock_guard lock(operationsLock_);
        runningOperations_[key] = handle;
    }
    std::weak_ptr<int> life = life_;
    auto deliver = [this, life, key, handle, completion](const ui::Image& image,
                                                         const std::optional<platform::Error>&) {
        if (!life.lock()) {
            return;
        }
        // The fetch's own result: a cancelled handle gets no image whatever came.
        const bool cancelled = handle->isCancelled();
        const ui::Image result = cancelled ? ui::Image() : image;
        platform::mainQueue().async([this, life, key] {
            if (life.lock()) {
                std::lock_guard lock(operationsLock_);
                runningOperations_.erase(key);
            }
        });
        if (completion) {
            completion(result, result.isNull() ? std::optional<platform::Error>(platform::Error{}) : std::nullopt);
        }
        std::lock_guard lock(cacheLock_);
        runningCacheOperations_.erase(key);
    };
    const QSizeF size(ThumbnailSide, ThumbnailSide);
    auto operation = JXImageDownloader::sharedInstance().downloadImageWithCacheFileMeta(
        unit->fileMeta(), size, ThumbnailQuality, JXImageDownloaderOperation::Type::Thumbnail,
        [deliver](const ui::Image& image, const std::optional<platform::Error>& error) {
            if (platform::isMainThread()) {
                deliver(image, error);
            } else {
                platform::mainQueue().async([deliver, image, error] { deliver(image, error); });
            }
        });
    std::weak_ptr<JXImageDownloaderOperation> download = operation;
    handle->setCancelBlock([download] {
        if (auto running = download.lock()) {
            running->cancel();
        }
    });
}

void JXImageManager::cancelDownloaderOperation(unsigned long long key)
{
    std::lock_guard lock(cacheLock_);
    const auto found = runningCacheOperations_.find(key);
    if (found == runningCacheOperations_.end()) {
        return;
    }
    const auto unit = found->second;
    for (const auto& format : tableCache_.formats()) {
        tableCache_.cancelRetrievals(*unit, format.name);
    }
    runningCacheOperations_.erase(found);
    std::lock_guard operationsLock(operationsLock_);
    if (auto handle = runningOperations_.find(unit->imageDownloaderOperationKey());
        handle != runningOperations_.end()) {
        auto cancelled = handle->second;
        runningOperations_.erase(handle);
        cancelled->cancel();
    }
}

std::size_t JXImageManager::pendingFetchCount() const
{
    std::lock_guard lock(cacheLock_);
    return runningCacheOperations_.size();
}

void JXImageManager::clearImageCache()
{
    tableCache_.clear();
}

unsigned JXImageManager::maximumCountForFreeBytes(std::int64_t freeBytes)
{
    const auto megabytes =
        static_cast<std::int64_t>(static_cast<double>(std::max<std::int64_t>(freeBytes, 0)) / BytesPerMegabyte);
    const float free = static_cast<float>(megabytes);
    const auto n = static_cast<unsigned>(free * 0.1f / 0.2f);
    return n < MaximumTableCount ? n - n % 4 : MaximumTableCount;
}

void JXImageManager::setupImageCache()
{
    ThumbnailTableFormat format;
    const QString prefix = reverseDomainPrefix();
    format.name = prefix + QStringLiteral("JXThumbFormat");
    format.family = QStringLiteral("JXThumbFamily");
    format.maximumCount = maximumCountForFreeBytes(Hardware::freeDiskSpace().value_or(0));
    tableCache_.setFormats({format});
}
