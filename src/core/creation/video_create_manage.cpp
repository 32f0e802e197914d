#include "core/creation/video_create_manage.h"

#include "core/creation/creation_notifications.h"
#include "core/creation/jx_audio_player.h"

#include "core/account/jx_user.h"
#include "core/data/data_values.h"
#include "core/data/db_handler.h"
#include "core/data/image_file_diff_dao.h"
#include "core/data/image_file_model.h"
#include "core/data/trans_file_list_dao.h"
#include "core/data/trans_file_model.h"
#include "core/data/video_creation_file_dao.h"
#include "core/data/video_creation_file_model.h"
#include "core/network/network_state.h"
#include "core/network/zq_error.h"
#include "core/service/http_facade.h"
#include "core/service/video_models.h"
#include "core/transfer/assets_library_manage.h"
#include "core/transfer/cache_manager.h"
#include "core/transfer/file_upload_down_engine.h"
#include "core/transfer/image_file_diff_manage.h"
#include "core/transfer/video_down_operation.h"
#include "core/util/string_helper.h"

#include "platform/device/application.h"
#include "platform/device/device_profile.h"
#include "platform/device/photo_library.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/log.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/registry.h"
#include "platform/storage/atomic_file.h"
#include "platform/storage/sandbox.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

constexpr const char* LogCategory = "creation";
// Posted by the coordinator above this folder at the end of launch handling.
constexpr const char* ApplicationLaunchedName = "ZQApplicationLaunchedNotification";
constexpr int TaskListLimit = 100;
constexpr int TaskListType = 2;
constexpr int RetryType = 1;

using Link = platform::detail::Link;

QString name(const char* text)
{
    return QString::fromLatin1(text);
}

bool isNonEmpty(const std::optional<QString>& text)
{
    return text && !text->isEmpty();
}

/// The thumbnail cache key of a phone photo: the upper-case MD5 of its URL text.
std::optional<QString> keyOfAsset(const QString& asset)
{
    const QString absolute = QUrl(asset).toString();
    if (absolute.isEmpty()) {
        return std::nullopt;
    }
    return StringHelper::MD5(absolute);
}

std::optional<QString> thumbPath(const QString& key)
{
    const auto folder = VideoCreateManage::localVideoRootPath();
    if (!folder || key.isEmpty()) {
        return std::nullopt;
    }
    const auto path = platform::joinName(*folder, key);
    return path.ok() ? std::optional<QString>(path.value()) : std::nullopt;
}

std::shared_ptr<VideoCreationFileModel> asFile(const std::shared_ptr<VideoModel>& task)
{
    return task;
}

/// Every task row the engine or a transaction writes in one go; after a failed begin the commit ends nothing.
template <class F> bool inTransaction(F&& statements)
{
    DBHandler::beginDeferredTransaction();
    const bool stored = statements();
    return DBHandler::commit() && stored;
}

/// A produced video's file is fetched into the cache unless it is there; a part that an earlier download left in
/// its ".tmp" file is resumed.
void downloadUnlessCached(const std::shared_ptr<VideoModel>& video)
{
    const auto path = CacheManager::localVideoCachePath(*video);
    if (!path || !QFileInfo::exists(*path)) {
        CacheManager::sharedCacheManager().downVideoFromModel(video, false);
    }
}

/// A produced video's download that an earlier run began and did not finish (its part file is still there) goes on.
/// One without a part file is left alone: its file was never fetched, or the user removed it with the caches.
void resumeCutDownload(const std::shared_ptr<VideoModel>& video)
{
    const auto path = CacheManager::localVideoCachePath(*video);
    if (path && !QFileInfo::exists(*path) && QFileInfo::exists(VideoDownOperation::partialPath(*path))) {
        CacheManager::sharedCacheManager().downVideoFromModel(video, false);
    }
}

} // namespace

VideoCreateManage::VideoCreateManage() : engine_(std::make_unique<FileUploadDownEngine>()) {}

VideoCreateManage::~VideoCreateManage()
{
    life_.disconnect();
    observers_.clear();
}

VideoCreateManage& VideoCreateManage::sharedVideoCreateManage()
{
    return platform::shared<VideoCreateManage>();
}

void VideoCreateManage::later(std::function<void()> task)
{
    platform::mainQueue().async([link = link_, task = std::move(task)] { link->invoke(task); });
}

bool VideoCreateManage::isInBackground() const
{
    auto* application = platform::Application::current();
    return application && application->state() == platform::ApplicationState::Background;
}

// Tasks.

void VideoCreateManage::createVideo(const std::shared_ptr<VideoModel>& task)
{
    if (!task || task->videoID.isEmpty()) {
        return;
    }
    const bool wasFailed = task->isCreateFailVideo();
    const Date now = dateFromSeconds(platform::secondsSince1970());
    task->videoStatus = VideoStatus::Uploading;
    task->transReason = TransReason::None;
    task->createTime = now;
    task->modifyTime = now;
    engine_->uploadFileToServerPath(name(UploadFolder), {asFile(task)},
                                    [this, link = link_, task, wasFailed](const FileUploadDownEngine::Tasks&) {
                                        link->invoke([&] {
                                            // Only a new task replaces the draft, and only once it is safely queued:
                                            // an edit or a retry leaves an unrelated draft alone.
                                            if (wasFailed || task->createType != VideoCreateType::NewVideo) {
                                                return;
                                            }
                                            deleteLocalDraftVideo();
                                            platform::NotificationCenter::defaultCenter().post(
                                                name(ZQVideoCreateStartNotification), QVariant::fromValue(task));
                                        });
                                    });
}

RequestTag VideoCreateManage::retryCreateVideo(const std::shared_ptr<VideoModel>& task, CallBack callback)
{
    if (!task) {
        return NoRequest;
    }
    auto inner = std::make_shared<HttpCallBack>();
    const QString videoId = task->videoID;
    inner->setDoneBlock([callback, videoId](const RequestResult& result, RequestTag tag) {
        RequestResult outcome = result;
        if (auto reply = result.model<BaseRequestModel>()) {
            if (reply->errorno() != 0) {
                outcome = ZQError(reply->errorno(), QString(""));
            } else {
                // The poll is the caller's to resume: announcing the task as producing (updateVideo) arms it.
                VideoCreationFileDAO::updateStatus(videoId, VideoStatus::Producing);
            }
        }
        if (callback && callback->doneBlock()) {
            callback->call(callback->doneBlock(), outcome, tag);
        }
    });
    requests_.push_back(inner->tieToOwner());
    return HTTPFacade::createVideoWithIDArray(task->netImagesArray(), task->themeID, task->musicID,
                                              StringHelper::stringOrEmpty(JXUser::userName()), videoId, RetryType,
                                              inner);
}

void VideoCreateManage::saveLocalDraftVideo(const VideoModel& task)
{
    if (const auto folder = DBHandler::dbPathForCurrentUser(); !folder || folder->isEmpty()) {
        // Logged out there is no user database to keep a draft in: nothing went wrong.
        platform::logDebug(LogCategory, QStringLiteral("no user is logged in: the draft is not kept"));
        return;
    }
    // The new draft replaces the old one in one go, or the old one stays.
    const bool began = DBHandler::beginDeferredTransaction();
    if (began && VideoCreationFileDAO::deleteDraftVideo() && VideoCreationFileDAO::insert(&task)) {
        if (DBHandler::commit()) {
            return;
        }
    } else {
        DBHandler::rollback();
    }
    platform::logError(LogCategory, QStringLiteral("the draft was not saved; the previous one is kept"));
}

std::shared_ptr<VideoModel> VideoCreateManage::getLocalDraftVideo() const
{
    return VideoCreationFileDAO::getLocalDraftVideo();
}

void VideoCreateManage::deleteLocalDraftVideo()
{
    VideoCreationFileDAO::deleteDraftVideo();
}

void VideoCreateManage::resetWithNewVideoArray(const Videos& tasks)
{
    // The fresh list may be the first to tell that a task is no longer being produced (the status query then
    // finds it gone from the producing ones): that change is announced here, as the query would have.
    const auto producing = producingTasksById();
    Videos ended;
    for (const auto& task : tasks) {
        if (task && producing.count(task->videoID) != 0 && task->videoStatus != VideoStatus::Producing) {
            ended.push_back(task);
        }
    }
    inTransaction([&] {
        const bool deleted = VideoCreationFileDAO::deleteWithVideosStatusArray(
            {VideoStatus::Producing, VideoStatus::Produced, VideoStatus::Published, VideoStatus::ServiceFailed,
             VideoStatus::ServiceFailedOther, VideoStatus::ServiceFailedNoSpace, VideoStatus::ServiceUnknown});
        return VideoCreationFileDAO::insertVideosArray(tasks) && deleted;
    });
    announceProductionEnded(ended);
}

VideoCreateManage::Videos VideoCreateManage::getNotPublishVideoArray() const
{
    return VideoCreationFileDAO::getNotPublishVideoArray();
}

VideoCreateManage::Videos VideoCreateManage::getNormalLocalVideoArray() const
{
    return VideoCreationFileDAO::getNormalLocalVideoArray();
}

VideoCreateManage::Videos VideoCreateManage::getVideoArrayByStatusArray(const QList<VideoStatus>& statuses) const
{
    return VideoCreationFileDAO::getVideoArrayByStatusArray(statuses);
}

std::shared_ptr<VideoModel> VideoCreateManage::getVideoByVideoID(const QString& videoId) const
{
    return VideoCreationFileDAO::getVideoCreationFileModel(videoId);
}

QStringList VideoCreateManage::getLocalVideoTransFilesByVideoID(const QString& videoId) const
{
    QStringList assets;
    for (const auto& row :
         TransFileListDAO::getTransFileArrayByAssociateID(videoId).value_or(TransFileListDAO::Models{})) {
        if (row && !row->assetStr.isEmpty()) {
            assets.append(row->assetStr);
        }
    }
    return assets;
}

bool VideoCreateManage::isHasActiveTask() const
{
    return engine_->transeCount(0) != 0;
}

void VideoCreateManage::deleteVideo(const std::shared_ptr<VideoModel>& task)
{
    if (!task || task->videoID.isEmpty()) {
        return;
    }
    engine_->deleteTransFileArray({asFile(task)});
    VideoCreationFileDAO::deleteWithVideosIdArray({task->videoID});
    CacheManager::sharedCacheManager().deleteLocalCacheVideo(*task);
}

void VideoCreateManage::updateVideo(const std::shared_ptr<VideoModel>& task)
{
    if (!task || task->videoID.isEmpty()) {
        return;
    }
    VideoCreationFileDAO::update(task.get());
    postVideoCreateChanged(task, true);
}

void VideoCreateManage::postVideoCreateChanged(const std::shared_ptr<VideoModel>& task, bool wait)
{
    if (!task || task->videoID.isEmpty()) {
        return;
    }
    const QVariantMap object{{name(ZQVideoCreateModel), QVariant::fromValue(task)}};
    auto post = [object] {
        platform::NotificationCenter::defaultCenter().post(name(ZQVideoStatusChangedNotification), object);
    };
    if (wait) {
        post();
    } else {
        later(post);
    }
}

void VideoCreateManage::getNotPublishFromNetwork()
{
    auto callback = std::make_shared<HttpCallBack>();
    callback->setDoneBlock([this](const RequestResult& result, RequestTag) {
        listRequestTag_ = NoRequest;
        auto list = result.model<VideoListRequestModel>();
        if (!list) {
            return;
        }
        Videos tasks;
        for (const auto& entry : list->videoList()) {
            if (entry) {
                tasks.push_back(ConvertUnit::convertVideoModelByRequestModel(*entry));
            }
        }
        inTransaction([&] { return VideoCreationFileDAO::insertVideosArray(tasks); });
        startQueryNotPublishVideo();
    });
    listReply_ = callback->tieToOwner();
    listRequestTag_ = HTTPFacade::videoListWithQueryUK(StringHelper::stringOrEmpty(JXUser::userUK()), TaskListType, 0,
                                                       TaskListLimit, QVariant(), callback);
}

// Thumbnails.

QSize VideoCreateManage::thumbnailPixelSize()
{
    const auto& profile = platform::DeviceProfile::current();
    const double width = profile.screenSize().width();
    const double scale = profile.screenScale();
    return QSize(int(width * scale), int(std::floor(width * 9.0 / 16.0) * scale));
}

std::optional<QString> VideoCreateManage::localVideoRootPath()
{
    if (!platform::Sandbox::hasCurrent()) {
        return std::nullopt;
    }
    const QString caches = platform::Sandbox::current().caches();
    if (caches.isEmpty()) {
        return std::nullopt;
    }
    const QString folder = QDir(caches).filePath(name(ThumbFolderName));
    if (!QDir().mkpath(folder)) {
        return std::nullopt;
    }
    return folder;
}

void VideoCreateManage::saveVideoThumbImage(const ui::Image& image, const QString& key)
{
    const auto path = thumbPath(key);
    if (image.isNull() || !path) {
        return;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(ThumbJpegQuality);
    if (!writer.write(image.pixels().convertToFormat(QImage::Format_RGB32))) {
        return;
    }
    if (auto written = platform::writeFileAtomically(*path, bytes); !written) {
        platform::logWarning(LogCategory,
                             QStringLiteral("a cover thumbnail could not be stored: %1").arg(written.error().message));
    }
}

ui::Image VideoCreateManage::getLocalVideoThumbWithVideoKey(const QString& key) const
{
    const auto path = thumbPath(key);
    if (!path || !QFileInfo::exists(*path)) {
        return {};
    }
    return ui::Image::fromFile(*path);
}

platform::Connection VideoCreateManage::getVideoThumbImage(const std::shared_ptr<VideoModel>& task,
                                                           ImageCompletion completion)
{
    if (!task || !completion) {
        return {};
    }
    auto link = std::make_shared<Link>();
    const QSize size = thumbnailPixelSize();
    QStringList assets = task->localImagesArray();
    if (assets.isEmpty()) {
        assets = getLocalVideoTransFilesByVideoID(task->videoID);
    }
    if (!assets.isEmpty()) {
        const QString asset = assets.first();
        const auto key = keyOfAsset(asset);
        const auto cached = key ? thumbPath(*key) : std::nullopt;
        if (cached && QFileInfo::exists(*cached)) {
            platform::globalQueue().async([link, completion, path = *cached] {
                const ui::Image image = ui::Image::fromFile(path);
                platform::mainQueue().async([link, completion, image] { link->invoke([&] { completion(image); }); });
            });
            return platform::Connection(link);
        }
        auto found = thumbWaiters_.find(task->videoID);
        if (found != thumbWaiters_.end()) {
            // One making per task; every caller is served, the very same model object included.
            found->second.waiters.push_back({link, std::move(completion)});
            return platform::Connection(link);
        }
        ThumbEntry& entry = thumbWaiters_[task->videoID];
        entry.model = task;
        entry.waiters.push_back({link, std::move(completion)});
        entry.making = getLocalALAssetImage(
            asset, size, [this, videoId = task->videoID](const ui::Image& image) { serveThumbnail(videoId, image); });
        return platform::Connection(link);
    }
    const auto photos = ImageFileDiffManage::sharedImageFileDiffManage().getImageFileByIDArray(task->netImagesArray());
    if (photos.empty() || !photos.front()) {
        return {}; // no known cloud photo: no answer
    }
    const auto photo = photos.front();
    const QString key = QString::number(photo->fid);
    const auto path = thumbPath(key);
    if (path && QFileInfo::exists(*path)) {
        platform::globalQueue().async([link, completion, path = *path] {
            const ui::Image image = ui::Image::fromFile(path);
            platform::mainQueue().async([link, completion, image] { link->invoke([&] { completion(image); }); });
        });
        return platform::Connection(link);
    }
    if (!path) {
        return {};
    }
    CacheManager::sharedCacheManager().getFileThumbImageWithFileMeta(
        photo, float(size.width()), float(size.height()), *path, false,
        [link, completion](const ui::Image& image) { link->invoke([&] { completion(image); }); });
    return platform::Connection(link);
}

void VideoCreateManage::serveThumbnail(const QString& videoId, const ui::Image& image)
{
    auto found = thumbWaiters_.find(videoId);
    if (found == thumbWaiters_.end()) {
        return;
    }
    const std::vector<Waiter> waiters = std::move(found->second.waiters);
    found->second.making.detach(); // this very answer is running
    thumbWaiters_.erase(found);
    for (const auto& waiter : waiters) {
        waiter.link->invoke([&] { waiter.completion(image); });
    }
}

platform::Connection VideoCreateManage::getLocalALAssetImage(const QString& assetUrl, QSize pixels,
                                                             ImageCompletion completion)
{
    auto link = std::make_shared<Link>();
    auto& library = ALAssetsLibraryManage::sharedALAssetsLibraryManage().alAssetsLibray();
    const QSize screen = platform::DeviceProfile::current().screenPixels();
    platform::globalQueue().async([link, completion, assetUrl, pixels, screen, &library] {
        if (!link->alive()) {
            return;
        }
        ui::Image image;
        const auto found = library.findAsset(assetUrl);
        if (found.ok() && found.value()) {
            const auto full = library.makeFullScreenImage(*found.value(), screen);
            if (full.ok() && !full.value().isNull()) {
                QImage pixelsMade = full.value();
                // As the cover always was: scaled only when asked for more than the picture has.
                if (pixels.width() > pixelsMade.width() && pixels.height() > pixelsMade.height()) {
                    pixelsMade = pixelsMade.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                }
                image = ui::Image(pixelsMade);
                if (const auto key = keyOfAsset(assetUrl)) {
                    saveVideoThumbImage(image, *key);
                }
            }
        }
        platform::mainQueue().async([link, completion, image] { link->invoke([&] { completion(image); }); });
    });
    return platform::Connection(link);
}

// Polling.

void VideoCreateManage::addNotification()
{
    auto& center = platform::NotificationCenter::defaultCenter();
    auto observe = [&](const QString& what, std::function<void(const platform::Notification&)> handler) {
        observers_.push_back(center.addObserver(what, std::move(handler)));
    };
    observe(name(ZQUserLoginInNotification), [this](const auto&) { handleAppLoginEvent(); });
    observe(name(ZQUserLoginOutNotification), [this](const auto&) { handleAppLogoutEvent(); });
    observe(name(ApplicationLaunchedName), [this](const auto&) { handleAppLanchEvent(); });
    observe(name(platform::kApplicationDidEnterBackgroundNotification),
            [this](const auto&) { handleEnterBackground(); });
    observe(name(platform::kApplicationWillEnterForegroundNotification),
            [this](const auto&) { handleAppEnterForeGroundEvent(); });
    observe(name(ZQVideoStatusChangedNotification),
            [this](const platform::Notification& n) { handleVideoStatusChanged(n.object); });
    observe(name(ZQNetworkWifiSwitch), [this](const auto&) { wifiSwitch(); });
    observe(name(ZQNetworkConnectionFail), [this](const auto&) { handleConnectionFail(); });
    observe(name(ZQVideoCreateCompletedNotification), [this](const auto&) { handleVideoLocalCreateCompleted(); });
    // The prober's verdicts: uploads held back by a passing outage go on once the network answers again.
    observe(name(ZQDetectNetWorkEnableNotification), [this](const auto&) { handleHttpNetCheckEnable(); });
    observe(name(ZQDetectNetWorkDisableNotification), [this](const auto&) { handleHttpNetCheckFail(); });
    NetWorkDetection::sharedInstance().addNotification();
    NetworkMonitorManage::sharedNetworkMonitorManage().subscribeNetworkReachabilityNotifications();
}

QStringList VideoCreateManage::getLocalProducingVideoIDArray() const
{
    QStringList ids;
    for (const auto& task : VideoCreationFileDAO::getVideoArrayWithStatus(VideoStatus::Producing)) {
        if (task && !task->videoID.isEmpty()) {
            ids.append(task->videoID);
        }
    }
    return ids;
}

void VideoCreateManage::startQueryNotPublishVideo()
{
    const QStringList ids = getLocalProducingVideoIDArray();
    if (ids.isEmpty()) {
        stopQueryList();
        return;
    }
    QVariantList list;
    for (const QString& id : ids) {
        list.append(id);
    }
    auto callback = std::make_shared<HttpCallBack>();
    callback->setDoneBlock([this](const RequestResult& result, RequestTag) {
        queryRequestTag_ = NoRequest;
        queryDone(result);
        startQueryTimer();
    });
    queryReply_ = callback->tieToOwner();
    queryRequestTag_ = HTTPFacade::videoInfoWithVideoIdArray(list, callback);
}

void VideoCreateManage::queryDone(const RequestResult& result)
{
    auto reply = result.model<VideoListRequestModel>();
    if (!reply) {
        return;
    }
    const auto producing = producingTasksById();
    Videos converted;
    for (const auto& entry : reply->videoList()) {
        const auto id = entry ? entry->videoID() : std::nullopt;
        if (!isNonEmpty(id) || producing.count(*id) == 0) {
            continue;
        }
        converted.push_back(ConvertUnit::convertVideoModelByRequestModel(*entry));
    }
    if (converted.empty()) {
        return;
    }
    inTransaction([&] { return VideoCreationFileDAO::insertVideosArray(converted); });
    Videos ended;
    std::copy_if(converted.begin(), converted.end(), std::back_inserter(ended),
                 [](const auto& task) { return task->videoStatus != VideoStatus::Producing; });
    announceProductionEnded(ended);
}

std::map<QString, std::shared_ptr<VideoModel>> VideoCreateManage::producingTasksById() const
{
    std::map<QString, std::shared_ptr<VideoModel>> producing;
    for (const auto& task : VideoCreationFileDAO::getVideoArrayWithStatus(VideoStatus::Producing)) {
        if (task && !task->videoID.isEmpty()) {
            producing[task->videoID] = task;
        }
    }
    return producing;
}

void VideoCreateManage::announceProductionEnded(const Videos& ended)
{
    for (const auto& task : ended) {
        if (task->videoStatus == VideoStatus::Produced) {
            downloadUnlessCached(task);
        }
        postVideoCreateChanged(task, false);
    }
}

void VideoCreateManage::startQueryTimer()
{
    if (isInBackground()) {
        return;
    }
    pollTimer_ = platform::Timer::after(caculateNextInterval(), [this] { startQueryNotPublishVideo(); });
    ++pollCount_;
}

void VideoCreateManage::stopQueryList()
{
    pollTimer_.cancel();
}

void VideoCreateManage::restartQueryVideoStatus()
{
    pollCount_ = 0;
    startQueryNotPublishVideo();
}

std::chrono::seconds VideoCreateManage::caculateNextInterval() const
{
    if (pollCount_ < 5) {
        return std::chrono::seconds(20);
    }
    if (pollCount_ < 11) {
        return std::chrono::seconds(40);
    }
    return std::chrono::seconds(120);
}

// Background.

void VideoCreateManage::startBackgroundTask()
{
    auto* application = platform::Application::current();
    if (!application || !platform::DeviceProfile::current().supportsMultitasking()) {
        return;
    }
    backgroundTask_ = application->beginBackgroundTask(
        [this, link = link_] {
            // The application ends an expired task right after this handler.
            link->invoke([&] { backgroundTask_ = platform::kInvalidBackgroundTask; });
        },
        QStringLiteral("creation uploads"));
}

void VideoCreateManage::endBackGroundTask()
{
    if (backgroundTask_ != platform::kInvalidBackgroundTask) {
        later([this] {
            if (backgroundTask_ == platform::kInvalidBackgroundTask) {
                return;
            }
            if (auto* application = platform::Application::current()) {
                application->endBackgroundTask(backgroundTask_);
            }
            backgroundTask_ = platform::kInvalidBackgroundTask;
        });
    }
    JXAudioPlayer::sharedJXAudioPlayer().stopBackMusic();
}

void VideoCreateManage::checkCreateTaskStatus()
{
    if (isHasActiveTask() && isInBackground()) {
        JXAudioPlayer::sharedJXAudioPlayer().playBackMusic();
    }
}

// Events.

void VideoCreateManage::handleHttpNetCheckEnable()
{
    if (JXUser::isLogin()) {
        engine_->handleNetWorkChange();
    }
}

void VideoCreateManage::handleHttpNetCheckFail()
{
    engine_->handleHttpNetCheckFail();
}

void VideoCreateManage::handleAppLoginEvent()
{
    if (!JXUser::isLogin()) {
        return;
    }
    engine_->handleLoginIn();
    restartQueryVideoStatus();
}

void VideoCreateManage::handleAppLogoutEvent()
{
    queryRequestTag_ = NoRequest;
    listRequestTag_ = NoRequest;
    pollCount_ = 0;
    engine_->handleLogout();
    stopQueryList();
    JXAudioPlayer::sharedJXAudioPlayer().stopBackMusic();
}

void VideoCreateManage::handleAppLanchEvent()
{
    auto* application = platform::Application::current();
    const bool active = !application || application->state() == platform::ApplicationState::Active;
    if (!JXUser::isLogin() || !active) {
        return;
    }
    engine_->reStartVideoTransTask();
    // Downloads of produced videos that the app's end cut off go on as the tasks do.
    for (const auto& produced : VideoCreationFileDAO::getVideoArrayWithStatus(VideoStatus::Produced)) {
        if (produced && !produced->videoID.isEmpty()) {
            resumeCutDownload(produced);
        }
    }
    later([this] { startQueryNotPublishVideo(); });
}

void VideoCreateManage::handleEnterBackground()
{
    JXAudioPlayer::sharedJXAudioPlayer().setupTimer();
    checkCreateTaskStatus();
    startBackgroundTask();
    if (JXUser::isLogin()) {
        stopQueryList();
    }
}

void VideoCreateManage::handleAppEnterForeGroundEvent()
{
    if (JXUser::isLogin()) {
        engine_->handleEnterForeground();
        restartQueryVideoStatus();
    }
    endBackGroundTask();
}

void VideoCreateManage::handleVideoStatusChanged(const QVariant& object)
{
    if (object.typeId() != QMetaType::QVariantMap) {
        return;
    }
    const auto task = object.toMap().value(name(ZQVideoCreateModel)).value<VideoPointer>();
    if (!task || task->videoStatus != VideoStatus::Producing) {
        return;
    }
    pollCount_ = 0;
    startQueryTimer();
    if (task->createType == VideoCreateType::NewVersion) {
        // The edited video replaces the one cached.
        CacheManager::sharedCacheManager().deleteLocalCacheVideo(*task);
    }
}

void VideoCreateManage::wifiSwitch()
{
    if (JXUser::isLogin()) {
        engine_->handleNetWorkChange();
    }
    JXAudioPlayer::sharedJXAudioPlayer().handleNetworkChanged();
}

void VideoCreateManage::handleConnectionFail()
{
    NetWorkDetection::sharedInstance().startDetectNetWork();
    engine_->handleHttpNetCheckFail();
}

void VideoCreateManage::handleVideoLocalCreateCompleted()
{
    if (!isHasActiveTask()) {
        JXAudioPlayer::sharedJXAudioPlayer().stopBackMusic();
    }
}
