#include "screens/feed/video_show_view.h"

#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"

namespace {
constexpr double IconSide = 22;
constexpr double IconX = 7;
constexpr double IconY = 2;
constexpr double StatusCornerRadius = 5;
} // namespace

VideoShowView::VideoShowView(const ui::Rect& frame) : ui::View(frame)
{
    auto photo = std::make_unique<ui::ImageView>(bounds());
    photo->setContentMode(ui::ContentMode::ScaleAspectFill);
    photo->setClipsToBounds(true);
    photo_ = addSubview(std::move(photo));

    auto badge = std::make_unique<ui::ImageView>();
    badge->setImage(ui::Image::named(QStringLiteral("lookicon_background")).resizable({8, 9, 8, 9}));
    auto icon = std::make_unique<ui::ImageView>(ui::Rect(IconX, IconY, IconSide, IconSide));
    icon->setImage(ui::Image::named(QStringLiteral("project_look_normal")));
    countIcon_ = badge->addSubview(std::move(icon));
    auto count = std::make_unique<ui::Label>();
    count->setTextColor(ui::Color::white());
    count->setAlignment(ui::TextAlignment::Center);
    count->setFont(ui::Font::system(12));
    count->setBackgroundColor(ui::Color::clear());
    countLabel_ = badge->addSubview(std::move(count));
    countBg_ = addSubview(std::move(badge));

    auto status = std::make_unique<ui::Label>();
    status->setTextColor(ui::Color::white());
    status->setAlignment(ui::TextAlignment::Center);
    status->setFont(ui::Font::system(14));
    status->setCornerRadius(StatusCornerRadius);
    status->setClipsToBounds(true);
    status->setHidden(true);
    statusLabel_ = addSubview(std::move(status));

    auto play = std::make_unique<ui::Button>(bounds());
    play->setImage(ui::Image::named(QStringLiteral("play_icon_normal")), ui::StateNormal);
    play->setImage(ui::Image::named(QStringLiteral("play_icon_press")), ui::StateHighlighted);
    play->setImage(ui::Image::named(QStringLiteral("play_icon_press")), ui::StateDisabled);
    playBtn_ = addSubview(std::move(play));
    layoutSubviews();
}

void VideoShowView::layoutSubviews()
{
    const ui::Rect box = bounds();
    photo_->setFrame(box);
    countBg_->setFrame(ui::Rect(box.width() - BadgeWidth - BadgeMargin, BadgeMargin, BadgeWidth, BadgeHeight));
    const double iconRight = IconX + IconSide;
    countLabel_->setFrame(ui::Rect(iconRight, 0, BadgeWidth - iconRight, BadgeHeight));
    playBtn_->setFrame(box);
}

void VideoShowView::hidePartsForPlayerReturn()
{
    countWasHidden_ = countBg_->isHidden();
    statusWasHidden_ = statusLabel_->isHidden();
    for (ui::View* part : std::initializer_list<ui::View*>{playBtn_, photo_, countBg_, statusLabel_}) {
        part->setHidden(true);
    }
}

void VideoShowView::restorePartsAfterPlayerReturn()
{
    playBtn_->setHidden(false);
    photo_->setHidden(false);
    countBg_->setHidden(countWasHidden_);
    statusLabel_->setHidden(statusWasHidden_);
}

const ui::View* VideoShowView::viewBelowPlayer() const
{
    return playBtn_;
}
