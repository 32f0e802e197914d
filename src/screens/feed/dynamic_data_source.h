#pragma once
/// The table data source of video lists: one video cell per entry, their heights, and taps passed on with the row.

#include "screens/feed/video_operation_menu.h"

#include "platform/ui/table_view.h"

#include <memory>
#include <vector>

class DynamicViewCell;
class VideoModel;

/// Hears the taps of a list's rows; every operation is optional.
class DynamicDataSourceDelegate : public virtual ui::Referable {
public:
    virtual ~DynamicDataSourceDelegate() = default;
    virtual void cellHearderActionAtIndexPath(const ui::IndexPath& indexPath) { (void)indexPath; }
    virtual void cellPlayActionAtIndexPath(const ui::IndexPath& indexPath) { (void)indexPath; }
    virtual void cellForRowAtIndexPath(const ui::IndexPath& indexPath, VideoOperationMenu& menu,
                                       VideoOperationType selectedType)
    {
        (void)indexPath, (void)menu, (void)selectedType;
    }
};

class DynamicDataSource : public ui::TableViewDataSource, public VideoOperationMenuDelegate {
public:
    using Entries = std::vector<std::shared_ptr<VideoModel>>;

    DynamicDataSource() = default;

    Entries dataArray;

    DynamicDataSourceDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(DynamicDataSourceDelegate* delegate) { delegate_ = delegate; }

    virtual double heightForRowAtIndexPath(const ui::IndexPath& indexPath) const;
    /// The entry of a row, or null outside the list.
    std::shared_ptr<VideoModel> entryAt(int row) const;

    int numberOfRows(ui::TableView& table, int section) override;
    std::unique_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, const ui::IndexPath& indexPath) override;
    void videoOperationMenuSelectedType(VideoOperationMenu& menu, VideoOperationType type) override;

protected:
    /// Ties a video cell's controls to this source, for the row in the cell's tag.
    void attachVideoCell(DynamicViewCell& cell, int row, bool withAvatar);
    /// A reused cell that still shows the player gives it back first.
    static void releasePlayer(DynamicViewCell& cell);

private:
    ui::Weak<DynamicDataSourceDelegate> delegate_;
};
