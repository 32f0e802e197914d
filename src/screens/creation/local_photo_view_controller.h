#pragma once
/// The phone album tab of the photo picker: the camera roll, newest first, in sections of today, yesterday and
/// each week, four tiles a row; tiles announce picks and browse requests, the marks follow the video model.

#include "screens/common/base_view_controller.h"

#include "platform/runtime/connection.h"
#include "platform/ui/table_view.h"

#include <functional>
#include <memory>
#include <vector>

class GridAsset;
class GridAssetCell;
class ImagePickedModel;
class VideoModel;

namespace ui {
class ActivityIndicator;
class View;
} // namespace ui

using GridAssetGroups = std::vector<std::vector<std::shared_ptr<GridAsset>>>;

/// The album table's rows and headers.
class LocalPhotoDataSource final : public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    using ConfigureBlock = std::function<void(GridAssetCell&, const std::vector<std::shared_ptr<GridAsset>>&)>;

    LocalPhotoDataSource(GridAssetGroups groups, ConfigureBlock configure);

    void setAssets(GridAssetGroups groups) { groups_ = std::move(groups); }
    const GridAssetGroups& assetArray() const { return groups_; }
    /// The photos of one row: at most four from row × 4; none past the group's end.
    std::vector<std::shared_ptr<GridAsset>> assetsAllImageIndexPath(const ui::IndexPath& indexPath) const;
    /// Whether the date lies on today or yesterday (now less a day).
    static bool isTodayOrYesterday(const QDateTime& date);
    /// The header text of a group.
    static QString titleForGroup(const std::vector<std::shared_ptr<GridAsset>>& group);

    int numberOfSections(ui::TableView& table) override;
    int numberOfRows(ui::TableView& table, int section) override;
    std::unique_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, const ui::IndexPath& indexPath) override;
    double heightForRow(ui::TableView& table, const ui::IndexPath& indexPath) override;
    double heightForHeader(ui::TableView& table, int section) override;
    std::unique_ptr<ui::View> viewForHeader(ui::TableView& table, int section) override;

private:
    GridAssetGroups groups_;
    ConfigureBlock configure_;
};

class LocalPhotoViewController final : public BaseViewController {
public:
    static constexpr double HeaderHeight = 27;
    /// Photos asked of the library's index first: a few screens of tiles, shown before the whole album is read.
    static constexpr int FirstPhotos = 100;

    explicit LocalPhotoViewController(std::shared_ptr<VideoModel> videoModel);
    ~LocalPhotoViewController() override;

    /// Reads the camera roll on a background queue.
    void setupData();

    ui::TableView* tableView() const { return tableView_; }
    const GridAssetGroups& assetArray() const { return groups_; }
    /// The browser's pages: one per photo, in section order.
    const std::vector<std::shared_ptr<ImagePickedModel>>& photos() const { return photos_; }
    bool isShowingNoData() const;
    bool isShowingNoAuthorization() const;
    /// Whether the spinner over the grid says that the album is still being read.
    bool isShowingReading() const;
    /// Called after each step of a load has been shown, with whether it was the whole album (for those waiting on it).
    std::function<void(bool complete)> onLoaded;

protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    void registerNotifications();
    /// Lists the album; `intoEmpty`: the tab shows no photos yet, so the early steps are shown too.
    void loadAllPhotos(const std::shared_ptr<platform::detail::Link>& link, int load, bool intoEmpty);
    /// Shows one step of a load: the first photos, those known while the album is read, or all of them.
    void updateSourceWithPhotos(GridAssetGroups groups, int load, bool complete, bool reading);
    /// An early step of a reload: only whether many files are being read, over the photos already shown.
    void showReadingOnly(int load, bool reading);
    void showReading(bool reading);
    void showNoAuthorization();
    void browse(const ImagePickedModel& model);
    void libraryChanged();
    void willEnterForeground();
    ui::View* noDataView();
    ui::View* noAuthorizationView();

    std::shared_ptr<VideoModel> videoModel_;
    std::unique_ptr<LocalPhotoDataSource> dataSource_;
    ui::TableView* tableView_ = nullptr;
    GridAssetGroups groups_;
    std::vector<std::shared_ptr<ImagePickedModel>> photos_;
    ui::View* noDataView_ = nullptr;
    ui::View* noAuthorizationView_ = nullptr;
    ui::ActivityIndicator* readingIndicator_ = nullptr;
    int loadsStarted_ = 0; // steps of a load that a newer one overtook are dropped
    bool assetsLibraryChanged_ = false;
    bool assetsLibraryLoading_ = false;
    std::vector<platform::Connection> observers_;
    // Last: loads that finish after the screen has gone reach nothing.
    std::shared_ptr<platform::detail::Link> loads_ = std::make_shared<platform::detail::Link>();
    platform::Connection loadsLife_{loads_};
};
