#include "core/feed/player_container.h"

#include "core/feed/video_player_error_view.h"

#include "platform/ui/animation.h"
#include "platform/ui/button.h"
#include "platform/ui/color.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"

#include <numbers>

namespace {

const QString SpinKey = QStringLiteral("spin");

std::unique_ptr<ui::Button> fullSizeButton()
{
    auto button = std::make_unique<ui::Button>();
    button->setHidden(true);
    return button;
}

} // namespace

PlayerContainer::PlayerContainer(const ui::Rect& frame) : ui::View(frame)
{
    auto mask = std::make_unique<ui::ImageView>();
    mask->setClipsToBounds(true);
    mask->setContentMode(ui::ContentMode::ScaleAspectFill);
    mask->setBackgroundColor(ui::Color::black());
    maskView_ = addSubview(std::move(mask));

    auto loading = std::make_unique<ui::ImageView>(ui::Image::named(QStringLiteral("personal_player_loading")));
    loading->setFrame({0, 0, LoadingSide, LoadingSide});
    loadingView_ = addSubview(std::move(loading));
    startSpinning();

    pauseBtn_ = addSubview(fullSizeButton());
    pauseBtn_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) {
        if (auto* delegate = delegate_.get()) {
            delegate->playerContainerPauseButtonAction(*this);
        }
    });

    playBtn_ = addSubview(fullSizeButton());
    playBtn_->setImage(ui::Image::named(QStringLiteral("play_icon_normal")), ui::StateNormal);
    playBtn_->setImage(ui::Image::named(QStringLiteral("play_icon_press")), ui::StateHighlighted);
    playBtn_->setImage(ui::Image::named(QStringLiteral("play_icon_press")), ui::StateDisabled);
    playBtn_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) {
        if (auto* delegate = delegate_.get()) {
            delegate->playerContainerPlayButtonAction(*this);
        }
    });

    errorView_ = addSubview(std::make_unique<VideoPlayerErrorView>());
    errorView_->actionBtn().addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) {
        if (auto* delegate = delegate_.get()) {
            delegate->playerContainerRetryButtonAction(*this);
        }
    });

    auto fullScreen = std::make_unique<ui::Button>();
    const ui::Image icon = ui::Image::named(QStringLiteral("fullscreen_icon"));
    for (unsigned state : {ui::StateNormal, ui::StateHighlighted, ui::StateDisabled}) {
        fullScreen->setImage(icon, state);
    }
    fullScreen->setHidden(true);
    fullScreenBtn_ = addSubview(std::move(fullScreen));
    fullScreenBtn_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) {
        if (auto* delegate = delegate_.get()) {
            delegate->playerContainerFullScreenButtonAction(*this);
        }
    });
    layoutSubviews();
}

PlayerContainer::~PlayerContainer()
{
    if (playerView_) {
        (void)playerView_->removeFromSuperview();
    }
}

void PlayerContainer::showLoading(bool shown)
{
    loadingView_->setHidden(!shown);
    if (!shown) {
        loadingView_->removeAnimation(SpinKey);
    } else if (!loadingView_->animationForKey(SpinKey)) {
        startSpinning();
    }
}

void PlayerContainer::startSpinning()
{
    ui::BasicAnimation turn(QStringLiteral("transform.rotation.z"));
    turn.from = 0.0;
    turn.to = 2 * std::numbers::pi;
    turn.duration = SpinSeconds;
    turn.repeatCount = ui::Animation::RepeatForever;
    turn.timing = ui::Timing::Linear;
    loadingView_->addAnimation(turn, SpinKey);
}

void PlayerContainer::setPlayerView(ui::View* view)
{
    if (playerView_ && playerView_ != view) {
        (void)playerView_->removeFromSuperview();
    }
    playerView_ = view;
    if (view) {
        view->setFrame(bounds());
        insertSubviewBelow(*view, maskView_);
    }
}

void PlayerContainer::setFrame(const ui::Rect& frame)
{
    ui::View::setFrame(frame);
    layoutSubviews();
}

void PlayerContainer::layoutSubviews()
{
    const ui::Rect whole = bounds();
    for (ui::View* part : {playerView_, static_cast<ui::View*>(maskView_), static_cast<ui::View*>(playBtn_),
                           static_cast<ui::View*>(pauseBtn_), static_cast<ui::View*>(errorView_)}) {
        if (part) {
            part->setFrame(whole);
        }
    }
    loadingView_->setCenter(maskView_->center());
    fullScreenBtn_->setFrame(
        {whole.width() - FullScreenInset, whole.height() - FullScreenInset, FullScreenSide, FullScreenSide});
}

void PlayerContainer::onLoading(bool loading)
{
    showLoading(loading);
}

void PlayerContainer::cachePercent(int percent)
{
    showLoading(percent < 100);
}

void PlayerContainer::showErrorViewWith(const QString& text, bool needsRetry)
{
    playBtn_->setHidden(true);
    pauseBtn_->setHidden(true);
    errorView_->setHidden(false);
    errorView_->actionBtn().setHidden(!needsRetry);
    errorView_->setErrorText(text);
}

void PlayerContainer::play()
{
    playBtn_->setHidden(true);
    showLoading(false);
    pauseBtn_->setHidden(false);
}

void PlayerContainer::pause()
{
    showLoading(false);
    pauseBtn_->setHidden(true);
    playBtn_->setHidden(false);
}

void PlayerContainer::stop()
{
    pause();
}
