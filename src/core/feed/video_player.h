#pragma once
/// The app's wrapper of the player SDK's controller: the login cookie and User-Agent on every session, and the
/// SDK's notifications turned into delegate calls on the main queue.

#include "core/feed/video_player_protocol.h"

#include "platform/runtime/connection.h"

#include <QString>

#include <atomic>
#include <memory>
#include <vector>

namespace player {
class ZavuveZudodaController;
}
namespace ui {
class View;
}

class VideoPlayer;

/// What a VideoPlayer reports; every call comes on the main queue, and each is optional.
class VideoPlayerDelegate {
public:
    virtual ~VideoPlayerDelegate() = default;
    virtual void videoPlayerStartPlay(VideoPlayer&) {}
    virtual void videoPlayerOnPrepared(VideoPlayer&) {}
    virtual void videoPlayerOnLoading(VideoPlayer&) {}
    virtual void videoPlayerOnPlaying(VideoPlayer&) {}
    virtual void videoPlayerOnPause(VideoPlayer&) {}
    virtual void videoPlayerOnError(VideoPlayer&, int /*code*/) {}
    virtual void videoPlayerOnCompletion(VideoPlayer&) {}
    virtual void videoPlayerOnPlaybackTimeChange(VideoPlayer&, double /*seconds*/) {}
    virtual void videoPlayerOnPlayCacheDurationChange(VideoPlayer&, double /*seconds*/) {}
    /// 0 when buffering starts, 100 when it ends, the SDK's percentages between.
    virtual void videoPlayerOnPlayCachePercentChange(VideoPlayer&, int /*percent*/) {}
};

class VideoPlayer : public VideoPlayerProtocol {
public:
    static constexpr const char* CookieName = "DOVEZ";

    VideoPlayer();
    ~VideoPlayer() override;
    VideoPlayer(const VideoPlayer&) = delete;
    VideoPlayer& operator=(const VideoPlayer&) = delete;

    /// Not owned; the owner clears it or outlives the player.
    void setDelegate(VideoPlayerDelegate* delegate) { delegate_ = delegate; }
    /// The SDK's video view (the controller keeps it; callers borrow it).
    ui::View& view();

    void setContentURL(const QString& url);
    void resetUserAgent();
    /// Prepares a new session with the current login's cookie (none when logged out); the SDK plays when prepared.
    void preparedToPlay();
    bool isPreparedToPlay() const;
    double currentPlaybackTime() const;
    /// The bytes per second of the SDK's last network-bitrate report.
    int downloadSpeed() const { return downloadSpeed_; }

    void play() override;
    void pause() override;
    void seekTo(double seconds) override;
    void stop() override;

    /// The session's header line for the current login, or "" without one.
    static QString cookieHeader();

private:
    void observe();
    /// Runs `event` on the main queue while this player lives and its session is the one that raised it: a
    /// stopped session's late reports reach nobody.
    void onMain(std::function<void(VideoPlayer&, VideoPlayerDelegate&)> event);

    std::unique_ptr<player::ZavuveZudodaController> controller_;
    VideoPlayerDelegate* delegate_ = nullptr;
    std::atomic_int downloadSpeed_{0};
    std::atomic_int session_{0};
    std::atomic_bool stopped_{true};
    std::shared_ptr<char> life_ = std::make_shared<char>(0);
    std::vector<platform::Connection> observers_;
};
