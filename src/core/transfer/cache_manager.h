#pragma once
/// The app's one cache store: the user's cache folders and the public storage folder, the feed lists and
/// video records kept as keyed archives, images of cloud files with one request per image, video
/// pre-downloads on Wi-Fi, and the size of the caches for the settings.

#include "core/util/base_manage.h"

#include "platform/runtime/connection.h"
#include "platform/runtime/operation_queue.h"
#include "platform/storage/keyed_archive.h"
#include "platform/ui/image.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

class CacheFileMetaModel;
class HotResourceModel;
class ImageThumbOperation;
class VideoModel;

class CacheManager : public BaseManage {
public:
    using VideoList = std::vector<std::shared_ptr<VideoModel>>;
    using ResourceList = std::vector<std::shared_ptr<HotResourceModel>>;
    using Objects = std::vector<std::shared_ptr<platform::Archivable>>;
    /// What one archive holds under its key: an object, a list of objects, or loose values (texts, numbers).
    using ArchiveValue = std::variant<std::shared_ptr<platform::Archivable>, Objects, QVariant>;
    /// Receives the image, or a null one; always on the main queue.
    using ImageCompletion = std::function<void(const ui::Image&)>;

    static constexpr int ThumbnailQueueWidth = 4;
    static constexpr unsigned ThumbnailQuality = 70;
    static constexpr int KeptVideoFiles = 50;

    CacheManager();
    ~CacheManager() override;
    CacheManager(const CacheManager&) = delete;
    CacheManager& operator=(const CacheManager&) = delete;

    static CacheManager& sharedCacheManager();
    /// Observes logout and network changes; the constructor calls it, and a second call adds nothing.
    void addNotification() override;

    // Folders. Per-user paths follow the current user at each call and are absent without one.
    /// Documents/<user id>/Cache, made when missing and kept out of the device backup.
    static void createCacheFolder();
    /// Lets the account manager make the user's folders at login and keep the avatar in AvatarCache.
    static void installAccountHooks();
    /// Documents/<user id>, the folder of the user's database.
    static std::optional<QString> userDateStoragePath();
    /// Documents/<user id>/AvatarCache, made when missing.
    static std::optional<QString> avatarCachePath();
    /// Documents/storage, shared by all users, made when missing.
    static QString publicStoragePath();

    // Archives: synchronous on the caller's thread. Files are replaced atomically; a missing, empty or
    // undecodable archive reads as absent, and only the app's model classes are decoded.
    static void saveToArchiver(const ArchiveValue& value, const QString& path, const QString& key);
    static std::optional<ArchiveValue> readFromArchiver(const QString& path, const QString& key);

    static void saveVideoInfoWith(const VideoModel& video);
    static std::shared_ptr<VideoModel> getVideoInfoWithVideoId(const QString& videoId);
    static void saveHotListWith(const VideoList& list);
    static std::optional<VideoList> getHotList();
    static void saveHotResourceWith(const ResourceList& list);
    static std::optional<ResourceList> getHotResource();
    static void saveListInfoOfTag(const QString& tag, const VideoList& list);
    static std::optional<VideoList> getListInfoOfTagWith(const QString& tag);
    static void savePublishVideoWith(const VideoList& list, const QString& uk);
    static std::optional<VideoList> getPublishVideoWith(const QString& uk);
    /// Removes the first entry with the id from the user's list and saves the list, also when nothing was
    /// removed (a user without a list gets an empty one).
    static void deletePublishVideoWith(const QString& videoId, const QString& uk);
    static void saveAccuseVideoIdList(const QStringList& ids);
    static std::optional<QStringList> getAccuseVideoIdList();
    /// Appends without a check for duplicates; starts a list when none is stored.
    static void addAccuseVideoIdWith(const QString& videoId);
    static bool isAccuseVideoWith(const QString& videoId);

    /// The archive file of a name from outside: every character but letters, digits, "-", "_" and "." is
    /// escaped, and a name that would be taken for another archive's is escaped further.
    static QString archiveFileName(const QString& prefix, const QString& name);

    // Images of cloud files; call on the main thread. One request per local path is in flight: later
    // requests for it wait for the first one's image.
    void getFileThumbImageWithFileMeta(const std::shared_ptr<CacheFileMetaModel>& file, float width, float height,
                                       const QString& localPath, bool fullScreen, ImageCompletion completion);
    /// The full-screen image at the file's full-screen path, requested at the screen's pixel size.
    void getFileFullScreenWithFileMeta(const std::shared_ptr<CacheFileMetaModel>& file, ImageCompletion completion);
    /// Cancels every full-screen image request; its waiters receive a null image.
    void cancelFullScreenRequest();
    /// Cancels the first full-screen request for a file with the same local full path.
    void cancelFullScreenRequest(const CacheFileMetaModel& file);
    /// Image requests in flight, for the settings and the tests.
    std::size_t pendingImageRequestCount() const { return thumbnailImageDic_.size(); }

    // Video pre-downloads, one at a time, on Wi-Fi only.
    /// With `immediately` the pre-downloads queued so far are cancelled first; the video cache is trimmed to
    /// its newest files, and a video whose key is queued already is not queued again.
    void downVideoFromModel(const std::shared_ptr<VideoModel>& video, bool immediately);
    /// Cancels the pre-downloads and queues this URL.
    void downVideoFromUrl(const QString& url);
    void cancelVideoDowntask();
    /// Forgets the video's pre-download and removes its file, or else its partial file.
    void deleteLocalCacheVideo(const VideoModel& video);
    static std::optional<QString> localVideoCachePath(const VideoModel& video);
    static std::optional<QString> localUrlCachePath(const QString& url);
    /// Removes a cached video or preview that is no playable media, so that the next attempt fetches it again.
    static void discardCachedCopy(const QString& path, const QString& why);
    /// The URL when given, else the video's id, else "".
    static QString getVideoDownKey(const VideoModel* video, const QString& url);
    std::size_t queuedDownloadCount() const;
    /// The folder's files (names), oldest modification first; unreadable ones are left out.
    static QStringList filesByModifiedDate(const QString& folder);
    /// Deletes all but the newest KeptVideoFiles files of the video cache.
    static void checkLocalVideo();

    // Cache size and clearing; safe on any thread.
    /// Megabytes of the video cache and the web image cache's disk.
    float localCacheSize() const;
    /// Cancels the pre-downloads, removes the video cache and clears the web image cache's disk. Archives,
    /// per-user folders, videos downloaded by URL and images of cloud files stay.
    void clearLocalCache();

private:
    struct ImageRequest {
        std::shared_ptr<CacheFileMetaModel> model;
        std::vector<ImageCompletion> waiting;
        std::shared_ptr<ImageThumbOperation> operation;
    };

    void handleApplogOut();
    void handleWifiChanged();
    void addDownOperation(const std::shared_ptr<VideoModel>& video, const QString& url);
    void imageRequestEnded(const QString& localPath, const ImageThumbOperation* operation, const ui::Image& image);
    void cancelMatching(const std::function<bool(const ImageThumbOperation&)>& matches, bool firstOnly);

    std::shared_ptr<int> life_ = std::make_shared<int>(0);
    std::map<QString, ImageRequest> thumbnailImageDic_; // main thread only
    mutable std::mutex downLock_;                       // downVideoDic_, also cleared from the settings' queue
    std::map<QString, std::shared_ptr<platform::Operation>> downVideoDic_;
    platform::OperationQueue thumbnailImageQueue_;
    platform::OperationQueue downQueue_;
    std::vector<platform::Connection> observers_;
};
