#include "platform/media/audio_output.h"

#include "platform/runtime/log.h"

#include <SDL.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

namespace {
constexpr int DeviceBufferFrames = 2048;
constexpr auto PacerStep = std::chrono::milliseconds(20);

void pullFromDevice(void* user, Uint8* stream, int length)
{
    auto& pull = *static_cast<AudioOutput::Pull*>(user);
    pull(reinterpret_cast<int16_t*>(stream), length / int(sizeof(int16_t)) / AudioOutput::Channels);
}
} // namespace

/// Stands in for a device: pulls and drops samples at the pace a device would play them. Audio runs in real
/// time, like the device it replaces, whatever clock the rest of the app is on.
struct AudioOutput::Pacer {
    Pacer(Pull& pull, int rate, int channels) : thread([this, &pull, rate, channels] { run(pull, rate, channels); }) {}
    ~Pacer()
    {
        {
            std::lock_guard lock(mutex);
            quit = true;
        }
        wake.notify_all();
        thread.join();
    }

    void setPaused(bool value)
    {
        {
            std::lock_guard lock(mutex);
            paused = value;
        }
        wake.notify_all();
    }

    void run(Pull& pull, int rate, int channels)
    {
        using Steady = std::chrono::steady_clock;
        std::vector<int16_t> scratch;
        auto last = Steady::now();
        double owed = 0;
        std::unique_lock lock(mutex);
        while (!quit) {
            if (paused) {
                wake.wait(lock, [&] { return quit || !paused; });
                last = Steady::now();
                continue;
            }
            wake.wait_for(lock, PacerStep, [&] { return quit || paused; });
            const auto now = Steady::now();
            owed += std::chrono::duration<double>(now - last).count() * rate;
            last = now;
            const int frames = int(owed);
            if (frames <= 0 || paused || quit) {
                continue;
            }
            owed -= frames;
            scratch.resize(size_t(frames) * size_t(channels));
            lock.unlock();
            pull(scratch.data(), frames);
            lock.lock();
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    bool quit = false;
    bool paused = true;
    std::thread thread; // last: starts once the rest is made
};

AudioOutput::AudioOutput(int rate, Pull pull) : pull_(std::move(pull)), rate_(rate)
{
    if (sdl_.active()) {
        SDL_AudioSpec wanted{};
        wanted.freq = rate;
        wanted.format = AUDIO_S16SYS;
        wanted.channels = Channels;
        wanted.samples = DeviceBufferFrames;
        wanted.callback = pullFromDevice;
        wanted.userdata = &pull_;
        SDL_AudioSpec obtained{};
        std::lock_guard guard(SdlAudioScope::lock());
        device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
        if (device_ != 0) {
            rate_ = obtained.freq;
            bufferFrames_ = obtained.samples;
        } else {
            logWarning("media", QStringLiteral("no audio device, playing silently: %1").arg(SDL_GetError()));
        }
    }
    if (device_ == 0) {
        pacer_ = std::make_unique<Pacer>(pull_, rate_, Channels);
    }
}

AudioOutput::~AudioOutput()
{
    if (device_ != 0) {
        std::lock_guard guard(SdlAudioScope::lock());
        SDL_CloseAudioDevice(device_); // waits for a running callback
    }
    pacer_.reset();
}

void AudioOutput::setPaused(bool paused)
{
    if (device_ != 0) {
        SDL_PauseAudioDevice(device_, paused ? 1 : 0);
    } else {
        pacer_->setPaused(paused);
    }
}

} // namespace platform
