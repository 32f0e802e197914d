#pragma once
/// Carries one video-creation task from its photos to the create-video request: uploads the photos not yet
/// in the cloud one at a time, then asks the service to make the video and reports the task's outcome.

#include "core/transfer/trans_operation_base.h"

#include "core/network/base_request.h"

#include "platform/runtime/operation_queue.h"
#include "platform/runtime/timer.h"

#include <QString>
#include <QVariantList>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class TransFileModel;
class UploadOperation;
class VideoModel;
class ZQError;

class VideoFileUploadOperation : public TransOperationBase {
public:
    static constexpr std::chrono::seconds ResendDelay{2};
    static constexpr int MaxResends = 2;

    VideoFileUploadOperation();
    ~VideoFileUploadOperation() override;

    /// The operation's own copy of the task; every status, reason and id it decides goes there.
    std::shared_ptr<VideoModel> videoFileModel() const;
    void setVideoFileModel(std::shared_ptr<VideoModel> task);

    /// The service's video id when it differs from the task's; empty until then.
    QString createVideoID() const;

    int getAllTransCount() const;
    bool isContainsTransFile(const TransFileModel& row) const;
    void pauseTransFile(const TransFileModel& row);
    void continueTransFile(const TransFileModel& row);
    std::shared_ptr<TransFileModel> currentTransFile() const;
    void deleteTransFile(const TransFileModel& row);
    void updateCurrentTransFileReason(int reason);
    void setSuspended(bool suspended) override;

protected:
    void start() override;
    void onCancel() override;

private:
    std::shared_ptr<VideoFileUploadOperation> self();
    std::shared_ptr<TransFileModel> findRow(const TransFileModel& row) const;
    void startFolderFileTrans();
    void createNewOperation(const std::shared_ptr<TransFileModel>& row);
    void checkFolderDownFinish();
    void createVideo();
    void handleCreateReply(const RequestResult& result);
    void resend(const std::optional<ZQError>& error, bool failWhenSpent);
    void lostNetwork();
    void handleCreateVideoSuccess();
    void handleCreateVideoFail(const std::optional<ZQError>& error);
    void end();
    void cancelUploads();

    mutable std::recursive_mutex accessLock_;
    std::shared_ptr<VideoModel> task_;
    std::vector<std::shared_ptr<TransFileModel>> selectLocalFileArray_;
    QVariantList selectNetFileArray_;
    platform::OperationQueue uploadOperation_;
    std::map<qint64, std::shared_ptr<UploadOperation>> operationDic_;
    int currentRetryCounts_ = 0;
    QString createVideoID_;
    std::optional<RequestTag> tag_; // only a request that was sent is cancelled
    platform::Timer resendTimer_;   // a cancel drops the pending re-send
};
