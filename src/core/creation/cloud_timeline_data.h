#pragma once
/// The data of the cloud timeline tab: reads the mirrored cloud photo list page by page off the main thread, cuts it
/// into day sections, keeps the loaded photos in step with the sync's change events, and decides which state the
/// tab shows.

#include "core/network/zq_error.h"

#include "platform/runtime/connection.h"
#include "platform/runtime/timer.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class ImageFileModel;
class VideoModel;

enum class TimelineState { Photos, Loading, Empty, Error };

/// What the timeline screen does for its data; every call comes on the main thread.
class CloudTimelineView {
public:
    using Photos = std::vector<std::shared_ptr<ImageFileModel>>;
    using Sections = std::vector<Photos>;

    virtual ~CloudTimelineView() = default;
    /// Both row builders get their own copy of the day sections.
    virtual void setSections(const Sections& sections) = 0;
    virtual void reloadPhotoGrid() = 0;
    virtual void reloadDateColumn() = 0;
    virtual void setLoadingAnimationVisible(bool visible) = 0;
    virtual void setFooterSpinnerVisible(bool visible) = 0;
    virtual void setGenerationHintVisible(bool visible) = 0;
    /// Photos: state views removed, loading hidden, the slider placed but not shown; otherwise the state's view
    /// with the slider hidden.
    virtual void showState(TimelineState state) = 0;
    /// Whether a pull-to-refresh is loading.
    virtual bool isRefreshing() const = 0;
    /// Ends a pull-to-refresh; a sync error goes to the network-error tips.
    virtual void finishRefresh(const std::optional<ZQError>& error) = 0;
    /// Closes the refresh header, leaving the refresh marked as loading.
    virtual void closeRefreshHeader() = 0;
};

class CloudTimelineData : public std::enable_shared_from_this<CloudTimelineData> {
public:
    using Photos = CloudTimelineView::Photos;
    using Sections = CloudTimelineView::Sections;

    static constexpr unsigned ListItemsToLoad = 2000; // the first page, and the window while the first sync runs
    static constexpr unsigned PageSize = 500;
    static constexpr std::uint32_t NoRequest = std::uint32_t(-1);

    CloudTimelineData(std::shared_ptr<VideoModel> videoModel, std::weak_ptr<CloudTimelineView> view);
    ~CloudTimelineData();

    /// Starts the data once, the first time the screen shows with a user logged in.
    void initData();
    void loadLocalDataSilently(bool silently);
    void loadNextPage();
    void loadLocalDataSkipLeadingItems(int skip, int appendCount);
    static Photos getImageListArrayWithStart(unsigned start, unsigned count);
    static Sections mergeGroupList(const Sections* existing, const Photos& photos);
    /// Where a new photo belongs in the window; none when it lies beyond it.
    static std::optional<std::size_t> findNearByModelIndex(const ImageFileModel& photo, const Photos& window);
    void queryImageDiffStatus();
    void handleNoDataButtonClick();
    void setBGImage();
    void refreshListData();

    // The sync's change events.
    void deleteFileArray(const Photos& photos);
    void addFileArray(const Photos& photos);
    void updateFileArray(const Photos& photos);
    void diffComplete(const std::optional<ZQError>& error);

    const std::shared_ptr<VideoModel>& videoModel() const { return videoModel_; }
    /// None before the first page, and while a visible first read runs.
    const std::optional<Photos>& fileList() const { return fileList_; }
    const Sections& sections() const { return sections_; }
    bool hasNextPage() const { return hasNextPage_; }
    bool isLoading() const { return localLoadLock_; }
    bool hasError() const { return error_; }
    std::optional<TimelineState> state() const { return state_; }

private:
    using Page = std::shared_ptr<Photos>;
    std::shared_ptr<CloudTimelineView> view() const { return view_.lock(); }
    void applySections(Sections sections);
    void finishLoad();
    void askStatus();

    std::shared_ptr<VideoModel> videoModel_;
    std::weak_ptr<CloudTimelineView> view_;
    std::optional<Photos> fileList_;
    Sections sections_;
    bool hasNextPage_ = false;
    bool localLoadLock_ = false;
    bool reloadAfterLoad_ = false; // photos were added while a load ran
    bool error_ = false;
    bool started_ = false;
    std::optional<TimelineState> state_;
    std::uint32_t queryImageDiffRequestID_ = NoRequest;
    platform::Connection statusReply_;
    platform::Timer refreshTimer_;
};
