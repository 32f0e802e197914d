#pragma once
/// The one in-feed player of the app: finds a playable link for a video (the cached file first, else the
/// service's download link), drives the SDK wrapper, keeps its container's look in step, counts the play, logs
/// network plays, shows errors, goes full screen and follows the app into the background and back.

#include "core/feed/player_container.h"
#include "core/feed/video_player.h"
#include "core/feed/video_player_protocol.h"

#include "core/network/base_request.h"
#include "platform/runtime/connection.h"
#include "platform/ui/weak.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class VideoLogRecorder;
class VideoModel;

namespace ui {
class ViewController;
}

/// The view a playing container sits in, as far as the player's return from full screen needs it; the feed
/// cells' video views offer it.
class PlayerHostView {
public:
    virtual ~PlayerHostView() = default;
    /// The parts to hide while the container flies back (play button, photo, count badge, status label).
    virtual void hidePartsForPlayerReturn() {}
    virtual void restorePartsAfterPlayerReturn() {}
    /// The container goes just above this subview; none: on top.
    virtual const ui::View* viewBelowPlayer() const { return nullptr; }
};

class VKPVideoPlayer final : public VideoPlayerDelegate, public PlayerContainerDelegate, public VideoPlayerProtocol {
public:
    enum class PlayerState : int {
        None = 0,
        FetchingURL = 1,
        Preparing = 2,
        Playing = 3,
        Paused = 4,
        Stopped = 5,
    };

    // Pending errors besides the SDK's own (positive) codes.
    static constexpr int ErrorNoLink = -1000;
    static constexpr int ErrorNotExist = -1001;
    static constexpr int ErrorNetworkLost = -1002;
    /// The service's word for a video whose file is gone.
    static constexpr int ServiceFileNotExist = -9;
    static constexpr RequestTag NoRequest = 2147483647;
    static constexpr double ReturnSeconds = 0.2;
    static constexpr const char* CoverPlaceholder = "default_personal_11";
    static constexpr const char* NetworkLostText = "网络不给力，请重试";

    VKPVideoPlayer();
    ~VKPVideoPlayer() override;

    static VKPVideoPlayer& sharePlayerInstance();

    /// Keeps the video and shows its cover (or the placeholder) in the container.
    void setVideo(std::shared_ptr<VideoModel> video);
    const std::shared_ptr<VideoModel>& video() const { return video_; }

    void play() override;
    void pause() override;
    /// Stops and detaches the container, unless a pending error is to show in place; ignored while full screen.
    void stop() override;
    void seekTo(double seconds) override;

    PlayerContainer& container() { return *container_; }
    VideoPlayer& player() { return *player_; }
    PlayerState playerState() const { return playerState_; }
    int errorCode() const { return errorCode_; }
    RequestTag dlinkRequestTag() const { return dlinkRequestTag_; }
    const QString& contentURL() const { return contentURL_; }
    bool isFullScreen() const { return static_cast<bool>(fullScreenPlayerViewController_); }
    bool autoPlayForActive() const { return autoPlayForActive_; }
    const VideoLogRecorder* videoLogRecorder() const { return videoLogRecorder_.get(); }

    // The container's taps.
    void playerContainerPlayButtonAction(PlayerContainer&) override { play(); }
    void playerContainerPauseButtonAction(PlayerContainer&) override { pause(); }
    void playerContainerRetryButtonAction(PlayerContainer&) override;
    void playerContainerFullScreenButtonAction(PlayerContainer&) override;

    // The SDK wrapper's events.
    void videoPlayerOnPrepared(VideoPlayer&) override;
    void videoPlayerOnPlaying(VideoPlayer&) override;
    void videoPlayerOnPause(VideoPlayer&) override;
    void videoPlayerOnError(VideoPlayer&, int code) override;
    void videoPlayerOnCompletion(VideoPlayer&) override;
    void videoPlayerOnPlaybackTimeChange(VideoPlayer&, double seconds) override;
    void videoPlayerOnPlayCachePercentChange(VideoPlayer&, int percent) override;

    void resignActive();
    void becomeActive();

private:
    using UrlBlock = std::function<void(const QString& url, int code)>;

    void getPlayUrlAndPlay();
    void getPlayUrlWith(UrlBlock block);
    std::optional<QString> localPlayUrlWith(const VideoModel& video) const;
    bool isPlayWithCache() const;
    void playWithCurrentContentURL();
    void reportCount();
    void handleErrorCode();
    void setPlayerState(PlayerState state);
    void setContainerFullScreenBtnHidden(bool hidden);
    void setContentURL(const QString& url);
    void setIdleTimerDisabled(bool disabled);
    void showCover(bool shown);
    /// Leaves full screen by any road: the container goes back to the view it came from.
    void leaveFullScreen();
    void returnContainer();
    void stopLeavingFullScreen();
    void afterMainTurn(std::function<void()> work);

    std::unique_ptr<VideoPlayer> player_;
    std::unique_ptr<PlayerContainer> container_;
    std::shared_ptr<VideoModel> video_;
    QString contentURL_;
    RequestTag dlinkRequestTag_ = NoRequest;
    PlayerState playerState_ = PlayerState::None;
    int errorCode_ = 0;
    bool autoPlayForActive_ = false;
    ui::Weak<ui::ViewController> fullScreenPlayerViewController_;
    ui::Weak<ui::View> fullScreenSuperview_;
    ui::Rect fullScreenFrame_;
    int fullScreenEntries_ = 0; // which full-screen screen is the current one
    std::unique_ptr<VideoLogRecorder> videoLogRecorder_;
    std::shared_ptr<char> life_ = std::make_shared<char>(0);
    platform::Connection linkCallback_;
    std::vector<platform::Connection> observers_;
};
