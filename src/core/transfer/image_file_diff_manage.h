#pragma once
/// Keeps the local mirror of the user's cloud photo list up to date by the cursor diff of the service: one run
/// at a time, pages written in few large transactions off the main thread, each write and each run's end
/// announced; also asks the service whether it has processed the list, and answers the timeline's queries.

#include "core/data/image_file_diff_dao.h"
#include "core/network/base_request.h"
#include "core/util/base_manage.h"

#include "platform/runtime/connection.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/operation_queue.h"

#include <QMetaType>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class ImageDiffResponseModel;
class ImageFileModel;
class ImageFileFetchController;

using ImageFilePointer = std::shared_ptr<ImageFileModel>;
using ImageFileList = std::vector<ImageFilePointer>;

/// The end of one diff run.
struct DiffModel {
    bool success = false;
    bool hasChange = false;
    std::optional<ZQError> error; // the failure that ended the run; none after a cancel or a failed write
};
using DiffModelPointer = std::shared_ptr<const DiffModel>;

Q_DECLARE_METATYPE(ImageFileList)
Q_DECLARE_METATYPE(DiffModelPointer)

/// User info "models": the ImageFileList just committed, in the order received; "updated": those of them that
/// were stored before, not deleted, with other file fields (name, paths, MD5s or size).
inline constexpr const char* kZQImageFileDiffChangeNotification = "kZQImageFileDiffChangeNotification";
/// Object: the run's DiffModelPointer.
inline constexpr const char* kZQImageFileDiffCompleteNotification = "kZQImageFileDiffCompleteNotification";

/// One diff run: asks page after page from the stored cursor and writes what comes back.
class ImageFileDiffOperation : public platform::Operation {
public:
    /// Rows wait in memory until this many are there, while more pages follow.
    static constexpr std::size_t WriteThreshold = 2000;
    /// A rejected cursor starts the list again at most this many times in a run.
    static constexpr int RejectedCursorRetries = 3;
    static constexpr int RejectedCursorCode = -300;
    /// The run's error when its rows could not be stored (a full disk, say); its message is the database's.
    static constexpr int StoreFailedCode = -1;
    /// More pages than any library fills: a run that gets this many ends as failed.
    static constexpr int MaxPagesPerRun = 100000;

    explicit ImageFileDiffOperation(platform::Queue& fileMetaQueue);

    /// Called once when the run finishes, on the finishing thread.
    void setDoneblock(std::function<void()> block);

    bool success() const;
    bool hasChange() const;
    std::optional<ZQError> error() const;

protected:
    bool isAsynchronous() const override { return true; }
    void start() override;
    void onCancel() override;

private:
    void startDiffTask();
    /// Whether a page lets the run go on: the last one, or one whose cursor moved and that leaves pages to come.
    bool movesOn(const ImageDiffResponseModel& page);
    void handleReply(const RequestResult& result, const std::optional<QString>& userId);
    /// False when the run stopped (cancelled, or failed and finished).
    bool writeRows();
    void endRun();

    platform::Queue& fileMetaQueue_;
    std::function<void()> doneblock_;
    // Read by the main thread (cancel, done) while the queue changes them.
    mutable std::mutex mutex_;
    std::optional<QString> cursor_;
    std::optional<QString> startCursor_;
    ImageFileList tempArray_;
    ImageFileList updatedArray_; // the written rows whose file fields changed, posted with them
    bool isSaveed_ = false;
    bool hasChange_ = false;
    bool success_ = false;
    std::optional<ZQError> error_;
    std::optional<RequestTag> theTag_;
    int retryCount_ = 0;
    int pagesReceived_ = 0;
    std::atomic_bool ended_{false};
};

/// Receives what the diff runs write; the fetch controllers of the screens.
class ImageFileFetchObserver {
public:
    virtual ~ImageFileFetchObserver() = default;
    virtual void deleteImageFileHandler(const ImageFileList& rows) = 0;
    virtual void addImageFileHandler(const ImageFileList& rows) = 0;
    /// Stored photos whose file fields changed; they come with the added rows as well.
    virtual void updateImageFileHandler(const ImageFileList& rows) { (void)rows; }
    virtual void diffImageFileCompleteHandler(const DiffModelPointer& diff) = 0;
};

class ImageFileDiffManage : public BaseManage {
public:
    ImageFileDiffManage();
    ~ImageFileDiffManage() override;
    ImageFileDiffManage(const ImageFileDiffManage&) = delete;
    ImageFileDiffManage& operator=(const ImageFileDiffManage&) = delete;

    static ImageFileDiffManage& sharedImageFileDiffManage();

    /// Starts runs at login, at launch until a run has completed, and on return to the foreground after one
    /// has; cancels them at logout. Once.
    void addNotification() override;

    /// Starts a run unless one is under way.
    void getImageFileDiff();
    bool isImageDiffing() const;

    /// Held until removed; a null or present observer is not added again.
    void addImageFileFetchObserver(const std::shared_ptr<ImageFileFetchObserver>& observer);
    void removeImageFileFetchObserver(const ImageFileFetchObserver* observer);

    /// Asks whether the service has processed the photo list and keeps a yes; the callback's done block then
    /// receives the same result and tag.
    RequestTag getImageDiffStatusWithCallback(const std::shared_ptr<HttpCallBack>& callBack);

    /// Whether both photos have the same place name at the level; false when the first has none.
    static bool isSameLocationModel(const ImageFileModel& first, const ImageFileModel& second, unsigned level);

    // Queries of the mirror, on the caller's thread.
    ImageFileList getAllImageFileListWithStart(unsigned start, unsigned count) const;
    ImageFileList getAllImageFileListWithType(unsigned groupType, unsigned groupValue, unsigned start,
                                              unsigned count) const;
    ImageFileList getImageFileByIDArray(const QVariantList& fids) const;
    ImageFileList getDiffImageFileListWithLocationLevel(unsigned level, const ImageFileModel& photo, unsigned start,
                                                        unsigned count) const;

    /// Waits until the run's queued handling has run; for tests and shutdown.
    void waitForDiffQueue();

private:
    void imageFileDiffChangeNotification(const platform::Notification& notification);
    void runEnded(const DiffModelPointer& diff);
    std::vector<std::shared_ptr<ImageFileFetchObserver>> observers() const;

    std::shared_ptr<int> life_ = std::make_shared<int>(0);
    mutable std::mutex observersLock_;
    std::vector<std::shared_ptr<ImageFileFetchObserver>> observerArray_;
    std::vector<platform::Connection> notifications_;
    platform::SerialQueue diffQueue_{QStringLiteral("imageFileDiffManage")};
    platform::OperationQueue operationQueue_{QStringLiteral("imageFileDiffOperations"), 1}; // ends before the queue
};
