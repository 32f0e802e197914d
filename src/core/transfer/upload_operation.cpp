#include "core/transfer/upload_operation.h"

#include "core/transfer/assets_library_manage.h"
#include "core/transfer/cdn_manage.h"
#include "core/transfer/trans_notifications.h"
#include "core/usage/log_manage.h"

#include "core/account/account_notifications.h"
#include "core/data/trans_file_list_dao.h"
#include "core/data/trans_file_model.h"
#include "core/network/zq_error.h"
#include "core/service/file_meta_models.h"
#include "core/service/http_facade.h"
#include "core/service/upload_requests.h"
#include "core/service/zq_settings.h"
#include "core/util/app_folders.h"
#include "core/util/string_helper.h"

#include "platform/crypto/digest.h"
#include "platform/device/photo_library.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/log.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/registry.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>
#include <QUrl>

#include <algorithm>

namespace {

constexpr const char* LogCategory = "upload";
constexpr const char* PngType = "public.png";

constexpr int StorageNeedServers = 31064;
constexpr int StorageNoSpace = 31041;
constexpr int TokenRejected = -100;
constexpr int ErrnoNoSpace = -10;
constexpr int ErrnoFileExists = -8;
constexpr int NoCode = -1;

bool isNetworkClass(const ZQError* error)
{
    if (!error) {
        return true;
    }
    const int code = error->code();
    return code == ZQError::ConnectionFailed || code == ZQError::TimedOut || code == ZQError::Cancelled ||
           code == ZQError::RequestFailed;
}

bool isConnectionOrTimeout(const ZQError* error)
{
    return !error || error->code() == ZQError::ConnectionFailed || error->code() == ZQError::TimedOut;
}

/// What a failure's code means, in words for the log: the codes alone read as other things (401 is no login).
const QString NotConfirmed = QStringLiteral("the storage did not confirm the block that was sent");

/// Why a block's reply confirmed nothing, for the log: a page in place of the reply is not a cut connection.
QString whatTheBlockReplySaid(const FileUploadRequestModel& reply)
{
    if (reply.replyNotService()) {
        return QStringLiteral("the storage's reply to the block could not be read: it was not the service's reply");
    }
    if (reply.replyEmpty()) {
        return QStringLiteral("the storage's reply to the block had no body");
    }
    return NotConfirmed;
}

QString whatFailed(int code)
{
    switch (code) {
    case TokenRejected:
        return QStringLiteral("the login token was refused");
    case StorageNoSpace:
    case ErrnoNoSpace:
        return QStringLiteral("the cloud space is full");
    case NoCode:
        return QStringLiteral("the photo could not be read");
    case ZQError::ConnectionFailed:
        return QStringLiteral("no connection could be made");
    case ZQError::TimedOut:
        return QStringLiteral("the request timed out");
    case ZQError::RequestFailed:
        return QStringLiteral("the connection ended before a usable reply");
    case ZQError::MalformedReply:
        return QStringLiteral("the reply was not one of the service's");
    case int(UploadFailType::Precreate):
    case int(UploadFailType::Create):
        return QStringLiteral("the service's reply named no usable file");
    default:
        return code >= 400 && code <= 599 ? QStringLiteral("the server answered HTTP %1").arg(code)
                                          : QStringLiteral("the service answered error %1").arg(code);
    }
}

void countFailure(UploadFailType type, int code)
{
    struct Key {
        UploadFailType type;
        const char* key;
        bool perCode;
    };
    static constexpr Key keys[] = {
        {UploadFailType::Block, "ZQLog_UploadFail_QBSUploadFail", true},
        {UploadFailType::SourceMissing, "ZQLog_UploadFail_FileNotExist", false},
        {UploadFailType::CloudFull, "ZQLog_UploadFail_CloudFull", false},
        {UploadFailType::ReadFailed, "ZQLog_UploadFail_AblumFail", false},
        {UploadFailType::Precreate, "ZQLog_UploadFail_PrecreateFail", true},
        {UploadFailType::Create, "ZQLog_UploadFail_CreateFail", true},
        {UploadFailType::TokenRejected, "ZQLog_UploadFail_TokenError", false},
    };
    auto& log = LogManage::sharedLogManage();
    for (const Key& entry : keys) {
        if (entry.type != type) {
            continue;
        }
        if (entry.perCode) {
            log.addMutiLogKey(QString::fromLatin1(entry.key), code);
        } else {
            log.addLogKey(QString::fromLatin1(entry.key), 1);
        }
    }
}

QString localPathOf(const QString& url)
{
    const QUrl parsed(url);
    return parsed.isLocalFile() ? parsed.toLocalFile() : url;
}

QString parentPath(const QString& path)
{
    const auto slash = path.lastIndexOf('/');
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

QVariantList variantList(const QStringList& texts)
{
    QVariantList list;
    list.reserve(texts.size());
    for (const QString& text : texts) {
        list.append(text);
    }
    return list;
}

} // namespace

QString UploadOperation::calucateDataMD5(QByteArrayView data)
{
    return QString::fromLatin1(platform::md5(data).toHex());
}

QString UploadOperation::blockListMd5Of(const QStringList& md5s)
{
    if (md5s.size() == 1) {
        return md5s.first();
    }
    const QByteArray json = QJsonDocument(QJsonArray::fromStringList(md5s)).toJson(QJsonDocument::Compact);
    return StringHelper::MD5(QString::fromUtf8(json)).value_or(QString());
}

std::shared_ptr<UploadOperation> UploadOperation::self()
{
    return std::static_pointer_cast<UploadOperation>(shared_from_this());
}

void UploadOperation::start()
{
    if (isCancelled()) {
        finishWithoutReport();
        return;
    }
    begin();
}

void UploadOperation::begin()
{
    auto& cdn = JXCDNManage::sharedJXCDNManage();
    if (cdn.getUploadCDNHost()) {
        cdnServerIndex_ = 0;
        uploadRetryCounts_ = 0;
    } else {
        cdn.getUploadCDN();
    }
    alreadySize_ = 0;
    uploadSize_ = 0;
    for (metaData& block : uploadData_) {
        block.isupload = false;
    }
    precreatRequestFinish_ = false;
    runSource();
}

void UploadOperation::runSource()
{
    switch (static_cast<AssetType>(assetType)) {
    case AssetType::AlbumVideo:
    case AssetType::AlbumPhoto:
        albumSource();
        return;
    case AssetType::CapturedImage:
        capturedSource();
        return;
    case AssetType::LocalFileDeleted:
    case AssetType::LocalFile:
        localSource();
        return;
    }
    // Any other kind starts nothing; the owner decides when to give up on it.
    platform::logWarning(LogCategory, QStringLiteral("unknown asset type %1").arg(assetType));
}

void UploadOperation::albumSource()
{
    auto& library = ALAssetsLibraryManage::sharedALAssetsLibraryManage().alAssetsLibray();
    std::optional<platform::Result<std::optional<platform::Asset>>> found;
    ALAssetsLibraryManage::runAsset([&] { found = library.findAsset(assetURL); });
    if (isCancelled()) {
        return;
    }
    if (!found->ok()) {
        const platform::Error& error = found->error();
        const bool refused = error.domain == QLatin1String(platform::kPhotoLibraryErrorDomain) &&
                             (error.code == int(platform::PhotoLibraryError::AccessUserDenied) ||
                              error.code == int(platform::PhotoLibraryError::AccessGloballyDenied));
        if (!refused) {
            uploadFail(UploadFailType::ReadFailed, NoCode);
            return;
        }
        setReason(TransReason::LibraryRefused);
        if (!needWaitAuthorize) {
            uploadFail(UploadFailType::ReadFailed, NoCode);
            return;
        }
        writeRow();
        const auto row = transFile();
        platform::mainQueue().async([row] {
            platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(ZQLocationServerClose),
                                                               QVariant::fromValue(row));
        });
        return;
    }
    if (!found->value()) {
        setReason(assetType == int(AssetType::AlbumPhoto) ? TransReason::AssetGone : TransReason::PhotoWithoutData);
        uploadFail(UploadFailType::SourceMissing, NoCode);
        return;
    }
    videoAsset_ = std::make_shared<platform::Asset>(*found->value());
    ensureFileName(*videoAsset_);
    const auto size = static_cast<std::uint64_t>(std::max<qint64>(videoAsset_->byteSize, 0));
    if (size >= MaxFileSize) {
        setReason(TransReason::FileTooLarge);
        uploadFail(UploadFailType::ReadFailed, NoCode);
        return;
    }
    if (size == 0) {
        uploadSuccess();
        return;
    }
    const auto row = transFile();
    row->fileSize = size;
    totalSize_ = size;
    if (!uploadData_.empty()) {
        preCreateFile();
        return;
    }
    if (row->assetType == int(AssetType::AlbumPhoto) && row->transType == 2) {
        uploadSuccess();
        return;
    }
    if (digestAlbum(*videoAsset_)) {
        digestDone();
        preCreateFile();
    }
}

bool UploadOperation::digestAlbum(const platform::Asset& asset)
{
    auto& library = ALAssetsLibraryManage::sharedALAssetsLibraryManage().alAssetsLibray();
    std::vector<metaData> blocks;
    QStringList md5s;
    // One buffer for all the blocks: only their digests are kept.
    QByteArray buffer(static_cast<qsizetype>(BlockSize), Qt::Uninitialized);
    std::uint64_t offset = 0;
    while (offset < totalSize_) {
        auto read = library.readBytes(asset, static_cast<qint64>(offset), buffer.size(), buffer.data());
        const auto length = read.ok() ? static_cast<std::uint64_t>(read.value()) : 0;
        // An error, an empty read or a short one before the end would give a cut block list for the full size.
        if (length == 0 || (length < BlockSize && offset + length < totalSize_)) {
            uploadFail(UploadFailType::ReadFailed, NoCode);
            return false;
        }
        md5s.append(calucateDataMD5(QByteArrayView(buffer.constData(), static_cast<qsizetype>(length))));
        blocks.push_back({offset, length, false});
        offset += length;
        if (isCancelled()) {
            return false;
        }
    }
    uploadData_ = std::move(blocks);
    uploadMd5_ = std::move(md5s);
    return true;
}

void UploadOperation::digestDone()
{
    const auto row = transFile();
    row->blockListMd5 = blockListMd5Of(uploadMd5_);
    writeRow();
}

void UploadOperation::capturedSource()
{
    const QString name = localPathOf(assetURL).section('/', -1);
    const QString path = QDir(documentsFolder()).filePath(name);
    const QImage image(path);
    if (name.isEmpty() || image.isNull()) {
        uploadFail(UploadFailType::SourceMissing, NoCode);
        return;
    }
    auto& library = ALAssetsLibraryManage::sharedALAssetsLibraryManage().alAssetsLibray();
    auto saved = library.writeImage(image, platform::ExifOrientation::Up);
    if (isCancelled()) {
        return;
    }
    if (!saved.ok()) {
        // Without an album asset there is nothing to upload from.
        uploadFail(UploadFailType::SourceMissing, NoCode);
        return;
    }
    QFile::remove(path);
    const auto row = transFile();
    row->assetType = int(AssetType::AlbumPhoto);
    row->assetStr = saved.value().url;
    assetURL = saved.value().url;
    assetType = int(AssetType::AlbumPhoto);
    writeRow();
    albumSource();
}

void UploadOperation::localSource()
{
    const QString path = localPathOf(assetURL);
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) {
        setReason(TransReason::FileUnreadable);
        uploadFail(UploadFailType::SourceMissing, NoCode);
        return;
    }
    const auto size = static_cast<std::uint64_t>(info.size());
    if (size >= MaxFileSize) {
        setReason(TransReason::FileTooLarge);
        uploadFail(UploadFailType::ReadFailed, NoCode);
        return;
    }
    const auto row = transFile();
    row->fileSize = size;
    totalSize_ = size;
    if (uploadData_.empty() || uploadMd5_.isEmpty()) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            uploadFail(UploadFailType::ReadFailed, NoCode);
            return;
        }
        std::vector<metaData> blocks;
        QStringList md5s;
        std::uint64_t offset = 0;
        for (;;) {
            const QByteArray piece = file.read(static_cast<qint64>(BlockSize));
            if (piece.isEmpty()) {
                break;
            }
            md5s.append(calucateDataMD5(piece));
            blocks.push_back({offset, static_cast<std::uint64_t>(piece.size()), false});
            offset += static_cast<std::uint64_t>(piece.size());
        }
        if (offset != size) {
            uploadFail(UploadFailType::ReadFailed, NoCode);
            return;
        }
        if (size == 0) {
            md5s = {calucateDataMD5({})};
        }
        uploadData_ = std::move(blocks);
        uploadMd5_ = std::move(md5s);
        digestDone();
    }
    if (size == 0) {
        createFileMeta();
        return;
    }
    preCreateFile();
}

void UploadOperation::ensureFileName(const platform::Asset& asset)
{
    QString extension;
    if (assetType == int(AssetType::AlbumPhoto)) {
        extension = asset.typeIdentifier == QLatin1String(PngType) ? QStringLiteral(".png") : QStringLiteral(".jpg");
    } else if (assetType == int(AssetType::AlbumVideo)) {
        extension = QStringLiteral(".mov");
    }
    const auto row = transFile();
    // The engine stores an empty name, which stands for none.
    if (row->serverFileName.isEmpty()) {
        QDateTime date = asset.date;
        if (!date.isValid()) {
            date = QDateTime::fromMSecsSinceEpoch(
                std::chrono::duration_cast<std::chrono::milliseconds>(platform::clock().wallNow().time_since_epoch())
                    .count());
        }
        QString name = date.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HHmmss"));
        if (!name.isEmpty()) {
            name += extension;
        }
        row->serverFileName = name;
        QString folder = row->serverFullPath;
        if (!folder.endsWith('/')) {
            folder += '/';
        }
        row->serverFullPath = folder + name;
    }
    if (!extension.isEmpty() && QFileInfo(row->serverFileName).suffix().isEmpty()) {
        const QString named = row->serverFileName + extension;
        const QString folder = parentPath(row->serverFullPath);
        row->serverFullPath = (folder.endsWith('/') ? folder : folder + '/') + named;
        row->serverFileName = named;
    }
}

void UploadOperation::preCreateFile()
{
    precreatRequestFinish_ = false;
    platform::mainQueue().async([self = self()] {
        if (self->isCancelled()) {
            return;
        }
        auto callBack = std::make_shared<HttpCallBack>();
        callBack->setStartBlock([self](RequestTag) {
            if (!self->isCancelled()) {
                self->callStart(QVariant::fromValue(self->transFile()));
            }
        });
        callBack->setDoneBlock([self](const RequestResult& result, RequestTag) { self->handlePrecreate(result); });
        const auto row = self->transFile();
        HTTPFacade::preCreateWithPath(row->serverFullPath, static_cast<std::int64_t>(row->fileSize),
                                      variantList(self->uploadMd5_), callBack);
    });
}

void UploadOperation::handlePrecreate(const RequestResult& result)
{
    precreatRequestFinish_ = true;
    if (isCancelled() || hasEnded()) {
        return;
    }
    if (auto model = result.model<SFileMetaRequestModel>()) {
        const int code = model->errorno();
        if (code == 0) {
            serverMd5BlockList_.clear();
            for (const QVariant& md5 : model->block_list().value_or(QVariantList{})) {
                serverMd5BlockList_.append(md5.toString());
            }
            const auto all = static_cast<std::int64_t>(uploadMd5_.size());
            const auto needed = static_cast<std::int64_t>(serverMd5BlockList_.size());
            const std::int64_t had = (all - needed) * static_cast<std::int64_t>(BlockSize);
            uploadSize_ = static_cast<std::uint64_t>(std::clamp<std::int64_t>(had, 0, std::int64_t(totalSize_)));
            uploadBlockData();
            return;
        }
        if (code == ErrnoNoSpace) {
            setReason(TransReason::CloudSpaceFull);
            uploadFail(UploadFailType::CloudFull, code);
            return;
        }
        if (!checkAndRetryWithUploadStep(Step::Precreate)) {
            uploadFail(UploadFailType::Precreate, code);
        }
        return;
    }
    const ZQError* error = result.error();
    if (error && error->code() == TokenRejected) {
        uploadFail(UploadFailType::TokenRejected, TokenRejected);
        return;
    }
    if (checkAndRetryWithUploadStep(Step::Precreate)) {
        return;
    }
    if (isConnectionOrTimeout(error)) {
        uploadPostConnectionFail(error, UploadFailType::Precreate);
    } else {
        uploadFail(UploadFailType::Precreate, int(UploadFailType::Precreate));
    }
}

void UploadOperation::uploadBlockData()
{
    if (isCancelled() || hasEnded()) {
        return;
    }
    sendFileSize_ = 0;
    std::uint64_t sum = 0;
    for (const QString& md5 : serverMd5BlockList_) {
        const auto index = uploadMd5_.indexOf(md5);
        if (index < 0 || static_cast<std::size_t>(index) >= uploadData_.size()) {
            continue;
        }
        const metaData& block = uploadData_[static_cast<std::size_t>(index)];
        if (block.isupload) {
            sum += block.len;
            continue;
        }
        sendBlock(static_cast<std::size_t>(index), sum);
        return;
    }
    callProgress(std::int64_t(totalSize_), std::int64_t(totalSize_), 0);
    createFileMeta();
}

std::optional<QByteArray> UploadOperation::readBlock(const metaData& block, bool& failed) const
{
    failed = false;
    if (assetType == int(AssetType::AlbumPhoto) || assetType == int(AssetType::AlbumVideo)) {
        if (!videoAsset_) {
            return QByteArray();
        }
        auto& library = ALAssetsLibraryManage::sharedALAssetsLibraryManage().alAssetsLibray();
        auto read = library.readBytes(*videoAsset_, qint64(block.start), qint64(block.len));
        if (!read.ok()) {
            failed = true;
            return std::nullopt;
        }
        return read.value();
    }
    QFile file(localPathOf(assetURL));
    if (!file.open(QIODevice::ReadOnly)) {
        return QByteArray();
    }
    if (!file.seek(qint64(block.start))) {
        failed = true;
        return std::nullopt;
    }
    return file.read(qint64(std::min<std::uint64_t>(block.len, BlockSize)));
}

void UploadOperation::sendBlock(std::size_t index, std::uint64_t doneBefore)
{
    // Reading a block takes a while; it never runs on the main thread.
    platform::globalQueue().async([self = self(), index, doneBefore] {
        bool failed = false;
        const auto data = self->readBlock(self->uploadData_[index], failed);
        platform::mainQueue().async([self, index, doneBefore, data, failed] {
            if (self->isCancelled() || self->hasEnded()) {
                return;
            }
            if (failed || !data) {
                self->uploadFail(UploadFailType::ReadFailed, NoCode);
                return;
            }
            self->postBlock(index, doneBefore, *data);
        });
    });
}

void UploadOperation::postBlock(std::size_t index, std::uint64_t doneBefore, const QByteArray& data)
{
    if (data.isEmpty()) {
        setReason(assetType == int(AssetType::AlbumVideo) ? TransReason::PhotoWithoutData : TransReason::AssetGone);
        uploadFail(UploadFailType::SourceMissing, NoCode);
        return;
    }
    alreadySize_ = doneBefore + uploadSize_;
    QVariantMap cdnParameters;
    auto& cdn = JXCDNManage::sharedJXCDNManage();
    const QStringList servers = cdn.getUploadCDNServer();
    if (cdnServerIndex_ >= 0 && cdnServerIndex_ < servers.size()) {
        const QString host = cdn.getUploadCDNHost().value_or(QString());
        if (!host.isEmpty()) {
            cdnParameters.insert(QString::fromLatin1(CDNHostKey), host);
        }
        cdnParameters.insert(QString::fromLatin1(CDNServerKey), servers.at(cdnServerIndex_));
    }
    auto callBack = std::make_shared<HttpCallBack>();
    auto self = this->self();
    callBack->setDoneBlock(
        [self, index](const RequestResult& result, RequestTag) { self->handleBlock(result, index); });
    callBack->setUploadProgressBlock(
        [self](std::int64_t sent, std::int64_t, RequestTag) { self->handleUploadProgress(sent); });
    const auto row = transFile();
    const RequestTag tag =
        HTTPFacade::uploadFile(row->serverFileName, parentPath(row->serverFullPath), {data}, cdnParameters, callBack);
    std::lock_guard lock(mutex_);
    blockTag_ = tag;
}

void UploadOperation::handleUploadProgress(std::int64_t sent)
{
    if (isCancelled() || hasEnded()) {
        return;
    }
    const std::int64_t delta = sent - sendFileSize_;
    sendFileSize_ = sent;
    if (delta < 0) {
        sendFileSize_ = 0;
        callProgress(0, std::int64_t(totalSize_), 0);
        return;
    }
    callProgress(std::int64_t(alreadySize_) + sent, std::int64_t(totalSize_), delta);
}

void UploadOperation::handleBlock(const RequestResult& result, std::size_t index)
{
    {
        std::lock_guard lock(mutex_);
        blockTag_.reset();
    }
    if (isCancelled() || hasEnded()) {
        return;
    }
    if (auto model = result.model<FileUploadRequestModel>()) {
        const QVariantList list = model->blockList().value_or(QVariantList{});
        const QVariant first = list.value(0);
        if (!first.isValid() || first.typeId() != QMetaType::QString) {
            blockRetryCounts_ = 0;
            uploadFail(UploadFailType::Block, MismatchCode, whatTheBlockReplySaid(*model));
            return;
        }
        // Only the MD5 of the block that was sent confirms it.
        if (first.toString() == uploadMd5_.value(qsizetype(index))) {
            uploadData_[index].isupload = true;
            uploadRetryCounts_ = 0;
            blockRetryCounts_ = 0;
            cdnAskedForBlock_ = false;
            uploadBlockData();
            return;
        }
        if (++blockRetryCounts_ < MaxMismatchedBlocks) {
            uploadBlockData();
            return;
        }
        blockRetryCounts_ = 0;
        uploadFail(UploadFailType::Block, MismatchCode, NotConfirmed);
        return;
    }
    const ZQError* error = result.error();
    const int code = error ? error->code() : 0;
    if (code == StorageNeedServers && !cdnAskedForBlock_) {
        cdnAskedForBlock_ = true;
        auto& cdn = JXCDNManage::sharedJXCDNManage();
        cdn.getUploadCDN();
        cdnServerIndex_ = static_cast<int>(cdn.getUploadCDNServer().size());
        uploadBlockData();
        return;
    }
    if (code == StorageNoSpace || code == 31042 || code == 31044 || code == 31045) {
        uploadFail(UploadFailType::Block, code);
        return;
    }
    if (code == TokenRejected) {
        uploadFail(UploadFailType::TokenRejected, TokenRejected);
        return;
    }
    if (!uploadAndRetry()) {
        uploadPostConnectionFail(error, UploadFailType::Block);
    }
}

bool UploadOperation::uploadAndRetry()
{
    if (uploadRetryCounts_ <= 1) {
        after(RetryDelay, &UploadOperation::uploadBlockData);
        ++uploadRetryCounts_;
        return true;
    }
    const auto servers = JXCDNManage::sharedJXCDNManage().getUploadCDNServer();
    if (servers.isEmpty() || cdnServerIndex_ > servers.size()) {
        return false;
    }
    // The next server: its first request goes out after the usual delay.
    after(std::chrono::milliseconds(0), &UploadOperation::retryOnNextServer);
    uploadRetryCounts_ = 0;
    ++cdnServerIndex_;
    return true;
}

void UploadOperation::retryOnNextServer()
{
    (void)uploadAndRetry();
}

bool UploadOperation::checkAndRetryWithUploadStep(Step step)
{
    int& counter = step == Step::Precreate ? precreateFileMetaRetryCount_ : createFileMetaRetryCount_;
    if (counter <= 1) {
        after(RetryDelay, step == Step::Precreate ? &UploadOperation::preCreateFile : &UploadOperation::createFileMeta);
        ++counter;
        return true;
    }
    if (currentRetryCounts_ <= 1) {
        // A restart reads the source again, which never runs on the main thread.
        after(RetryDelay, &UploadOperation::begin, true);
        ++currentRetryCounts_;
        return true;
    }
    return false;
}

void UploadOperation::createFileMeta()
{
    platform::mainQueue().async([self = self()] {
        if (self->isCancelled() || self->hasEnded()) {
            return;
        }
        auto callBack = std::make_shared<HttpCallBack>();
        callBack->setDoneBlock([self](const RequestResult& result, RequestTag) { self->handleCreate(result); });
        const auto row = self->transFile();
        HTTPFacade::createWithPath(row->serverFullPath, self->totalSize_, variantList(self->uploadMd5_), row->fileMd5,
                                   false, 0, callBack);
    });
}

void UploadOperation::handleCreate(const RequestResult& result)
{
    if (isCancelled() || hasEnded()) {
        return;
    }
    if (auto model = result.model<SFileMetaRequestModel>()) {
        const int code = model->errorno();
        if (code == 0 && model->fid() == 0) {
            // A success that names no file is none: the video could not name the photo.
            if (!checkAndRetryWithUploadStep(Step::Create)) {
                uploadFail(UploadFailType::Create, int(UploadFailType::Create));
            }
            return;
        }
        if (code == 0 || code == ErrnoFileExists) {
            // An existing file answers -8; its id, when the reply names it, is the one to use.
            if (code == 0 || model->attributeForKey(QStringLiteral("fs_id")).isValid()) {
                transFile()->fid = model->fid();
            }
            uploadSuccess();
            return;
        }
        if (code == ErrnoNoSpace) {
            setReason(TransReason::CloudSpaceFull);
            uploadFail(UploadFailType::CloudFull, code);
            return;
        }
        if (!checkAndRetryWithUploadStep(Step::Create)) {
            uploadFail(UploadFailType::Create, code);
        }
        return;
    }
    const ZQError* error = result.error();
    if (error && error->code() == TokenRejected) {
        uploadFail(UploadFailType::TokenRejected, TokenRejected);
        return;
    }
    if (checkAndRetryWithUploadStep(Step::Create)) {
        return;
    }
    if (isConnectionOrTimeout(error)) {
        uploadPostConnectionFail(error, UploadFailType::Create);
    } else {
        uploadFail(UploadFailType::Create, int(UploadFailType::Create));
    }
}

void UploadOperation::uploadPostConnectionFail(const ZQError* error, UploadFailType type)
{
    if (!isNetworkClass(error)) {
        uploadFail(type, error->code());
        return;
    }
    if (error && error->code() == ZQError::Cancelled) {
        finishWithoutReport();
        return;
    }
    platform::logInfo(LogCategory, QStringLiteral("upload waits for the network: %1")
                                       .arg(error ? whatFailed(error->code()) : QStringLiteral("no reply came")));
    setReason(ZQSettings::wifiUpload() ? TransReason::WaitingForWifi : TransReason::WaitingForNetwork);
    writeRow();
    const auto row = transFile();
    // The operation stays executing: its owner cancels it once the probe has decided.
    platform::runOnMainAndWait([row] {
        platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(ZQNetworkConnectionFail),
                                                           QVariant::fromValue(row));
    });
}

void UploadOperation::uploadSuccess()
{
    if (!claimEnd()) {
        return;
    }
    dropPendingRetries();
    const auto row = transFile();
    row->transStatus = TransStatus::Done;
    writeRow();
    if (row->assetType == int(AssetType::LocalFileDeleted)) {
        QFile::remove(localPathOf(assetURL));
    }
    callDoneOnce(QVariant::fromValue(row), QVariant());
    finish();
}

void UploadOperation::uploadFail(UploadFailType type, int code, const QString& what)
{
    if (!claimEnd()) {
        return;
    }
    dropPendingRetries();
    countFailure(type, code);
    const auto row = transFile();
    row->transStatus = TransStatus::Failed;
    writeRow();
    // The type and code are the usage log's, which keeps the service's own codes (401 there is a block that was
    // not confirmed): the words say what happened.
    platform::logInfo(LogCategory, QStringLiteral("upload failed: %1 (usage log type %2, code %3)")
                                       .arg(what.isEmpty() ? whatFailed(code) : what)
                                       .arg(int(type))
                                       .arg(code));
    if (type == UploadFailType::TokenRejected) {
        platform::mainQueue().async([row] {
            platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(ZQUserDOVEZTokenExpiredNotification),
                                                               QVariant::fromValue(row));
        });
    }
    callDoneOnce(QVariant::fromValue(row), QVariant());
    finish();
}

void UploadOperation::setReason(TransReason reason)
{
    transFile()->transReason = reason;
}

void UploadOperation::writeRow()
{
    const auto row = transFile();
    if (row) {
        TransFileListDAO::update(row.get());
    }
}

void UploadOperation::finishWithoutReport()
{
    if (claimEnd()) {
        dropPendingRetries();
    }
    finish();
}

void UploadOperation::after(std::chrono::milliseconds delay, void (UploadOperation::*step)(), bool offMainThread)
{
    std::weak_ptr<UploadOperation> weak = self();
    auto run = [weak, step, offMainThread] {
        auto self = weak.lock();
        if (!self || self->isCancelled() || self->hasEnded()) {
            return;
        }
        if (offMainThread) {
            platform::globalQueue().async([self, step] {
                if (!self->isCancelled() && !self->hasEnded()) {
                    (self.get()->*step)();
                }
            });
            return;
        }
        (self.get()->*step)();
    };
    std::lock_guard lock(mutex_);
    retries_.push_back(platform::Timer::after(delay, std::move(run)));
}

void UploadOperation::dropPendingRetries()
{
    std::vector<platform::Timer> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped.swap(retries_);
    }
    // Dropped outside the lock: a retry that is running may be waiting for it.
}

void UploadOperation::onCancel()
{
    precreatRequestFinish_ = false;
    dropPendingRetries();
    std::optional<RequestTag> tag;
    {
        std::lock_guard lock(mutex_);
        tag.swap(blockTag_);
    }
    if (!isExecuting()) {
        // The queue starts it, and start() finishes it.
        return;
    }
    if (tag) {
        HTTPFacade::cancelMutilRequestWithTag(*tag);
    }
    finishWithoutReport();
}
