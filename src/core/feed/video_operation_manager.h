#pragma once
/// The per-video service operations of the feeds: count a play, delete, like and unlike, report, and fetch one
/// video's record.

#include "core/network/base_request.h"

#include <QString>

#include <functional>
#include <memory>

class VideoModel;

/// The answer to a video's record: the video, converted and kept in the cache store.
class VideoInfoModel : public BaseRequestModel {
public:
    explicit VideoInfoModel(std::shared_ptr<VideoModel> video) : video_(std::move(video)) {}
    const std::shared_ptr<VideoModel>& video() const { return video_; }

private:
    std::shared_ptr<VideoModel> video_;
};

class VideoOperationManager {
public:
    using ResultBlock = std::function<void(const RequestResult&)>;

    /// The count type of one play.
    static constexpr int PlayCount = 1;
    /// The error of a record request for a video the service no longer lists.
    static constexpr int VideoNotExist = 4101;

    static VideoOperationManager& sharedVideoOperationManager();

    /// Counts one play of the video with the service; the block, when given, gets the service's answer.
    RequestTag videoCountWithVideoId(const QString& videoId, ResultBlock block);
    /// Deletes the video; on the service's code 0 it also leaves the user's kept published list. The caller gets
    /// a ZQError with the service's code, or the transport error.
    RequestTag videoDeleteWithVideoId(const QString& videoId, const QString& uk,
                                      std::shared_ptr<HttpCallBack> callback);
    /// Likes (add) or unlikes the video; a ZQError with the service's code, 0 for success.
    RequestTag videoLikeWithVideoId(bool add, const QString& videoId, std::shared_ptr<HttpCallBack> callback);
    /// Reports the video for the reason picked; a ZQError with the service's code, 0 for success.
    RequestTag videoAccuseWithVideoId(const QString& videoId, int reason, std::shared_ptr<HttpCallBack> callback);
    /// The video's record: a VideoInfoModel on success, ZQError 4101 when the service lists no such video, or
    /// the error.
    RequestTag videoInfoWithVideoId(const QString& videoId, std::shared_ptr<HttpCallBack> callback);
};
