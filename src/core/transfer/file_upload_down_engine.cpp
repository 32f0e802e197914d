#include "core/transfer/file_upload_down_engine.h"

#include "core/transfer/trans_network_utility.h"
#include "core/transfer/trans_notifications.h"
#include "core/transfer/video_file_upload_operation.h"

#include "core/data/db_handler.h"
#include "core/data/trans_file_list_dao.h"
#include "core/data/trans_file_model.h"
#include "core/data/video_creation_file_dao.h"
#include "core/data/video_creation_file_model.h"
#include "core/network/network_state.h"
#include "core/service/service_identity.h"
#include "core/service/zq_settings.h"

#include "platform/runtime/clock.h"
#include "platform/runtime/log.h"
#include "platform/runtime/notification_center.h"

#include <QVariantMap>

#include <atomic>

namespace {

constexpr const char* LogCategory = "transfer";

bool isLoggedIn()
{
    const auto& identity = ServiceIdentity::shared();
    return identity.isLogin && identity.isLogin();
}

} // namespace

FileUploadDownEngine::FileUploadDownEngine()
    : uploadQueue_(QStringLiteral("uploadQueue"), 1), downQueue_(QStringLiteral("downQueue"), 1)
{
    if (!TransNetworkUtility::transNetworkCheck()) {
        uploadQueue_.setSuspended(true);
        downQueue_.setSuspended(true);
    }
    // A successful probe after a failed one lets waiting uploads go on without the user.
    std::weak_ptr<int> life = lifeToken_;
    probeObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(ZQDetectNetWorkEnableNotification), [this, life](const platform::Notification&) {
            if (life.lock()) {
                handleNetWorkChange();
            }
        });
}

FileUploadDownEngine::~FileUploadDownEngine()
{
    probeObserver_.disconnect();
    life_.reset();
    transQueue_.sync([] {});
    // Operations that wait for the network never end by themselves; a held-back queue must let its cancelled
    // operations start, or its end would wait for them for ever.
    uploadQueue_.cancelAll();
    downQueue_.cancelAll();
    uploadQueue_.setSuspended(false);
    downQueue_.setSuspended(false);
    // An operation that ends meanwhile hands its outcome to "transQueue", which must still be there.
    uploadQueue_.waitUntilAllFinished();
    downQueue_.waitUntilAllFinished();
    transQueue_.sync([] {});
}

void FileUploadDownEngine::onEngineQueue(platform::Task task)
{
    std::weak_ptr<int> life = lifeToken_;
    auto guarded = [life, task = std::move(task)] {
        if (life.lock()) {
            task();
        }
    };
    if (transQueue_.isCurrent()) {
        guarded();
    } else {
        transQueue_.async(std::move(guarded));
    }
}

void FileUploadDownEngine::waitForBookkeeping()
{
    transQueue_.sync([] {});
}

void FileUploadDownEngine::scheduleQueue()
{
    setUploadQueueSuppend(!TransNetworkUtility::transNetworkCheck());
    setDownQueueSuppend(!TransNetworkUtility::transNetworkCheck());
}

void FileUploadDownEngine::setUploadQueueSuppend(bool suspend)
{
    std::lock_guard lock(lock_);
    if (uploadQueue_.isSuspended() == suspend) {
        if (suspend) {
            setQueueWait(uploadQueue_);
        }
        return;
    }
    uploadQueue_.setSuspended(suspend);
    const Operations operations = uploadQueue_.operations();
    if (operations.empty()) {
        return;
    }
    if (!suspend) {
        setQueueNormal(uploadQueue_);
        return;
    }
    std::vector<std::shared_ptr<VideoFileUploadOperation>> live;
    for (const auto& operation : operations) {
        if (!operation->isCancelled()) {
            if (auto upload = std::dynamic_pointer_cast<VideoFileUploadOperation>(operation)) {
                live.push_back(upload);
            }
        }
    }
    uploadQueue_.cancelAll();
    // Each task starts over from its stored rows when the queue runs again.
    for (const auto& upload : live) {
        if (auto task = upload->videoFileModel()) {
            addVideoCreateOperation(task);
        }
    }
    setQueueWait(uploadQueue_);
}

void FileUploadDownEngine::setDownQueueSuppend(bool suspend)
{
    std::lock_guard lock(lock_);
    if (downQueue_.isSuspended() == suspend) {
        if (suspend) {
            setQueueWait(downQueue_);
        }
        return;
    }
    downQueue_.setSuspended(suspend);
    if (downQueue_.operationCount() == 0) {
        return;
    }
    if (suspend) {
        downQueue_.cancelAll();
        setQueueWait(downQueue_);
    } else {
        setQueueNormal(downQueue_);
    }
}

void FileUploadDownEngine::setQueueWait(platform::OperationQueue& queue, std::optional<TransReason> whenAllowed)
{
    TransReason reason = TransNetworkUtility::getWaitReason();
    // A failed probe while the monitor still says online: the probe's reason stands.
    if (reason == TransReason::None && whenAllowed) {
        reason = *whenAllowed;
    }
    if (reason == TransReason::None) {
        return;
    }
    for (const auto& operation : queue.operations()) {
        auto upload = std::dynamic_pointer_cast<VideoFileUploadOperation>(operation);
        auto task = upload && !upload->isCancelled() ? upload->videoFileModel() : nullptr;
        if (!task || task->transReason == reason) {
            continue;
        }
        task->transReason = reason;
        VideoCreationFileDAO::updateReason(task->videoID, reason);
        std::weak_ptr<int> life = lifeToken_;
        platform::mainQueue().async([this, life, task] {
            if (life.lock()) {
                postVideoStatusChanged(task, {});
            }
        });
    }
}

void FileUploadDownEngine::setQueueNormal(platform::OperationQueue& queue)
{
    for (const auto& operation : queue.operations()) {
        auto upload = std::dynamic_pointer_cast<VideoFileUploadOperation>(operation);
        auto task = upload && !upload->isCancelled() ? upload->videoFileModel() : nullptr;
        if (!task || task->transReason == TransReason::None) {
            continue;
        }
        task->transReason = TransReason::None;
        VideoCreationFileDAO::updateReason(task->videoID, TransReason::None);
        std::weak_ptr<int> life = lifeToken_;
        platform::mainQueue().async([this, life, task] {
            if (life.lock()) {
                postVideoStatusChanged(task, {});
            }
        });
    }
}

void FileUploadDownEngine::changeQueueWaitReason(platform::OperationQueue& queue, TransReason reason)
{
    for (const auto& operation : queue.operations()) {
        if (operation->isCancelled()) {
            continue;
        }
        if (auto upload = std::dynamic_pointer_cast<TransOperationBase>(operation)) {
            if (auto file = upload->transFile()) {
                file->transReason = reason;
            }
        }
        return;
    }
}

void FileUploadDownEngine::uploadFileToServerPath(const QString& folderPath,
                                                  const std::vector<std::shared_ptr<VideoCreationFileModel>>& files,
                                                  Completion completion)
{
    onEngineQueue([this, folderPath, files, completion = std::move(completion)] {
        std::lock_guard lock(lock_);
        const bool held = !uploadQueue_.isSuspended() && !files.empty();
        if (held) {
            uploadQueue_.setSuspended(true);
        }
        Tasks queued;
        for (const auto& file : files) {
            auto task = std::dynamic_pointer_cast<VideoModel>(file);
            if (!task || (!task->videoID.isEmpty() && uploadDict_.count(task->videoID) != 0)) {
                continue;
            }
            if (createTransFileTask(task, folderPath)) {
                addVideoCreateOperation(task);
                queued.push_back(task);
            }
        }
        if (held) {
            uploadQueue_.setSuspended(false);
        }
        if (queued.empty()) {
            return;
        }
        if (completion) {
            platform::mainQueue().async([completion, queued] { completion(queued); });
        }
        if (uploadQueue_.isSuspended()) {
            setQueueWait(uploadQueue_);
        }
    });
}

bool FileUploadDownEngine::createTransFileTask(const std::shared_ptr<VideoModel>& task, const QString& folderPath)
{
    if (!DBHandler::beginDeferredTransaction()) {
        return false;
    }
    TransFileListDAO::deleteWithAssociate(task->videoID);
    task->coverDlink.clear();
    // An unstored task must not be reported as queued.
    if (!VideoCreationFileDAO::insert(task.get())) {
        DBHandler::rollback();
        return false;
    }
    const Date now = dateFromSeconds(platform::secondsSince1970());
    for (const QString& asset : task->localImagesArray()) {
        TransFileModel row;
        row.assetType = 1;
        row.transType = 0;
        row.transStatus = TransStatus::Waiting;
        row.createTime = now;
        row.modifyTime = now;
        row.serverFullPath = folderPath;
        row.assetStr = asset;
        row.associateID = task->videoID;
        if (!TransFileListDAO::insert(&row)) {
            DBHandler::rollback();
            return false;
        }
    }
    return DBHandler::commit();
}

void FileUploadDownEngine::addVideoCreateOperation(const std::shared_ptr<VideoModel>& task)
{
    auto operation = std::make_shared<VideoFileUploadOperation>();
    operation->setTransFile(task->convertToTransFile());
    operation->setVideoFileModel(task->copyVideo());
    std::weak_ptr<int> life = lifeToken_;
    // The task's status and reason change on the main thread only. A photo may fail before the start's turn
    // has come: the outcome then stands and the start changes nothing.
    auto ended = std::make_shared<std::atomic_bool>(false);
    operation->setTransStartBlock([this, life, task, ended](const QVariant&) {
        platform::mainQueue().async([this, life, task, ended] {
            if (!life.lock() || *ended) {
                return;
            }
            task->videoStatus = VideoStatus::Uploading;
            task->transReason = TransReason::None;
            postVideoStatusChanged(task, {});
        });
    });
    operation->setTransDoneBlock([this, life, task, ended](const QVariant& result, const QVariant& extra) {
        *ended = true;
        if (life.lock()) {
            recordOutcome(task, result, extra);
        }
    });
    std::lock_guard lock(lock_);
    uploadQueue_.addOperation(operation);
    if (!task->videoID.isEmpty()) {
        uploadDict_[task->videoID] = operation;
    }
}

void FileUploadDownEngine::recordOutcome(const std::shared_ptr<VideoModel>& task, const QVariant& result,
                                         const QVariant& extra)
{
    const QString newId = extra.typeId() == QMetaType::QString ? extra.toString() : QString();
    VideoStatus status = VideoStatus::LocalFailed;
    TransReason reason = TransReason::None;
    if (auto outcome = result.value<VideoPointer>()) {
        if (outcome->isCreateFailVideo() || outcome->videoStatus == VideoStatus::LocalFailed) {
            status = outcome->videoStatus;
            reason = outcome->transReason;
        } else {
            status = VideoStatus::Producing;
        }
    }
    const QString id = task->videoID;
    onEngineQueue([this, task, id, status, reason, newId] {
        {
            std::lock_guard lock(lock_);
            uploadDict_.erase(id);
        }
        if (DBHandler::beginDeferredTransaction()) {
            if (!newId.isEmpty()) {
                VideoCreationFileDAO::updateVideoByID(id, status, reason, newId);
                TransFileListDAO::updateAssociate(id, newId);
            } else {
                VideoCreationFileDAO::updateStatus(id, status);
                VideoCreationFileDAO::updateReason(id, reason);
            }
            if (!DBHandler::commit()) {
                platform::logError(LogCategory, QStringLiteral("the outcome of a task was not stored"));
            }
        }
        std::weak_ptr<int> life = lifeToken_;
        platform::mainQueue().async([this, life, task, status, reason, newId] {
            if (life.lock()) {
                task->videoStatus = status;
                task->transReason = reason;
                postVideoStatusChanged(task, newId);
                checkTransCompleted();
            }
        });
    });
}

void FileUploadDownEngine::postVideoStatusChanged(const std::shared_ptr<VideoModel>& task, const QString& newVideoId)
{
    QVariantMap object;
    if (task) {
        object.insert(QString::fromLatin1(ZQVideoCreateModel), QVariant::fromValue(task));
    }
    if (!newVideoId.isEmpty()) {
        object.insert(QString::fromLatin1(ZQVideoCreateModelNewVideoID), newVideoId);
    }
    platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(ZQVideoStatusChangedNotification), object);
}

void FileUploadDownEngine::checkTransCompleted()
{
    bool empty = false;
    {
        std::lock_guard lock(lock_);
        empty = uploadDict_.empty();
    }
    if (empty) {
        platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(ZQVideoCreateCompletedNotification));
    }
}

void FileUploadDownEngine::reStartVideoTransTask()
{
    onEngineQueue(
        [this] { startTransList(VideoCreationFileDAO::getVideoArrayByStatusArray({VideoStatus::Uploading})); });
}

void FileUploadDownEngine::startTransList(const Tasks& tasks)
{
    onEngineQueue([this, tasks] {
        if (tasks.empty()) {
            return;
        }
        std::lock_guard lock(lock_);
        const bool held = !uploadQueue_.isSuspended();
        if (held) {
            uploadQueue_.setSuspended(true);
        }
        int handled = 0;
        const bool open = DBHandler::beginDeferredTransaction();
        for (const auto& task : tasks) {
            // A task that is queued already would make a second video.
            if (!task || uploadDict_.count(task->videoID) != 0) {
                continue;
            }
            startVideoTrans(task);
            ++handled;
            if (held && task->transReason != TransReason::None) {
                task->transReason = TransReason::None;
                VideoCreationFileDAO::updateReason(task->videoID, TransReason::None);
                std::weak_ptr<int> life = lifeToken_;
                platform::mainQueue().async([this, life, task] {
                    if (life.lock()) {
                        postVideoStatusChanged(task, {});
                    }
                });
            }
        }
        if (open) {
            DBHandler::commit();
        }
        if (held) {
            uploadQueue_.setSuspended(false);
        }
        if (handled > 0) {
            std::weak_ptr<int> life = lifeToken_;
            platform::mainQueue().async([this, life] {
                if (!life.lock()) {
                    return;
                }
                onEngineQueue([this] {
                    std::lock_guard lock(lock_);
                    if (uploadQueue_.isSuspended()) {
                        setQueueWait(uploadQueue_);
                    }
                });
            });
        }
    });
}

void FileUploadDownEngine::startVideoTrans(const std::shared_ptr<VideoModel>& task)
{
    task->videoStatus = VideoStatus::Uploading;
    VideoCreationFileDAO::updateStatus(task->videoID, VideoStatus::Uploading);
    addVideoCreateOperation(task);
}

void FileUploadDownEngine::deleteTransFileArray(const std::vector<std::shared_ptr<VideoCreationFileModel>>& tasks)
{
    onEngineQueue([this, tasks] {
        bool removed = false;
        {
            std::lock_guard lock(lock_);
            for (const auto& task : tasks) {
                if (!task || task->videoID.isEmpty()) {
                    continue;
                }
                const auto found = uploadDict_.find(task->videoID);
                if (found == uploadDict_.end()) {
                    continue;
                }
                found->second->cancel();
                uploadDict_.erase(found);
                removed = true;
            }
        }
        if (removed) {
            std::weak_ptr<int> life = lifeToken_;
            platform::mainQueue().async([this, life] {
                if (life.lock()) {
                    checkTransCompleted();
                }
            });
        }
    });
}

unsigned FileUploadDownEngine::transeCount(int downloads) const
{
    std::lock_guard lock(lock_);
    return static_cast<unsigned>(downloads != 0 ? downDict_.size() : uploadDict_.size());
}

bool FileUploadDownEngine::isHasActiveTask()
{
    std::lock_guard lock(lock_);
    return !uploadDict_.empty() || !downDict_.empty();
}

void FileUploadDownEngine::handleNetWorkChange()
{
    if (isLoggedIn()) {
        onEngineQueue([this] { scheduleQueue(); });
    }
}

void FileUploadDownEngine::handleEnterForeground()
{
    onEngineQueue([this] { scheduleQueue(); });
}

void FileUploadDownEngine::handleLoginIn()
{
    onEngineQueue([this] {
        scheduleQueue();
        reStartVideoTransTask();
    });
}

void FileUploadDownEngine::handleLogout()
{
    onEngineQueue([this] { clearAllTransDic(); });
}

void FileUploadDownEngine::clearAllTransDic()
{
    std::lock_guard lock(lock_);
    uploadQueue_.cancelAll();
    downQueue_.cancelAll();
    uploadDict_.clear();
    downDict_.clear();
}

void FileUploadDownEngine::handleHttpNetCheckFail()
{
    if (!isLoggedIn()) {
        return;
    }
    onEngineQueue([this] {
        const TransReason reason =
            ZQSettings::wifiUpload() ? TransReason::WaitingForWifi : TransReason::WaitingForNetwork;
        std::lock_guard lock(lock_);
        changeQueueWaitReason(downQueue_, reason);
        changeQueueWaitReason(uploadQueue_, reason);
        setDownQueueSuppend(true);
        setUploadQueueSuppend(true);
        // The monitor may still say online: the tasks then wait with the probe's reason.
        setQueueWait(uploadQueue_, reason);
    });
}

void FileUploadDownEngine::handleLocationClose()
{
    onEngineQueue([this] { setUploadQueueSuppend(true); });
}

void FileUploadDownEngine::handleTranFileTransStart(const QVariant& object, const QVariantMap& userInfo)
{
    platform::mainQueue().async([object, userInfo] {
        platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(ZQFileTransStartNotification), object,
                                                           userInfo);
    });
}

void FileUploadDownEngine::handleTranFileTransProgress(const QVariant& object, const QVariantMap& userInfo)
{
    platform::mainQueue().async([object, userInfo] {
        platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(ZQFileTransProgressNotification), object,
                                                           userInfo);
    });
}

void FileUploadDownEngine::handleTranFileTransDone(const QVariant& object, const QVariantMap&)
{
    onEngineQueue([object] {
        platform::mainQueue().async([object] {
            platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(kZQFileTransDoneNotification),
                                                               object);
        });
    });
}

std::shared_ptr<platform::Operation> FileUploadDownEngine::findExcutingTransFile(platform::OperationQueue& queue) const
{
    const auto operations = queue.operations();
    if (operations.empty() || !operations.front()->isExecuting()) {
        return nullptr;
    }
    return operations.front();
}
