#pragma once
/// Delivers the small square thumbnails of the cloud photo picker: from each photo's thumbnail file when it
/// is there, otherwise through one shared download per file, size and quality, each network fetch under a
/// key with which the picker cancels it; and keeps the thumbnail table cache configured with the app's life.

#include "platform/runtime/connection.h"
#include "platform/runtime/operation_queue.h"
#include "platform/runtime/result.h"
#include "platform/ui/image.h"

#include <QSizeF>
#include <QString>
#include <QUrl>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class CacheFileMetaModel;

/// Image and error: an image with no error, or a null image and an error (empty when the reason is not told).
using ImageCompletedBlock = std::function<void(const ui::Image&, const std::optional<platform::Error>&)>;

/// Something that can be cancelled.
class JXImageOperation {
public:
    virtual ~JXImageOperation() = default;
    virtual void cancel() = 0;
};

/// The cancellable handle of one network fetch.
class JXImageFetchHandle : public JXImageOperation {
public:
    void cancel() override;
    bool isCancelled() const { return cancelled_; }
    /// On a cancelled handle the block runs at once and is not kept.
    void setCancelBlock(std::function<void()> block);

private:
    std::mutex mutex_;
    std::atomic_bool cancelled_{false};
    std::function<void()> cancelBlock_;
};

/// The table-cache entity of one pending fetch.
class JXImageUnit {
public:
    JXImageUnit(std::shared_ptr<CacheFileMetaModel> file, unsigned long long key);

    const std::shared_ptr<CacheFileMetaModel>& fileMeta() const { return fileMeta_; }
    unsigned long long imageDownloaderOperationKey() const { return key_; }
    /// "cache://md5/<content hash>".
    const QUrl& sourceImageAddress() const { return address_; }
    /// The UUID form of the MD5 of the address text.
    const QString& identifier() const { return identifier_; }

private:
    std::shared_ptr<CacheFileMetaModel> fileMeta_;
    unsigned long long key_;
    QUrl address_;
    QString identifier_;
};

/// One thumbnail download for every caller of the same request key.
class JXImageDownloaderOperation : public platform::Operation, public JXImageOperation {
public:
    enum class Type : int { Thumbnail = 0, FullScreen = 1 };

    JXImageDownloaderOperation(std::shared_ptr<CacheFileMetaModel> file, QSizeF size, float quality, Type type,
                               ImageCompletedBlock completed);
    /// Every waiting caller learns of it: the completed block runs with no image.
    void cancel() override;

protected:
    bool isAsynchronous() const override { return true; }
    void start() override;
    void onCancel() override;

private:
    void complete(const ui::Image& image, const std::optional<platform::Error>& error);

    std::shared_ptr<CacheFileMetaModel> fileMeta_;
    QSizeF size_;
    float quality_;
    Type type_;
    ImageCompletedBlock completedBlock_;
    std::atomic_bool completed_{false};
    std::mutex mutex_;
    std::optional<std::uint32_t> imageDownloaderTag_;
};

class JXImageDownloader {
public:
    JXImageDownloader();
    ~JXImageDownloader();
    JXImageDownloader(const JXImageDownloader&) = delete;
    JXImageDownloader& operator=(const JXImageDownloader&) = delete;

    static JXImageDownloader& sharedInstance();

    /// The operation made for this call, or null when a download of the same request key is pending: the
    /// block then waits for that one. Any thread.
    std::shared_ptr<JXImageDownloaderOperation>
    downloadImageWithCacheFileMeta(const std::shared_ptr<CacheFileMetaModel>& file, QSizeF size, float quality,
                                   JXImageDownloaderOperation::Type type, ImageCompletedBlock completed);

    /// "md5=<hash>&size=<w>_<h>&quality=<q>", six decimals each; a file without a hash goes by its cloud path.
    static QString requestKey(const CacheFileMetaModel& file, QSizeF size, float quality);
    int maxConcurrent() const { return downloadQueue_.maxConcurrent(); }

private:
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
    std::mutex callbacksLock_; // the completed blocks are never called under it
    std::map<QString, std::vector<ImageCompletedBlock>> requestCallbacks_;
    platform::OperationQueue downloadQueue_;
};

/// The format the table cache keeps; see ThumbnailTableCache.
struct ThumbnailTableFormat {
    QString name;
    QString family;
    int entryWidth = 80;
    int entryHeight = 80;
    int pixelStyle = 1; // 4 bytes per pixel, 8 bits per component, 32-bit little-endian, alpha skipped
    unsigned maximumCount = 0;
    int devices = 3;        // phones and pads
    int fileProtection = 0; // none
};

/// A cache of fixed-size decoded images in files, one per format. The app only configures, empties and deletes
/// it; no image is stored in it or read from it.
class ThumbnailTableCache {
public:
    explicit ThumbnailTableCache(QString folder);

    void setFormats(std::vector<ThumbnailTableFormat> formats);
    const std::vector<ThumbnailTableFormat>& formats() const { return formats_; }
    /// Forgets every entry; the formats stay.
    void clear();
    /// Removes the folder with all its files.
    void deleteFolder();
    /// Stops retrievals for an entity in a format; there are none, since nothing is ever retrieved.
    void cancelRetrievals(const JXImageUnit& unit, const QString& formatName);
    const QString& folder() const { return folder_; }

private:
    QString folder_;
    std::vector<ThumbnailTableFormat> formats_;
};

class JXImageManager {
public:
    static constexpr int ThumbnailSide = 300;
    static constexpr float ThumbnailQuality = 70;
    static constexpr unsigned MaximumTableCount = 512;

    JXImageManager();
    ~JXImageManager();
    JXImageManager(const JXImageManager&) = delete;
    JXImageManager& operator=(const JXImageManager&) = delete;

    static JXImageManager& sharedInstance();

    /// True when the thumbnail file was there and the completion has run; false when the fetch goes to the
    /// network, after `cancellable` has received its key. Main thread.
    bool asynchronouslyRetrieveThumbnailForCacheFileMeta(const std::shared_ptr<CacheFileMetaModel>& file,
                                                         ImageCompletedBlock completion,
                                                         const std::function<void(unsigned long long)>& cancellable);
    /// An unknown key does nothing. Main thread.
    void cancelDownloaderOperation(unsigned long long key);
    static bool imageExistsForCacheFileMeta(const CacheFileMetaModel& file);

    /// Empties the table cache; any thread.
    void clearImageCache();
    /// Configures the table cache for the free disk space, as on each return to the foreground.
    void setupImageCache();
    /// About half the free megabytes, in multiples of 4, at most 512.
    static unsigned maximumCountForFreeBytes(std::int64_t freeBytes);
    const ThumbnailTableCache& tableCache() const { return tableCache_; }

    std::size_t pendingFetchCount() const;

private:
    void fetchFromNetwork(const std::shared_ptr<JXImageUnit>& unit, const ImageCompletedBlock& completion);

    std::shared_ptr<int> life_ = std::make_shared<int>(0);
    // Recursive: a cancel made under the lock may end in a completion that takes the lock again.
    mutable std::recursive_mutex cacheLock_;
    std::map<unsigned long long, std::shared_ptr<JXImageUnit>> runningCacheOperations_;
    mutable std::recursive_mutex operationsLock_;
    std::map<unsigned long long, std::shared_ptr<JXImageFetchHandle>> runningOperations_;
    unsigned long long currentOperationIndex_ = 0;
    ThumbnailTableCache tableCache_;
    std::vector<platform::Connection> observers_;
};
