#include "screens/feed/personal_page_publish_cell.h"

#include "screens/feed/video_detail_view.h"

PersonalPagePublishCell::PersonalPagePublishCell(const QString& reuseIdentifier)
    : DynamicViewCell(reuseIdentifier, VideoDetailView::PlainStyle)
{}

double PersonalPagePublishCell::heightForModel(const VideoModel& model)
{
    return VideoDetailView::heightForModel(model, VideoDetailView::PlainStyle) + BarAndGap;
}
