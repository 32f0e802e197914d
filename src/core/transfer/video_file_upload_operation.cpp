#include "core/transfer/video_file_upload_operation.h"

#include "core/transfer/trans_notifications.h"
#include "core/transfer/upload_operation.h"

#include "core/account/jx_user.h"
#include "core/data/trans_file_list_dao.h"
#include "core/data/trans_file_model.h"
#include "core/data/video_creation_file_dao.h"
#include "core/data/video_creation_file_model.h"
#include "core/network/zq_error.h"
#include "core/service/http_facade.h"
#include "core/service/zq_settings.h"

#include "platform/runtime/log.h"
#include "platform/runtime/notification_center.h"

#include <QSet>

namespace {

constexpr int CodeTooManyUnpublished = 4107;
constexpr int CodeDailyLimit = 4109;
constexpr int CodeTooFrequent = 4110;
constexpr int CodeNoSpace = -10;

/// The decimal text of a cloud id given as text or number; empty for anything else.
QString idText(const QVariant& id)
{
    switch (id.typeId()) {
    case QMetaType::QString:
        return id.toString();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
        return QString::number(id.toULongLong());
    case QMetaType::Double:
        return QString::number(static_cast<qulonglong>(id.toDouble()));
    default:
        return {};
    }
}

/// Whether a create got an answer that cannot be read (none at all, a cut one, a malformed one), as opposed to
/// none because the service was never reached, no answer in time or a refusal that the service gave.
bool replyWasLost(const std::optional<ZQError>& error)
{
    return !error || error->code() == ZQError::RequestFailed || error->code() == ZQError::LengthMismatch ||
           error->code() == ZQError::MalformedReply;
}

} // namespace

VideoFileUploadOperation::VideoFileUploadOperation() : uploadOperation_(QStringLiteral("videoFileUpload"), 1)
{
    uploadOperation_.setSuspended(true);
}

VideoFileUploadOperation::~VideoFileUploadOperation()
{
    // A photo upload that waits for the network never ends by itself.
    uploadOperation_.cancelAll();
}

std::shared_ptr<VideoFileUploadOperation> VideoFileUploadOperation::self()
{
    return std::static_pointer_cast<VideoFileUploadOperation>(shared_from_this());
}

std::shared_ptr<VideoModel> VideoFileUploadOperation::videoFileModel() const
{
    std::lock_guard lock(accessLock_);
    return task_;
}

void VideoFileUploadOperation::setVideoFileModel(std::shared_ptr<VideoModel> task)
{
    std::lock_guard lock(accessLock_);
    task_ = std::move(task);
}

QString VideoFileUploadOperation::createVideoID() const
{
    std::lock_guard lock(accessLock_);
    return createVideoID_;
}

void VideoFileUploadOperation::start()
{
    if (isCancelled()) {
        finish();
        return;
    }
    auto task = videoFileModel();
    if (!task) {
        task = VideoCreationFileDAO::getVideoCreationFileModel(transFile()->associateID);
    }
    QVariantList netIds = task ? task->netImagesArray() : QVariantList{};
    std::vector<std::shared_ptr<TransFileModel>> pending;
    if (task && !task->localImagesArray().isEmpty()) {
        const auto rows = TransFileListDAO::getTransFileArrayByAssociateID(task->videoID);
        for (const auto& row : rows.value_or(TransFileListDAO::Models{})) {
            if (row->transStatus == TransStatus::Done) {
                netIds.append(QString::number(row->fid));
            } else {
                pending.push_back(row);
            }
        }
    }
    std::lock_guard lock(accessLock_);
    task_ = task;
    selectLocalFileArray_ = std::move(pending);
    selectNetFileArray_ = std::move(netIds);
    if (task) {
        if (task->transReason != TransReason::None) {
            VideoCreationFileDAO::updateReason(task->videoID, TransReason::None);
        }
        callStart(QVariant::fromValue(task));
    }
    startFolderFileTrans();
}

void VideoFileUploadOperation::startFolderFileTrans()
{
    std::lock_guard lock(accessLock_);
    for (const auto& row : selectLocalFileArray_) {
        if (row->transStatus == TransStatus::Waiting) {
            createNewOperation(row);
        }
    }
    if (uploadOperation_.operationCount() > 0) {
        uploadOperation_.setSuspended(false);
    } else {
        checkFolderDownFinish();
    }
}

void VideoFileUploadOperation::createNewOperation(const std::shared_ptr<TransFileModel>& row)
{
    auto upload = std::make_shared<UploadOperation>();
    upload->setTransFile(row);
    upload->needWaitAuthorize = false;
    upload->assetType = row->assetType;
    upload->assetURL = row->assetStr;
    upload->setTransStartBlock([](const QVariant&) {});
    upload->setTransProgressBlock([](std::int64_t, std::int64_t, std::int64_t) {});
    std::weak_ptr<VideoFileUploadOperation> weak = self();
    upload->setTransDoneBlock([weak](const QVariant& result, const QVariant&) {
        auto self = weak.lock();
        if (!self || self->isCancelled() || self->isFinished() || self->hasEnded()) {
            return;
        }
        if (auto row = result.value<TransFilePointer>()) {
            self->transFile()->transReason = row->transReason;
        }
        self->checkFolderDownFinish();
        // Never end here: the photo upload that calls this still runs on the queue the destructor waits for.
        platform::mainQueue().async([keep = std::move(self)] {});
    });
    std::lock_guard lock(accessLock_);
    operationDic_[row->transId] = upload;
    uploadOperation_.addOperation(upload);
}

void VideoFileUploadOperation::checkFolderDownFinish()
{
    if (isCancelled()) {
        return;
    }
    std::unique_lock lock(accessLock_);
    for (const auto& row : selectLocalFileArray_) {
        if (row->transStatus == TransStatus::Waiting) {
            return;
        }
        if (row->transStatus == TransStatus::Failed) {
            const auto file = transFile();
            file->transStatus = TransStatus::Failed;
            if (task_) {
                task_->transReason = file->transReason;
            }
            lock.unlock();
            handleCreateVideoFail(std::nullopt);
            return;
        }
    }
    lock.unlock();
    createVideo();
}

void VideoFileUploadOperation::createVideo()
{
    QStringList ids;
    QSet<QString> seen;
    auto add = [&](const QString& id) {
        if (!id.isEmpty() && id != QLatin1String("0") && !seen.contains(id)) {
            seen.insert(id);
            ids.append(id);
        }
    };
    std::shared_ptr<VideoModel> task;
    {
        std::lock_guard lock(accessLock_);
        for (const auto& row : selectLocalFileArray_) {
            if (row->transStatus == TransStatus::Done && row->fid != 0) {
                add(QString::number(row->fid));
            }
        }
        for (const QVariant& id : selectNetFileArray_) {
            add(idText(id));
        }
        task = task_;
    }
    if (!task) {
        handleCreateVideoFail(std::nullopt);
        return;
    }
    QVariantList imageIds;
    for (const QString& id : ids) {
        imageIds.append(id);
    }
    const QString oldId = task->isLocalVideoID() ? QString() : task->videoID;
    const QString nickName = JXUser::nickName().value_or(QString());
    std::weak_ptr<VideoFileUploadOperation> weak = self();
    platform::mainQueue().async([weak, imageIds, task, oldId, nickName] {
        auto self = weak.lock();
        if (!self || self->isCancelled() || self->hasEnded()) {
            return;
        }
        auto callBack = std::make_shared<HttpCallBack>();
        callBack->setDoneBlock([self](const RequestResult& result, RequestTag) { self->handleCreateReply(result); });
        const RequestTag tag = HTTPFacade::createVideoWithIDArray(imageIds, task->themeID, task->musicID, nickName,
                                                                  oldId, int(task->createType), callBack);
        std::lock_guard lock(self->accessLock_);
        self->tag_ = tag;
    });
}

void VideoFileUploadOperation::handleCreateReply(const RequestResult& result)
{
    {
        std::lock_guard lock(accessLock_);
        tag_.reset();
    }
    if (isCancelled() || hasEnded()) {
        return;
    }
    auto model = result.model();
    if (!model) {
        const auto error = result.error() ? std::optional<ZQError>(*result.error()) : std::nullopt;
        if (replyWasLost(error)) {
            // The service may have made the video already: a second create would make a second one.
            platform::logWarning("transfer", QStringLiteral("the create reply could not be read; the task fails"));
            handleCreateVideoFail(ZQError(ZQError::MalformedReply, QString()));
            return;
        }
        resend(error, false);
        return;
    }
    const int code = model->errorno();
    const QVariant reported = model->attributeForKey(QStringLiteral("video_id"));
    const QString videoId = reported.isValid() ? idText(reported) : QString();
    const auto task = videoFileModel();
    {
        std::lock_guard lock(accessLock_);
        if (!videoId.isEmpty() && videoId.compare(task->videoID, Qt::CaseInsensitive) != 0) {
            createVideoID_ = videoId;
        }
    }
    if (code == 0) {
        // A new task that comes back without an id of its own would be polled for ever, and the service may have
        // made its video all the same: a second create could make a second one, so the task fails instead.
        if (task->isLocalVideoID() && createVideoID().isEmpty()) {
            platform::logWarning("transfer", QStringLiteral("the create succeeded without a video id; the task fails"));
            handleCreateVideoFail(ZQError(ZQError::MalformedReply, QString()));
            return;
        }
        handleCreateVideoSuccess();
        return;
    }
    const ZQError error(code, QString());
    if (!createVideoID().isEmpty()) {
        handleCreateVideoFail(error);
    } else {
        resend(error, false);
    }
}

void VideoFileUploadOperation::resend(const std::optional<ZQError>& error, bool failWhenSpent)
{
    if (currentRetryCounts_ <= MaxResends - 1) {
        ++currentRetryCounts_;
        std::weak_ptr<VideoFileUploadOperation> weak = self();
        auto timer = platform::Timer::after(ResendDelay, [weak] {
            auto self = weak.lock();
            if (self && !self->isCancelled() && !self->hasEnded()) {
                self->createVideo();
            }
        });
        std::lock_guard lock(accessLock_);
        resendTimer_ = std::move(timer);
        return;
    }
    const bool connection = !error || error->code() == ZQError::ConnectionFailed || error->code() == ZQError::TimedOut;
    if (connection && !failWhenSpent) {
        lostNetwork();
        return;
    }
    handleCreateVideoFail(error);
}

void VideoFileUploadOperation::lostNetwork()
{
    const auto task = videoFileModel();
    task->transReason = ZQSettings::wifiUpload() ? TransReason::WaitingForWifi : TransReason::WaitingForNetwork;
    // The operation now waits for the engine to cancel it and queue a fresh one.
    platform::runOnMainAndWait([task] {
        platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(ZQNetworkConnectionFail),
                                                           QVariant::fromValue(task));
    });
}

void VideoFileUploadOperation::handleCreateVideoSuccess()
{
    if (!claimEnd()) {
        return;
    }
    transFile()->transStatus = TransStatus::Done;
    const auto task = videoFileModel();
    task->videoStatus = VideoStatus::Uploading;
    task->transReason = TransReason::None;
    const QString newId = createVideoID();
    callDoneOnce(QVariant::fromValue(task), newId.isEmpty() ? QVariant() : QVariant(newId));
    end();
}

void VideoFileUploadOperation::handleCreateVideoFail(const std::optional<ZQError>& error)
{
    if (!claimEnd()) {
        return;
    }
    transFile()->transStatus = TransStatus::Failed;
    const auto task = videoFileModel();
    const QString newId = createVideoID();
    task->videoStatus = newId.isEmpty() ? VideoStatus::LocalFailed : VideoStatus::ServiceUnknown;
    if (error) {
        switch (error->code()) {
        case CodeTooManyUnpublished:
            task->transReason = TransReason::TooManyUnpublished;
            break;
        case CodeDailyLimit:
            task->transReason = TransReason::DailyLimit;
            break;
        case CodeTooFrequent:
            task->transReason = TransReason::TooFrequent;
            break;
        case CodeNoSpace:
            if (!newId.isEmpty()) {
                task->videoStatus = VideoStatus::ServiceFailedNoSpace;
            } else {
                task->transReason = TransReason::CloudSpaceFull;
            }
            break;
        default:
            break;
        }
    }
    callDoneOnce(QVariant::fromValue(task), newId.isEmpty() ? QVariant() : QVariant(newId));
    end();
}

void VideoFileUploadOperation::end()
{
    resendTimer_.cancel();
    cancelUploads();
    finish();
}

void VideoFileUploadOperation::cancelUploads()
{
    std::lock_guard lock(accessLock_);
    for (const auto& [id, upload] : operationDic_) {
        upload->cancel();
    }
    uploadOperation_.cancelAll();
}

void VideoFileUploadOperation::onCancel()
{
    std::optional<RequestTag> tag;
    {
        std::lock_guard lock(accessLock_);
        resendTimer_.cancel();
        for (const auto& [id, upload] : operationDic_) {
            upload->cancel();
        }
        uploadOperation_.cancelAll();
        operationDic_.clear();
        selectLocalFileArray_.clear();
        tag.swap(tag_);
    }
    if (!isExecuting()) {
        return;
    }
    if (tag) {
        HTTPFacade::cancelRequestWithTag(*tag);
    }
    (void)claimEnd();
    finish();
}

std::shared_ptr<TransFileModel> VideoFileUploadOperation::findRow(const TransFileModel& row) const
{
    std::lock_guard lock(accessLock_);
    for (const auto& candidate : selectLocalFileArray_) {
        if (candidate->transId == row.transId) {
            return candidate;
        }
    }
    return nullptr;
}

int VideoFileUploadOperation::getAllTransCount() const
{
    std::lock_guard lock(accessLock_);
    int count = 0;
    for (const auto& row : selectLocalFileArray_) {
        count += row->transStatus == TransStatus::Waiting || row->transStatus == TransStatus::Paused ? 1 : 0;
    }
    return count;
}

bool VideoFileUploadOperation::isContainsTransFile(const TransFileModel& row) const
{
    return findRow(row) != nullptr;
}

void VideoFileUploadOperation::pauseTransFile(const TransFileModel& row)
{
    std::lock_guard lock(accessLock_);
    auto found = findRow(row);
    if (!found) {
        return;
    }
    found->transStatus = TransStatus::Paused;
    const auto queued = operationDic_.find(found->transId);
    if (queued != operationDic_.end()) {
        queued->second->cancel();
        operationDic_.erase(queued);
        checkFolderDownFinish();
    }
}

void VideoFileUploadOperation::continueTransFile(const TransFileModel& row)
{
    std::lock_guard lock(accessLock_);
    auto found = findRow(row);
    if (!found || found->transId == transFile()->transId) {
        return;
    }
    found->transStatus = TransStatus::Waiting;
    if (operationDic_.count(found->transId) == 0) {
        createNewOperation(found);
        uploadOperation_.setSuspended(isSuspended());
    }
}

std::shared_ptr<TransFileModel> VideoFileUploadOperation::currentTransFile() const
{
    std::lock_guard lock(accessLock_);
    for (const auto& row : selectLocalFileArray_) {
        if (row->transStatus == TransStatus::Waiting) {
            return row;
        }
    }
    return nullptr;
}

void VideoFileUploadOperation::deleteTransFile(const TransFileModel& row)
{
    std::lock_guard lock(accessLock_);
    auto found = findRow(row);
    if (!found) {
        return;
    }
    std::erase(selectLocalFileArray_, found);
    const auto queued = operationDic_.find(found->transId);
    if (queued != operationDic_.end()) {
        queued->second->cancel();
        operationDic_.erase(queued);
        checkFolderDownFinish();
    }
}

void VideoFileUploadOperation::updateCurrentTransFileReason(int reason)
{
    transFile()->transReason = static_cast<TransReason>(reason);
}

void VideoFileUploadOperation::setSuspended(bool suspended)
{
    TransOperationBase::setSuspended(suspended);
    std::lock_guard lock(accessLock_);
    uploadOperation_.setSuspended(suspended);
}
