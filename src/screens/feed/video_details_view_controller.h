#pragma once
/// One video on a screen of its own: its row with the author, the picture that plays in place and its bar.

#include "screens/common/base_table_view_controller.h"
#include "screens/feed/dynamic_data_source.h"

#include "core/network/base_request.h"
#include "platform/runtime/connection.h"
#include "platform/ui/table_view.h"

#include <functional>
#include <memory>

class VideoModel;
class VideoPlayHelperOfTableView;
class VideoRowActions;

class VideoDetailsViewController final : public BaseTableViewController,
                                         public ui::TableViewDelegate,
                                         public DynamicDataSourceDelegate {
public:
    static constexpr double BarInset = 64;
    static constexpr double LoadingBelowMiddle = 30;

    VideoDetailsViewController();
    ~VideoDetailsViewController() override;

    /// A video known only by its id (a banner's) is fetched when the screen loads.
    void setVideoModel(std::shared_ptr<VideoModel> video) { video_ = std::move(video); }
    const std::shared_ptr<VideoModel>& videoModel() const { return video_; }
    void setLikeChangedBlock(std::function<void(const std::shared_ptr<VideoModel>&)> block)
    {
        likeChanged_ = std::move(block);
    }
    void setDeleteVideoBlock(std::function<void()> block) { deleted_ = std::move(block); }

    ui::TableView* tableView() const { return table_; }

    double heightForRow(ui::TableView& table, const ui::IndexPath& indexPath) override;
    void cellHearderActionAtIndexPath(const ui::IndexPath& indexPath) override;
    void cellPlayActionAtIndexPath(const ui::IndexPath& indexPath) override;
    void cellForRowAtIndexPath(const ui::IndexPath& indexPath, VideoOperationMenu& menu,
                               VideoOperationType selectedType) override;

protected:
    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;

private:
    void show(std::shared_ptr<VideoModel> video);
    /// The service knows no such video: the empty view in place of the row.
    void showNothing();
    void fetchVideo();
    bool isOwnVideo() const;

    std::shared_ptr<VideoModel> video_;
    std::function<void(const std::shared_ptr<VideoModel>&)> likeChanged_;
    std::function<void()> deleted_;
    ui::TableView* table_ = nullptr;
    std::unique_ptr<DynamicDataSource> source_;
    std::unique_ptr<VideoPlayHelperOfTableView> playHelper_;
    std::unique_ptr<VideoRowActions> actions_;
    platform::Connection infoReply_;
    RequestTag infoTag_ = 2147483647;
};
