// Sound through SDL's audio callback: decoding, conversion to the device format, the audio clocks.
#include "kits/player/engine/engine_log.h"
#include "kits/player/engine/engine_settings.h"
#include "kits/player/engine/engine_state.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace player::engine {

namespace {

constexpr int SamplesPerCallback = 1024;
constexpr int64_t PositionReportPeriodUs = 300'000;
constexpr double NoSyncThreshold = 10.0;
constexpr int AverageCount = 20;
constexpr int MaxCorrectionPercent = 10;
constexpr double MonoClockTolerance = 0.15;

/// The format the device was asked for, kept to reopen it after a pause.
struct RequestedFormat {
    int rate = 0;
    int channels = 0;
};
RequestedFormat gRequested;

int synchronize(EngineSession& is, int samples)
{
    if (is.masterIsAudio()) {
        return samples;
    }
    AudioState& a = is.audio;
    const double diff = is.audioClock() - is.masterClock();
    if (diff < NoSyncThreshold) {
        a.diffAccumulator = diff + a.diffCoefficient * a.diffAccumulator;
        if (a.diffCount < AverageCount) {
            ++a.diffCount;
            return samples;
        }
        const double average = a.diffAccumulator * (1.0 - a.diffCoefficient);
        if (std::fabs(average) >= a.diffThreshold) {
            int wanted = samples + static_cast<int>(diff * a.sourceRate);
            const int minimum = samples * (100 - MaxCorrectionPercent) / 100;
            const int maximum = samples * (100 + MaxCorrectionPercent) / 100;
            return std::clamp(wanted, minimum, maximum);
        }
        return samples;
    }
    a.diffCount = 0;
    a.diffAccumulator = 0;
    return samples;
}

/// Converts the decoded frame into the conversion buffer; its size in bytes, or -1.
int convertFrame(EngineSession& is, AVFrame* frame)
{
    AudioState& a = is.audio;
    const int wanted = synchronize(is, frame->nb_samples);
    const uint64_t layoutMask = frame->ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? frame->ch_layout.u.mask : 0;
    const bool changed = frame->format != a.sourceFormat || layoutMask != a.sourceLayoutMask ||
                         frame->ch_layout.nb_channels != a.sourceChannels || frame->sample_rate != a.sourceRate;
    if (changed || (wanted != frame->nb_samples && !a.resampler)) {
        swr_free(&a.resampler);
        AVChannelLayout target{};
        av_channel_layout_default(&target, a.targetChannels);
        const int error =
            swr_alloc_set_opts2(&a.resampler, &target, AV_SAMPLE_FMT_S16, a.targetRate, &frame->ch_layout,
                                static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&target);
        if (error < 0 || swr_init(a.resampler) < 0) {
            std::fprintf(stderr,
                         "Cannot create sample rate converter for conversion of %d Hz %s %d channels to %d Hz %s %d "
                         "channels!\n",
                         frame->sample_rate, av_get_sample_fmt_name(static_cast<AVSampleFormat>(frame->format)),
                         frame->ch_layout.nb_channels, a.targetRate, av_get_sample_fmt_name(AV_SAMPLE_FMT_S16),
                         a.targetChannels);
            swr_free(&a.resampler);
            return -1;
        }
        a.sourceFormat = frame->format;
        a.sourceLayoutMask = layoutMask;
        a.sourceChannels = frame->ch_layout.nb_channels;
        a.sourceRate = frame->sample_rate;
    }
    const int bytesPerSample = av_get_bytes_per_sample(AV_SAMPLE_FMT_S16);
    if (wanted != frame->nb_samples) {
        if (swr_set_compensation(a.resampler, (wanted - frame->nb_samples) * a.targetRate / frame->sample_rate,
                                 wanted * a.targetRate / frame->sample_rate) < 0) {
            std::fprintf(stderr, "swr_set_compensation() failed\n");
            return -1;
        }
    }
    const int room = AudioState::ConversionBufferSize / a.targetChannels / bytesPerSample;
    uint8_t* out[] = {a.conversion.data()};
    const int converted =
        swr_convert(a.resampler, out, room, const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
    if (converted < 0) {
        std::fprintf(stderr, "audio_resample() failed\n");
        return -1;
    }
    if (converted == room) {
        std::fprintf(stderr, "warning: audio buffer is probably too small\n");
        swr_init(a.resampler);
    }
    return converted * a.targetChannels * bytesPerSample;
}

void updateMonoClock(EngineSession& is)
{
    AudioState& a = is.audio;
    const double target = is.seekTarget;
    if (target >= 0) {
        // Only the first real packet after the seek's flush takes the target, not a stale one before it.
        if (!a.flushSeen) {
            return;
        }
        CORE_LOG(Info, "Reset audio_mono_clock  to[%f]\n", target);
        const double clock = a.clock;
        a.monoClock = std::fabs(clock - target) <= 1.0 ? clock : target;
        a.clock = target;
        a.clockRestarted = true;
        const double callbackSeconds = a.callbackTime / 1'000'000.0;
        a.currentPtsDrift = target - callbackSeconds;
        a.monoCurrentPtsDrift = a.monoClock - callbackSeconds;
        is.seekTarget = -1.0;
        return;
    }
    if (std::fabs(a.monoClock - a.clock) < static_cast<double>(static_cast<float>(MonoClockTolerance))) {
        a.monoClock = a.clock.load();
    }
}

/// Decodes the next block into `a.buffer`; its size, or -1 for silence. Never waits for data.
int decodeBlock(EngineSession& is)
{
    AudioState& a = is.audio;
    EngineState& g = state();
    for (;;) {
        if (a.packetPending) {
            const int received = avcodec_receive_frame(a.decoder, a.frame);
            if (received == 0) {
                const double seconds = static_cast<double>(a.frame->nb_samples) / a.frame->sample_rate;
                const int size = convertFrame(is, a.frame);
                a.clock = a.clock + seconds;
                a.monoClock = a.monoClock + seconds;
                av_frame_unref(a.frame);
                if (size < 0) {
                    continue;
                }
                if (is.showMode != ShowMode::Video && is.showMode != ShowMode::None) {
                    const auto* samples = reinterpret_cast<const int16_t*>(a.conversion.data());
                    for (int i = 0; i < size / 2; ++i) {
                        a.sampleRing[a.sampleRingIndex] = samples[i];
                        a.sampleRingIndex = (a.sampleRingIndex + 1) % AudioState::SampleRingSize;
                    }
                }
                a.buffer = a.conversion.data();
                return size;
            }
            a.packetPending = false;
        }
        if (is.audioq.aborted()) {
            return -1;
        }
        if (is.paused) {
            bool seekCompleted;
            {
                std::lock_guard lock(g.seekCompletionMutex);
                seekCompleted = g.seekCompleted;
            }
            if (!seekCompleted || g.buffering) {
                return -1;
            }
            CORE_LOG(Verbose, "paused seekfalg && !cachefalg ,continue");
        }
        if (is.audioSkip) {
            return -1;
        }
        postSourceState(is, is.audioq);
        if (is.audioSkip) {
            return -1;
        }
        QueuedPacket entry;
        if (!is.audioq.tryGet(entry)) {
            return -1; // an empty queue gives silence; the audio thread never waits
        }
        if (entry.flush) {
            avcodec_flush_buffers(a.decoder);
            a.decoderDrained = false;
            a.flushSeen = true;
            continue;
        }
        if (entry.empty()) {
            if (!a.decoderDrained) {
                avcodec_send_packet(a.decoder, nullptr);
                a.decoderDrained = true;
                a.packetPending = true;
            }
            PacketQueue::release(entry);
            continue;
        }
        if (a.decoderDrained) {
            avcodec_flush_buffers(a.decoder);
            a.decoderDrained = false;
        }
        AVPacket* packet = entry.packet;
        int seeks;
        {
            std::lock_guard lock(is.seekMutex);
            seeks = is.seekRequests;
        }
        if (packet->pts != AV_NOPTS_VALUE && !seeks) {
            a.clock = packet->pts * av_q2d(is.audioStream->time_base);
        }
        updateMonoClock(is);
        a.flushSeen = false;
        if (avcodec_send_packet(a.decoder, packet) >= 0) {
            a.packetPending = true;
        }
        PacketQueue::release(entry);
        reportSeekCompletionIfDue();
    }
}

void audioCallback(void* opaque, Uint8* stream, int length)
{
    auto* is = static_cast<EngineSession*>(opaque);
    if (!is || !stream) {
        return;
    }
    AudioState& a = is->audio;
    const int bytesPerSample = av_get_bytes_per_sample(AV_SAMPLE_FMT_S16);
    const int frameSize = a.targetChannels * bytesPerSample;
    a.callbackTime = nowMicros();
    if (a.callbackTime - is->lastPositionReport > PositionReportPeriodUs) {
        const double duration = std::trunc(is->durationSeconds());
        PositionRecord record{state().target, 0.0, duration};
        record.position = duration < 1 ? 0.0 : (is->accuratePosition ? is->masterClock() : is->displayClock());
        reportRecord(Report::PositionInfo, -1, &record);
        is->lastPositionReport = a.callbackTime;
    }
    while (length > 0) {
        if (a.bufferIndex >= a.bufferSize) {
            const int size = decodeBlock(*is);
            if (size < 0) {
                a.buffer = a.silence.data();
                a.bufferSize = AudioState::SilenceSize - AudioState::SilenceSize % frameSize;
            } else {
                a.bufferSize = size;
                a.clockRestarted = a.clockRestarted || a.playingSilence;
            }
            a.playingSilence = size < 0;
            a.bufferIndex = 0;
        }
        const int count = std::min(length, a.bufferSize - a.bufferIndex);
        std::memcpy(stream, a.buffer + a.bufferIndex, count);
        length -= count;
        stream += count;
        a.bufferIndex += count;
    }
    a.writeBufferSize = a.bufferSize - a.bufferIndex;
    const double bytesPerSecond = static_cast<double>(a.targetRate) * a.targetChannels * bytesPerSample;
    const double pending = (2.0 * a.hardwareBufferSize + a.writeBufferSize) / bytesPerSecond;
    const double callbackSeconds = a.callbackTime / 1'000'000.0;
    a.currentPts = a.clock - pending;
    a.currentPtsDrift = a.currentPts - callbackSeconds;
    a.monoCurrentPts = a.monoClock - pending;
    a.monoCurrentPtsDrift = a.monoCurrentPts - callbackSeconds;
    // The display worked out when the next picture is due against the clock as it was: it looks again.
    if (std::exchange(a.clockRestarted, false) && is->masterIsAudio()) {
        wakeDisplay(*is);
    }
}

int openDevice(EngineSession& is)
{
    AudioState& a = is.audio;
    SDL_AudioSpec wanted{};
    SDL_AudioSpec obtained{};
    wanted.freq = gRequested.rate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = static_cast<Uint8>(gRequested.channels);
    wanted.silence = 0;
    wanted.samples = SamplesPerCallback;
    wanted.callback = audioCallback;
    wanted.userdata = &is;
    a.device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (!a.device) {
        return -1;
    }
    a.hardwareBufferSize = static_cast<int>(obtained.size);
    a.targetRate = obtained.freq;
    a.targetChannels = obtained.channels;
    return 0;
}

} // namespace

int openAudioDevice(EngineSession& is, int rate, int channels)
{
    AudioState& a = is.audio;
    gRequested = RequestedFormat{rate, channels};
    if (openDevice(is) < 0) {
        std::fprintf(stderr, "SDL_OpenAudio: %s\n", SDL_GetError());
        return -1;
    }
    a.sourceFormat = AV_SAMPLE_FMT_S16;
    a.sourceRate = a.targetRate;
    a.sourceChannels = a.targetChannels;
    a.sourceLayoutMask = 0;
    a.bufferSize = 0;
    a.bufferIndex = 0;
    a.diffCoefficient = std::exp(std::log(0.01) / AverageCount);
    a.diffCount = 0;
    a.diffThreshold = 2.0 * SamplesPerCallback / rate;
    a.packetPending = false;
    a.decoderDrained = false;
    SDL_PauseAudioDevice(a.device, 0);
    return 0;
}

void closeAudioDevice(EngineSession& is)
{
    AudioState& a = is.audio;
    if (a.device) {
        SDL_LockAudioDevice(a.device);
        SDL_PauseAudioDevice(a.device, 1);
        SDL_UnlockAudioDevice(a.device);
        SDL_CloseAudioDevice(a.device);
        a.device = 0;
    }
    swr_free(&a.resampler);
    a.sourceFormat = -1;
}

void reopenAudioDevice(EngineSession& is)
{
    if (is.audio.device) {
        return;
    }
    if (openDevice(is) < 0) {
        CORE_LOG(Error, "resume_AudioCallback: %s\n", SDL_GetError());
        return;
    }
    CORE_LOG(Info, "resume_AudioCallback end\n");
    SDL_LockAudioDevice(is.audio.device);
    SDL_PauseAudioDevice(is.audio.device, 0);
    SDL_UnlockAudioDevice(is.audio.device);
}

void setAudioDevicePaused(EngineSession& is, bool paused)
{
    if (is.audio.device) {
        SDL_PauseAudioDevice(is.audio.device, paused ? 1 : 0);
    }
}

} // namespace player::engine
