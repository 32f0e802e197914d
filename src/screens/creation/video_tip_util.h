#pragma once
/// The hint bar that tells, below the navigation bar of the front screen, that a creation task was produced or
/// failed; a tap on it opens the user's page at that video.

#include "screens/common/hint_bar_view.h"

#include "platform/ui/weak.h"

#include <memory>

class VideoModel;

namespace ui {
class GestureRecognizer;
class View;
} // namespace ui

class VideoTipUtil final : public HintBarViewDelegate {
public:
    static constexpr double ShowSeconds = 5.0;
    static constexpr float MaximumHeight = 60;

    VideoTipUtil();
    ~VideoTipUtil() override;

    /// Shows the tip of a task for five seconds, replacing any tip on screen.
    void showVideoTip(const std::shared_ptr<VideoModel>& task);
    /// Takes the bar and its container off the screen at once.
    void removeVideoTips();
    void videoTipClick(ui::GestureRecognizer& recognizer);
    void dismissedHintView(HintBarView& bar) override;

    HintBarView* hintView() const { return hintView_.get(); }
    ui::View* foregroundView() const { return foregroundView_.get(); }

private:
    ui::Weak<ui::View> foregroundView_;
    ui::Weak<HintBarView> hintView_;
};
