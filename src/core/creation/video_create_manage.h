#pragma once
/// The one keeper of video-creation tasks: hands new tasks to the upload engine, asks the service again for failed
/// ones, keeps the flow's draft, stores and announces changed tasks, polls the service until videos are produced,
/// keeps the app alive in the background while uploads run, and makes the tasks' cover thumbnails.

#include "core/data/video_codes.h"
#include "core/network/base_request.h"
#include "core/util/base_manage.h"

#include "platform/runtime/connection.h"
#include "platform/runtime/timer.h"
#include "platform/ui/image.h"

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class FileUploadDownEngine;
class VideoModel;

class VideoCreateManage : public BaseManage {
public:
    using Videos = std::vector<std::shared_ptr<VideoModel>>;
    using ImageCompletion = std::function<void(const ui::Image&)>;
    using CallBack = std::shared_ptr<HttpCallBack>;

    /// The cloud folder into which a task's phone photos go.
    static constexpr const char* UploadFolder = "/_qbs_.appdata/reelix/tmp/";
    static constexpr const char* ThumbFolderName = "videothumb";
    static constexpr int ThumbJpegQuality = 70;
    static constexpr RequestTag NoRequest = RequestTag(-1);

    VideoCreateManage();
    ~VideoCreateManage() override;

    static VideoCreateManage& sharedVideoCreateManage();

    /// Starts a task: status 4, reason 0, created now; the engine stores and queues it. A new task that was not a
    /// failed one removes the draft and is announced once the engine has queued it.
    void createVideo(const std::shared_ptr<VideoModel>& task);
    /// Asks the service again to make a task that failed there; on success the row is producing and polled.
    RequestTag retryCreateVideo(const std::shared_ptr<VideoModel>& task, CallBack callback);

    void saveLocalDraftVideo(const VideoModel& task);
    std::shared_ptr<VideoModel> getLocalDraftVideo() const;
    void deleteLocalDraftVideo();

    /// Replaces the service's tasks (statuses 5 to 11) with these, in one transaction.
    void resetWithNewVideoArray(const Videos& tasks);
    Videos getNotPublishVideoArray() const;
    Videos getNormalLocalVideoArray() const;
    Videos getVideoArrayByStatusArray(const QList<VideoStatus>& statuses) const;
    std::shared_ptr<VideoModel> getVideoByVideoID(const QString& videoId) const;
    /// The phone photo URLs of a task's upload, in table order.
    QStringList getLocalVideoTransFilesByVideoID(const QString& videoId) const;
    bool isHasActiveTask() const;

    void deleteVideo(const std::shared_ptr<VideoModel>& task);
    /// Stores the task and announces it; every observer has run when this returns.
    void updateVideo(const std::shared_ptr<VideoModel>& task);
    /// Posts ZQVideoStatusChangedNotification: at once when `wait`, else on the main queue.
    void postVideoCreateChanged(const std::shared_ptr<VideoModel>& task, bool wait);

    /// The task's cover thumbnail on the main queue: cached, else made from its first phone photo (one making per
    /// task, every waiting completion served) or fetched for its first cloud photo. Dropping the connection drops
    /// this completion only.
    platform::Connection getVideoThumbImage(const std::shared_ptr<VideoModel>& task, ImageCompletion completion);
    /// A phone photo's full-screen image, scaled to `pixels` when smaller than it, cached as the thumbnail of its
    /// URL; a null image when the photo is gone or unreadable.
    platform::Connection getLocalALAssetImage(const QString& assetUrl, QSize pixels, ImageCompletion completion);
    /// Caches/videothumb, made on first use; none without a Caches folder.
    static std::optional<QString> localVideoRootPath();
    static void saveVideoThumbImage(const ui::Image& image, const QString& key);
    ui::Image getLocalVideoThumbWithVideoKey(const QString& key) const;
    /// The cover size in pixels: the screen's width, and 9/16 of it, at the screen's scale.
    static QSize thumbnailPixelSize();

    /// Fetches the user's task list from the service, stores it and asks for their states.
    void getNotPublishFromNetwork();

    // Polling and the app's events.
    void addNotification() override;
    void startQueryNotPublishVideo();
    void startQueryTimer();
    void stopQueryList();
    void restartQueryVideoStatus();
    /// The wait before the next query, by the number of queries armed so far.
    std::chrono::seconds caculateNextInterval() const;
    QStringList getLocalProducingVideoIDArray() const;
    void startBackgroundTask();
    void endBackGroundTask();
    void checkCreateTaskStatus();
    void handleHttpNetCheckEnable();
    void handleHttpNetCheckFail();

    void handleAppLoginEvent();
    void handleAppLogoutEvent();
    void handleAppLanchEvent();
    void handleEnterBackground();
    void handleAppEnterForeGroundEvent();
    void handleVideoStatusChanged(const QVariant& object);
    void wifiSwitch();
    void handleConnectionFail();
    void handleVideoLocalCreateCompleted();

    FileUploadDownEngine& engine() { return *engine_; }
    std::uint32_t pollCount() const { return pollCount_; }
    bool isPolling() const { return pollTimer_.isActive(); }
    std::uint64_t backgroundTaskIdentifier() const { return backgroundTask_; }
    RequestTag queryRequestTag() const { return queryRequestTag_; }
    RequestTag listRequestTag() const { return listRequestTag_; }

private:
    struct Waiter {
        std::shared_ptr<platform::detail::Link> link;
        ImageCompletion completion;
    };
    struct ThumbEntry {
        std::shared_ptr<VideoModel> model;
        std::vector<Waiter> waiters;
        platform::Connection making;
    };

    void later(std::function<void()> task);
    void serveThumbnail(const QString& videoId, const ui::Image& image);
    void queryDone(const RequestResult& result);
    std::map<QString, std::shared_ptr<VideoModel>> producingTasksById() const;
    /// Tasks that the service has stopped producing: a produced one's file is fetched unless cached, and each
    /// is announced on the main queue.
    void announceProductionEnded(const Videos& ended);
    bool isInBackground() const;

    std::unique_ptr<FileUploadDownEngine> engine_;
    platform::Timer pollTimer_;
    std::uint32_t pollCount_ = 0;
    std::uint64_t backgroundTask_ = 0;
    RequestTag queryRequestTag_ = NoRequest;
    RequestTag listRequestTag_ = NoRequest;
    std::map<QString, ThumbEntry> thumbWaiters_;
    std::vector<platform::Connection> observers_;
    std::vector<platform::Connection> requests_; // replies reach only a living manager
    platform::Connection queryReply_;
    platform::Connection listReply_;
    std::shared_ptr<platform::detail::Link> link_ = std::make_shared<platform::detail::Link>();
    platform::Connection life_{link_}; // last: cut first, so no later step reaches a dying manager
};
