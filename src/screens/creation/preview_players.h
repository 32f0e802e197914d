#pragma once
/// The two previews of the creation flow: a theme's sample video full screen and a piece of music in the
/// background. A cached copy plays at once; otherwise the producer's network rule decides, and on Wi-Fi a copy is
/// fetched for next time.

#include "platform/runtime/connection.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace platform {
class AudioClipPlayer;
struct ClipSource;
} // namespace platform

namespace ui {
class MovieViewController;
}

/// Only http and https addresses are streamed; anything else from the catalogue is refused.
std::optional<platform::ClipSource> streamSource(const QString& url);

class ThemePlayer {
public:
    explicit ThemePlayer(const QString& videoUrl);

    /// The cached copy's path when there is one.
    std::optional<QString> alreadyCached(const QString& url);
    bool isCached() const { return cached_; }
    const QString& videoUrl() const { return videoUrl_; }

    /// Runs `play` at once for a cached copy, else when the network rule allows (queueing the cache download).
    void canPlayWithCallback(std::function<void()> play);
    /// The full-screen movie screen, playing the cached copy or the stream; none for an address that may not be
    /// streamed.
    std::unique_ptr<ui::MovieViewController> makeMovieController() const;

private:
    QString videoUrl_;
    std::optional<QString> cachedPath_;
    bool cached_ = false;
};

class AudioPlayer {
public:
    AudioPlayer();
    ~AudioPlayer();

    /// Stops what plays, then plays `url` (a non-empty text) from the cache or, when the rule allows, as a stream.
    void play(const std::optional<QString>& url);
    void stop();
    /// The cached path and true, or the URL itself and false.
    std::pair<QString, bool> alreadyCached(const QString& url);

    bool isCached() const { return cached_; }
    bool isPlayingFile() const { return bool(player_); }
    bool isStreaming() const { return bool(streamer_); }
    /// The player in use, if any (for tests).
    platform::AudioClipPlayer* current() const;

private:
    void playFile(const QString& path);

    std::unique_ptr<platform::AudioClipPlayer> player_;
    platform::Connection playerFailed_; // the cached file's player failed
    std::unique_ptr<platform::AudioClipPlayer> streamer_;
    bool cached_ = false;
    /// Bumped by every play and stop, so that an answer of the network rule for an earlier tap plays nothing.
    std::shared_ptr<int> generation_ = std::make_shared<int>(0);
};
