#include "screens/feed/hot_view_data_source.h"

#include "core/data/video_creation_file_model.h"
#include "screens/feed/hot_view_cell.h"

void HotViewDataSource::addData(const std::vector<std::shared_ptr<VideoModel>>& items)
{
    for (const auto& item : items) {
        if (!item || item->videoID.isEmpty() || dataSet_.contains(item->videoID)) {
            continue;
        }
        dataSet_.insert(item->videoID);
        dataArray_.push_back(item);
    }
}

void HotViewDataSource::clearData()
{
    dataArray_.clear();
    dataSet_.clear();
}

int HotViewDataSource::numberOfItems(ui::CollectionView& view, int section)
{
    (void)view, (void)section;
    return static_cast<int>(dataArray_.size());
}

std::unique_ptr<ui::CollectionViewCell> HotViewDataSource::cellForItem(ui::CollectionView& view,
                                                                       const ui::IndexPath& indexPath)
{
    std::unique_ptr<ui::CollectionViewCell> reused = view.dequeueReusableCell(HotViewCell::ReuseIdentifier);
    std::unique_ptr<HotViewCell> cell(dynamic_cast<HotViewCell*>(reused.get()));
    if (cell) {
        (void)reused.release();
    } else {
        cell = std::make_unique<HotViewCell>();
    }
    cell->setUIWith(dataArray_.at(static_cast<std::size_t>(indexPath.item)));
    return cell;
}
