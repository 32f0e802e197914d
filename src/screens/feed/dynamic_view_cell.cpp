#include "screens/feed/dynamic_view_cell.h"

#include "core/data/video_creation_file_model.h"
#include "screens/common/zq_styles.h"
#include "screens/feed/feed_style.h"
#include "screens/feed/video_detail_view.h"
#include "screens/feed/video_operation_menu.h"

#include <algorithm>

namespace {

double rowWidth()
{
    return std::min(ZQStyles::screenWidth(), ZQStyles::screenHeight());
}

} // namespace

DynamicViewCell::DynamicViewCell(const QString& reuseIdentifier)
    : DynamicViewCell(reuseIdentifier, VideoDetailView::ListStyle)
{}

DynamicViewCell::DynamicViewCell(const QString& reuseIdentifier, int detailStyle)
    : ui::TableViewCell(ui::CellStyle::Subtitle, reuseIdentifier)
{
    setBackgroundColor(ZQStyles::rootViewBackgroundColor());
    contentView()->setBackgroundColor(ZQStyles::rootViewBackgroundColor());
    setSelectionStyle(ui::CellSelectionStyle::None);
    const double width = rowWidth();
    auto detail = std::make_unique<VideoDetailView>(ui::Rect(0, 0, width, width));
    detail->setBackgroundColor(feed::surfaceColor());
    detail->setStyle(detailStyle);
    detail_ = contentView()->addSubview(std::move(detail));
    auto menu = std::make_unique<VideoOperationMenu>(
        ui::Rect(0, width, width, OperationBarHeight),
        std::vector<VideoOperationType>{VideoOperationType::Like, VideoOperationType::Share, VideoOperationType::More});
    menu->setBackgroundColor(feed::surfaceColor());
    menu_ = contentView()->addSubview(std::move(menu));
}

DynamicViewCell::~DynamicViewCell() = default;

void DynamicViewCell::setUIWith(const std::shared_ptr<VideoModel>& model)
{
    model_ = model;
    if (!model_) {
        return;
    }
    detail_->setUIWith(model_);
    // Every fill sets the items afresh, so a reused cell keeps nothing of its former video.
    if (model_->videoStatus == VideoStatus::Produced) {
        menu_->setType({VideoOperationType::Edit, VideoOperationType::Publish, VideoOperationType::More});
    } else {
        menu_->setType({VideoOperationType::Like, VideoOperationType::Share, VideoOperationType::More});
    }
    menu_->setLiked(model_->liked, model_->likeCount);
    if (model_->misStatus == 1) {
        menu_->setEnabled(false, {VideoOperationType::Like, VideoOperationType::Share, VideoOperationType::Edit,
                                  VideoOperationType::Publish});
        menu_->setEnabled(true, VideoOperationType::More);
    }
    setNeedsLayout();
}

void DynamicViewCell::setTag(int tag)
{
    ui::TableViewCell::setTag(tag);
    detail_->setTag(tag);
    menu_->setTag(tag);
}

double DynamicViewCell::heightForModel(const VideoModel& model)
{
    return VideoDetailView::heightForModel(model, VideoDetailView::ListStyle) + OperationBarHeight + RowGap;
}

void DynamicViewCell::layoutSubviews()
{
    ui::TableViewCell::layoutSubviews();
    const double width = rowWidth();
    const ui::Rect detail = detail_->frame();
    detail_->setFrame(ui::Rect(0, 0, width, detail.height()));
    menu_->setFrame(ui::Rect(0, detail.height(), width, OperationBarHeight));
}
