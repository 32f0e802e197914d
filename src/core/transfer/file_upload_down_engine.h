#pragma once
/// The transfer engine: stores and queues the uploads of video-creation tasks, holds them back while the
/// network does not allow them, marks why they wait and records each task's outcome.

#include "platform/runtime/connection.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/operation_queue.h"

#include "core/data/video_codes.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class VideoCreationFileModel;
class VideoFileUploadOperation;
class VideoModel;

/// The app events a transfer engine may answer; each does nothing unless the engine overrides it.
class FileTransEngineProtocol {
public:
    virtual ~FileTransEngineProtocol() = default;
    virtual void handleNetWorkChange() {}
    virtual void handleWillLogout() {}
    virtual void handleLogout() {}
    virtual void handleLoginIn() {}
    virtual void handleLocationClose() {}
    virtual void handlePreviewRequestStart() {}
    virtual void handleAllPreviewRequestCompleted() {}
    virtual void handleHttpNetCheckFail() {}
    virtual void handleEnterForeground() {}
    virtual void handleEnterBackground() {}
    virtual bool isHasActiveTask() { return false; }
};

class FileUploadDownEngine : public FileTransEngineProtocol {
public:
    using Tasks = std::vector<std::shared_ptr<VideoModel>>;
    using Completion = std::function<void(const Tasks& queued)>;

    FileUploadDownEngine();
    ~FileUploadDownEngine() override;
    FileUploadDownEngine(const FileUploadDownEngine&) = delete;
    FileUploadDownEngine& operator=(const FileUploadDownEngine&) = delete;

    /// Stores and queues each task not queued yet; the completion runs on the main queue when any was.
    void uploadFileToServerPath(const QString& folderPath,
                                const std::vector<std::shared_ptr<VideoCreationFileModel>>& files,
                                Completion completion);
    /// Queues the stored tasks that were uploading again.
    void reStartVideoTransTask();
    /// Stops the uploads of these tasks; the caller removes the stored tasks.
    void deleteTransFileArray(const std::vector<std::shared_ptr<VideoCreationFileModel>>& tasks);
    unsigned transeCount(int downloads) const;
    bool isHasActiveTask() override;

    void handleNetWorkChange() override;
    void handleEnterForeground() override;
    void handleLoginIn() override;
    void handleLogout() override;
    void handleHttpNetCheckFail() override;
    void handleLocationClose() override;

    /// Announced by operations; nothing in the app calls these, and nothing observes what they post.
    void handleTranFileTransStart(const QVariant& object, const QVariantMap& userInfo);
    void handleTranFileTransProgress(const QVariant& object, const QVariantMap& userInfo);
    void handleTranFileTransDone(const QVariant& object, const QVariantMap& userInfo);

    /// Waits until the work queued on "transQueue" so far has run.
    void waitForBookkeeping();

private:
    using Operations = std::vector<std::shared_ptr<platform::Operation>>;

    void onEngineQueue(platform::Task task);
    void scheduleQueue();
    void setUploadQueueSuppend(bool suspend);
    void setDownQueueSuppend(bool suspend);
    void setQueueWait(platform::OperationQueue& queue, std::optional<TransReason> whenAllowed = std::nullopt);
    void setQueueNormal(platform::OperationQueue& queue);
    void changeQueueWaitReason(platform::OperationQueue& queue, TransReason reason);
    void startTransList(const Tasks& tasks);
    void startVideoTrans(const std::shared_ptr<VideoModel>& task);
    bool createTransFileTask(const std::shared_ptr<VideoModel>& task, const QString& folderPath);
    void addVideoCreateOperation(const std::shared_ptr<VideoModel>& task);
    void recordOutcome(const std::shared_ptr<VideoModel>& task, const QVariant& result, const QVariant& extra);
    void postVideoStatusChanged(const std::shared_ptr<VideoModel>& task, const QString& newVideoId);
    void checkTransCompleted();
    void clearAllTransDic();
    std::shared_ptr<platform::Operation> findExcutingTransFile(platform::OperationQueue& queue) const;

    std::shared_ptr<int> life_ = std::make_shared<int>(0); // callbacks run only while the engine lives
    const std::weak_ptr<int> lifeToken_ = life_;           // what callbacks copy: the destructor resets life_ meanwhile
    mutable std::recursive_mutex lock_;                    // the dictionaries and the queue re-evaluation
    std::map<QString, std::shared_ptr<VideoFileUploadOperation>> uploadDict_;
    std::map<QString, std::shared_ptr<platform::Operation>> downDict_;
    platform::OperationQueue uploadQueue_;
    platform::OperationQueue downQueue_;
    platform::Connection probeObserver_;
    platform::SerialQueue transQueue_{QStringLiteral("transQueue")}; // last: it drains first
};
