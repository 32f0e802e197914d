#pragma once
/// The visible frame of the in-feed player: the video surface under the video's cover, a spinner, full-size play
/// and pause buttons, a full-screen button and the error view. It holds no playback logic; taps go to its delegate.

#include "core/feed/video_player_protocol.h"

#include "platform/ui/view.h"
#include "platform/ui/weak.h"

#include <QString>

namespace ui {
class Button;
class ImageView;
} // namespace ui

class PlayerContainer;
class VideoPlayerErrorView;

/// Receives the container's taps; each is optional.
class PlayerContainerDelegate : public virtual ui::Referable {
public:
    virtual void playerContainerPlayButtonAction(PlayerContainer&) {}
    virtual void playerContainerPauseButtonAction(PlayerContainer&) {}
    virtual void playerContainerRetryButtonAction(PlayerContainer&) {}
    virtual void playerContainerFullScreenButtonAction(PlayerContainer&) {}
};

class PlayerContainer : public ui::View, public VideoPlayerProtocol {
public:
    static constexpr double LoadingSide = 61;
    static constexpr double FullScreenSide = 42;
    static constexpr double FullScreenInset = 48;
    static constexpr double SpinSeconds = 1.0;

    explicit PlayerContainer(const ui::Rect& frame = {});
    ~PlayerContainer() override;

    /// The video surface (borrowed): the previous one leaves, the new one fills the container below the cover.
    void setPlayerView(ui::View* view);
    ui::View* playerView() const { return playerView_; }
    /// Sets the frame and lays the parts out at once.
    void setFrame(const ui::Rect& frame);

    void setDelegate(PlayerContainerDelegate* delegate) { delegate_ = delegate; }

    void onLoading(bool loading);
    /// The spinner shows below 100 %.
    void cachePercent(int percent);
    /// Play and pause buttons hidden, the error view shown with the text; its retry button only when wanted.
    void showErrorViewWith(const QString& text, bool needsRetry);

    void play() override;
    void pause() override;
    void stop() override;
    void seekTo(double) override {}

    ui::ImageView& maskView() { return *maskView_; }
    ui::ImageView& loadingView() { return *loadingView_; }
    ui::Button& playBtn() { return *playBtn_; }
    ui::Button& pauseBtn() { return *pauseBtn_; }
    ui::Button& fullScreenBtn() { return *fullScreenBtn_; }
    VideoPlayerErrorView& errorView() { return *errorView_; }

protected:
    void layoutSubviews() override;

private:
    /// The spinner turns only while it shows: one out of sight would keep the page drawing.
    void showLoading(bool shown);
    void startSpinning();

    ui::View* playerView_ = nullptr;
    ui::ImageView* maskView_ = nullptr;
    ui::ImageView* loadingView_ = nullptr;
    ui::Button* pauseBtn_ = nullptr;
    ui::Button* playBtn_ = nullptr;
    VideoPlayerErrorView* errorView_ = nullptr;
    ui::Button* fullScreenBtn_ = nullptr;
    ui::Weak<PlayerContainerDelegate> delegate_;
};
