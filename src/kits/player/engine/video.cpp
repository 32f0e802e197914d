// The video path: decode thread, picture queue, display tick and refresh, and the subtitle decode thread.
#include "kits/player/engine/engine_log.h"
#include "kits/player/engine/engine_settings.h"
#include "kits/player/engine/engine_state.h"
#include "kits/player/engine/subtitles.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace player::engine {

namespace {

constexpr int TickMs = 5;
/// The longest the display refresh waits while pictures are shown and nothing is due: a safety net, since what makes
/// a picture due wakes it.
constexpr std::chrono::milliseconds IdleTickLimit{100};
constexpr double NoSyncThreshold = 10.0;
constexpr double MinSyncThreshold = 0.01;
constexpr int64_t QualityReportPeriodUs = 2'000'000;
constexpr int64_t NoAudioPositionPeriodUs = 350'001;
constexpr int PicturePadding = 64;

bool lateDropAllowed(const EngineSession& is)
{
    const int frameDrop = settings().frameDrop;
    return frameDrop > 0 || (frameDrop != 0 && is.hasAudio);
}

/// The engine's pictures have an even width, so that the two chroma halves of a row never overlap.
int evenWidth(int width)
{
    return (width + 1) & ~1;
}

size_t bufferBytes(const Picture& picture)
{
    return Picture::bufferSize(picture.width, picture.height) + PicturePadding;
}

void allocateBuffer(PictureQueue& pq, Picture& picture, int width, int height, int format)
{
    picture.width = evenWidth(width);
    picture.height = height;
    picture.format = format;
    picture.frame.reset();
    picture.frame = pq.pool.take(bufferBytes(picture));
    picture.handedOut = false;
    // Black in YUV: no light, chroma at the middle.
    FrameBuffer& pixels = *picture.frame;
    const auto chroma = pixels.begin() + static_cast<long>(size_t(picture.width) * height);
    std::fill(pixels.begin(), chroma, 0);
    std::fill(chroma, pixels.end(), 128);
    picture.reallocate = false;
}

/// Gives the picture a buffer that nobody else holds before it is written again: the caller may still show the
/// one it was handed. The old pixels come along when `keep` is set.
void takeOwnBuffer(PictureQueue& pq, Picture& picture, bool keep)
{
    if (!picture.handedOut) {
        return;
    }
    std::shared_ptr<FrameBuffer> shown = std::move(picture.frame);
    picture.frame = pq.pool.take(shown->size());
    if (keep) {
        std::copy(shown->begin(), shown->end(), picture.frame->begin());
    }
    picture.handedOut = false;
}

void applyQualityLevel(EngineSession& is)
{
    AVCodecContext* decoder = is.video.decoder;
    switch (is.quality.level) {
    case 0:
        decoder->skip_loop_filter = AVDISCARD_DEFAULT;
        decoder->skip_frame = AVDISCARD_DEFAULT;
        break;
    case 1:
        decoder->skip_loop_filter = AVDISCARD_BIDIR;
        decoder->skip_frame = AVDISCARD_NONE;
        break;
    case 2:
        decoder->skip_loop_filter = AVDISCARD_ALL;
        decoder->skip_frame = AVDISCARD_NONE;
        break;
    case 3:
        decoder->skip_loop_filter = AVDISCARD_ALL;
        break;
    default:
        decoder->skip_loop_filter = AVDISCARD_ALL;
        decoder->skip_frame = AVDISCARD_NONREF;
        break;
    }
}

void qualityControl(EngineSession& is, double timestamp)
{
    QualityControl& q = is.quality;
    const float v = static_cast<float>(timestamp);
    const float m = static_cast<float>(is.masterClock());
    if (q.previousSet) {
        const float dv = v - q.previousVideo;
        const float dm = m - q.previousMaster;
        if (std::fabs(dv) < 10 && std::fabs(dm) < 10 && dv >= 0 && dm >= 0) {
            q.videoSum += dv;
            q.masterSum += dm;
            if (q.samples == QualityControl::Window) {
                q.videoSum -= q.videoRing[q.ringIndex];
                q.masterSum -= q.masterRing[q.ringIndex];
            }
            q.videoRing[q.ringIndex] = dv;
            q.masterRing[q.ringIndex] = dm;
            q.samples = std::min(q.samples + 1, QualityControl::Window);
            q.ringIndex = (q.ringIndex + 1) % QualityControl::Window;
        }
        if (q.samples >= 6) {
            const float ratio = q.masterSum > 0 ? q.videoSum / q.masterSum : 1.0f;
            if (ratio <= 0.9f) {
                ++q.slowStreak;
                q.goodStreak = 0;
            } else {
                ++q.goodStreak;
                q.slowStreak = 0;
            }
            const float d = v - m;
            if (q.slowStreak > 4 && d < -0.05f) {
                ++q.level;
                if (q.slowStreak > 12) {
                    q.slowStreak = 0;
                }
            }
            if (q.goodStreak + 2 * q.level > 10) {
                q.goodStreak = 0;
                q.slowStreak = 0;
                if (std::fabs(d) < 0.1f || d > 0) {
                    --q.level;
                }
            }
            q.level = std::clamp(q.level, 0, 4);
            const int64_t cache = settings().cacheSize;
            const int audioPackets = is.audioq.count();
            const int videoPackets = is.videoq.count();
            if (q.level == 4 && audioPackets < 5 && audioPackets * 10 < videoPackets &&
                is.videoq.size() > cache * 4 / 5) {
                q.level = 5;
            }
            if (is.hasAudio) {
                if (q.level == 5) {
                    is.audioSkip = true;
                }
                const bool keep = audioPackets < 101 && is.videoq.size() >= cache / 3 && !state().endOfFile;
                if (!keep) {
                    is.audioSkip = false;
                }
            }
            applyQualityLevel(is);
        }
    }
    q.previousVideo = v;
    q.previousMaster = m;
    q.previousSet = true;
}

class VideoDecoder {
public:
    explicit VideoDecoder(EngineSession* is) : is_(is), frame_(av_frame_alloc()) {}
    ~VideoDecoder() { av_frame_free(&frame_); }
    void run();

private:
    bool allocatePictures();
    void flush();
    bool handleFrame(int64_t packetPos);
    bool queuePicture(double pts, double duration, int64_t pos);

    EngineSession* is_;
    AVFrame* frame_;
    bool drained_ = false;
    bool flushSeen_ = false;
};

bool VideoDecoder::allocatePictures()
{
    EngineSession& is = *is_;
    PictureQueue& pq = is.pictq;
    for (int i = 0; i < PictureQueue::Size; ++i) {
        std::unique_lock lock(pq.mutex);
        if (pq.pictures[i].frame) {
            continue;
        }
        pq.pictures[i].allocated = false;
        pq.writeIndex = i; // the event loop allocates the picture at the write index
        lock.unlock();
        postEvent(Command::AllocPicture, &is);
        lock.lock();
        pq.changed.wait(lock, [&] { return pq.pictures[i].allocated || is.videoq.aborted(); });
        if (is.videoq.aborted()) {
            return false;
        }
    }
    std::lock_guard lock(pq.mutex);
    pq.writeIndex = 0;
    return true;
}

void VideoDecoder::flush()
{
    EngineSession& is = *is_;
    avcodec_flush_buffers(is.video.decoder);
    drained_ = false;
    flushSeen_ = true;
    {
        std::unique_lock lock(is.pictq.mutex);
        for (auto& picture : is.pictq.pictures) {
            picture.skip = true;
        }
        wakeDisplay(is);
        is.pictq.changed.wait(lock, [&] { return is.pictq.size == 0 || is.videoq.aborted(); });
        VideoState& v = is.video;
        v.frameLastDroppedPos = -1;
        v.frameLastPtsSet = false;
        v.frameLastDuration = 0;
        v.frameTimer = nowSeconds();
        v.frameLastDroppedPtsSet = false;
        v.consecutiveEarlyDrops = 0;
    }
    is.audioSkip = false;
    is.quality.reset();
}

bool VideoDecoder::handleFrame(int64_t packetPos)
{
    EngineSession& is = *is_;
    VideoState& v = is.video;
    const int reorder = settings().decoderReorderPts;
    int64_t timestamp = reorder == -1 ? frame_->best_effort_timestamp : reorder == 1 ? frame_->pts : frame_->pkt_dts;
    if (timestamp == AV_NOPTS_VALUE) {
        timestamp = 0;
    }
    ++v.decodedFrames;
    const double timeBase = av_q2d(is.videoStream->time_base);
    int result = 1;
    const bool controlled = !is.masterIsVideo() && lateDropAllowed(is);
    if (controlled) {
        std::lock_guard lock(is.pictq.mutex);
        if (v.frameLastPtsSet && timestamp) {
            const double clockDiff = is.videoClock() - is.masterClock();
            const double dpts = timestamp * timeBase;
            const double ptsDiff = dpts - v.frameLastPts;
            if (std::fabs(clockDiff) < NoSyncThreshold && ptsDiff > 0 && ptsDiff < NoSyncThreshold &&
                v.consecutiveEarlyDrops <= 1 && clockDiff + ptsDiff - v.frameLastFilterDelay < 0) {
                v.frameLastDroppedPos = packetPos;
                v.frameLastDroppedPts = dpts;
                v.frameLastDroppedPtsSet = true;
                ++v.framesDroppedEarly;
                ++v.consecutiveEarlyDrops;
                result = 0;
            }
        }
        if (!result) {
            wakeDisplay(is);
        }
        if (result) {
            v.frameLastReturnedTime = nowSeconds();
            v.consecutiveEarlyDrops = 0;
        }
    }
    if (controlled) {
        qualityControl(is, timestamp * timeBase);
    }
    if (!is.hasAudio && flushSeen_) {
        reportSeekCompletionIfDue();
        is.seekTarget = -1.0;
    }
    flushSeen_ = false;
    CORE_LOG(Verbose, "decode_picture ret=%d\n", result);
    if (result == 1) {
        double filterDelay = nowSeconds() - v.frameLastReturnedTime;
        v.frameLastFilterDelay = std::fabs(filterDelay) < 1.0 ? filterDelay : 0;
        double pts = timestamp * timeBase;
        if (pts == 0) {
            pts = v.clock;
        } else {
            v.clock = pts;
        }
        const AVRational rate = av_guess_frame_rate(is.ic, is.videoStream, frame_);
        const double frameTime = rate.num && rate.den ? av_q2d(AVRational{rate.den, rate.num}) : 0.04;
        const double delay = frameTime + frame_->repeat_pict * 0.5 * frameTime;
        v.clock = v.clock + delay;
        if (!queuePicture(pts, delay, frame_->pkt_pos)) {
            return false;
        }
        if (is.step) {
            is.flipPause();
            CORE_LOG(Info, "video thread stream toggle pause: paused=%d\n", is.paused ? 1 : 0);
        }
    }
    if (is.hasAudio) {
        const int64_t now = nowMicros();
        if (!is.quality.lastReport || now - is.quality.lastReport > QualityReportPeriodUs) {
            is.quality.lastReport = now;
            report(Report::QualityLevel, is.quality.level);
            report(Report::AvSyncDiff,
                   static_cast<int32_t>((is.quality.previousMaster - is.quality.previousVideo) * 1000));
        }
    }
    return true;
}

bool VideoDecoder::queuePicture(double pts, double duration, int64_t pos)
{
    EngineSession& is = *is_;
    PictureQueue& pq = is.pictq;
    std::unique_lock lock(pq.mutex);
    pq.changed.wait(lock, [&] { return pq.size < PictureQueue::Size || is.videoq.aborted(); });
    if (is.videoq.aborted()) {
        return false;
    }
    Picture& picture = pq.pictures[pq.writeIndex];
    lock.unlock();
    picture.duration = duration;
    const int width = frame_->width;
    const int height = frame_->height;
    if (!picture.frame || picture.reallocate || picture.width != evenWidth(width) || picture.height != height) {
        if (width <= 0 || height <= 0) {
            std::fprintf(stderr,
                         "Error: the video system does not support an image\nsize of %dx%d pixels. Try using "
                         "-lowres or -vf \"scale=w:h\"\nto reduce the image size.\n",
                         width, height);
            CORE_LOG(Error, "overlay");
            postErrorExit(ExitCode::NoSurface);
            return false;
        }
        allocateBuffer(pq, picture, width, height, frame_->format);
        picture.allocated = true;
    } else {
        takeOwnBuffer(pq, picture, false);
    }
    VideoState& v = is.video;
    v.scaler = sws_getCachedContext(v.scaler, width, height, static_cast<AVPixelFormat>(frame_->format), picture.width,
                                    picture.height, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!v.scaler) {
        av_log(nullptr, AV_LOG_FATAL, "Cannot initialize the conversion context\n");
        return false;
    }
    const int w = picture.width;
    uint8_t* base = picture.pixels();
    uint8_t* planes[4] = {base, base + size_t(w) * height + w / 2, base + size_t(w) * height, nullptr};
    int strides[4] = {w, w, w, 0};
    sws_scale(v.scaler, frame_->data, frame_->linesize, 0, height, planes, strides);
    picture.pts = pts;
    picture.pos = pos;
    picture.skip = false;
    lock.lock();
    pq.writeIndex = (pq.writeIndex + 1) % PictureQueue::Size;
    // A picture queued behind another changes nothing until that one is shown, and the refresh that shows it
    // finds this one; only a picture in an empty queue wakes the display.
    const bool first = pq.size++ == 0;
    lock.unlock();
    if (first) {
        wakeDisplay(is);
    }
    return true;
}

void VideoDecoder::run()
{
    EngineSession& is = *is_;
    if (!allocatePictures()) {
        CORE_LOG(Info, "video_thread exit\n");
        return;
    }
    while (!is.abortRequest) {
        QueuedPacket entry;
        if (!is.videoq.get(entry)) {
            break;
        }
        if (entry.flush) {
            flush();
            continue;
        }
        int64_t pos = -1;
        if (entry.empty()) {
            // The first end of file drains the decoder (frame threads hold pictures back); repeats are ignored.
            if (drained_) {
                PacketQueue::release(entry);
                continue;
            }
            avcodec_send_packet(is.video.decoder, nullptr);
            drained_ = true;
        } else {
            if (drained_) {
                avcodec_flush_buffers(is.video.decoder);
                drained_ = false;
            }
            pos = entry.packet->pos;
            avcodec_send_packet(is.video.decoder, entry.packet);
        }
        PacketQueue::release(entry);
        bool running = true;
        while (running && avcodec_receive_frame(is.video.decoder, frame_) == 0) {
            running = handleFrame(pos);
            av_frame_unref(frame_);
        }
        if (!running) {
            break;
        }
        postSourceState(is, is.videoq);
    }
    CORE_LOG(Info, "video_thread exit\n");
}

void showPicture(EngineSession& is)
{
    PictureQueue& pq = is.pictq;
    Picture& picture = pq.pictures[pq.readIndex];
    if (!picture.frame) {
        return;
    }
    // A picture shown again (paused, or forced) gets its subtitles in a copy: the caller may be drawing the first.
    if (subtitles::externalLoaded() && subtitles::externalWanted() && subtitles::visible()) {
        // With sound the smooth audio clock times the file; without it the picture's own time does.
        if (is.hasAudio) {
            picture.pts = is.audio.monoCurrentPts;
        }
        takeOwnBuffer(pq, picture, true);
        subtitles::renderInto(picture, static_cast<int64_t>(picture.pts * 1000));
    } else if (is.subtitleStream) {
        SubtitleQueue& sq = is.subpq;
        std::lock_guard lock(sq.mutex);
        if (sq.size > 0) {
            SubtitleEntry& entry = sq.entries[sq.readIndex];
            if (entry.subtitle && entry.subtitle->format != 0) {
                if (subtitles::fontPresent() && subtitles::visible()) {
                    takeOwnBuffer(pq, picture, true);
                    subtitles::renderInto(picture, static_cast<int64_t>(picture.pts * 1000));
                }
            } else if (entry.subtitle && entry.pts + entry.subtitle->start_display_time / 1000.0 <= picture.pts) {
                takeOwnBuffer(pq, picture, true);
                subtitles::blendBitmap(picture, *entry.subtitle);
            }
        }
    }
    const CountedFrame shown = picture.frame;
    picture.handedOut = true;
    TextureRecord record{state().target, picture.width, picture.height, 0, shown->data(), &shown};
    reportRecord(Report::UpdateTexture, -1, &record);
}

void dropExpiredSubtitles(EngineSession& is)
{
    SubtitleQueue& sq = is.subpq;
    std::lock_guard lock(sq.mutex);
    if (sq.streamChanged) {
        while (sq.size > 0) {
            sq.entries[sq.readIndex].subtitle.reset();
            sq.readIndex = (sq.readIndex + 1) % SubtitleQueue::Size;
            --sq.size;
        }
        sq.streamChanged = false;
        sq.changed.notify_all();
        return;
    }
    if (sq.size == 0) {
        return;
    }
    SubtitleEntry& first = sq.entries[sq.readIndex];
    const double now = is.video.currentPts;
    bool expired = first.subtitle && now > first.pts + first.subtitle->end_display_time / 1000.0;
    if (sq.size > 1) {
        SubtitleEntry& next = sq.entries[(sq.readIndex + 1) % SubtitleQueue::Size];
        expired = expired || (next.subtitle && now > next.pts + next.subtitle->start_display_time / 1000.0);
    }
    if (expired) {
        first.subtitle.reset();
        sq.readIndex = (sq.readIndex + 1) % SubtitleQueue::Size;
        --sq.size;
        sq.changed.notify_all();
    }
}

void advancePicture(PictureQueue& pq)
{
    std::lock_guard lock(pq.mutex);
    pq.readIndex = (pq.readIndex + 1) % PictureQueue::Size;
    --pq.size;
    pq.changed.notify_all();
}

} // namespace

void QualityControl::reset()
{
    *this = QualityControl{};
}

void videoThreadMain(EngineSession* session)
{
    VideoDecoder decoder(session);
    decoder.run();
}

namespace {

std::chrono::steady_clock::time_point steadyAt(double seconds)
{
    const auto ahead = std::chrono::duration<double>(seconds - nowSeconds());
    return std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(ahead);
}

/// Whether a refresh may be posted now: none is pending, and the session plays or a refresh is forced.
bool refreshWanted(const EngineSession& is)
{
    return !is.refreshPending && (!is.paused || is.forceRefresh);
}

/// Whether the event loop times the display refresh itself: while pictures are shown. The tick thread times it for
/// the sound's display modes and for sessions without pictures.
bool timedByEventLoop(const EngineSession& is)
{
    return is.refreshSchedule.open && is.hasVideo && !(is.hasAudio && is.showMode != ShowMode::Video);
}

/// The tick's wait while the event loop times the refresh: until the display mode changes or the session ends.
void waitWhileTimedByEventLoop(EngineSession& is)
{
    RefreshSchedule& schedule = is.refreshSchedule;
    std::unique_lock lock(schedule.mutex);
    schedule.changed.wait_for(lock, IdleTickLimit, [&] { return is.abortRequest || !timedByEventLoop(is); });
}

/// Posts a refresh when one is wanted; the refresh sets the next due time itself.
void postRefreshIfWanted(EngineSession& is)
{
    if (!refreshWanted(is)) {
        return;
    }
    {
        std::lock_guard lock(is.refreshSchedule.mutex);
        is.refreshSchedule.due.reset();
        is.refreshSchedule.woken = false;
    }
    is.refreshPending = true;
    postEvent(Command::RefreshVideo, &is);
}

/// Notes when the refresh should next run (none: when something wakes it); a tick that times it is told.
void scheduleRefresh(EngineSession& is, std::optional<double> due)
{
    std::lock_guard lock(is.refreshSchedule.mutex);
    is.refreshSchedule.due = due;
    if (!timedByEventLoop(is)) {
        is.refreshSchedule.changed.notify_all();
    }
}

} // namespace

void wakeDisplay(EngineSession& is)
{
    bool eventLoop = false;
    {
        std::lock_guard lock(is.refreshSchedule.mutex);
        is.refreshSchedule.woken = true;
        eventLoop = timedByEventLoop(is);
        if (!eventLoop) {
            is.refreshSchedule.changed.notify_all();
        }
    }
    if (eventLoop) {
        wakeEventLoop();
    }
}

void wakeSleepers(EngineSession& is)
{
    wakeDisplay(is);
    {
        std::lock_guard lock(is.refreshSchedule.mutex);
        is.refreshSchedule.changed.notify_all(); // the tick's own wait
    }
    is.readerRoom.notify();
}

std::chrono::microseconds refreshIfDue(EngineSession& is, std::chrono::microseconds longest)
{
    using std::chrono::steady_clock;
    if (!timedByEventLoop(is)) {
        return longest;
    }
    RefreshSchedule& schedule = is.refreshSchedule;
    const auto dueAt = [&]() -> std::optional<steady_clock::time_point> {
        std::optional<steady_clock::time_point> at;
        if (refreshWanted(is)) {
            at = schedule.lastRun + IdleTickLimit;
            if (schedule.due) {
                at = std::min(*at, steadyAt(*schedule.due));
            }
        }
        return at;
    };
    bool run = false;
    {
        std::lock_guard lock(schedule.mutex);
        const auto at = dueAt();
        run = at && (schedule.woken || steady_clock::now() >= *at);
        if (run) {
            schedule.due.reset();
            schedule.woken = false;
            schedule.lastRun = steady_clock::now();
        }
    }
    if (run) {
        is.refreshPending = true;
        displayRefresh(&is);
    }
    std::lock_guard lock(schedule.mutex);
    const auto at = dueAt();
    if (schedule.woken && at) {
        return std::chrono::microseconds(0);
    }
    const auto wait = at ? std::chrono::duration_cast<std::chrono::microseconds>(*at - steady_clock::now()) : longest;
    return std::clamp(wait, std::chrono::microseconds(0), longest);
}

void displayTickMain(EngineSession* is)
{
    while (!is->abortRequest) {
        if (timedByEventLoop(*is)) {
            waitWhileTimedByEventLoop(*is);
            continue;
        }
        postRefreshIfWanted(*is);
        const bool audioDisplay = is->hasAudio && is->showMode != ShowMode::Video;
        std::this_thread::sleep_for(std::chrono::milliseconds(audioDisplay ? settings().rdftSpeedMs : TickMs));
    }
    CORE_LOG(Info, "reftesh_thread exit\n");
}

bool openSurface(EngineSession* is)
{
    CORE_LOG(Info, "open_surface: start\n");
    if (!is) {
        CORE_LOG(Info, "open_surface err,is is null");
        return false;
    }
    EngineState& g = state();
    if (g.surfaceOpen) {
        return true;
    }
    g.surfaceOpen = true;
    g.surfaceWidth = 0;
    g.surfaceHeight = 0;
    is->refreshSchedule.open = true;
    is->tickThread = std::thread(displayTickMain, is);
    postEvent(Command::PlayerPrepare, is);
    CORE_LOG(Info, "open_surface: end, return\n");
    return true;
}

void allocatePicture(EngineSession& is)
{
    PictureQueue& pq = is.pictq;
    AVCodecContext* decoder = is.video.decoder;
    if (!decoder) {
        return;
    }
    std::lock_guard lock(pq.mutex);
    Picture& picture = pq.pictures[pq.writeIndex];
    if (decoder->width <= 0 || decoder->height <= 0) {
        std::fprintf(stderr,
                     "Error: the video system does not support an image\nsize of %dx%d pixels. Try using -lowres or "
                     "-vf \"scale=w:h\"\nto reduce the image size.\n",
                     decoder->width, decoder->height);
        CORE_LOG(Error, "overlay");
        postErrorExit(ExitCode::NoSurface);
        return;
    }
    allocateBuffer(pq, picture, decoder->width, decoder->height, decoder->pix_fmt);
    picture.allocated = true;
    pq.changed.notify_all();
}

namespace {

/// How long the picture waits after the one shown before it: the time between their timestamps (the last such time
/// when theirs is out of range), none or twice that when the video is behind or ahead of the master clock.
double delayBefore(EngineSession& is, const Picture& picture)
{
    VideoState& v = is.video;
    const double lastDuration = picture.pts - v.frameLastPts;
    if (v.frameLastPtsSet && lastDuration > 0 && lastDuration < 10) {
        v.frameLastDuration = lastDuration;
    }
    double delay = v.frameLastDuration;
    if (!is.masterIsVideo()) {
        const double diff = is.videoClock() - is.masterClock();
        const double threshold = std::max(delay, MinSyncThreshold);
        if (std::fabs(diff) < NoSyncThreshold) {
            if (diff <= -threshold) {
                delay = 0;
            } else if (diff >= threshold) {
                delay *= 2;
            }
        }
    }
    return delay;
}

/// When the picture after the one just shown is due: exactly when it is queued already (a picture marked for
/// dropping at once), else about one picture later, and the decoder wakes the display when it queues it.
double nextPictureDue(EngineSession& is)
{
    PictureQueue& pq = is.pictq;
    VideoState& v = is.video;
    bool queued = false;
    bool skip = false;
    {
        std::lock_guard lock(pq.mutex);
        queued = pq.size > 0;
        skip = queued && pq.pictures[pq.readIndex].skip;
    }
    if (!queued) {
        return v.frameTimer + v.frameLastDuration;
    }
    if (skip) {
        return nowSeconds();
    }
    return v.frameTimer + delayBefore(is, pq.pictures[pq.readIndex]);
}

} // namespace

void displayRefresh(EngineSession* is)
{
    // When the next refresh is due: the next picture's time, or the next position report's; none while there is
    // nothing to show until something wakes the tick.
    std::optional<double> due;
    const auto dueBy = [&](double seconds) { due = due ? std::min(*due, seconds) : seconds; };
    const auto finish = [&] {
        is->forceRefresh = false;
        is->refreshPending = false;
        scheduleRefresh(*is, due);
    };
    if (!is) {
        CORE_LOG(Info, "display_refresh: is is null");
        return;
    }
    if (is->paused && !is->forceRefresh) {
        CORE_LOG(Verbose, "display_refresh: paused=%d", 1);
        finish();
        return;
    }
    VideoState& v = is->video;
    const int64_t now = nowMicros();
    if (!is->hasAudio && is->hasVideo && now - is->lastPositionReport >= NoAudioPositionPeriodUs) {
        const double duration = std::trunc(is->durationSeconds());
        PositionRecord record{state().target, 0.0, duration};
        record.position = duration < 1 ? 0.0 : (is->accuratePosition ? is->masterClock() : is->displayClock());
        reportRecord(Report::PositionInfo, -1, &record);
        is->lastPositionReport = now;
    }
    if (!is->hasAudio && is->hasVideo) {
        dueBy((is->lastPositionReport + NoAudioPositionPeriodUs) / 1e6);
    }
    PictureQueue& pq = is->pictq;
    if (is->hasVideo) {
        for (;;) {
            int size;
            bool skip = false; // a flush marks the queued pictures from the decoder's thread
            {
                std::lock_guard lock(pq.mutex);
                size = pq.size;
                skip = size > 0 && pq.pictures[pq.readIndex].skip;
            }
            if (size == 0) {
                std::lock_guard lock(pq.mutex);
                if (v.frameLastDroppedPtsSet && (!v.frameLastPtsSet || v.frameLastDroppedPts > v.frameLastPts)) {
                    v.currentPts = v.frameLastDroppedPts;
                    v.currentPos = v.frameLastDroppedPos;
                    v.frameLastDroppedPtsSet = false;
                }
                break;
            }
            Picture& picture = pq.pictures[pq.readIndex];
            if (skip) {
                advancePicture(pq);
                continue;
            }
            const double delay = delayBefore(*is, picture);
            const double seconds = nowSeconds();
            if (seconds < v.frameTimer + delay && !is->forceRefresh) {
                dueBy(v.frameTimer + delay);
                break;
            }
            if (delay > 0) {
                v.frameTimer = v.frameTimer + delay * std::max(1.0, std::floor((seconds - v.frameTimer) / delay));
            }
            {
                std::lock_guard lock(pq.mutex);
                v.currentPts = picture.pts;
                v.currentPtsDrift = picture.pts - seconds;
                v.currentPos = picture.pos;
                v.frameLastPts = picture.pts;
                v.frameLastPtsSet = true;
            }
            double nextDuration = picture.duration;
            if (size > 1) {
                const Picture& next = pq.pictures[(pq.readIndex + 1) % PictureQueue::Size];
                nextDuration = next.pts - picture.pts;
            }
            if (lateDropAllowed(*is) && seconds > v.frameTimer + nextDuration && size > 1) {
                ++v.framesDroppedLate;
                advancePicture(pq);
                continue;
            }
            if (is->subtitleStream) {
                dropExpiredSubtitles(*is);
            }
            if (!settings().displayDisabled) {
                showPicture(*is);
            }
            if (!is->paused) {
                advancePicture(pq);
                dueBy(nextPictureDue(*is));
            }
            break;
        }
    }
    finish();
}

void subtitleThreadMain(EngineSession* session)
{
    EngineSession& is = *session;
    SubtitleQueue& sq = is.subpq;
    AVCodecContext* decoder = is.subtitleDecoder;
    const AVRational milliseconds{1, 1000};
    for (;;) {
        while (is.paused && !is.subtitleq.aborted()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        QueuedPacket entry;
        if (!is.subtitleq.get(entry)) {
            break;
        }
        if (entry.flush) {
            avcodec_flush_buffers(decoder);
            continue;
        }
        std::unique_lock lock(sq.mutex);
        sq.changed.wait(lock, [&] { return sq.size < SubtitleQueue::Size || sq.stop; });
        if (sq.stop) {
            PacketQueue::release(entry);
            break;
        }
        lock.unlock();
        AVPacket* packet = entry.packet;
        const AVRational base = is.subtitleStream->time_base;
        const double pts = packet->pts != AV_NOPTS_VALUE ? packet->pts * av_q2d(base) : 0;
        auto* subtitle = new AVSubtitle{};
        int got = 0;
        if (avcodec_decode_subtitle2(decoder, subtitle, &got, packet) >= 0 && got) {
            if (subtitle->format == 0) {
                subtitles::convertPalette(*subtitle);
            } else if (subtitles::fontPresent()) {
                const int64_t start = static_cast<int64_t>(pts * 1000) + subtitle->start_display_time;
                int64_t duration = static_cast<int64_t>(subtitle->end_display_time) - subtitle->start_display_time;
                if (subtitle->end_display_time == UINT32_MAX || duration <= 0) {
                    duration = packet->duration > 0 ? av_rescale_q(packet->duration, base, milliseconds) : 5000;
                }
                for (unsigned i = 0; i < subtitle->num_rects; ++i) {
                    if (subtitle->rects[i]->ass) {
                        subtitles::addEvent(subtitle->rects[i]->ass, start, duration);
                    }
                }
            }
            lock.lock();
            SubtitleEntry& slot = sq.entries[sq.writeIndex];
            slot.pts = pts;
            slot.subtitle = std::unique_ptr<AVSubtitle, void (*)(AVSubtitle*)>(subtitle, [](AVSubtitle* s) {
                avsubtitle_free(s);
                delete s;
            });
            sq.writeIndex = (sq.writeIndex + 1) % SubtitleQueue::Size;
            ++sq.size;
            lock.unlock();
        } else {
            delete subtitle;
        }
        PacketQueue::release(entry);
    }
}

} // namespace player::engine
