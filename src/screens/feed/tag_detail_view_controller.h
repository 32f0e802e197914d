#pragma once
/// A tag's videos as a list that plays the video nearest the middle of the screen by the auto-play rules.

#include "screens/common/base_table_view_controller.h"
#include "screens/feed/dynamic_data_source.h"

#include "platform/ui/table_view.h"

#include <memory>

class JXEmptyView;
class TagDataStore;
class VideoRowActions;
class VideoPlayHelperOfTableView;

class TagDetailViewController final : public BaseTableViewController,
                                      public ui::TableViewDelegate,
                                      public DynamicDataSourceDelegate {
public:
    static constexpr double BarInset = 64;

    TagDetailViewController();
    ~TagDetailViewController() override;

    void setTagId(const QString& tagId) { tagId_ = tagId; }
    const QString& tagId() const { return tagId_; }
    ui::TableView* tableView() const { return table_; }
    DynamicDataSource& dataSource() const { return *source_; }
    VideoPlayHelperOfTableView& videoPlayHelper() const { return *playHelper_; }

    double heightForRow(ui::TableView& table, const ui::IndexPath& indexPath) override;
    void cellHearderActionAtIndexPath(const ui::IndexPath& indexPath) override;
    void cellPlayActionAtIndexPath(const ui::IndexPath& indexPath) override;
    void cellForRowAtIndexPath(const ui::IndexPath& indexPath, VideoOperationMenu& menu,
                               VideoOperationType selectedType) override;

    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool decelerate) override;
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    void checkAndPlay();
    void updateEmptyUI();
    void handlePage(const std::vector<std::shared_ptr<VideoModel>>& items, bool firstPage);
    void removeEmptyView();

    QString tagId_;
    ui::TableView* table_ = nullptr;
    std::unique_ptr<DynamicDataSource> source_;
    std::unique_ptr<VideoPlayHelperOfTableView> playHelper_;
    std::unique_ptr<VideoRowActions> actions_;
    JXEmptyView* empty_ = nullptr;
    bool checkWhenVisible_ = false; // a page arrived while the screen was covered
};
