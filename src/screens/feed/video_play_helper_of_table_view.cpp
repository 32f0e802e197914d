#include "screens/feed/video_play_helper_of_table_view.h"

#include "core/feed/vkp_video_player.h"
#include "screens/common/zq_styles.h"
#include "screens/feed/dynamic_view_cell.h"
#include "screens/feed/video_detail_view.h"

#include "platform/ui/table_view.h"

#include <cmath>

VideoPlayHelperOfTableView::VideoPlayHelperOfTableView(ui::TableView* tableView) : table_(tableView) {}

VideoPlayHelperOfTableView::~VideoPlayHelperOfTableView() = default;

ui::View* VideoPlayHelperOfTableView::nearestCell(const std::vector<ui::View*>& cells, double offsetY,
                                                  double screenHeight)
{
    const double aim = offsetY + screenHeight / 2 + AimBelowMiddle;
    ui::View* nearest = nullptr;
    double best = screenHeight; // only a distance strictly below one screen height counts
    for (ui::View* cell : cells) {
        const ui::Rect frame = cell->frame();
        const double distance = std::abs(frame.y() + frame.height() / 2 - aim);
        if (distance < best) {
            best = distance;
            nearest = cell;
        }
    }
    return nearest;
}

ui::TableViewCell* VideoPlayHelperOfTableView::findTargetCell() const
{
    ui::TableView* table = table_.get();
    if (!table) {
        return nullptr;
    }
    std::vector<ui::View*> cells;
    for (ui::TableViewCell* cell : table->visibleTableCells()) {
        cells.push_back(cell);
    }
    return static_cast<ui::TableViewCell*>(nearestCell(cells, table->contentOffset().y, ZQStyles::screenHeight()));
}

void VideoPlayHelperOfTableView::playWithVideoModel(const std::shared_ptr<VideoModel>& video, std::int32_t row)
{
    ui::TableView* table = table_.get();
    auto* cell = table ? dynamic_cast<DynamicViewCell*>(table->cellForRow({0, row})) : nullptr;
    if (!cell || !video) {
        return;
    }
    stopCurrentPlaying();
    currentCell_ = cell;
    currentRow_ = row;
    VKPVideoPlayer& player = VKPVideoPlayer::sharePlayerInstance();
    player.setVideo(video);
    cell->videoDetailView()->setPlayView(&player.container());
    player.play();
}

void VideoPlayHelperOfTableView::stopCurrentPlaying()
{
    VKPVideoPlayer::sharePlayerInstance().stop();
    if (DynamicViewCell* cell = currentCell_.get()) {
        cell->videoDetailView()->setPlayView(nullptr);
    }
    currentCell_ = {};
    currentRow_ = NoRow;
}

bool VideoPlayHelperOfTableView::isPlayingCellVisible() const
{
    ui::TableView* table = table_.get();
    DynamicViewCell* cell = currentCell_.get();
    return table && cell && table->cellForRow({0, currentRow_}) == cell;
}
