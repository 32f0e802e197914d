#include "core/feed/video_list_manager.h"

#include "core/feed/feed_url.h"

#include "core/account/jx_user.h"
#include "core/creation/video_create_manage.h"
#include "core/data/video_creation_file_model.h"
#include "core/service/http_facade.h"
#include "core/transfer/cache_manager.h"
#include "platform/runtime/registry.h"

#include <QSet>

namespace {

using Videos = VideoListModel::Videos;

/// The reply with its entries as videos, or the result unchanged when it is no list.
RequestResult converted(const RequestResult& result)
{
    const auto reply = result.model<VideoListRequestModel>();
    if (!reply) {
        return result;
    }
    auto model = std::make_shared<VideoListModel>();
    for (auto it = reply->attributeDic().cbegin(); it != reply->attributeDic().cend(); ++it) {
        model->setAttribute(it.value(), it.key());
    }
    model->setVideoList(reply->videoList());
    model->setVideos(VideoListManager::convert(reply->videoList()));
    return RequestResult(std::shared_ptr<BaseRequestModel>(model));
}

/// Forwards the converted answer to the caller, after `keep` has seen it.
std::shared_ptr<HttpCallBack> forwarding(std::shared_ptr<HttpCallBack> caller,
                                         std::function<void(const VideoListModel&)> keep)
{
    auto callback = std::make_shared<HttpCallBack>();
    callback->setDoneBlock(
        [caller = std::move(caller), keep = std::move(keep)](const RequestResult& result, RequestTag tag) {
            const RequestResult answer = converted(result);
            if (const auto list = answer.model<VideoListModel>(); list && keep) {
                keep(*list);
            }
            if (caller) {
                caller->call(caller->doneBlock(), answer, tag);
            }
        });
    return callback;
}

bool isServiceTask(VideoStatus status)
{
    return status >= VideoStatus::Producing && status <= VideoStatus::ServiceUnknown;
}

} // namespace

VideoListManager& VideoListManager::sharedVideoListManager()
{
    return platform::shared<VideoListManager>();
}

bool VideoListManager::isCurrentUser(const QString& uk)
{
    const auto own = JXUser::userUK();
    return !uk.isEmpty() && own && *own == uk;
}

Videos VideoListManager::convert(const VideoRequestModels& entries)
{
    Videos videos;
    videos.reserve(entries.size());
    for (const auto& entry : entries) {
        auto video = ConvertUnit::convertVideoModelByRequestModel(*entry);
        for (QString* link : {&video->coverDlink, &video->thumbnail, &video->avatarUrl}) {
            if (!FeedUrl::isWebUrl(*link)) {
                link->clear();
            }
        }
        videos.push_back(std::move(video));
    }
    return videos;
}

RequestTag VideoListManager::videoHotListWithTag(const std::optional<QString>& tag, int type, int start, int limit,
                                                 std::shared_ptr<HttpCallBack> callback)
{
    auto keep = [tag, type, start](const VideoListModel& list) {
        if (start != 0) {
            return;
        }
        if (type == TagList && tag) {
            CacheManager::saveListInfoOfTag(*tag, list.videos());
        } else if (type == HotList) {
            CacheManager::saveHotListWith(list.videos());
        }
    };
    return HTTPFacade::videoHotListWithTag(tag ? QVariant(*tag) : QVariant(), type, start, limit,
                                           forwarding(std::move(callback), keep));
}

RequestTag VideoListManager::videoListWithQueryUK(const QString& uk, int type, int start, int limit,
                                                  std::shared_ptr<HttpCallBack> callback)
{
    auto keep = [uk, start](const VideoListModel& list) {
        if (start != 0) {
            return;
        }
        Videos published;
        for (const auto& video : list.videos()) {
            if (video->videoStatus == VideoStatus::Published) {
                published.push_back(video);
            }
        }
        CacheManager::savePublishVideoWith(published, uk);
        if (!isCurrentUser(uk)) {
            return;
        }
        // A running upload or edit keeps its own row: the service's copy of a local task is left out.
        QSet<QString> local;
        for (const auto& task : VideoCreateManage::sharedVideoCreateManage().getNormalLocalVideoArray()) {
            local.insert(task->videoID);
        }
        Videos tasks;
        for (const auto& video : list.videos()) {
            if (isServiceTask(video->videoStatus) && !local.contains(video->videoID)) {
                tasks.push_back(video);
            }
        }
        VideoCreateManage::sharedVideoCreateManage().resetWithNewVideoArray(tasks);
    };
    return HTTPFacade::videoListWithQueryUK(uk, type, start, limit, QVariant(), forwarding(std::move(callback), keep));
}
