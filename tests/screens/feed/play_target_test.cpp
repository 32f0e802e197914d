#include "screens/feed/video_play_helper_of_table_view.h"

#include "platform/ui/view.h"
#include "support/ui_driver.h"

#include <gtest/gtest.h>

namespace {

/// Cells of the given tops and heights, in the order a table lists them.
std::vector<std::unique_ptr<ui::View>> cellsAt(std::initializer_list<std::pair<double, double>> frames)
{
    std::vector<std::unique_ptr<ui::View>> cells;
    for (const auto& [top, height] : frames) {
        cells.push_back(std::make_unique<ui::View>(ui::Rect(0, top, 320, height)));
    }
    return cells;
}

std::vector<ui::View*> raw(const std::vector<std::unique_ptr<ui::View>>& cells)
{
    std::vector<ui::View*> views;
    for (const auto& cell : cells) {
        views.push_back(cell.get());
    }
    return views;
}

TEST(PlayTarget, TheCellNearestFortyPointsBelowTheMiddleWinsTheFirstOnATie)
{
    testsupport::UiDriver driver{false, {320, 568}};
    // Screen 568 high, list at rest under a 64-point bar: the aim line is at -64 + 284 + 40 = 260.
    const auto cells = cellsAt({{0, 200}, {200, 200}, {400, 200}});
    EXPECT_EQ(VideoPlayHelperOfTableView::nearestCell(raw(cells), -64, 568), cells[1].get()); // 300 is 40 away

    const auto tie = cellsAt({{160, 100}, {260, 100}, {60, 300}}); // centres 210, 310, 210
    EXPECT_EQ(VideoPlayHelperOfTableView::nearestCell(raw(tie), -64, 568), tie[0].get());

    // Only a distance below one screen height counts.
    const auto far = cellsAt({{260 + 568 - 50, 100}});
    EXPECT_EQ(VideoPlayHelperOfTableView::nearestCell(raw(far), -64, 568), nullptr);
    const auto near = cellsAt({{260 + 568 - 51, 100}});
    EXPECT_EQ(VideoPlayHelperOfTableView::nearestCell(raw(near), -64, 568), near[0].get());
    EXPECT_EQ(VideoPlayHelperOfTableView::nearestCell({}, 0, 568), nullptr);
}

} // namespace
