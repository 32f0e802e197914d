#include "core/feed/tag_data_store.h"

#include "core/feed/video_list_manager.h"

#include "core/transfer/cache_manager.h"
#include "core/usage/log_manage.h"

std::optional<BaseDataStore::Videos> TagDataStore::loadDataFromDB()
{
    return CacheManager::getListInfoOfTagWith(tagId_);
}

void TagDataStore::refreshDataIsFirstPage(bool firstPage)
{
    LogManage::sharedLogManage().addMutiLogKey(
        ZQLog_Video_Album, 1, firstPage ? QStringLiteral("SubjectRefresh") : QStringLiteral("SubjectLoadMore"));
    auto callback = pageCallBack(firstPage, [this, firstPage](const RequestResult& result, RequestTag tag) {
        const auto list = result.model<VideoListModel>();
        if (!list) {
            callFailure(result, tag, firstPage);
            return;
        }
        setHasMore(static_cast<int>(list->videos().size()) >= PageSize);
        // The offset grows by a whole page whatever came.
        start_ = firstPage ? PageSize : start_ + PageSize;
        callSuccess(list->videos(), tag, firstPage);
    });
    setRequestTag(VideoListManager::sharedVideoListManager().videoHotListWithTag(
        tagId_, VideoListManager::TagList, firstPage ? 0 : start_, PageSize, callback));
}
