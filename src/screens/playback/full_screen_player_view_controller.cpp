#include "screens/playback/full_screen_player_view_controller.h"

#include "platform/ui/animation.h"
#include "platform/ui/button.h"
#include "platform/ui/screen.h"
#include "platform/ui/view.h"

#include <algorithm>

namespace {
constexpr double CloseMargin = 10;
} // namespace

FullScreenPlayerViewController::FullScreenPlayerViewController() = default;

FullScreenPlayerViewController::~FullScreenPlayerViewController()
{
    // The borrowed player view leaves this screen with it; its owner places it again.
    if (ui::View* player = playerView_.get(); player && isViewLoaded() && player->isDescendantOf(view())) {
        (void)player->removeFromSuperview();
    }
    if (ui::Screen* screen = ui::Screen::main(); screen && screen->orientation() != ui::Orientation::Portrait) {
        screen->setOrientation(ui::Orientation::Portrait);
    }
    if (auto gone = std::move(gone_)) {
        gone();
    }
}

ui::Rect FullScreenPlayerViewController::fittedFrame(ui::Size video, const ui::Rect& bounds)
{
    if (video.isEmpty()) {
        return bounds;
    }
    const double scale = std::min(bounds.width() / video.width, bounds.height() / video.height);
    const double width = video.width * scale;
    const double height = video.height * scale;
    return {bounds.midX() - width / 2, bounds.midY() - height / 2, width, height};
}

void FullScreenPlayerViewController::viewDidLoad()
{
    view()->setBackgroundColor(ui::Color::black());
    view()->setAutoresizingMask(ui::FlexibleSize);
    auto close = std::make_unique<ui::Button>();
    close->setImage(ui::Image::named(QStringLiteral("narrow_icon")));
    close->addAction(
        ui::ControlEvent::TouchUpInside,
        [this](ui::Control&) {
            if (close_) {
                close_();
            }
        },
        this);
    closeButton_ = view()->addSubview(std::move(close));
}

void FullScreenPlayerViewController::viewWillAppear(bool animated)
{
    (void)animated;
    if (ui::Screen* screen = ui::Screen::main()) {
        screen->setOrientation(ui::Orientation::LandscapeRight);
        view()->setFrame(screen->bounds());
    }
    const ui::Rect bounds = view()->bounds();
    closeButton_->setFrame(ui::Rect(bounds.width() - CloseButtonSide - CloseMargin,
                                    bounds.height() - CloseButtonSide - CloseMargin, CloseButtonSide, CloseButtonSide));
    closeButton_->setAutoresizingMask(ui::FlexibleLeftMargin | ui::FlexibleTopMargin);
    showPlayerView();
}

void FullScreenPlayerViewController::showPlayerView()
{
    ui::View* player = playerView_.get();
    if (!player) {
        return;
    }
    const ui::Rect bounds = view()->bounds();
    // It starts at its own size in the middle and grows to fill the screen for the video's shape.
    const ui::Size start = player->bounds().size;
    if (player->superview()) {
        (void)player->removeFromSuperview();
    }
    view()->insertSubview(*player, 0);
    player->setFrame(
        ui::Rect(bounds.midX() - start.width / 2, bounds.midY() - start.height / 2, start.width, start.height));
    const ui::Rect target = fittedFrame(size_, bounds);
    ui::animate(ZoomSeconds, [player, target] { player->setFrame(target); });
}

void FullScreenPlayerViewController::viewDidAppear(bool animated)
{
    (void)animated;
    view()->bringSubviewToFront(closeButton_);
}

void FullScreenPlayerViewController::viewWillDisappear(bool animated)
{
    (void)animated;
    if (ui::Screen* screen = ui::Screen::main()) {
        screen->setOrientation(ui::Orientation::Portrait);
    }
}
