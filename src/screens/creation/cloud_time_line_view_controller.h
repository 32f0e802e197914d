#pragma once
/// The cloud tab of the photo picker: a date column and a grid of thumbnails, three a row, that scroll as one,
/// with a fast-scroll thumb and a state view when there is nothing to show. Its photos are the mirror of the
/// cloud photo list, read page by page off the main thread and cut into days.

#include "screens/creation/cloud_image_category_data_source.h"

#include "core/transfer/image_file_fetch_controller.h"
#include "screens/common/base_view_controller.h"

#include "platform/runtime/connection.h"
#include "platform/runtime/timer.h"

#include <memory>
#include <vector>

class JXScrollSlider;
class VideoModel;

namespace ui {
class ImageView;
class Label;
class TableView;
} // namespace ui

class CloudTimeLineViewController final : public BaseViewController,
                                          public ui::TableViewDelegate,
                                          public CloudImageCategoryDataSourceDelegate {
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
    const std::vector<std::shared_ptr<ImageFileModel>>& fileList() const { return fileList_; }
    const std::vector<ImageFileSection>& sections() const { return grid_source_->fileList; }
    bool isShowingLoginView() const { return loginView_ != nullptr; }
    bool hasNextPage() const { return hasNextPage_; }

    void loadNextPage();
    /// Reads the first page again (a change of the mirror, a login).
    void reloadFirstPage(bool silently);

    // Tables.
    double heightForRow(ui::TableView& table, const ui::IndexPath& indexPath) override;
    double heightForHeader(ui::TableView& table, int section) override;
    std::unique_ptr<ui::View> viewForHeader(ui::TableView& table, int section) override;
    // Rows.
    void cloudImageCategoryDataSourceSelectedModel(CloudImageCategoryDataSource& source,
                                                   const std::shared_ptr<ImageFileModel>& photo) override;
    bool cloudImageTableViewIsScrolling() override;
    // The mirror's changes.
    void deleteFileArray(const ImageFileList& rows);
    void addFileArray(const ImageFileList& rows);
    void diffComplete(const DiffModelPointer& diff);

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    void initData();
    void load(unsigned skip, unsigned count, bool first, bool silently);
    void setSections();
    void reloadTableView();
    void didScroll(ui::TableView& scrolled);
    void setBGImage();
    void showStateView(ui::View*& slot, const QString& text, const QString& button, std::function<void()> action);
    void removeStateView(ui::View*& slot);
    void showLoading(bool show);
    void setupContentSliderView();
    void adjustcontentSliderValue(bool show);
    void setSliderHidden(bool hidden);
    void handleContentChangeSliderAction();
    void loginAction();
    void queryStatus();

    std::shared_ptr<VideoModel> videoModel_;
    std::unique_ptr<CloudImageCategoryDataSource> grid_source_;
    std::unique_ptr<CloudImageCategoryDataSource> timeline_source_;
    ui::TableView* timeline_ = nullptr;
    ui::TableView* grid_ = nullptr;
    JXScrollSlider* slider_ = nullptr;
    ui::View* loginView_ = nullptr;
    ui::View* noDataView_ = nullptr;
    ui::View* errorView_ = nullptr;
    ui::ImageView* loading_ = nullptr;
    ui::Label* loadingLabel_ = nullptr;
    std::vector<std::shared_ptr<ImageFileModel>> fileList_;
    class Changes;
    std::unique_ptr<Changes> changes_;
    std::shared_ptr<ImageFileFetchController> fetchController_;
    bool isInitialed_ = false;
    bool localLoadLock_ = false;
    bool hasNextPage_ = false;
    bool error_ = false;
    bool isScrolling_ = false;
    bool reloadWanted_ = false;
    std::shared_ptr<HttpCallBack> statusCallback_;
    platform::Connection statusTie_;
    platform::Timer sliderVisibilityTimer_;
    std::vector<platform::Connection> observers_;
    std::shared_ptr<platform::detail::Link> loads_ = std::make_shared<platform::detail::Link>();
    platform::Connection loadsLife_{loads_};
};

/// The cloud tab for the picker.
std::unique_ptr<ui::ViewController> makeCloudTimeLine(std::shared_ptr<VideoModel> videoModel);
