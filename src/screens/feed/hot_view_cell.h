#pragma once
/// A cover of the hot grid: the picture, a dark strip at its foot with the owner's avatar and the description.

#include "platform/ui/collection_view.h"

#include <memory>

namespace ui {
class ImageView;
class Label;
} // namespace ui
class HeaderView;
class VideoModel;

class HotViewCell final : public ui::CollectionViewCell {
public:
    static inline const QString ReuseIdentifier = QStringLiteral("HotViewCell");
    static constexpr double TitleMaskHeight = 40;
    static constexpr double AvatarSide = 30;

    HotViewCell();

    void setUIWith(const std::shared_ptr<VideoModel>& model);

    ui::ImageView* photoView() const { return photo_; }
    ui::ImageView* titleMask() const { return mask_; }
    HeaderView* headerView() const { return header_; }
    ui::Label* titleLabel() const { return title_; }

    void layoutSubviews() override;

private:
    ui::ImageView* photo_ = nullptr;
    ui::ImageView* mask_ = nullptr;
    HeaderView* header_ = nullptr;
    ui::Label* title_ = nullptr;
};
