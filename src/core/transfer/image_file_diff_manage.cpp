#include "core/transfer/image_file_diff_manage.h"

#include "core/data/cache_file_meta_model.h"
#include "core/data/db_handler.h"
#include "core/data/image_file_diff_dao.h"
#include "core/data/image_file_model.h"
#include "core/service/http_facade.h"
#include "core/service/image_diff_requests.h"
#include "core/service/service_identity.h"
#include "core/service/zq_settings.h"
#include "core/util/file_helper.h"

#include "platform/device/application.h"
#include "platform/runtime/log.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/registry.h"

#include <QDir>
#include <QUrl>

#include <map>

namespace {

constexpr const char* LogCategory = "photodiff";

bool sameFileFields(const ImageFileModel& a, const ImageFileModel& b)
{
    return a.fileName() == b.fileName() && a.serverFullPath == b.serverFullPath && a.serverPath == b.serverPath &&
           a.fileMd5 == b.fileMd5 && a.blockListMd5() == b.blockListMd5() && a.fileSize == b.fileSize;
}

/// The rows, not deleted, of photos already stored and not deleted, whose file fields differ from the stored ones.
ImageFileList rowsWithChangedFileFields(const ImageFileList& rows)
{
    QVariantList fids;
    for (const auto& row : rows) {
        if (row && !row->isDelete) {
            fids << QVariant::fromValue(qint64(row->fid));
        }
    }
    std::map<quint64, ImageFilePointer> stored;
    for (const auto& photo : ImageFileDiffDao::getImageFileByIDArray(fids)) {
        if (photo && !photo->isDelete) {
            stored[photo->fid] = photo;
        }
    }
    ImageFileList changed;
    for (const auto& row : rows) {
        if (!row || row->isDelete) {
            continue;
        }
        if (const auto found = stored.find(row->fid); found != stored.end() && !sameFileFields(*found->second, *row)) {
            changed.push_back(row);
        }
    }
    return changed;
}

} // namespace

// The run.

ImageFileDiffOperation::ImageFileDiffOperation(platform::Queue& fileMetaQueue) : fileMetaQueue_(fileMetaQueue) {}

void ImageFileDiffOperation::setDoneblock(std::function<void()> block)
{
    doneblock_ = std::move(block);
}

bool ImageFileDiffOperation::success() const
{
    std::lock_guard lock(mutex_);
    return success_;
}

bool ImageFileDiffOperation::hasChange() const
{
    std::lock_guard lock(mutex_);
    return hasChange_;
}

std::optional<ZQError> ImageFileDiffOperation::error() const
{
    std::lock_guard lock(mutex_);
    return error_;
}

void ImageFileDiffOperation::start()
{
    if (isCancelled()) {
        endRun();
        return;
    }
    {
        std::lock_guard lock(mutex_);
        success_ = true;
        cursor_ = ZQSettings::imageDiffCursor();
    }
    startDiffTask();
}

void ImageFileDiffOperation::startDiffTask()
{
    auto self = std::static_pointer_cast<ImageFileDiffOperation>(shared_from_this());
    std::lock_guard lock(mutex_);
    hasChange_ = false;
    if (isCancelled()) {
        return;
    }
    const std::optional<QString> userId = ServiceIdentity::shared().currentUserId();
    auto callBack = std::make_shared<HttpCallBack>();
    callBack->setDoneBlock([self, userId](const RequestResult& result, RequestTag) {
        if (self->isCancelled()) {
            return;
        }
        self->fileMetaQueue_.async([self, result, userId] { self->handleReply(result, userId); });
    });
    theTag_ = HTTPFacade::getImageDiffWithCursor(cursor_, callBack);
}

bool ImageFileDiffOperation::movesOn(const ImageDiffResponseModel& page)
{
    std::lock_guard lock(mutex_);
    ++pagesReceived_;
    if (!page.hasMore) {
        return true;
    }
    return page.cursor != cursor_ && pagesReceived_ < MaxPagesPerRun;
}

void ImageFileDiffOperation::handleReply(const RequestResult& result, const std::optional<QString>& userId)
{
    bool more = false;
    const auto page = result.model<ImageDiffResponseModel>();
    if (page && !movesOn(*page)) {
        platform::logWarning(LogCategory, QStringLiteral("the photo list does not move on; the run ends"));
        std::lock_guard lock(mutex_);
        success_ = false;
        error_ = ZQError(ZQError::MalformedReply, QString());
    } else if (page) {
        if (isCancelled()) {
            return;
        }
        bool write = false;
        {
            std::lock_guard lock(mutex_);
            more = page->hasMore;
            cursor_ = page->cursor;
            if (page->imageFileArray) {
                tempArray_.insert(tempArray_.end(), page->imageFileArray->begin(), page->imageFileArray->end());
            }
            write = more ? tempArray_.size() >= WriteThreshold : !tempArray_.empty();
            if (!isSaveed_) {
                isSaveed_ = true;
                write = !tempArray_.empty();
            }
        }
        if (isCancelled()) {
            return;
        }
        // Rows of one user never go into the next user's table.
        if (ServiceIdentity::shared().currentUserId() != userId) {
            endRun();
            return;
        }
        if (write && !writeRows()) {
            return;
        }
        if (isCancelled()) {
            return;
        }
        if (ServiceIdentity::shared().currentUserId() != userId) {
            endRun();
            return;
        }
        std::lock_guard lock(mutex_);
        if (success_) {
            if (!startCursor_) {
                startCursor_ = cursor_;
            }
            ZQSettings::setImageDiffCursor(startCursor_);
            if (hasChange_) {
                ImageFileList rows = std::move(tempArray_);
                ImageFileList updated = std::move(updatedArray_);
                tempArray_.clear();
                updatedArray_.clear();
                if (!rows.empty()) {
                    platform::mainQueue().async([rows = std::move(rows), updated = std::move(updated)] {
                        platform::NotificationCenter::defaultCenter().post(
                            QString::fromLatin1(kZQImageFileDiffChangeNotification), QVariant(),
                            {{QStringLiteral("models"), QVariant::fromValue(rows)},
                             {QStringLiteral("updated"), QVariant::fromValue(updated)}});
                    });
                }
            }
        }
    } else {
        const ZQError* error = result.error();
        std::lock_guard lock(mutex_);
        if (error && error->code() == RejectedCursorCode && retryCount_ < RejectedCursorRetries) {
            // The service no longer knows the cursor: the list starts again from its beginning.
            ++retryCount_;
            ZQSettings::setImageDiffCursor(std::nullopt);
            ZQSettings::setImageDiffComplete(false);
            cursor_.reset();
            more = true;
        } else {
            success_ = false;
            if (error) {
                error_ = *error;
            }
        }
    }
    bool succeeded = false;
    {
        std::lock_guard lock(mutex_);
        succeeded = success_;
    }
    if (succeeded && more) {
        auto self = std::static_pointer_cast<ImageFileDiffOperation>(shared_from_this());
        fileMetaQueue_.async([self] { self->startDiffTask(); });
        return;
    }
    if (succeeded) {
        ZQSettings::setImageDiffComplete(true);
    }
    endRun();
}

bool ImageFileDiffOperation::writeRows()
{
    ImageFileList rows;
    {
        std::lock_guard lock(mutex_);
        rows = tempArray_;
    }
    // Said once, with the database's reason, and handed to the screens as the run's error.
    const auto storeFailed = [this](std::size_t count, const QString& reason) {
        platform::logWarning(LogCategory, QStringLiteral("%1 photo rows could not be stored: %2")
                                              .arg(count)
                                              .arg(reason.isEmpty() ? QStringLiteral("unknown failure") : reason));
        std::lock_guard lock(mutex_);
        success_ = false;
        error_ = ZQError(StoreFailedCode, reason);
    };
    const auto fail = [&] {
        // Read first: a rollback of a transaction that SQLite has already ended fails and would be the reason.
        const QString reason = DBHandler::lastFailure();
        DBHandler::rollback();
        storeFailed(rows.size(), reason);
        endRun();
        return false;
    };
    const ImageFileList updated = rowsWithChangedFileFields(rows);
    // The cursor that is stored after this write must not get ahead of its rows after a power cut.
    if (!DBHandler::beginDeferredTransaction(DBHandler::Durability::OnDisk)) {
        return fail();
    }
    // One turn of the database queue for the whole write; the cancel is looked at there before each row.
    switch (ImageFileDiffDao::insertFileArray(rows, [this] { return !isCancelled(); })) {
    case ImageFileDiffDao::BatchEnd::Stopped:
        DBHandler::rollback(); // the cancel has ended the run
        return false;
    case ImageFileDiffDao::BatchEnd::Failed:
        return fail();
    case ImageFileDiffDao::BatchEnd::Stored:
        break;
    }
    {
        std::lock_guard lock(mutex_);
        startCursor_ = cursor_;
    }
    const bool committed = DBHandler::commit();
    if (!committed) {
        storeFailed(rows.size(), DBHandler::lastFailure());
    }
    std::lock_guard lock(mutex_);
    hasChange_ = committed; // a failed commit has undone its rows
    success_ = committed;
    if (committed) {
        updatedArray_.insert(updatedArray_.end(), updated.begin(), updated.end());
    }
    return true;
}

void ImageFileDiffOperation::endRun()
{
    if (ended_.exchange(true)) {
        return;
    }
    if (doneblock_) {
        doneblock_();
    }
    finish();
}

void ImageFileDiffOperation::onCancel()
{
    if (!isExecuting()) {
        return; // start() finds the flag and ends the run
    }
    std::optional<RequestTag> tag;
    {
        std::lock_guard lock(mutex_);
        tag.swap(theTag_);
        success_ = false;
    }
    if (tag) {
        HTTPFacade::cancelRequestWithTag(*tag);
    }
    endRun();
}

// The manager.

ImageFileDiffManage::ImageFileDiffManage()
{
    HTTPFacade::sharedHttpFacade(); // made first, so that it ends after the runs that it still cancels
    const QString thumbs = CacheFileMetaModel::thumbnailFolder();
    QDir().mkpath(thumbs);
    ICloudPatch::addSkipBackupAttributeToItemAtURL(QUrl::fromLocalFile(thumbs));
}

ImageFileDiffManage::~ImageFileDiffManage()
{
    notifications_.clear();
    life_.reset();
    operationQueue_.cancelAll();
    operationQueue_.waitUntilAllFinished();
    diffQueue_.sync([] {});
}

ImageFileDiffManage& ImageFileDiffManage::sharedImageFileDiffManage()
{
    return platform::shared<ImageFileDiffManage>();
}

void ImageFileDiffManage::addNotification()
{
    if (!notifications_.empty()) {
        return;
    }
    auto& center = platform::NotificationCenter::defaultCenter();
    const auto on = [&](const char* name, std::function<void()> action) {
        notifications_.push_back(
            center.addObserver(QString::fromLatin1(name), [action](const platform::Notification&) { action(); }));
    };
    on(ZQUserLoginInNotification, [this] { getImageFileDiff(); });
    on(platform::kApplicationDidFinishLaunchingNotification, [this] {
        if (ServiceIdentity::shared().currentIsLogin() && !ZQSettings::imageDiffComplete()) {
            getImageFileDiff();
        }
    });
    on(platform::kApplicationWillEnterForegroundNotification, [this] {
        if (ServiceIdentity::shared().currentIsLogin() && ZQSettings::imageDiffComplete()) {
            getImageFileDiff();
        }
    });
    on(ZQUserLoginOutNotification, [this] { operationQueue_.cancelAll(); });
    notifications_.push_back(center.addObserver(
        QString::fromLatin1(kZQImageFileDiffChangeNotification),
        [this](const platform::Notification& notification) { imageFileDiffChangeNotification(notification); }));
}

bool ImageFileDiffManage::isImageDiffing() const
{
    for (const auto& operation : operationQueue_.operations()) {
        if (std::dynamic_pointer_cast<ImageFileDiffOperation>(operation) && !operation->isCancelled() &&
            !operation->isFinished()) {
            return true;
        }
    }
    return false;
}

void ImageFileDiffManage::getImageFileDiff()
{
    if (isImageDiffing()) {
        return;
    }
    auto operation = std::make_shared<ImageFileDiffOperation>(diffQueue_);
    ImageFileDiffOperation* run = operation.get(); // the block belongs to the run: no ownership
    std::weak_ptr<int> life = life_;
    operation->setDoneblock([this, run, life] {
        auto diff = std::make_shared<DiffModel>();
        diff->hasChange = run->hasChange();
        diff->success = run->success();
        diff->error = run->error();
        platform::mainQueue().async([this, life, diff = DiffModelPointer(diff)] {
            if (life.lock()) {
                runEnded(diff);
            }
        });
    });
    operationQueue_.addOperation(operation);
}

void ImageFileDiffManage::runEnded(const DiffModelPointer& diff)
{
    for (const auto& observer : observers()) {
        platform::mainQueue().async([observer, diff] { observer->diffImageFileCompleteHandler(diff); });
    }
    platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(kZQImageFileDiffCompleteNotification),
                                                       QVariant::fromValue(diff));
}

void ImageFileDiffManage::imageFileDiffChangeNotification(const platform::Notification& notification)
{
    const auto rows = notification.userInfo.value(QStringLiteral("models")).value<ImageFileList>();
    if (rows.empty()) {
        return;
    }
    // Keyed by fid: a later row of a photo replaces an earlier one, and a deletion takes it out of the added.
    std::map<quint64, ImageFilePointer> added;
    std::map<quint64, ImageFilePointer> deleted;
    for (const auto& row : rows) {
        if (!row) {
            continue;
        }
        if (row->isDelete) {
            added.erase(row->fid);
            deleted[row->fid] = row;
        } else {
            added[row->fid] = row;
        }
    }
    const auto values = [](const std::map<quint64, ImageFilePointer>& rowsByFid) {
        ImageFileList list;
        for (const auto& [fid, row] : rowsByFid) {
            list.push_back(row);
        }
        return list;
    };
    const auto targets = observers();
    if (targets.empty()) {
        return;
    }
    if (!deleted.empty()) {
        for (const auto& observer : targets) {
            platform::mainQueue().async([observer, list = values(deleted)] { observer->deleteImageFileHandler(list); });
        }
    }
    if (!added.empty()) {
        for (const auto& observer : targets) {
            platform::mainQueue().async([observer, list = values(added)] { observer->addImageFileHandler(list); });
        }
    }
    // Of the changed photos, those the batch leaves in the list, each once.
    std::map<quint64, ImageFilePointer> updated;
    for (const auto& row : notification.userInfo.value(QStringLiteral("updated")).value<ImageFileList>()) {
        if (row && added.count(row->fid) != 0) {
            updated[row->fid] = added.at(row->fid);
        }
    }
    if (!updated.empty()) {
        for (const auto& observer : targets) {
            platform::mainQueue().async([observer, list = values(updated)] { observer->updateImageFileHandler(list); });
        }
    }
}

void ImageFileDiffManage::addImageFileFetchObserver(const std::shared_ptr<ImageFileFetchObserver>& observer)
{
    if (!observer) {
        return;
    }
    std::lock_guard lock(observersLock_);
    if (std::find(observerArray_.begin(), observerArray_.end(), observer) == observerArray_.end()) {
        observerArray_.push_back(observer);
    }
}

void ImageFileDiffManage::removeImageFileFetchObserver(const ImageFileFetchObserver* observer)
{
    std::lock_guard lock(observersLock_);
    std::erase_if(observerArray_, [observer](const auto& held) { return held.get() == observer; });
}

std::vector<std::shared_ptr<ImageFileFetchObserver>> ImageFileDiffManage::observers() const
{
    std::lock_guard lock(observersLock_);
    return observerArray_;
}

RequestTag ImageFileDiffManage::getImageDiffStatusWithCallback(const std::shared_ptr<HttpCallBack>& callBack)
{
    auto wrapper = std::make_shared<HttpCallBack>();
    wrapper->setDoneBlock([callBack](const RequestResult& result, RequestTag tag) {
        if (const auto model = result.model(); model && model->errorno() == 0) {
            const bool processed = model->intValueForKey("lt_flag") == 2 || model->intValueForKey("lt_ex_flag") == 1 ||
                                   model->intValueForKey("face_flag") == 3;
            if (processed) {
                ZQSettings::setImageDiffStatusFinish(true);
            }
        }
        if (callBack) {
            callBack->call(callBack->doneBlock(), result, tag);
        }
    });
    return HTTPFacade::getImageDiffStatusWithCallback(wrapper);
}

bool ImageFileDiffManage::isSameLocationModel(const ImageFileModel& first, const ImageFileModel& second, unsigned level)
{
    const QString name = first.nameWithLevel(level);
    return !name.isEmpty() && name == second.nameWithLevel(level);
}

ImageFileList ImageFileDiffManage::getAllImageFileListWithStart(unsigned start, unsigned count) const
{
    return ImageFileDiffDao::getAllImageFileListWithStart(start, count);
}

ImageFileList ImageFileDiffManage::getAllImageFileListWithType(unsigned groupType, unsigned groupValue, unsigned start,
                                                               unsigned count) const
{
    return ImageFileDiffDao::getAllImageFileListWithType(groupType, groupValue, start, count);
}

ImageFileList ImageFileDiffManage::getImageFileByIDArray(const QVariantList& fids) const
{
    return ImageFileDiffDao::getImageFileByIDArray(fids);
}

ImageFileList ImageFileDiffManage::getDiffImageFileListWithLocationLevel(unsigned level, const ImageFileModel& photo,
                                                                         unsigned start, unsigned count) const
{
    return ImageFileDiffDao::getDiffImageFileListWithLocationLevel(level, photo, {}, {}, start, count);
}

void ImageFileDiffManage::waitForDiffQueue()
{
    diffQueue_.sync([] {});
}
