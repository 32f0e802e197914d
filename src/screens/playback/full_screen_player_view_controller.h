#pragma once
/// Shows the playing video full screen, in landscape on black, until its close button is tapped.

#include "platform/ui/geometry.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/weak.h"

#include <functional>

namespace ui {
class Button;
}

class FullScreenPlayerViewController final : public ui::ViewController {
public:
    static constexpr double ZoomSeconds = 0.2;
    static constexpr double CloseButtonSide = 44;

    FullScreenPlayerViewController();
    ~FullScreenPlayerViewController() override;

    /// The video's size; an empty one fills the screen.
    void setSize(ui::Size size) { size_ = size; }
    /// The view to show (the player's frame); borrowed, it goes back to its owner when this screen ends.
    void setPlayerView(ui::View* view) { playerView_ = view; }
    ui::View* playerView() const { return playerView_.get(); }
    /// Runs on the close button; it does the dismissal.
    void setCloseActionBlock(std::function<void()> block) { close_ = std::move(block); }
    /// Runs once when the screen goes away by any road, closed or not, after it has let go of the player view.
    void setGoneBlock(std::function<void()> block) { gone_ = std::move(block); }

    /// Where the player view ends up for a screen of `bounds`: the video's aspect fitted, centred.
    static ui::Rect fittedFrame(ui::Size video, const ui::Rect& bounds);

    ui::Button* closeButton() const { return closeButton_; }
    bool prefersStatusBarHidden() const override { return true; }

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    void showPlayerView();

    ui::Size size_;
    ui::Weak<ui::View> playerView_;
    std::function<void()> close_;
    std::function<void()> gone_;
    ui::Button* closeButton_ = nullptr;
};
