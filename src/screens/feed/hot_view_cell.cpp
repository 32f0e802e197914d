#include "screens/feed/hot_view_cell.h"

#include "core/data/video_creation_file_model.h"
#include "core/feed/feed_url.h"
#include "screens/feed/feed_style.h"
#include "screens/feed/header_view.h"

#include "platform/ui/image_view.h"
#include "platform/ui/label.h"

HotViewCell::HotViewCell() : ui::CollectionViewCell(ReuseIdentifier)
{
    auto photo = std::make_unique<ui::ImageView>();
    photo->setBackgroundColor(feed::surfaceColor());
    photo->setContentMode(ui::ContentMode::ScaleAspectFill);
    photo->setClipsToBounds(true);
    photo_ = contentView()->addSubview(std::move(photo));

    auto mask = std::make_unique<ui::ImageView>();
    mask->setImage(ui::Image::named(QStringLiteral("home_hot_photo_title_mask")).resizable({1, 3, 0, 1}));
    mask_ = contentView()->addSubview(std::move(mask));

    header_ = contentView()->addSubview(std::make_unique<HeaderView>(ui::Rect(0, 0, AvatarSide, AvatarSide)));
    header_->setUserInteractionEnabled(false); // a tap anywhere on the cover opens the video

    auto title = std::make_unique<ui::Label>();
    title->setBackgroundColor(ui::Color::clear());
    title->setTextColor(ui::Color::white());
    title->setFont(ui::Font::system(12));
    title_ = contentView()->addSubview(std::move(title));
}

void HotViewCell::setUIWith(const std::shared_ptr<VideoModel>& model)
{
    if (!model) {
        return;
    }
    photo_->setImageUrl(FeedUrl::webUrl(model->coverDlink), {}, model->coverMD5);
    title_->setText(model->desc);
    header_->iconView()->setImageUrl(FeedUrl::webUrl(model->avatarUrl),
                                     ui::Image::named(QStringLiteral("default_headphoto")));
}

void HotViewCell::layoutSubviews()
{
    ui::CollectionViewCell::layoutSubviews();
    const double w = bounds().width();
    const double h = bounds().height();
    photo_->setFrame(ui::Rect(0, 0, w, h));
    mask_->setFrame(ui::Rect(0, h - TitleMaskHeight, w, TitleMaskHeight));
    header_->setFrame(ui::Rect(6, h - 36, AvatarSide, AvatarSide));
    const double right = header_->frame().maxX();
    title_->setFrame(ui::Rect(right + 6, header_->frame().y(), w - right - 6, AvatarSide));
}
