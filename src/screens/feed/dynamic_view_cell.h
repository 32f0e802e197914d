#pragma once
/// A video row of a list: the video's detail view above its operation bar.

#include "platform/ui/table_view.h"

#include <memory>

class VideoDetailView;
class VideoModel;
class VideoOperationMenu;

class DynamicViewCell : public ui::TableViewCell {
public:
    static constexpr double OperationBarHeight = 44;
    static constexpr double RowGap = 12;
    static inline const QString ReuseIdentifier = QStringLiteral("DynamicViewCell");

    explicit DynamicViewCell(const QString& reuseIdentifier = ReuseIdentifier);
    ~DynamicViewCell() override;

    void setUIWith(const std::shared_ptr<VideoModel>& model);
    /// Also the detail view's and the bar's: the row, which the data source reads back from a tapped control.
    void setTag(int tag) override;
    static double heightForModel(const VideoModel& model);

    VideoDetailView* videoDetailView() const { return detail_; }
    VideoOperationMenu* operationView() const { return menu_; }
    const std::shared_ptr<VideoModel>& videoModel() const { return model_; }

    void layoutSubviews() override;

protected:
    /// For the personal page's published rows, which show the detail view without the author line.
    DynamicViewCell(const QString& reuseIdentifier, int detailStyle);

private:
    VideoDetailView* detail_ = nullptr;
    VideoOperationMenu* menu_ = nullptr;
    std::shared_ptr<VideoModel> model_;
};
