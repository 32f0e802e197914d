#include "screens/feed/video_play_helper_of_table_view.h"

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
