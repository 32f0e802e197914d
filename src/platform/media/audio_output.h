#pragma once
/// One stream of 16-bit interleaved samples to an SDL audio device, or, without a device, to nowhere at the
/// same pace, so that a clip's time runs on and it ends as it would with sound.

#include "platform/media/sdl_audio_scope.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

class AudioOutput {
public:
    /// Fills `frames` frames of `channels()` samples each; called on the audio thread, it must not block.
    using Pull = std::function<void(int16_t* samples, int frames)>;

    AudioOutput(int rate, int channels, Pull pull); // starts paused
    ~AudioOutput();                                 // no pull runs after it
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    int rate() const { return rate_; }
    int channels() const { return channels_; }
    bool hasDevice() const { return device_ != 0; }
    /// Frames that the device holds beyond what has been pulled, for placing the heard position.
    int bufferFrames() const { return bufferFrames_; }

    void setPaused(bool paused);

private:
    struct Pacer;

    SdlAudioScope sdl_;
    Pull pull_;
    int rate_;
    int channels_;
    int bufferFrames_ = 0;
    uint32_t device_ = 0;
    std::unique_ptr<Pacer> pacer_;
};

} // namespace platform
