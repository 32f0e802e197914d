#pragma once
/// Downloads one video into the caches folder, a service video by its download link or a theme video by
/// its URL, continuing a partial file; also says where each video's file lives.

#include "core/transfer/trans_notifications.h"
#include "core/transfer/trans_operation_base.h"

#include "core/network/base_request.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

class VideoModel;

class VideoDownOperation : public TransOperationBase {
public:
    /// Caches/video, made when missing; none without a caches folder.
    static std::optional<QString> localVideoRootPath();
    /// Caches/theme/<MD5 of the URL>.mp4.
    static std::optional<QString> localVideoPathForUrl(const QString& url);
    /// Caches/video/<MD5 of the video id>.mp4; none for a video without an id.
    static std::optional<QString> localVideoPathForModel(const VideoModel& video);
    /// The partial file beside `path`, into which a download goes until it is whole.
    static QString partialPath(const QString& path);

    void setVideoModel(std::shared_ptr<VideoModel> video);
    void setVideoUrl(const QString& url);
    std::optional<QString> downloadLocalPath() const;
    std::int64_t tmpFileSizeWithPath() const;

protected:
    void start() override;
    void onCancel() override;

private:
    std::shared_ptr<VideoDownOperation> self();
    void startDownVideoTask();
    void fetch(const QString& url, const QString& destination);
    /// A finished download counts once the file is whole media; one that is not is removed and fails.
    void checkDownload(const QString& destination);
    void downSuccess();
    void downFail();

    std::shared_ptr<VideoModel> videoModel_;
    QString videoUrl_;
    std::int64_t downloadSize_ = 0;
    std::int64_t partial_ = 0;
    std::int64_t contentLength_ = 0;

    std::mutex mutex_; // the tags, set on the main queue and read by cancel()
    std::optional<RequestTag> tag_;
    std::optional<RequestTag> videoTag_;
};
