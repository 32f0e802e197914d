#pragma once
/// The operation bar under a video: like (titled with the like count), share, more, or edit, publish, more.

#include "platform/ui/view.h"

#include <vector>

namespace ui {
class Button;
}

enum class VideoOperationType : int { Like = -1, Share = -2, More = -3, Edit = -4, Publish = -5 };

class VideoOperationMenu;

class VideoOperationMenuDelegate : public virtual ui::Referable {
public:
    virtual ~VideoOperationMenuDelegate() = default;
    virtual void videoOperationMenuSelectedType(VideoOperationMenu& menu, VideoOperationType type) = 0;
};

class VideoOperationMenu final : public ui::View {
public:
    static constexpr double Height = 44;
    static constexpr double LikeBounceSeconds = 0.3;

    VideoOperationMenu(const ui::Rect& frame, std::vector<VideoOperationType> types);

    /// Lays the items out in this order, all enabled.
    void setType(std::vector<VideoOperationType> types);
    const std::vector<VideoOperationType>& types() const { return types_; }
    void setLiked(bool liked, int likeCount, bool animated = false);
    bool isLiked() const { return liked_; }
    void setEnabled(bool enabled, VideoOperationType type);
    void setEnabled(bool enabled, const std::vector<VideoOperationType>& types);

    VideoOperationMenuDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(VideoOperationMenuDelegate* delegate) { delegate_ = delegate; }

    /// The item of that type, or null when the bar does not show it.
    ui::Button* button(VideoOperationType type) const;

    void layoutSubviews() override;

private:
    void configure(ui::Button& button, VideoOperationType type);

    std::vector<VideoOperationType> types_;
    std::vector<ui::Button*> buttons_;
    bool liked_ = false;
    int likeCount_ = 0;
    ui::Weak<VideoOperationMenuDelegate> delegate_;
};
