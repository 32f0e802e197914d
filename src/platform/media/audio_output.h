#pragma once
/// One stream of 16-bit interleaved stereo samples to an SDL audio device, or, without a device, to nowhere at
/// the same pace, so that a clip's time runs on and it ends as it would with sound.

#include "platform/media/sdl_audio_scope.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

class AudioOutput {
public:
    static constexpr int Channels = 2;

    /// Fills `frames` frames of two samples each; called on the audio thread, it must not block.
    using Pull = std::function<void(int16_t* samples, int frames)>;

    /// Asks for `rate` samples a second; the device may choose another, see rate(). Starts paused.
    AudioOutput(int rate, Pull pull);
    ~AudioOutput(); // no pull runs after it
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    int rate() const { return rate_; }
    bool hasDevice() const { return device_ != 0; }
    /// Frames that the device holds beyond what has been pulled, for placing the heard position.
    int bufferFrames() const { return bufferFrames_; }

    void setPaused(bool paused);

private:
    struct Pacer;

    SdlAudioScope sdl_;
    Pull pull_;
    int rate_;
    int bufferFrames_ = 0;
    uint32_t device_ = 0;
    std::unique_ptr<Pacer> pacer_;
};

} // namespace platform
