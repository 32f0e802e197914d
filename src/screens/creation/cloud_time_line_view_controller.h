#pragma once
/// The cloud tab of the photo picker: a date column and a grid of thumbnails, three a row, that scroll as one,
/// with a fast-scroll thumb and a state view when there is nothing to show. What is loaded and which state shows
/// is the creation core's timeline data; this screen draws it.

#include "screens/creation/cloud_image_category_data_source.h"

#include "core/creation/cloud_timeline_data.h"
#include "core/transfer/image_file_fetch_controller.h"
#include "screens/common/base_view_controller.h"
#include "screens/common/plume_refresh_table_header_view.h"

#include "platform/runtime/connection.h"
#include "platform/runtime/timer.h"

#include <memory>
#include <optional>
#include <vector>

class HintBarView;
class JXScrollSlider;
class VideoModel;

namespace ui {
class ImageView;
class Label;
class TableView;
} // namespace ui

class CloudTimeLineViewController final : public BaseViewController,
                                          public ui::TableViewDelegate,
                                          public CloudImageCategoryDataSourceDelegate,
                                          public PlumeRefreshTableHeaderDelegate {
public:
    static constexpr double DateColumnWidth = 70;
    static constexpr double HeaderHeight = 60;
    static constexpr unsigned FirstPage = 2000;
    static constexpr unsigned NextPage = 500;

    explicit CloudTimeLineViewController(std::shared_ptr<VideoModel> videoModel);
    ~CloudTimeLineViewController() override;

    ui::TableView* timelineTableView() const { return timeline_; }
    ui::TableView* tableFileList() const { return grid_; }
    JXScrollSlider* sliderView() const { return slider_; }
    /// The clear overlay above everything that holds the generation hint.
    ui::View* foregroundView() const { return foreground_; }
    HintBarView* hintView() const { return hintView_; }
    const std::vector<ImageFileSection>& sections() const { return grid_source_->fileList; }
    bool isShowingLoginView() const { return loginView_ != nullptr; }
    bool isShowingErrorView() const { return errorView_ != nullptr; }
    bool isShowingNoDataView() const { return noDataView_ != nullptr; }
    CloudTimelineData* data() const { return data_.get(); }
    PlumeRefreshTableHeaderView* refreshHeaderView() const { return refreshHeader_; }
    /// The day that the date column marks as the one in view.
    std::optional<int> focusedSection() const;
    /// A pull-to-refresh is loading.
    bool isReloading() const { return reloading_; }

    // Tables.
    double heightForRow(ui::TableView& table, const ui::IndexPath& indexPath) override;
    double heightForHeader(ui::TableView& table, int section) override;
    std::unique_ptr<ui::View> viewForHeader(ui::TableView& table, int section) override;
    // Rows.
    void cloudImageCategoryDataSourceSelectedModel(CloudImageCategoryDataSource& source,
                                                   const std::shared_ptr<ImageFileModel>& photo) override;
    bool cloudImageTableViewIsScrolling() override;
    // Pull-to-refresh.
    bool plumeRefreshTableHeaderDidTriggerRefresh(PlumeRefreshTableHeaderView& header) override;

protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    class View;
    /// Every layout pass: the tables, the overlay, the hint and the thumb's track follow the screen's size.
    void layoutScreen();
    void initData();
    void showState(TimelineState state);
    void showGenerationHint(bool show);
    void showFooterSpinner(bool show);
    void didScroll(ui::TableView& scrolled);
    void didEndDragging(bool decelerate);
    void doneLoadingTableViewData();
    /// Tells the header that loading has finished, leaving a refresh that is still under way marked as loading.
    void closeRefreshHeader();
    /// At rest the date column stands where the grid stands.
    void alignDateColumn();
    void followGridInset();
    /// Marks the first visible day of the date column, on a later main-queue turn.
    void queueFocusUpdate();
    void updateFocus();
    void showStateView(ui::View*& slot, const QString& text, const QString& button, std::function<void()> action);
    void removeStateView(ui::View*& slot);
    void showLoading(bool show);
    void setupContentSliderView();
    void adjustcontentSliderValue(bool show);
    void setSliderHidden(bool hidden);
    void hideSlider();
    void handleContentChangeSliderAction();
    void loginAction();

    std::shared_ptr<VideoModel> videoModel_;
    std::unique_ptr<CloudImageCategoryDataSource> grid_source_;
    std::unique_ptr<CloudImageCategoryDataSource> timeline_source_;
    ui::TableView* timeline_ = nullptr;
    ui::TableView* grid_ = nullptr;
    JXScrollSlider* slider_ = nullptr;
    PlumeRefreshTableHeaderView* refreshHeader_ = nullptr;
    ui::View* loginView_ = nullptr;
    ui::View* noDataView_ = nullptr;
    ui::View* errorView_ = nullptr;
    ui::ImageView* loading_ = nullptr;
    ui::Label* loadingLabel_ = nullptr;
    ui::View* foreground_ = nullptr;
    HintBarView* hintView_ = nullptr;
    class Changes;
    std::unique_ptr<Changes> changes_;
    std::shared_ptr<ImageFileFetchController> fetchController_;
    std::shared_ptr<View> viewSide_;
    std::shared_ptr<CloudTimelineData> data_;
    bool isInitialed_ = false;
    bool isScrolling_ = false;
    bool reloading_ = false;
    bool focusQueued_ = false;
    platform::Timer sliderVisibilityTimer_;
    platform::Timer alignTimer_;
    std::vector<platform::Connection> observers_;
};

/// The cloud tab for the picker.
std::unique_ptr<ui::ViewController> makeCloudTimeLine(std::shared_ptr<VideoModel> videoModel);
