#pragma once
/// The intro: a short movie over the whole screen with an "enter" button; it ends with the movie or the button.

#include "screens/common/base_view_controller.h"

#include "platform/runtime/connection.h"

#include <functional>
#include <memory>
#include <vector>

namespace ui {
class Button;
class ClipPlayback;
class VideoView;
} // namespace ui

class IntroductViewController final : public BaseViewController {
public:
    explicit IntroductViewController(std::function<void()> finishBlock);
    ~IntroductViewController() override;

    /// The enter button's action: stops the movie and ends the intro.
    void enterAction();

    ui::ClipPlayback* moviePlayer() const { return moviePlayer_.get(); }
    ui::Button* enterButton() const { return enterButton_; }

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

private:
    void finish();

    std::function<void()> finishBlock_;
    std::shared_ptr<ui::ClipPlayback> moviePlayer_;
    ui::VideoView* movieView_ = nullptr;
    ui::Button* enterButton_ = nullptr;
    std::vector<platform::Connection> observers_;
    bool finished_ = false;
};
