#pragma once
/// What a row of a video list does for the user: like and unlike, share, report, and delete with its dialogue.

#include "core/network/base_request.h"

#include <QString>

#include <functional>
#include <memory>

namespace ui {
class View;
}
class VideoModel;
class VideoOperationUIHelper;

class VideoRowActions {
public:
    static constexpr RequestTag NoRequest = 2147483647;
    static constexpr double ToastSeconds = 1.5;

    /// Runs with the video once its like state is known; animated when the service took the change.
    using LikeChanged = std::function<void(const std::shared_ptr<VideoModel>& video, bool animated)>;
    /// Runs one main-queue turn after the service (or the phone, for a local task) dropped the video.
    using Removed = std::function<void(const std::shared_ptr<VideoModel>& video)>;

    /// `hudView` carries the HUD of a pending delete.
    explicit VideoRowActions(ui::View& hudView);
    /// Cancels a pending delete: its answer reaches nobody.
    ~VideoRowActions();
    VideoRowActions(const VideoRowActions&) = delete;
    VideoRowActions& operator=(const VideoRowActions&) = delete;

    void like(const std::shared_ptr<VideoModel>& video, LikeChanged changed);
    void share(const std::shared_ptr<VideoModel>& video, const QString& source);
    void report(const QString& videoId);
    /// The "删除" sheet, then the confirming alert, then the delete.
    void offerDelete(const std::shared_ptr<VideoModel>& video, Removed removed);
    void deleteVideo(const std::shared_ptr<VideoModel>& video, Removed removed);
    bool isDeleting() const { return deleteTag_ != NoRequest; }

private:
    void deleteAnswered(const std::shared_ptr<VideoModel>& video, const RequestResult& result, const Removed& removed);

    ui::View& hudView_;
    std::unique_ptr<VideoOperationUIHelper> helper_;
    RequestTag deleteTag_ = NoRequest;
    std::shared_ptr<char> life_ = std::make_shared<char>(0);
};
