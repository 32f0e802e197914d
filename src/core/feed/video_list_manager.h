#pragma once
/// Fetches pages of video lists (the hot list, a tag's list, a user's videos), turns their entries into videos
/// and keeps first pages for the next start without network.

#include "core/network/base_request.h"
#include "core/service/video_models.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

class VideoModel;

/// A list reply whose entries have become videos.
class VideoListModel : public VideoListRequestModel {
public:
    using Videos = std::vector<std::shared_ptr<VideoModel>>;
    const Videos& videos() const { return videos_; }
    void setVideos(Videos videos) { videos_ = std::move(videos); }

private:
    Videos videos_;
};

class VideoListManager {
public:
    /// List types of the hot-list call.
    static constexpr int HotList = 1;
    static constexpr int TagList = 2;

    static VideoListManager& sharedVideoListManager();

    /// One page of the hot list (no tag) or of a tag's list; the caller's done block gets a VideoListModel or the
    /// error, with the tag. A first page is kept: the hot list, or the tag's list.
    RequestTag videoHotListWithTag(const std::optional<QString>& tag, int type, int start, int limit,
                                   std::shared_ptr<HttpCallBack> callback);
    /// One page of a user's videos, answered like the hot list. A first page keeps the user's published videos;
    /// for the current user it also replaces the stored service tasks, leaving the local tasks alone.
    RequestTag videoListWithQueryUK(const QString& uk, int type, int start, int limit,
                                    std::shared_ptr<HttpCallBack> callback);

    /// Whether `uk` names the logged-in user; an empty key names nobody.
    static bool isCurrentUser(const QString& uk);
    /// The entries as videos; web links that are no http(s) are dropped from them.
    static VideoListModel::Videos convert(const VideoRequestModels& entries);
};
