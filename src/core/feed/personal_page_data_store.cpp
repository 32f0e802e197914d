#include "core/feed/personal_page_data_store.h"

#include "core/feed/video_list_manager.h"

#include "core/creation/video_create_manage.h"
#include "core/data/video_creation_file_model.h"
#include "core/transfer/cache_manager.h"
#include "core/util/object_helper.h"

#include <QSet>

#include <algorithm>

bool PersonalPageDataStore::isOwnPage() const
{
    return VideoListManager::isCurrentUser(uk_);
}

std::optional<BaseDataStore::Videos> PersonalPageDataStore::loadDataFromDB()
{
    Videos rows;
    if (isOwnPage()) {
        rows = VideoCreateManage::sharedVideoCreateManage().getNormalLocalVideoArray();
        Videos unfinished =
            VideoCreateManage::sharedVideoCreateManage().getNotPublishVideoArray(); // latest change first
        std::stable_partition(unfinished.begin(), unfinished.end(),
                              [](const auto& video) { return video->videoStatus == VideoStatus::Produced; });
        rows.insert(rows.end(), unfinished.begin(), unfinished.end());
    }
    if (const auto published = CacheManager::getPublishVideoWith(uk_)) {
        rows.insert(rows.end(), published->begin(), published->end());
    }
    return rows;
}

void PersonalPageDataStore::refreshDataIsFirstPage(bool firstPage)
{
    auto callback = pageCallBack(firstPage, [this, firstPage](const RequestResult& result, RequestTag tag) {
        const auto list = result.model<VideoListModel>();
        if (!list) {
            callFailure(result, tag, firstPage);
            return;
        }
        const int received = static_cast<int>(list->videos().size());
        setHasMore(received >= PageSize);
        start_ = firstPage ? received : start_ + received;
        if (!isOwnPage()) {
            videoCount_ = list->videoCount();
            callSuccess(list->videos(), tag, firstPage);
            return;
        }
        const Videos local = VideoCreateManage::sharedVideoCreateManage().getNormalLocalVideoArray();
        videoCount_ = clampedToInt32(std::int64_t{list->videoCount()} + static_cast<std::int64_t>(local.size()));
        QSet<QString> localIds;
        for (const auto& task : local) {
            localIds.insert(task->videoID);
        }
        Videos items = firstPage ? local : Videos{};
        for (const auto& video : list->videos()) {
            if (!localIds.contains(video->videoID)) {
                items.push_back(video);
            }
        }
        callSuccess(items, tag, firstPage);
    });
    setRequestTag(VideoListManager::sharedVideoListManager().videoListWithQueryUK(
        uk_, isOwnPage() ? OwnList : OtherList, firstPage ? 0 : start_, PageSize, callback));
}
