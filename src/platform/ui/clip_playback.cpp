#include "platform/ui/clip_playback.h"

#include "platform/media/clip_player.h"

#include <cmath>

namespace ui {

namespace {
using Microseconds = std::chrono::microseconds;

double seconds(Microseconds time)
{
    return double(time.count()) / 1e6;
}
} // namespace

ClipPlayback::ClipPlayback(platform::ClipSource source)
    : player_(std::make_unique<platform::VideoClipPlayer>(std::move(source)))
{
    finished_ = player_->onFinished([this] {
        if (onFinished) {
            onFinished();
        }
    });
    failed_ = player_->onFailed([this](const platform::Error& error) {
        if (onFailed) {
            onFailed(error);
        }
    });
}

ClipPlayback::~ClipPlayback()
{
    finished_.disconnect();
    failed_.disconnect();
    player_.reset();
}

void ClipPlayback::setLooping(bool looping)
{
    player_->setLoops(looping ? -1 : 0);
}

bool ClipPlayback::isLooping() const
{
    return player_->loops() < 0;
}

void ClipPlayback::play()
{
    player_->play();
}

void ClipPlayback::pause()
{
    player_->pause();
}

void ClipPlayback::seek(double to)
{
    player_->seek(Microseconds(std::llround(std::max(0.0, to) * 1e6)));
}

bool ClipPlayback::isPlaying() const
{
    return player_->isPlaying();
}

bool ClipPlayback::isFinished() const
{
    return player_->state() == platform::ClipState::Finished;
}

double ClipPlayback::position() const
{
    return seconds(player_->currentTime());
}

double ClipPlayback::duration() const
{
    const auto known = player_->duration();
    return known ? seconds(*known) : 0;
}

void ClipPlayback::setFrameSink(std::shared_ptr<VideoViewSink> sink)
{
    // The player waits for a picture under way before it lets go of the old sink.
    player_->setFrameSink(sink.get());
    sink_ = std::move(sink);
}

} // namespace ui
