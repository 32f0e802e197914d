#include "core/feed/hot_data_store.h"

#include "core/feed/feed_url.h"
#include "core/feed/video_list_manager.h"

#include "core/data/hot_resource_model.h"
#include "core/service/http_facade.h"
#include "core/service/video_models.h"
#include "core/transfer/cache_manager.h"
#include "core/usage/log_manage.h"

HotDataStore::~HotDataStore()
{
    resourceCallback_.disconnect();
    if (resourceTag_ != NoRequest) {
        HTTPFacade::cancelRequestWithTag(resourceTag_);
    }
}

std::optional<BaseDataStore::Videos> HotDataStore::loadDataFromDB()
{
    return CacheManager::getHotList();
}

std::optional<HotDataStore::Resources> HotDataStore::loadHotResourceDataFromDB()
{
    return CacheManager::getHotResource();
}

void HotDataStore::refreshDataIsFirstPage(bool firstPage)
{
    LogManage::sharedLogManage().addMutiLogKey(ZQLog_Video_Hot, 1,
                                               firstPage ? QStringLiteral("Refresh") : QStringLiteral("LoadMore"));
    if (firstPage) {
        requestHotResources();
    }
    auto callback = pageCallBack(firstPage, [this, firstPage](const RequestResult& result, RequestTag tag) {
        const auto list = result.model<VideoListModel>();
        if (!list) {
            callFailure(result, tag, firstPage);
            return;
        }
        setHasMore(static_cast<int>(list->videos().size()) >= PageSize);
        start_ = firstPage ? PageSize : start_ + PageSize;
        callSuccess(list->videos(), tag, firstPage);
    });
    setRequestTag(VideoListManager::sharedVideoListManager().videoHotListWithTag(
        std::nullopt, VideoListManager::HotList, firstPage ? 0 : start_, PageSize, callback));
}

void HotDataStore::requestHotResources()
{
    if (resourceTag_ != NoRequest) {
        HTTPFacade::cancelRequestWithTag(resourceTag_);
        resourceTag_ = NoRequest;
    }
    auto callback = std::make_shared<HttpCallBack>();
    callback->setDoneBlock([this](const RequestResult& result, RequestTag tag) {
        if (tag != resourceTag_) {
            return;
        }
        resourceTag_ = NoRequest;
        const auto reply = result.model<HotResourceRequsetModel>();
        if (!reply) {
            if (resourceFailure_) {
                resourceFailure_(result, tag, true);
            }
            return;
        }
        std::optional<Resources> resources;
        if (reply->resourceList()) {
            resources.emplace();
            for (const auto& entry : *reply->resourceList()) {
                auto resource =
                    std::make_shared<HotResourceModel>(ConvertUnit::convertHotResourceModelByRequestModel(*entry));
                for (QString* link : {&resource->logoUrl, &resource->originalUrl}) {
                    if (!FeedUrl::isWebUrl(*link)) {
                        link->clear();
                    }
                }
                resources->push_back(std::move(resource));
            }
        }
        // No resources now means none at the next start either.
        CacheManager::saveHotResourceWith(resources.value_or(Resources{}));
        if (resourceSuccess_) {
            resourceSuccess_(resources, tag, true);
        }
    });
    resourceCallback_ = callback->tieToOwner();
    resourceTag_ = HTTPFacade::getHotResourceWithStart(ResourceStart, ResourceLimit, ResourceType, callback);
}
