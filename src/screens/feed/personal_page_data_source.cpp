#include "screens/feed/personal_page_data_source.h"

#include "core/data/video_creation_file_model.h"
#include "screens/common/zq_styles.h"
#include "screens/feed/personal_page_publish_cell.h"
#include "screens/feed/video_operation_menu.h"

#include "platform/ui/button.h"

namespace {

template <class Cell> std::unique_ptr<Cell> dequeue(ui::TableView& table, const QString& identifier)
{
    std::unique_ptr<ui::TableViewCell> reused = table.dequeueReusableCell(identifier);
    std::unique_ptr<Cell> cell(dynamic_cast<Cell*>(reused.get()));
    if (cell) {
        (void)reused.release();
        return cell;
    }
    return std::make_unique<Cell>(identifier);
}

} // namespace

bool PersonalPageDataSource::isVideoRow(const VideoModel& entry)
{
    return entry.videoStatus == VideoStatus::Produced || entry.videoStatus == VideoStatus::Published;
}

double PersonalPageDataSource::heightForRowAtIndexPath(const ui::IndexPath& indexPath) const
{
    const auto entry = entryAt(indexPath.row());
    if (!entry) {
        return 0;
    }
    if (isVideoRow(*entry)) {
        return PersonalPagePublishCell::heightForModel(*entry);
    }
    return ZQStyles::screenWidth() * 9 / 16 + TaskRowExtra;
}

std::unique_ptr<ui::TableViewCell> PersonalPageDataSource::cellForRow(ui::TableView& table,
                                                                      const ui::IndexPath& indexPath)
{
    const int row = indexPath.row();
    const auto entry = entryAt(row);
    if (entry && isVideoRow(*entry)) {
        auto cell = dequeue<PersonalPagePublishCell>(table, PersonalPagePublishCell::ReuseIdentifier);
        cell->setUIWith(entry);
        attachVideoCell(*cell, row, false);
        releasePlayer(*cell);
        return cell;
    }
    auto cell = dequeue<PersonalPageSketchCell>(table, PersonalPageSketchCell::ReuseIdentifier);
    cell->setUIWith(entry, covers_);
    cell->operationView()->setDelegate(this);
    cell->setTag(row);
    ui::Weak<PersonalPageDataSource> self(this);
    cell->retryBtn()->addAction(
        ui::ControlEvent::TouchUpInside,
        [self](ui::Control& button) {
            if (auto* source = self.get(); source && source->cellActionDelegate()) {
                source->cellActionDelegate()->retryBtnActionAtIndexPath({0, button.tag()});
            }
        },
        this);
    return cell;
}
