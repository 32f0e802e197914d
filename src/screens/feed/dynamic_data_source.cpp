#include "screens/feed/dynamic_data_source.h"

#include "core/data/video_creation_file_model.h"
#include "core/feed/vkp_video_player.h"
#include "screens/feed/dynamic_view_cell.h"
#include "screens/feed/header_view.h"
#include "screens/feed/video_detail_view.h"
#include "screens/feed/video_show_view.h"

#include "platform/ui/button.h"

double DynamicDataSource::heightForRowAtIndexPath(const ui::IndexPath& indexPath) const
{
    const auto entry = entryAt(indexPath.row());
    return entry ? DynamicViewCell::heightForModel(*entry) : 0;
}

std::shared_ptr<VideoModel> DynamicDataSource::entryAt(int row) const
{
    if (row < 0 || static_cast<std::size_t>(row) >= dataArray.size()) {
        return nullptr;
    }
    return dataArray[static_cast<std::size_t>(row)];
}

int DynamicDataSource::numberOfRows(ui::TableView& table, int section)
{
    (void)table, (void)section;
    return static_cast<int>(dataArray.size());
}

std::unique_ptr<ui::TableViewCell> DynamicDataSource::cellForRow(ui::TableView& table, const ui::IndexPath& indexPath)
{
    std::unique_ptr<ui::TableViewCell> reused = table.dequeueReusableCell(DynamicViewCell::ReuseIdentifier);
    std::unique_ptr<DynamicViewCell> cell(dynamic_cast<DynamicViewCell*>(reused.get()));
    if (cell) {
        (void)reused.release();
    } else {
        cell = std::make_unique<DynamicViewCell>();
    }
    cell->setUIWith(entryAt(indexPath.row()));
    attachVideoCell(*cell, indexPath.row(), true);
    releasePlayer(*cell);
    return cell;
}

void DynamicDataSource::attachVideoCell(DynamicViewCell& cell, int row, bool withAvatar)
{
    cell.operationView()->setDelegate(this);
    cell.setTag(row);
    VideoDetailView* detail = cell.videoDetailView();
    ui::Weak<DynamicDataSource> self(this);
    if (withAvatar && detail->headerView()) {
        detail->headerView()->setAction([self](HeaderView& header) {
            if (auto* source = self.get(); source && source->delegate()) {
                source->delegate()->cellHearderActionAtIndexPath({0, header.tag()});
            }
        });
    }
    ui::Button* play = detail->videoShowView()->playBtn();
    play->setTag(row);
    play->addAction(
        ui::ControlEvent::TouchUpInside,
        [self](ui::Control& button) {
            if (auto* source = self.get(); source && source->delegate()) {
                source->delegate()->cellPlayActionAtIndexPath({0, button.tag()});
            }
        },
        this);
}

void DynamicDataSource::releasePlayer(DynamicViewCell& cell)
{
    if (cell.videoDetailView()->playView()) {
        VKPVideoPlayer::sharePlayerInstance().stop();
        cell.videoDetailView()->setPlayView(nullptr);
    }
}

void DynamicDataSource::videoOperationMenuSelectedType(VideoOperationMenu& menu, VideoOperationType type)
{
    if (auto* listener = delegate()) {
        listener->cellForRowAtIndexPath({0, menu.tag()}, menu, type);
    }
}
