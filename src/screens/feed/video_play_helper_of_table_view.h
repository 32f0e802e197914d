#pragma once
/// Plays the shared in-feed player in a list's cells: picks the cell nearest the middle of the screen, moves the
/// player into a cell and starts it, and stops it again.

#include "platform/ui/weak.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ui {
class TableView;
class TableViewCell;
class View;
} // namespace ui
class DynamicViewCell;
class VideoModel;

class VideoPlayHelperOfTableView {
public:
    static constexpr std::int32_t NoRow = 2147483647;
    /// The aim line lies this far below the middle of the screen.
    static constexpr double AimBelowMiddle = 40;

    explicit VideoPlayHelperOfTableView(ui::TableView* tableView);
    ~VideoPlayHelperOfTableView();

    /// The visible cell whose centre is nearest the aim line, within one screen height; the first on a tie.
    ui::TableViewCell* findTargetCell() const;
    /// The same search over any cells, for a list scrolled to `offsetY` on a screen `screenHeight` high.
    static ui::View* nearestCell(const std::vector<ui::View*>& cells, double offsetY, double screenHeight);

    /// Plays the video in the cell at the row (section 0), when that is a loaded video cell.
    void playWithVideoModel(const std::shared_ptr<VideoModel>& video, std::int32_t row);
    /// Stops the shared player and takes it out of the cell that held it.
    void stopCurrentPlaying();

    /// The remembered cell still shows the playing row on screen (a recycled cell shows another row).
    bool isPlayingCellVisible() const;

    DynamicViewCell* currentPlayingCell() const { return currentCell_.get(); }
    std::int32_t currentPlayingRow() const { return currentRow_; }
    ui::TableView* tableView() const { return table_.get(); }

private:
    ui::Weak<ui::TableView> table_;
    ui::Weak<DynamicViewCell> currentCell_;
    std::int32_t currentRow_ = 0;
};
