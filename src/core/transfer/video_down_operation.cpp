#include "core/transfer/video_down_operation.h"

#include "core/transfer/cache_manager.h"

#include "core/data/trans_file_model.h"
#include "core/data/video_creation_file_model.h"
#include "core/network/base_request_model.h"
#include "core/service/http_facade.h"
#include "core/util/string_helper.h"

#include "platform/media/media_input.h"
#include "platform/runtime/dispatch.h"
#include "platform/storage/sandbox.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <limits>

namespace {

std::optional<QString> cachesFolder(const QString& name)
{
    const QString caches = platform::Sandbox::current().caches();
    if (caches.isEmpty()) {
        return std::nullopt;
    }
    const QString folder = QDir(caches).filePath(name);
    if (!QDir().mkpath(folder)) {
        return std::nullopt;
    }
    return folder;
}

std::optional<QString> fileFor(const QString& folderName, const QString& key)
{
    const auto folder = cachesFolder(folderName);
    const auto md5 = StringHelper::MD5(key);
    if (!folder || !md5) {
        return std::nullopt;
    }
    return QDir(*folder).filePath(QStringLiteral("%1.mp4").arg(*md5));
}

/// Links from replies are fetched over HTTP and HTTPS only.
bool isWebUrl(const QString& text)
{
    const QUrl url(text);
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) &&
           !url.host().isEmpty();
}

/// A Content-Length as a size; 0 (unknown) for one that is not a number or is negative.
std::int64_t lengthOf(const QString& header)
{
    bool ok = false;
    const qlonglong length = header.toLongLong(&ok);
    return ok && length > 0 ? length : 0;
}

/// A cached video or preview is whole media: not empty, and a clip by itself. Not on the main thread: it decodes.
platform::Status checkCachedFile(const QString& path)
{
    if (QFileInfo(path).size() == 0) {
        return platform::media::mediaError(platform::MediaError::NotMedia, QStringLiteral("%1 is empty").arg(path));
    }
    return platform::media::checkClipFile(path);
}

/// The whole file's size from the partial part and the reply's length; 0 (unknown) when the sum would pass the
/// largest size.
std::int64_t wholeLength(std::int64_t partial, std::int64_t contentLength)
{
    return contentLength <= std::numeric_limits<std::int64_t>::max() - partial ? partial + contentLength : 0;
}

} // namespace

std::optional<QString> VideoDownOperation::localVideoRootPath()
{
    return cachesFolder(QStringLiteral("video"));
}

std::optional<QString> VideoDownOperation::localVideoPathForUrl(const QString& url)
{
    return fileFor(QStringLiteral("theme"), url);
}

std::optional<QString> VideoDownOperation::localVideoPathForModel(const VideoModel& video)
{
    // Videos without an id would all share one file.
    return fileFor(QStringLiteral("video"), video.videoID);
}

QString VideoDownOperation::partialPath(const QString& path)
{
    return QStringLiteral("%1.tmp").arg(path);
}

std::shared_ptr<VideoDownOperation> VideoDownOperation::self()
{
    return std::static_pointer_cast<VideoDownOperation>(shared_from_this());
}

void VideoDownOperation::setVideoModel(std::shared_ptr<VideoModel> video)
{
    videoModel_ = std::move(video);
}

void VideoDownOperation::setVideoUrl(const QString& url)
{
    videoUrl_ = url;
}

std::optional<QString> VideoDownOperation::downloadLocalPath() const
{
    if (!videoUrl_.isEmpty()) {
        return localVideoPathForUrl(videoUrl_);
    }
    return videoModel_ ? localVideoPathForModel(*videoModel_) : std::nullopt;
}

std::int64_t VideoDownOperation::tmpFileSizeWithPath() const
{
    const auto path = downloadLocalPath();
    if (!path) {
        return 0;
    }
    const QFileInfo partial(partialPath(*path));
    return partial.exists() ? partial.size() : 0;
}

void VideoDownOperation::start()
{
    if (isCancelled()) {
        finish();
        return;
    }
    callStart(QVariant::fromValue(transFile()));
    const auto path = downloadLocalPath();
    if (path && QFileInfo::exists(*path)) {
        const auto cached = checkCachedFile(*path);
        if (cached) {
            platform::mainQueue().async([self = self()] { self->downSuccess(); });
            return;
        }
        CacheManager::discardCachedCopy(*path, cached.error().message);
    }
    startDownVideoTask();
}

void VideoDownOperation::startDownVideoTask()
{
    if (isCancelled()) {
        return;
    }
    const auto destination = downloadLocalPath();
    if (!destination) {
        platform::mainQueue().async([self = self()] { self->downFail(); });
        return;
    }
    downloadSize_ = 0;
    contentLength_ = 0;
    partial_ = tmpFileSizeWithPath();
    if (partial_ > 0) {
        downloadSize_ = partial_;
    }
    if (!videoUrl_.isEmpty()) {
        platform::mainQueue().async(
            [self = self(), destination = *destination] { self->fetch(self->videoUrl_, destination); });
        return;
    }
    platform::mainQueue().async([self = self(), destination = *destination] {
        if (self->isCancelled() || self->hasEnded()) {
            return;
        }
        auto callBack = std::make_shared<HttpCallBack>();
        callBack->setDoneBlock([self, destination](const RequestResult& result, RequestTag) {
            {
                std::lock_guard lock(self->mutex_);
                self->videoTag_.reset();
            }
            if (self->isCancelled() || self->hasEnded()) {
                return;
            }
            const auto links = result.model<BaseListRequestModel>();
            const QVariantList list = links ? links->list().toList() : QVariantList{};
            const QVariant first = list.value(0);
            const QString link =
                first.typeId() == QMetaType::QVariantMap ? first.toMap().value("dlink").toString() : QString();
            if (link.isEmpty()) {
                self->downFail();
                return;
            }
            self->fetch(link, destination);
        });
        const RequestTag tag =
            HTTPFacade::videoDlinkWithVideoId(self->videoModel_->videoID, self->videoModel_->fsID, callBack);
        std::lock_guard lock(self->mutex_);
        self->videoTag_ = tag;
    });
}

void VideoDownOperation::fetch(const QString& url, const QString& destination)
{
    if (isCancelled() || hasEnded()) {
        return;
    }
    if (!isWebUrl(url)) {
        downFail();
        return;
    }
    auto callBack = std::make_shared<HttpCallBack>();
    auto self = this->self();
    callBack->setDoneBlock([self, destination](const RequestResult& result, RequestTag) {
        {
            std::lock_guard lock(self->mutex_);
            self->tag_.reset();
        }
        if (self->isCancelled() || self->hasEnded()) {
            return;
        }
        if (result.model()) {
            self->checkDownload(destination);
        } else {
            self->downFail();
        }
    });
    callBack->setResponseHeadBlock([self](const QVariantMap& headers, RequestTag) {
        if (self->isCancelled()) {
            return;
        }
        for (auto it = headers.begin(); it != headers.end(); ++it) {
            if (it.key().compare(QLatin1String("Content-Length"), Qt::CaseInsensitive) == 0) {
                self->contentLength_ = lengthOf(it.value().toString());
            }
        }
    });
    callBack->setDownProgressBlock([self](std::int64_t received, std::int64_t, RequestTag) {
        if (self->isCancelled() || self->hasEnded()) {
            return;
        }
        // A resumed download counts the partial file in both what is done and the total.
        const std::int64_t done = self->partial_ + received;
        const std::int64_t total = std::max(wholeLength(self->partial_, self->contentLength_), done);
        const std::int64_t increase = std::max<std::int64_t>(done - self->downloadSize_, 0);
        self->downloadSize_ = done;
        self->callProgress(done, total, increase);
    });
    const RequestTag tag = HTTPFacade::downMutiResource({url}, {destination}, callBack);
    std::lock_guard lock(mutex_);
    tag_ = tag;
}

void VideoDownOperation::checkDownload(const QString& destination)
{
    // The HTTP layer kept the file only with the length its reply announced; what it holds is looked at here.
    platform::globalQueue().async([self = self(), destination] {
        const auto downloaded = checkCachedFile(destination);
        if (!downloaded) {
            CacheManager::discardCachedCopy(destination, downloaded.error().message);
        }
        platform::mainQueue().async([self, whole = downloaded.ok()] {
            if (self->isCancelled() || self->hasEnded()) {
                return;
            }
            if (whole) {
                self->downSuccess();
            } else {
                self->downFail();
            }
        });
    });
}

void VideoDownOperation::downSuccess()
{
    if (isCancelled() || !claimEnd()) {
        return;
    }
    callDoneOnce(QVariant::fromValue(transFile()), QVariant());
    finish();
}

void VideoDownOperation::downFail()
{
    if (isCancelled() || !claimEnd()) {
        return;
    }
    if (const auto file = transFile()) {
        file->transStatus = TransStatus::Failed;
    }
    callDoneOnce(QVariant::fromValue(transFile()), QVariant());
    finish();
}

void VideoDownOperation::onCancel()
{
    std::optional<RequestTag> tag;
    std::optional<RequestTag> videoTag;
    {
        std::lock_guard lock(mutex_);
        tag.swap(tag_);
        videoTag.swap(videoTag_);
    }
    if (!isExecuting()) {
        return;
    }
    if (tag) {
        HTTPFacade::cancelMutilRequestWithTag(*tag);
    }
    if (videoTag) {
        HTTPFacade::cancelRequestWithTag(*videoTag);
    }
    if (claimEnd()) {
        finish();
    }
}
