#pragma once
/// The background keep-alive: a looping silent sound that is set to start in the distant future, so that it holds
/// the audio session without ever being heard, and a test every 1800 seconds of whether it is still needed.

#include "platform/runtime/timer.h"

#include <QString>

#include <chrono>
#include <optional>

class JXAudioPlayer {
public:
    static constexpr std::chrono::seconds TestInterval{1800};
    /// The bundle resource of the silent loop.
    static constexpr const char* SoundResource = "sounds/mute.caf";

    static JXAudioPlayer& sharedJXAudioPlayer();

    /// Sets the session up once: playback, mixed with other sound.
    void initialPlayer();
    /// Starts the silent loop unless it plays already; without a loadable sound there is nothing to play.
    void playBackMusic();
    void stopBackMusic();
    void setupTimer();
    void stopTimer();
    /// Keeps the loop while a creation task is active on Wi-Fi, or off Wi-Fi with the Wi-Fi-only setting on.
    void handlePlayerTimer();
    /// In the background off Wi-Fi the test timer starts over.
    void handleNetworkChanged();
    void beginInterruption();
    void resumeFromInterruption();

    bool isInitial() const { return isInitial_; }
    bool isPlaying() const { return silentPlayer_.has_value() && !silentPlayer_->paused; }
    bool hasSilentPlayer() const { return silentPlayer_.has_value(); }
    bool hasTestTimer() const { return networkTimer_.isActive(); }

private:
    struct SilentPlayer {
        QString path;
        int numberOfLoops = -1; // without end
        bool paused = false;
    };
    static std::optional<QString> soundPath();

    bool isInitial_ = false;
    std::optional<SilentPlayer> silentPlayer_;
    platform::Timer networkTimer_;
};
