#include "core/feed/video_operation_manager.h"

#include "core/feed/video_list_manager.h"

#include "core/data/video_creation_file_model.h"
#include "core/service/http_facade.h"
#include "core/transfer/cache_manager.h"
#include "platform/runtime/registry.h"

namespace {

/// A callback that lets `transform` see and change the result before the caller's done block gets it.
std::shared_ptr<HttpCallBack> passing(std::shared_ptr<HttpCallBack> caller,
                                      std::function<RequestResult(const RequestResult&)> transform)
{
    auto callback = std::make_shared<HttpCallBack>();
    callback->setDoneBlock(
        [caller = std::move(caller), transform = std::move(transform)](const RequestResult& result, RequestTag tag) {
            const RequestResult answer = transform ? transform(result) : result;
            if (caller) {
                caller->call(caller->doneBlock(), answer, tag);
            }
        });
    return callback;
}

bool succeeded(const RequestResult& result)
{
    return result.error() && result.error()->code() == 0;
}

} // namespace

VideoOperationManager& VideoOperationManager::sharedVideoOperationManager()
{
    return platform::shared<VideoOperationManager>();
}

RequestTag VideoOperationManager::videoCountWithVideoId(const QString& videoId, ResultBlock block)
{
    auto callback = std::make_shared<HttpCallBack>();
    callback->setDoneBlock([block = std::move(block)](const RequestResult& result, RequestTag) {
        if (block) {
            block(result);
        }
    });
    return HTTPFacade::videoCountWithVideoId(videoId, PlayCount, callback);
}

RequestTag VideoOperationManager::videoDeleteWithVideoId(const QString& videoId, const QString& uk,
                                                         std::shared_ptr<HttpCallBack> callback)
{
    return HTTPFacade::videoDeleteWithVideoId(videoId,
                                              passing(std::move(callback), [videoId, uk](const RequestResult& result) {
                                                  if (succeeded(result)) {
                                                      CacheManager::deletePublishVideoWith(videoId, uk);
                                                  }
                                                  return result;
                                              }));
}

RequestTag VideoOperationManager::videoLikeWithVideoId(bool add, const QString& videoId,
                                                       std::shared_ptr<HttpCallBack> callback)
{
    auto forward = passing(std::move(callback), nullptr);
    return add ? HTTPFacade::videoLikeAddWithVideoId(videoId, forward)
               : HTTPFacade::videoLikeDeleteWithVideoId(videoId, forward);
}

RequestTag VideoOperationManager::videoAccuseWithVideoId(const QString& videoId, int reason,
                                                         std::shared_ptr<HttpCallBack> callback)
{
    return HTTPFacade::videoAccuseWithVideoId(videoId, reason, passing(std::move(callback), nullptr));
}

RequestTag VideoOperationManager::videoInfoWithVideoId(const QString& videoId, std::shared_ptr<HttpCallBack> callback)
{
    const QVariantList ids = videoId.isEmpty() ? QVariantList{} : QVariantList{videoId};
    return HTTPFacade::videoInfoWithVideoIdArray(
        ids, passing(std::move(callback), [](const RequestResult& result) -> RequestResult {
            const auto reply = result.model<VideoListRequestModel>();
            if (!reply) {
                return result;
            }
            const auto videos = VideoListManager::convert(reply->videoList());
            if (videos.empty()) {
                return ZQError(VideoNotExist);
            }
            CacheManager::saveVideoInfoWith(*videos.front());
            return RequestResult(std::shared_ptr<BaseRequestModel>(std::make_shared<VideoInfoModel>(videos.front())));
        }));
}
