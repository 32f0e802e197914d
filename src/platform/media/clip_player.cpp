#include "platform/media/clip_player.h"

#include "platform/media/audio_output.h"
#include "platform/media/callback_slot.h"
#include "platform/media/frame_sink.h"
#include "platform/media/media_input.h"
#include "platform/runtime/log.h"

#include <QImage>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

using media::Microseconds;

namespace {

constexpr int OutputChannels = AudioOutput::Channels;
constexpr int DefaultRate = 44100;
constexpr auto BufferedSound = std::chrono::milliseconds(1000);
constexpr size_t BufferedPictures = 6;
constexpr size_t MostPictures = 24;                  // even when the sound lags behind in the file
constexpr size_t ReplayCacheBytes = 8 * 1024 * 1024; // a short clip loops from memory, without reading again
constexpr int MostUndecodablePackets = 64;
constexpr Microseconds CacheStartTolerance{1000};
constexpr auto LongestPresenterWait = std::chrono::milliseconds(20);
constexpr auto PacerSpan = std::chrono::milliseconds(25); // a little above the silent output's step
constexpr auto FallbackFrameDuration = std::chrono::milliseconds(40);

using Steady = std::chrono::steady_clock;

/// A run of samples and where in the clip it starts. Pictures without sound carry silent chunks, so that
/// one timeline, paced by the audio output, drives every clip.
struct Chunk {
    std::vector<int16_t> samples;
    size_t consumed = 0; // frames already played
    Microseconds start{0};
    int loop = 0;
    size_t frames() const { return samples.size() / OutputChannels; }
};

struct Picture {
    QImage image;
    Microseconds time{0};
    int loop = 0;
};

struct Resampler {
    ~Resampler() { swr_free(&context); }
    SwrContext* context = nullptr;
};

} // namespace

struct ClipPlayer::Engine {
    Engine(ClipSource source, Kind kind) : source(std::move(source)), kind(kind) {}
    ~Engine() { shutdown(); }

    // ---- commands, from any thread ----

    void start()
    {
        std::lock_guard lock(mutex);
        if (started) {
            return;
        }
        started = true;
        state = ClipState::Preparing;
        worker = std::thread([this] { run(); });
        if (kind == Kind::Video) {
            presenter = std::thread([this] { present(); });
        }
    }

    void setPlaying(bool playing, bool rewind)
    {
        {
            std::lock_guard lock(mutex);
            if (state == ClipState::Failed) {
                return;
            }
            if (playing && state == ClipState::Finished) {
                rewind = true;
            }
            if (rewind) {
                requestSeek(Microseconds(0));
                loopsPlayed = 0;
                loopIndex = 0;
            }
            wantPlaying = playing;
            if (state == ClipState::Ready || state == ClipState::Playing || state == ClipState::Finished) {
                state = playing ? ClipState::Playing : ClipState::Ready;
            }
        }
        wake.notify_all();
        applyOutput();
    }

    void requestSeek(Microseconds target) // under the lock
    {
        target = std::max(target, Microseconds(0));
        if (duration) {
            target = std::min(target, *duration);
        }
        seekTo = target;
        position = target;
        positionStamp = Steady::now();
        pcm.clear();
        pcmFrames = 0;
        pulledSinceSeek = false;
        pictures.clear();
        posterShown = false;
        drained = false;
        inputEnded = false;
        replaying = false;
        if (!cacheSealed) {
            cache.clear();
            cacheBytes = 0;
        }
        if (state == ClipState::Finished) {
            state = ClipState::Ready;
        }
    }

    /// The output runs exactly while playing. The output lock serialises readers of the state with the
    /// device calls; the engine lock is never held across a device call, since the device's own lock is
    /// held while it pulls.
    void applyOutput()
    {
        std::lock_guard outputLock(outputMutex);
        bool run = false;
        {
            std::lock_guard lock(mutex);
            run = state == ClipState::Playing;
        }
        if (output) {
            output->setPaused(!run);
        }
    }

    void shutdown()
    {
        {
            std::lock_guard lock(mutex);
            quit = true;
        }
        wake.notify_all();
        if (worker.joinable()) {
            worker.join();
        }
        if (presenter.joinable()) {
            presenter.join();
        }
        std::lock_guard outputLock(outputMutex);
        output.reset();
    }

    // ---- the clock ----

    /// The heard position. A device plays what it pulled during the following buffer, so the pulled position
    /// runs one buffer ahead; between pulls the position moves on with the time since the last one.
    Microseconds clockNow() const // under the lock
    {
        if (state != ClipState::Playing || !pulledSinceSeek) {
            return position;
        }
        const auto since = std::chrono::duration_cast<Microseconds>(Steady::now() - positionStamp);
        const Microseconds ahead = pcm.empty() ? outputLatency : pullSpan;
        return std::max(position - outputLatency + std::min(since, ahead), Microseconds(0));
    }

    void pull(int16_t* out, int frames)
    {
        const size_t wanted = size_t(frames) * OutputChannels;
        size_t written = 0;
        {
            std::lock_guard lock(mutex);
            const float gain = volume;
            while (written < wanted && !pcm.empty()) {
                Chunk& chunk = pcm.front();
                const size_t available = (chunk.frames() - chunk.consumed) * OutputChannels;
                const size_t take = std::min(available, wanted - written);
                const int16_t* from = chunk.samples.data() + chunk.consumed * OutputChannels;
                for (size_t i = 0; i < take; ++i) {
                    out[written + i] = int16_t(float(from[i]) * gain);
                }
                written += take;
                chunk.consumed += take / OutputChannels;
                position = chunk.start + Microseconds(int64_t(chunk.consumed) * 1'000'000 / rate);
                loopsPlayed = chunk.loop;
                pcmFrames -= take / OutputChannels;
                if (chunk.consumed >= chunk.frames()) {
                    pcm.pop_front();
                }
            }
            positionStamp = Steady::now();
            pulledSinceSeek = pulledSinceSeek || written > 0;
            if (pcm.empty() && inputEnded && !drained) {
                drained = true;
                wake.notify_all();
            }
            if (written > 0) {
                wake.notify_all(); // room for more
            }
        }
        std::fill(out + written, out + wanted, int16_t(0));
    }

    // ---- the worker: open, decode, loop ----

    Result<std::unique_ptr<media::MediaInput>> openInput() const
    {
        return media::MediaInput::open(source, {true, kind == Kind::Video}, [this] { return quit.load(); });
    }

    void run()
    {
        auto opened = openInput();
        if (!opened) {
            fail(opened.error());
            return;
        }
        input = std::move(opened).value();
        AVCodecContext* sound = input->audioDecoder();
        const int sourceRate = sound != nullptr && sound->sample_rate > 0 ? sound->sample_rate : DefaultRate;
        {
            std::lock_guard outputLock(outputMutex);
            output = std::make_unique<AudioOutput>(sourceRate, [this](int16_t* out, int frames) { pull(out, frames); });
        }
        if (sound != nullptr && !openResampler(sound)) {
            fail(media::mediaError(MediaError::NoAudio, QStringLiteral("cannot convert the clip's sound")));
            return;
        }
        {
            std::lock_guard lock(mutex);
            rate = output->rate();
            outputLatency = Microseconds(int64_t(output->bufferFrames()) * 1'000'000 / rate);
            pullSpan = output->hasDevice() ? outputLatency : Microseconds(PacerSpan);
            duration = input->duration();
            videoSize = input->displaySize();
            hasDevice = output->hasDevice();
            frameDuration = pictureDuration();
            if (seekTo && duration) {
                seekTo = std::min(*seekTo, *duration);
            }
            state = wantPlaying ? ClipState::Playing : ClipState::Ready;
        }
        prepared.post();
        applyOutput();
        decodeLoop();
    }

    bool openResampler(AVCodecContext* sound)
    {
        AVChannelLayout in{};
        if (sound->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || av_channel_layout_check(&sound->ch_layout) == 0) {
            av_channel_layout_default(&in, std::max(sound->ch_layout.nb_channels, 1));
        } else {
            av_channel_layout_copy(&in, &sound->ch_layout);
        }
        AVChannelLayout out{};
        av_channel_layout_default(&out, OutputChannels);
        const int code = swr_alloc_set_opts2(&resampler.context, &out, AV_SAMPLE_FMT_S16, output->rate(), &in,
                                             sound->sample_fmt, sound->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&in);
        return code >= 0 && swr_init(resampler.context) >= 0;
    }

    Microseconds pictureDuration() const
    {
        AVStream* stream = input->stream(input->videoIndex());
        if (stream != nullptr && stream->avg_frame_rate.num > 0 && stream->avg_frame_rate.den > 0) {
            return Microseconds(int64_t(1'000'000) * stream->avg_frame_rate.den / stream->avg_frame_rate.num);
        }
        return FallbackFrameDuration;
    }

    void fail(const Error& error)
    {
        if (quit) {
            return;
        }
        logWarning("media", QStringLiteral("clip failed: %1").arg(error.message));
        {
            std::lock_guard lock(mutex);
            state = ClipState::Failed;
        }
        applyOutput();
        failed.post(error);
    }

    bool full() const // under the lock
    {
        const bool soundFull = pcmFrames >= size_t(rate) * BufferedSound.count() / 1000;
        const bool picturesFull = input->videoIndex() < 0 || pictures.size() >= BufferedPictures;
        return pictures.size() >= MostPictures || (soundFull && picturesFull);
    }

    void decodeLoop()
    {
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        while (true) {
            std::optional<Microseconds> target;
            bool replay = false;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [&] {
                    return quit || seekTo || (drained && state == ClipState::Playing) || (!inputEnded && !full());
                });
                if (quit) {
                    break;
                }
                if (seekTo) {
                    target = std::exchange(seekTo, std::nullopt);
                } else if (drained) {
                    finish(lock);
                    continue;
                }
                replay = replaying;
            }
            if (target) {
                if (!moveTo(*target)) {
                    break;
                }
                continue;
            }
            if (replay) {
                replayNext();
                continue;
            }
            const int code = input->readPacket(packet);
            if (code < 0) {
                if (quit) {
                    break;
                }
                if (auto failure = input->readFailure(code)) {
                    fail(*failure);
                    break;
                }
                decodePacket(nullptr, frame);
                endOfInput();
                continue;
            }
            decodePacket(packet, frame);
            av_packet_unref(packet);
            if (undecodable > MostUndecodablePackets) {
                fail(media::mediaError(MediaError::Broken, QStringLiteral("the clip cannot be decoded")));
                break;
            }
        }
        av_frame_free(&frame);
        av_packet_free(&packet);
    }

    /// A stream goes back to its start by being opened again: a seek asks the server for a range, and a reply that
    /// comes compressed cannot be read from an offset. Elsewhere the input seeks. False once the clip has failed.
    bool moveTo(Microseconds target)
    {
        trimBefore = target;
        if (target > Microseconds(0) || source.url.isLocalFile()) {
            input->seek(target);
            return true;
        }
        auto opened = openInput();
        if (!opened) {
            fail(opened.error());
            return false;
        }
        input = std::move(opened).value();
        AVCodecContext* sound = input->audioDecoder();
        if (sound != nullptr && !openResampler(sound)) {
            fail(media::mediaError(MediaError::NoAudio, QStringLiteral("cannot convert the clip's sound")));
            return false;
        }
        return true;
    }

    void finish(std::unique_lock<std::mutex>& lock)
    {
        drained = false;
        state = ClipState::Finished;
        wantPlaying = false;
        lock.unlock();
        applyOutput();
        finished.post();
        lock.lock();
    }

    /// At the end of the input: another pass while loops remain, from memory when the clip fitted there.
    void endOfInput()
    {
        std::lock_guard lock(mutex);
        if (!cacheSealed && cacheable() && !cache.empty() && cacheStartsAtZero) {
            cacheSealed = true;
        } else if (!cacheSealed) {
            cache.clear();
            cacheBytes = 0;
        }
        if (loops >= 0 && loopIndex >= loops) {
            inputEnded = true;
            return;
        }
        ++loopIndex;
        trimBefore = Microseconds(0);
        if (cacheSealed) {
            replaying = true;
            replayAt = 0;
        } else {
            seekTo = Microseconds(0); // buffered sound of this pass stays and plays out
        }
    }

    bool cacheable() const { return input->videoIndex() < 0 && !cacheTooLarge; }

    void replayNext()
    {
        std::lock_guard lock(mutex);
        if (!replaying) {
            return; // a seek came in meanwhile
        }
        if (replayAt >= cache.size()) {
            replaying = false;
            endOfInputLocked();
            return;
        }
        Chunk chunk = cache[replayAt++];
        chunk.loop = loopIndex;
        pushChunk(std::move(chunk));
    }

    void endOfInputLocked()
    {
        const bool again = loops < 0 || loopIndex < loops;
        if (!again) {
            inputEnded = true;
            return;
        }
        ++loopIndex;
        replaying = true;
        replayAt = 0;
    }

    void pushChunk(Chunk chunk) // under the lock
    {
        pcmFrames += chunk.frames();
        pcm.push_back(std::move(chunk));
    }

    void decodePacket(const AVPacket* packet, AVFrame* frame)
    {
        AVCodecContext* decoders[] = {input->audioDecoder(), input->videoDecoder()};
        for (AVCodecContext* decoder : decoders) {
            if (decoder == nullptr) {
                continue;
            }
            const int index = decoder == input->audioDecoder() ? input->audioIndex() : input->videoIndex();
            if (packet != nullptr && packet->stream_index != index) {
                continue;
            }
            const int sent = avcodec_send_packet(decoder, packet);
            if (sent < 0 && sent != AVERROR_EOF) {
                ++undecodable;
                continue;
            }
            while (avcodec_receive_frame(decoder, frame) >= 0) {
                undecodable = 0;
                if (decoder == input->audioDecoder()) {
                    takeSound(frame);
                } else {
                    takePicture(frame);
                }
                av_frame_unref(frame);
            }
        }
    }

    void takeSound(const AVFrame* frame)
    {
        const Microseconds start = input->frameTime(frame, input->audioIndex()).value_or(nextSoundTime);
        Chunk chunk;
        const int room = swr_get_out_samples(resampler.context, frame->nb_samples);
        chunk.samples.resize(size_t(std::max(room, 0)) * OutputChannels);
        uint8_t* planes[1] = {reinterpret_cast<uint8_t*>(chunk.samples.data())};
        const int made = swr_convert(resampler.context, planes, room, const_cast<const uint8_t**>(frame->extended_data),
                                     frame->nb_samples);
        if (made <= 0) {
            return;
        }
        chunk.samples.resize(size_t(made) * OutputChannels);
        chunk.start = start;
        nextSoundTime = start + Microseconds(int64_t(made) * 1'000'000 / output->rate());
        queueSound(std::move(chunk));
    }

    void queueSound(Chunk chunk)
    {
        std::lock_guard lock(mutex);
        if (seekTo) {
            return; // stale: a seek came in meanwhile
        }
        const Microseconds end = chunk.start + Microseconds(int64_t(chunk.frames()) * 1'000'000 / rate);
        if (end <= trimBefore) {
            return;
        }
        if (chunk.start < trimBefore) {
            const size_t drop = size_t((trimBefore - chunk.start).count() * rate / 1'000'000);
            chunk.samples.erase(chunk.samples.begin(),
                                chunk.samples.begin() +
                                    std::ptrdiff_t(std::min(drop, chunk.frames()) * OutputChannels));
            chunk.start = trimBefore;
        }
        chunk.loop = loopIndex;
        if (!cacheSealed && cacheable()) {
            if (cache.empty()) {
                cacheStartsAtZero = chunk.start <= CacheStartTolerance;
            }
            cacheBytes += chunk.samples.size() * sizeof(int16_t);
            cache.push_back(chunk);
            if (cacheBytes > ReplayCacheBytes) {
                cacheTooLarge = true;
                cache.clear();
            }
        }
        pushChunk(std::move(chunk));
    }

    void takePicture(const AVFrame* frame)
    {
        const Microseconds time = input->frameTime(frame, input->videoIndex()).value_or(nextPictureTime);
        nextPictureTime = time + frameDuration;
        QSize size;
        bool wanted = false;
        {
            std::lock_guard lock(mutex);
            if (seekTo || time + frameDuration <= trimBefore) {
                return;
            }
            size = media::fitInside(videoSize, frameSize, true);
        }
        {
            std::lock_guard sinkLock(sinkMutex);
            wanted = sink != nullptr;
        }
        Picture picture{wanted ? converter.convert(frame, size) : QImage(), time, 0};
        std::lock_guard lock(mutex);
        if (seekTo) {
            return;
        }
        picture.loop = loopIndex;
        if (input->audioIndex() < 0) {
            // No sound: silence as long as the picture shows keeps the timeline running.
            Chunk silence;
            silence.samples.assign(size_t(frameDuration.count() * rate / 1'000'000) * OutputChannels, 0);
            silence.start = std::max(time, trimBefore);
            silence.loop = loopIndex;
            pushChunk(std::move(silence));
        }
        pictures.push_back(std::move(picture));
        wake.notify_all();
    }

    // ---- the presenter: pictures on time ----

    void present()
    {
        std::unique_lock lock(mutex);
        while (!quit) {
            if (state == ClipState::Ready && !posterShown && !pictures.empty()) {
                // Paused before playing or after a seek: show the picture that playing would start with.
                posterShown = true;
                Picture poster = pictures.front();
                lock.unlock();
                hand(poster);
                lock.lock();
                continue;
            }
            if (pictures.empty() || state != ClipState::Playing) {
                wake.wait_for(lock, LongestPresenterWait);
                continue;
            }
            const Microseconds now = clockNow();
            // Pictures of an earlier loop, or overtaken by the next one, are late: skip them.
            while (pictures.size() > 1 && (pictures.front().loop < loopsPlayed ||
                                           (pictures[1].loop == loopsPlayed && pictures[1].time <= now))) {
                pictures.pop_front();
            }
            Picture& next = pictures.front();
            if (next.loop > loopsPlayed || (next.loop == loopsPlayed && next.time > now)) {
                const auto wait = next.loop == loopsPlayed
                                      ? std::min<Microseconds>(next.time - now, LongestPresenterWait)
                                      : Microseconds(LongestPresenterWait);
                wake.wait_for(lock, wait);
                continue;
            }
            Picture due = std::move(next);
            pictures.pop_front();
            wake.notify_all();
            posterShown = true;
            lock.unlock();
            hand(due);
            lock.lock();
        }
    }

    void hand(const Picture& picture)
    {
        std::lock_guard sinkLock(sinkMutex);
        if (sink != nullptr && !picture.image.isNull()) {
            sink->present(picture.image, picture.time);
        }
    }

    const ClipSource source;
    const Kind kind;
    media::CallbackSlot<> prepared;
    media::CallbackSlot<> finished;
    media::CallbackSlot<Error> failed;

    mutable std::mutex mutex;
    std::condition_variable wake;
    std::atomic_bool quit{false};
    bool started = false;
    bool wantPlaying = false;
    std::optional<Microseconds> seekTo;
    ClipState state = ClipState::Idle;
    std::optional<Microseconds> duration;
    QSize videoSize;
    QSize frameSize;
    bool hasDevice = false;
    int loops = 0;
    float volume = 1.0f;
    int rate = DefaultRate;
    Microseconds pullSpan{0};      // the longest time between two pulls
    Microseconds outputLatency{0}; // how far the device plays behind what it has pulled
    bool pulledSinceSeek = false;
    Microseconds frameDuration = FallbackFrameDuration;

    // the timeline, shared with the output and the presenter
    std::deque<Chunk> pcm;
    size_t pcmFrames = 0;
    std::deque<Picture> pictures;
    bool posterShown = false; // a picture has been handed since the last seek
    bool inputEnded = false;
    bool drained = false;
    Microseconds position{0};
    Steady::time_point positionStamp = Steady::now();
    int loopsPlayed = 0;

    // the worker's own, read by others under the lock
    int loopIndex = 0;
    Microseconds trimBefore{0};
    Microseconds nextSoundTime{0};
    Microseconds nextPictureTime{0};
    int undecodable = 0;
    std::vector<Chunk> cache;
    size_t cacheBytes = 0;
    bool cacheStartsAtZero = false;
    bool cacheTooLarge = false;
    bool cacheSealed = false;
    bool replaying = false;
    size_t replayAt = 0;
    std::unique_ptr<media::MediaInput> input;
    Resampler resampler;
    media::FrameConverter converter;

    std::mutex outputMutex;
    std::unique_ptr<AudioOutput> output;

    std::mutex sinkMutex;
    FrameSink* sink = nullptr;

    std::thread worker;
    std::thread presenter;
};

ClipPlayer::ClipPlayer(ClipSource source, Kind kind) : engine_(std::make_shared<Engine>(std::move(source), kind)) {}

ClipPlayer::~ClipPlayer()
{
    engine_->prepared.cut();
    engine_->finished.cut();
    engine_->failed.cut();
    engine_->shutdown();
}

Connection ClipPlayer::onPrepared(std::function<void()> callback)
{
    return engine_->prepared.connect(std::move(callback));
}

Connection ClipPlayer::onFinished(std::function<void()> callback)
{
    return engine_->finished.connect(std::move(callback));
}

Connection ClipPlayer::onFailed(std::function<void(const Error&)> callback)
{
    return engine_->failed.connect(std::move(callback));
}

void ClipPlayer::prepare()
{
    engine_->start();
}

void ClipPlayer::play()
{
    engine_->start();
    engine_->setPlaying(true, false);
}

void ClipPlayer::pause()
{
    engine_->setPlaying(false, false);
}

void ClipPlayer::stop()
{
    engine_->setPlaying(false, true);
}

void ClipPlayer::seek(Microseconds position)
{
    {
        std::lock_guard lock(engine_->mutex);
        if (engine_->state == ClipState::Failed) {
            return;
        }
        engine_->requestSeek(position);
    }
    engine_->wake.notify_all();
}

void ClipPlayer::setLoops(int loops)
{
    std::lock_guard lock(engine_->mutex);
    engine_->loops = loops;
}

int ClipPlayer::loops() const
{
    std::lock_guard lock(engine_->mutex);
    return engine_->loops;
}

int ClipPlayer::loopsPlayed() const
{
    std::lock_guard lock(engine_->mutex);
    return engine_->loopsPlayed;
}

void ClipPlayer::setVolume(float volume)
{
    std::lock_guard lock(engine_->mutex);
    engine_->volume = std::clamp(volume, 0.0f, 1.0f);
}

float ClipPlayer::volume() const
{
    std::lock_guard lock(engine_->mutex);
    return engine_->volume;
}

ClipState ClipPlayer::state() const
{
    std::lock_guard lock(engine_->mutex);
    return engine_->state;
}

std::optional<ClipPlayer::Microseconds> ClipPlayer::duration() const
{
    std::lock_guard lock(engine_->mutex);
    return engine_->duration;
}

ClipPlayer::Microseconds ClipPlayer::currentTime() const
{
    std::lock_guard lock(engine_->mutex);
    return engine_->clockNow();
}

bool ClipPlayer::hasSoundDevice() const
{
    std::lock_guard lock(engine_->mutex);
    return engine_->hasDevice;
}

AudioClipPlayer::AudioClipPlayer(ClipSource source) : ClipPlayer(std::move(source), Kind::Audio) {}

VideoClipPlayer::VideoClipPlayer(ClipSource source) : ClipPlayer(std::move(source), Kind::Video) {}

void VideoClipPlayer::setFrameSink(FrameSink* sink)
{
    std::lock_guard sinkLock(engine_->sinkMutex);
    engine_->sink = sink;
}

void VideoClipPlayer::setFrameSize(QSize size)
{
    std::lock_guard lock(engine_->mutex);
    engine_->frameSize = size;
}

QSize VideoClipPlayer::videoSize() const
{
    std::lock_guard lock(engine_->mutex);
    return engine_->videoSize;
}

} // namespace platform
