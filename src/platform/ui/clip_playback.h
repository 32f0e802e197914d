#pragma once
/// The movie playback of a real clip: a video clip player whose pictures go to the video view shown.

#include "platform/media/clip_source.h"
#include "platform/runtime/connection.h"
#include "platform/runtime/result.h"
#include "platform/ui/video_view.h"

#include <functional>
#include <memory>

namespace platform {
class VideoClipPlayer;
}

namespace ui {

class ClipPlayback final : public MoviePlayback {
public:
    /// A file or an http/https stream; https peers are verified, with `source.extraCaFile` trusted too.
    explicit ClipPlayback(platform::ClipSource source);
    ~ClipPlayback() override; // stops the player before its sink goes

    /// Plays again from the start after each end, without a finish in between.
    void setLooping(bool looping);
    bool isLooping() const;

    /// On the main thread: the last loop has ended, or the clip could not be played.
    std::function<void()> onFinished;
    std::function<void(const platform::Error&)> onFailed;

    void play() override;
    void pause() override;
    void seek(double seconds) override;
    bool isPlaying() const override;
    bool isFinished() const override;
    double position() const override;
    double duration() const override;
    std::shared_ptr<VideoViewSink> frameSink() const override { return sink_; }
    void setFrameSink(std::shared_ptr<VideoViewSink> sink) override;

    platform::VideoClipPlayer& player() { return *player_; }

private:
    std::shared_ptr<VideoViewSink> sink_; // declared before the player, which presents into it
    std::unique_ptr<platform::VideoClipPlayer> player_;
    platform::Connection finished_;
    platform::Connection failed_;
};

} // namespace ui
