#pragma once
/// The square picture of a video in a list: its cover, the play-count or status badge and the play button.

#include "core/feed/vkp_video_player.h"

#include "platform/ui/view.h"

namespace ui {
class Button;
class ImageView;
class Label;
} // namespace ui

class VideoShowView final : public ui::View, public PlayerHostView {
public:
    static constexpr double BadgeWidth = 70;
    static constexpr double BadgeHeight = 26;
    static constexpr double BadgeMargin = 6;

    explicit VideoShowView(const ui::Rect& frame = {});

    ui::ImageView* photoView() const { return photo_; }
    ui::ImageView* countBg() const { return countBg_; }
    ui::Label* countLabel() const { return countLabel_; }
    ui::Label* statusLabel() const { return statusLabel_; }
    ui::Button* playBtn() const { return playBtn_; }

    void layoutSubviews() override;

    // While the player flies back from full screen only its own picture shows.
    void hidePartsForPlayerReturn() override;
    void restorePartsAfterPlayerReturn() override;
    const ui::View* viewBelowPlayer() const override;

private:
    ui::ImageView* photo_ = nullptr;
    ui::ImageView* countBg_ = nullptr;
    ui::ImageView* countIcon_ = nullptr;
    ui::Label* countLabel_ = nullptr;
    ui::Label* statusLabel_ = nullptr;
    ui::Button* playBtn_ = nullptr;
    bool countWasHidden_ = false;
    bool statusWasHidden_ = false;
};
