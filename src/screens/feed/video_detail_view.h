#pragma once
/// A video as a list shows it: author line (list style), the square picture, its time, description and tags.

#include "platform/ui/view.h"

#include <QString>

#include <memory>

namespace ui {
class Label;
}
class HeaderView;
class VideoModel;
class VideoShowView;
class VideoTagsView;

class VideoDetailView final : public ui::View {
public:
    enum Style : int { ListStyle = 0, PlainStyle = 1 };

    static constexpr double AuthorLineHeight = 44;
    static constexpr double TextMargin = 12;
    static constexpr double DescriptionFontSize = 14;

    explicit VideoDetailView(const ui::Rect& frame = {});
    ~VideoDetailView() override;

    void setUIWith(const std::shared_ptr<VideoModel>& model);
    int style() const { return style_; }
    /// The plain style drops the author line.
    void setStyle(int style);
    /// Also the avatar's tag.
    void setTag(int tag) override;
    /// Shows `view` (the player's frame, not owned) over the picture, or takes the previous one out.
    void setPlayView(ui::View* view);
    ui::View* playView() const { return playView_.get(); }

    static double heightForModel(const VideoModel& model, int style);
    /// A square as wide as the screen, whatever the cover's size.
    static ui::Size sizeOfPhotoViewWith(ui::Size size);
    /// "9999", "1.0w" from 10000 on.
    static QString countStringWith(long long count);

    HeaderView* headerView() const { return header_; }
    ui::Label* userNameLabel() const { return name_; }
    ui::Label* ctimeLabel() const { return time_; }
    VideoShowView* videoShowView() const { return show_; }
    ui::Label* descLabel() const { return desc_; }
    VideoTagsView* tagsView() const { return tags_; }

    void layoutSubviews() override;

private:
    /// Places the parts; returns the bottom of the last one shown.
    double placeParts();

    int style_ = ListStyle;
    HeaderView* header_ = nullptr;
    ui::Label* name_ = nullptr;
    ui::Label* time_ = nullptr;
    VideoShowView* show_ = nullptr;
    ui::Label* desc_ = nullptr;
    VideoTagsView* tags_ = nullptr;
    ui::Weak<ui::View> playView_;
    std::shared_ptr<VideoModel> model_;
};
