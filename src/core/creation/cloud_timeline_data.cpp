#include "core/creation/cloud_timeline_data.h"

#include "core/account/jx_user.h"
#include "core/data/image_file_diff_dao.h"
#include "core/data/image_file_model.h"
#include "core/data/video_creation_file_model.h"
#include "core/network/base_request.h"
#include "core/service/zq_settings.h"
#include "core/transfer/image_file_diff_manage.h"

#include "platform/runtime/dispatch.h"
#include "platform/runtime/registry.h"

#include <map>

namespace {

constexpr unsigned DayGroupCapacity = 10;
constexpr auto RefreshHeaderDelay = std::chrono::seconds(1);

/// The one queue on which every timeline reads the photo table.
struct TimelineQueue {
    platform::SerialQueue queue{QStringLiteral("timelineLocalDataRefreshQueue")};
};

platform::Queue& timelineQueue()
{
    return platform::shared<TimelineQueue>().queue;
}

bool hasDate(const ImageFileModel& photo)
{
    return photo.year != 0 && photo.dateTaken.has_value();
}

int dayKey(const ImageFileModel& photo)
{
    return photo.year == 0 ? 0 : photo.yearMonthDay;
}

bool isDiffing()
{
    return ImageFileDiffManage::sharedImageFileDiffManage().isImageDiffing();
}

void startDiff()
{
    ImageFileDiffManage::sharedImageFileDiffManage().getImageFileDiff();
}

} // namespace

CloudTimelineData::CloudTimelineData(std::shared_ptr<VideoModel> videoModel, std::weak_ptr<CloudTimelineView> view)
    : videoModel_(std::move(videoModel)), view_(std::move(view))
{}

CloudTimelineData::~CloudTimelineData() = default;

void CloudTimelineData::initData()
{
    started_ = true;
    if (ZQSettings::isImageDiffStatusFinish()) {
        startDiff();
        loadLocalDataSilently(false);
    } else {
        queryImageDiffStatus();
    }
    auto shown = view();
    if (shown && ZQSettings::isImageDiffStatusFinish() && !ZQSettings::imageDiffComplete() && isDiffing()) {
        shown->setGenerationHintVisible(true);
    }
    if (shown) {
        shown->setFooterSpinnerVisible(false);
    }
}

CloudTimelineData::Photos CloudTimelineData::getImageListArrayWithStart(unsigned start, unsigned count)
{
    return ImageFileDiffManage::sharedImageFileDiffManage().getAllImageFileListWithStart(start, count);
}

void CloudTimelineData::loadLocalDataSilently(bool silently)
{
    if (localLoadLock_) {
        return;
    }
    const auto user = JXUser::userId();
    localLoadLock_ = true;
    if (!silently) {
        fileList_.reset();
        if (auto shown = view()) {
            shown->reloadPhotoGrid();
            shown->setLoadingAnimationVisible(true);
        }
    }
    auto self = shared_from_this();
    timelineQueue().async([self, user, silently] {
        auto rows = std::make_shared<Photos>(getImageListArrayWithStart(0, ListItemsToLoad + 1));
        platform::mainQueue().async([self, user, silently, rows] {
            if (JXUser::userId() != user) {
                self->finishLoad();
                return;
            }
            const bool more = rows->size() > ListItemsToLoad;
            if (more) {
                rows->pop_back();
            }
            self->fileList_ = *rows;
            self->applySections(mergeGroupList(nullptr, *rows));
            if (auto shown = self->view()) {
                if (!silently) {
                    shown->setLoadingAnimationVisible(false);
                }
                shown->reloadPhotoGrid();
                shown->reloadDateColumn();
            }
            self->hasNextPage_ = more;
            self->finishLoad();
        });
    });
}

void CloudTimelineData::loadNextPage()
{
    if (localLoadLock_ || !hasNextPage_) {
        return;
    }
    loadLocalDataSkipLeadingItems(int(fileList_ ? fileList_->size() : 0), int(PageSize));
    if (auto shown = view()) {
        shown->setFooterSpinnerVisible(true);
    }
}

void CloudTimelineData::loadLocalDataSkipLeadingItems(int skip, int appendCount)
{
    if (localLoadLock_) {
        return;
    }
    const auto user = JXUser::userId();
    localLoadLock_ = true;
    auto self = shared_from_this();
    timelineQueue().async([self, user, skip, appendCount] {
        auto rows = std::make_shared<Photos>();
        if (appendCount >= 1) {
            *rows = getImageListArrayWithStart(unsigned(skip), unsigned(appendCount) + 1);
        }
        platform::mainQueue().async([self, user, appendCount, rows] {
            if (JXUser::userId() != user) {
                self->finishLoad();
                return;
            }
            if (!self->fileList_) {
                self->fileList_.emplace();
            }
            // The extra row is kept as well: the next page starts after it.
            Sections sections = mergeGroupList(&self->sections_, *rows);
            self->fileList_->insert(self->fileList_->end(), rows->begin(), rows->end());
            self->applySections(std::move(sections));
            if (auto shown = self->view()) {
                shown->reloadPhotoGrid();
                shown->reloadDateColumn();
                shown->setFooterSpinnerVisible(false);
            }
            self->hasNextPage_ = int(rows->size()) > appendCount;
            self->finishLoad();
        });
    });
}

void CloudTimelineData::finishLoad()
{
    localLoadLock_ = false;
    setBGImage();
    if (std::exchange(reloadAfterLoad_, false)) {
        loadLocalDataSilently(true);
    }
}

void CloudTimelineData::applySections(Sections sections)
{
    sections_ = std::move(sections);
    if (auto shown = view()) {
        shown->setSections(sections_);
    }
}

CloudTimelineData::Sections CloudTimelineData::mergeGroupList(const Sections* existing, const Photos& photos)
{
    Sections sections = existing ? *existing : Sections();
    for (const auto& photo : photos) {
        const bool joins =
            !sections.empty() && !sections.back().empty() && dayKey(*sections.back().back()) == dayKey(*photo);
        if (joins) {
            sections.back().push_back(photo);
        } else {
            Photos day;
            day.reserve(DayGroupCapacity);
            day.push_back(photo);
            sections.push_back(std::move(day));
        }
    }
    return sections;
}

std::optional<std::size_t> CloudTimelineData::findNearByModelIndex(const ImageFileModel& photo, const Photos& window)
{
    if (!window.empty()) {
        const ImageFileModel& last = *window.back();
        // Only two dates can be compared; without them the search alone decides.
        if (photo.dateTaken && last.dateTaken &&
            (*photo.dateTaken < *last.dateTaken || (*photo.dateTaken == *last.dateTaken && photo.fid == last.fid))) {
            return std::nullopt;
        }
    }
    const std::size_t length = window.size();
    std::size_t low = 0;
    std::size_t high = length - 1; // wraps for an empty window, which the guard below stops
    while (low <= high && high < length) {
        const std::size_t mid = (low + high) / 2;
        const ImageFileModel& middle = *window[mid];
        if (middle.fid == photo.fid) {
            break;
        }
        bool before = false;
        if (!hasDate(photo)) {
            before = !hasDate(middle) && middle.dbId < photo.dbId;
        } else if (!hasDate(middle)) {
            before = true;
        } else {
            before = *photo.dateTaken > *middle.dateTaken;
        }
        if (before) {
            high = mid - 1;
        } else {
            low = mid + 1;
        }
    }
    if (low > length) {
        return std::nullopt;
    }
    return low;
}

void CloudTimelineData::queryImageDiffStatus()
{
    if (queryImageDiffRequestID_ != NoRequest || ZQSettings::isImageDiffStatusFinish()) {
        return;
    }
    askStatus();
}

void CloudTimelineData::handleNoDataButtonClick()
{
    askStatus();
}

void CloudTimelineData::askStatus()
{
    auto callback = std::make_shared<HttpCallBack>();
    std::weak_ptr<CloudTimelineData> weak = weak_from_this();
    callback->setDoneBlock([weak](const RequestResult&, RequestTag) {
        auto self = weak.lock();
        if (!self) {
            return;
        }
        if (ZQSettings::isImageDiffStatusFinish()) {
            startDiff();
            self->initData();
        } else {
            self->setBGImage();
        }
    });
    statusReply_ = callback->tieToOwner();
    queryImageDiffRequestID_ =
        ImageFileDiffManage::sharedImageFileDiffManage().getImageDiffStatusWithCallback(callback);
}

void CloudTimelineData::setBGImage()
{
    TimelineState state = TimelineState::Photos;
    const bool hasPhotos = fileList_ && !fileList_->empty();
    if (!hasPhotos && !localLoadLock_) {
        if (error_ || !ZQSettings::isImageDiffStatusFinish()) {
            state = TimelineState::Error;
        } else if (!ZQSettings::imageDiffComplete() || isDiffing()) {
            state = TimelineState::Loading;
        } else {
            state = TimelineState::Empty;
        }
    }
    state_ = state;
    if (auto shown = view()) {
        shown->showState(state);
    }
}

void CloudTimelineData::refreshListData()
{
    if (isDiffing()) {
        std::weak_ptr<CloudTimelineData> weak = weak_from_this();
        refreshTimer_ = platform::Timer::after(RefreshHeaderDelay, [weak] {
            auto self = weak.lock();
            if (auto shown = self ? self->view() : nullptr) {
                shown->closeRefreshHeader();
            }
        });
        return;
    }
    startDiff();
}

void CloudTimelineData::deleteFileArray(const Photos& photos)
{
    if (!fileList_) {
        return;
    }
    std::map<quint64, bool> gone;
    for (const auto& photo : photos) {
        gone[photo->fid] = true;
    }
    const std::size_t before = fileList_->size();
    std::erase_if(*fileList_, [&](const auto& photo) { return gone.count(photo->fid) != 0; });
    if (fileList_->size() == before) {
        return;
    }
    applySections(mergeGroupList(nullptr, *fileList_));
    if (auto shown = view()) {
        shown->reloadPhotoGrid();
        shown->reloadDateColumn();
    }
    setBGImage();
}

void CloudTimelineData::addFileArray(const Photos& photos)
{
    if (localLoadLock_) {
        // Read again once the running load is done, so that nothing added meanwhile is missed.
        reloadAfterLoad_ = true;
    } else if (!fileList_ || fileList_->size() < PageSize) {
        loadLocalDataSilently(true);
    } else {
        Photos window = *fileList_;
        std::map<quint64, std::shared_ptr<ImageFileModel>> byFid;
        for (const auto& photo : window) {
            byFid[photo->fid] = photo;
        }
        bool changed = false;
        for (const auto& photo : photos) {
            if (auto found = byFid.find(photo->fid); found != byFid.end()) {
                found->second->constructWithModel(*photo);
                continue;
            }
            const auto place = findNearByModelIndex(*photo, window);
            if (place && *place < window.size()) {
                window.insert(window.begin() + std::ptrdiff_t(*place), photo);
                byFid[photo->fid] = photo;
                changed = true;
            } else {
                hasNextPage_ = true; // it lies beyond the window: a later page brings it
            }
        }
        if (changed) {
            if (!ZQSettings::imageDiffComplete() && window.size() > ListItemsToLoad) {
                window.resize(ListItemsToLoad);
                hasNextPage_ = true;
            }
            fileList_ = window;
            applySections(mergeGroupList(nullptr, window));
            if (auto shown = view()) {
                shown->reloadPhotoGrid();
                shown->reloadDateColumn();
            }
            setBGImage();
        }
    }
    auto shown = view();
    if (shown && shown->isRefreshing()) {
        shown->finishRefresh(std::nullopt);
    }
}

void CloudTimelineData::updateFileArray(const Photos& photos)
{
    if (fileList_) {
        std::map<quint64, std::shared_ptr<ImageFileModel>> byFid;
        for (const auto& photo : photos) {
            byFid[photo->fid] = photo;
        }
        for (const auto& photo : *fileList_) {
            if (auto found = byFid.find(photo->fid); found != byFid.end()) {
                const ImageFileModel& fresh = *found->second;
                photo->setFileName(fresh.fileName());
                photo->serverFullPath = fresh.serverFullPath;
                photo->serverPath = fresh.serverPath;
                photo->fileMd5 = fresh.fileMd5;
                photo->setBlockListMd5(fresh.blockListMd5());
                photo->fileSize = fresh.fileSize;
            }
        }
    }
    auto shown = view();
    if (shown && shown->isRefreshing()) {
        shown->finishRefresh(std::nullopt);
    }
}

void CloudTimelineData::diffComplete(const std::optional<ZQError>& error)
{
    auto shown = view();
    if (shown) {
        shown->setGenerationHintVisible(false);
    }
    error_ = error.has_value();
    setBGImage();
    if (shown && shown->isRefreshing()) {
        shown->finishRefresh(error);
    }
}
