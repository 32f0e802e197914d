#pragma once
/// Uploads one file into the user's cloud space: precreate, one request per block the service lacks, create.

#include "core/transfer/trans_operation_base.h"

#include "core/data/video_codes.h"
#include "core/network/base_request.h"

#include "platform/runtime/timer.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class ZQError;
namespace platform {
struct Asset;
}

/// One block of the file.
struct metaData {
    std::uint64_t start = 0;
    std::uint64_t len = 0;
    bool isupload = false;
};

enum class UploadFailType : int {
    Block = 3,
    SourceMissing = 4,
    CloudFull = 5,
    ReadFailed = 6,
    Precreate = 11,
    Create = 12,
    TokenRejected = 15,
};

class UploadOperation : public TransOperationBase {
public:
    static constexpr std::uint64_t BlockSize = 4194304;
    static constexpr std::uint64_t MaxFileSize = std::uint64_t(1) << 32;
    static constexpr std::chrono::seconds RetryDelay{10};
    static constexpr int MaxMismatchedBlocks = 3;
    static constexpr int MismatchCode = 401;

    enum class AssetType : int {
        AlbumVideo = 0,
        AlbumPhoto = 1,
        CapturedImage = 2,
        LocalFileDeleted = 3,
        LocalFile = 4
    };

    int assetType = 1;
    /// The photo-library asset URL (types 0 and 1) or a file URL or path (types 2 to 4).
    QString assetURL;
    /// When set, a refused photo-library access makes the operation wait instead of failing.
    bool needWaitAuthorize = true;

    /// Lower-case hex MD5.
    static QString calucateDataMD5(QByteArrayView data);
    /// The one block's MD5, else the MD5 of the compact JSON array of the block MD5s.
    static QString blockListMd5Of(const QStringList& md5s);

protected:
    void start() override;
    void onCancel() override;

private:
    enum class Step { Precreate = 1, Create = 2 };

    std::shared_ptr<UploadOperation> self();
    void begin();
    void runSource();
    void albumSource();
    void capturedSource();
    void localSource();
    void ensureFileName(const platform::Asset& asset);
    bool digestAlbum(const platform::Asset& asset);
    void digestDone();

    void preCreateFile();
    void handlePrecreate(const RequestResult& result);
    void uploadBlockData();
    void sendBlock(std::size_t index, std::uint64_t doneBefore);
    void postBlock(std::size_t index, std::uint64_t doneBefore, const QByteArray& data);
    void handleBlock(const RequestResult& result, std::size_t index);
    void handleUploadProgress(std::int64_t sent);
    bool uploadAndRetry();
    void retryOnNextServer();
    bool checkAndRetryWithUploadStep(Step step);
    void createFileMeta();
    void handleCreate(const RequestResult& result);

    void uploadPostConnectionFail(const ZQError* error, UploadFailType type);
    void uploadSuccess();
    /// Ends the upload as failed; `what` says in words what happened when the code alone would mislead.
    void uploadFail(UploadFailType type, int code, const QString& what = {});
    void setReason(TransReason reason);
    void writeRow();
    void finishWithoutReport();
    void after(std::chrono::milliseconds delay, void (UploadOperation::*step)(), bool offMainThread = false);
    void dropPendingRetries();

    std::optional<QByteArray> readBlock(const metaData& block, bool& failed) const;

    std::shared_ptr<platform::Asset> videoAsset_;
    std::vector<metaData> uploadData_;
    QStringList uploadMd5_;
    QStringList serverMd5BlockList_;
    std::uint64_t totalSize_ = 0;
    std::uint64_t uploadSize_ = 0;
    std::uint64_t alreadySize_ = 0;
    std::int64_t sendFileSize_ = 0;
    int cdnServerIndex_ = 0;
    int uploadRetryCounts_ = 0;
    int blockRetryCounts_ = 0;
    int precreateFileMetaRetryCount_ = 0;
    int createFileMetaRetryCount_ = 0;
    int currentRetryCounts_ = 0;
    bool cdnAskedForBlock_ = false;                  // the first 31064 of a block asks for new servers at once
    std::atomic_bool precreatRequestFinish_ = false; // a cancel on another thread clears it too

    std::mutex mutex_;                     // guards the two below against cancel() from another thread
    std::optional<RequestTag> blockTag_;   // only a request that was sent is cancelled
    std::vector<platform::Timer> retries_; // every pending re-send; a cancel drops them
};
