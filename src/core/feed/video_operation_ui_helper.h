#pragma once
/// The user's side of the video operations: like and unlike with their toasts, the report flow (reason sheet,
/// one report per video and user) and the share count.

#include "core/network/base_request.h"
#include "platform/runtime/connection.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class VideoModel;

class VideoOperationUIHelper {
public:
    /// Why a like call did not succeed.
    enum class LikeFailure : int { None = 0, NotLoggedIn = 1, AlreadyLiked = 2, AlreadyUnliked = 3, Other = 4 };
    using LikeBlock = std::function<void(bool success, LikeFailure kind)>;
    /// Whether the report reached the service.
    using AccuseBlock = std::function<void(bool reported)>;

    static constexpr int RepeatAddLike = -43;
    static constexpr int RepeatDeleteLike = -44;

    /// The reasons offered, in order; the service gets the position from 1.
    static QStringList accuseReasons();

    VideoOperationUIHelper() = default;
    ~VideoOperationUIHelper();
    VideoOperationUIHelper(const VideoOperationUIHelper&) = delete;
    VideoOperationUIHelper& operator=(const VideoOperationUIHelper&) = delete;

    /// No like request is pending.
    bool canLikeOperation() const { return likeTag_ == NoRequest; }
    void likeOrDeleteLike(bool add, const QString& videoId, LikeBlock block);
    /// Logged out: the login screen; reported before: a toast; otherwise the reason sheet, then the report.
    void accuseWithVideoId(const QString& videoId, AccuseBlock block);
    /// Sends the report for the reason picked (1 for the first); the id is remembered once the service took it.
    void sendAccuse(const QString& videoId, int reason, AccuseBlock block);
    /// Counts the share and opens the share screen for the video.
    void shareWith(const std::shared_ptr<VideoModel>& video);

private:
    static constexpr RequestTag NoRequest = 2147483647;

    RequestTag likeTag_ = NoRequest;
    platform::Connection likeCallback_;
    std::vector<platform::Connection> accuseCallbacks_;
};
