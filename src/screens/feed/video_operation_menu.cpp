#include "screens/feed/video_operation_menu.h"

#include "core/util/localized_string.h"

#include "platform/ui/animation.h"
#include "platform/ui/button.h"

namespace {

const char* const TitleColor = "#c8c8d2";
constexpr double TitleSize = 13;
constexpr double LikeBounceScale = 1.3;

struct ItemLook {
    const char* image;
    const char* pressedImage;
    const char* titleKey; // null: the like count
};

ItemLook lookOf(VideoOperationType type)
{
    switch (type) {
    case VideoOperationType::Like:
        return {"video_like_normal", "video_like_selected", nullptr};
    case VideoOperationType::Share:
        return {"video_share_normal", "video_share_press", "Share"};
    case VideoOperationType::More:
        return {"video_more_normal", "video_more_press", "More"};
    case VideoOperationType::Edit:
        return {"video_edit_normal", "video_edit_press", "Edit"};
    case VideoOperationType::Publish:
        return {"video_release_normal", "video_release_press", "Release"};
    }
    return {"video_more_normal", "video_more_press", "More"};
}

} // namespace

VideoOperationMenu::VideoOperationMenu(const ui::Rect& frame, std::vector<VideoOperationType> types) : ui::View(frame)
{
    setType(std::move(types));
}

void VideoOperationMenu::configure(ui::Button& button, VideoOperationType type)
{
    const ItemLook look = lookOf(type);
    button.setTag(static_cast<int>(type));
    button.setFont(ui::Font::system(TitleSize));
    button.setTitleColor(ui::Color::hex(QString::fromLatin1(TitleColor)));
    button.setImage(ui::Image::named(QString::fromLatin1(look.image)), ui::StateNormal);
    if (type == VideoOperationType::Like) {
        button.setImage(ui::Image::named(QString::fromLatin1(look.pressedImage)), ui::StateSelected);
        button.setImage(ui::Image::named(QString::fromLatin1(look.pressedImage)),
                        ui::StateSelected | ui::StateHighlighted);
        button.setTitle(QString::number(likeCount_));
        button.setSelected(liked_);
    } else {
        button.setImage(ui::Image::named(QString::fromLatin1(look.pressedImage)), ui::StateHighlighted);
        button.setTitle(localizedString(QString::fromLatin1(look.titleKey)));
    }
    button.setImageEdgeInsets({0, -3, 0, 3});
    button.setTitleEdgeInsets({0, 3, 0, -3});
    button.addAction(
        ui::ControlEvent::TouchUpInside,
        [this, type](ui::Control&) {
            if (auto* delegate = delegate_.get()) {
                delegate->videoOperationMenuSelectedType(*this, type);
            }
        },
        this);
}

void VideoOperationMenu::setType(std::vector<VideoOperationType> types)
{
    for (ui::Button* button : buttons_) {
        (void)button->removeFromSuperview();
    }
    buttons_.clear();
    types_ = std::move(types);
    for (VideoOperationType type : types_) {
        auto button = std::make_unique<ui::Button>();
        configure(*button, type);
        buttons_.push_back(addSubview(std::move(button)));
    }
    setNeedsLayout();
    layoutIfNeeded();
}

ui::Button* VideoOperationMenu::button(VideoOperationType type) const
{
    for (std::size_t index = 0; index < types_.size(); ++index) {
        if (types_[index] == type) {
            return buttons_[index];
        }
    }
    return nullptr;
}

void VideoOperationMenu::setLiked(bool liked, int likeCount, bool animated)
{
    liked_ = liked;
    likeCount_ = likeCount;
    ui::Button* like = button(VideoOperationType::Like);
    if (!like) {
        return;
    }
    like->setSelected(liked);
    like->setTitle(QString::number(likeCount));
    if (animated) {
        like->setTransform(ui::Transform::scale(LikeBounceScale, LikeBounceScale));
        ui::animate(LikeBounceSeconds, [like] { like->setTransform(ui::Transform::identity()); });
    }
}

void VideoOperationMenu::setEnabled(bool enabled, VideoOperationType type)
{
    if (ui::Button* item = button(type)) {
        item->setEnabled(enabled);
    }
}

void VideoOperationMenu::setEnabled(bool enabled, const std::vector<VideoOperationType>& types)
{
    for (VideoOperationType type : types) {
        setEnabled(enabled, type);
    }
}

void VideoOperationMenu::layoutSubviews()
{
    if (buttons_.empty()) {
        return;
    }
    const double width = bounds().width() / static_cast<double>(buttons_.size());
    for (std::size_t index = 0; index < buttons_.size(); ++index) {
        buttons_[index]->setFrame(ui::Rect(width * static_cast<double>(index), 0, width, bounds().height()));
    }
}
