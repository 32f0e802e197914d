// The read thread: opens the input and its streams, reads packets into the queues, seeks, and runs buffering.
#include "kits/player/engine/engine_log.h"
#include "kits/player/engine/engine_options.h"
#include "kits/player/engine/engine_settings.h"
#include "kits/player/engine/engine_state.h"
#include "kits/player/engine/subtitles.h"
#include "kits/player/input/media_source.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avstring.h>
#include <libavutil/channel_layout.h>
}

namespace player::engine {

namespace {

constexpr int OpenAttempts = 3;
constexpr int FatalOpenError = -500;
constexpr int EndOfFileReadsBeforeFlag = 4;
constexpr int64_t SpeedWindowUs = 1'000'999;
constexpr int64_t LoadedRangePeriodUs = 500'000;
constexpr int BufferingThreshold = 128;
constexpr int LocalPacketsEnough = 5;
/// The longest the read thread sleeps on full queues without a signal: a safety net, since every change it waits for
/// signals it.
constexpr std::chrono::milliseconds FullQueuesLongestWait{100};
constexpr int NetworkPacketsEnough = 1500;

void sleepMs(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

int interruptCheck(void* opaque)
{
    return static_cast<EngineSession*>(opaque)->abortRequest ? 1 : 0;
}

bool isLocal()
{
    return !state().networkSource;
}

/// The main stream's queue: audio when there is one, else video.
PacketQueue& mainQueue(EngineSession& is)
{
    return is.audioStream ? is.audioq : is.videoq;
}

int percentOf(int packets)
{
    return std::min(100, packets * 100 / BufferingThreshold);
}

class Reader {
public:
    explicit Reader(EngineSession* is) : is_(is) {}
    void run();

private:
    int open();
    void readLoop();
    bool shouldRead(uint64_t seen);
    void carryOutSeek();
    void handleEndOfFileRead(int error);
    void loadedRangeReport();
    void measureSpeed(int size);
    void end(int code);

    EngineSession* is_;
    AVIOInterruptCB interrupt_{interruptCheck, nullptr};
    int64_t windowStart_ = 0;
    int64_t windowBytes_ = 0;
    int64_t lastLoadedReport_ = 0;
};

void Reader::run()
{
    interrupt_.opaque = is_;
    const int code = open();
    if (code != 0) {
        end(code);
        return;
    }
    readLoop();
    end(0);
}

// The components and the input stay open: the event loop may still ask them (sizes, reports, a seek) until it
// has handled the quit, and the teardown closes them once this thread has ended.
void Reader::end(int code)
{
    EngineSession& is = *is_;
    if (is.abortRequest) {
        CORE_LOG(Info, "read_thread: abort_request=1\n");
        is.downloadSpeed = 0;
    }
    if (!is.abortRequest && code != 0) {
        postEvent(Command::QuitPlayer, is_, code);
    }
    CORE_LOG(Info, "read_thread exit\n");
}

int Reader::open()
{
    EngineSession& is = *is_;
    EngineSettings& s = settings();
    EngineState& g = state();
    windowStart_ = nowMicros();
    is.downloadSpeed = 0;
    is.lastPositionReport = nowMicros();
    is.video.decodedFrames = 0;
    CORE_LOG(Info, "avformat_open_input start");

    input::SourceOptions options;
    options.url = is.inputName;
    options.forcedFormat = s.forcedFormat.empty() ? nullptr : av_find_input_format(s.forcedFormat.c_str());
    options.formatOptions = &formatOptions();
    options.interrupt = &interrupt_;
    options.network = g.networkSource != 0;
    options.generatePts = s.genpts != 0;
    int error = 0;
    const int attempts = g.networkSource ? OpenAttempts : 1;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (g.networkSource && is.abortRequest) {
            return static_cast<int>(ExitCode::Normal);
        }
        error = input::openMediaSource(options, is.source);
        if (error >= 0 || error < FatalOpenError || !g.networkSource ||
            av_strncasecmp(is.inputName.c_str(), "p2p://", 6) != 0) {
            break;
        }
        sleepMs(20);
    }
    if (error < 0) {
        char text[AV_ERROR_MAX_STRING_SIZE];
        av_strerror(error, text, sizeof text);
        av_log(nullptr, AV_LOG_ERROR, "%s: %s\n", is.inputName.c_str(), text);
        CORE_LOG(Error, "avformat_open_input error, errorcode=%d", error);
        if (error == -546 || error == -543 || error == -513) {
            return static_cast<int>(ExitCode::NetworkOpenFailed);
        }
        return static_cast<int>(ExitCode::OpenFailed);
    }
    if (const AVDictionaryEntry* left = av_dict_get(formatOptions(), "", nullptr, AV_DICT_IGNORE_SUFFIX)) {
        CORE_LOG(Error, "Option %s not found,t->value %s\n", left->key, left->value);
        // An option nobody took is a failed start.
        return static_cast<int>(ExitCode::OpenFailed);
    }
    AVFormatContext* ic = is.source->context();
    AVDictionary** streamOptions = streamInfoOptions(ic, codecOptions());
    const int streamCount = static_cast<int>(ic->nb_streams);
    error = is.source->findStreamInfo(streamOptions);
    freeStreamOptions(streamOptions, streamCount);
    if (error < 0) {
        std::fprintf(stderr, "%s: could not find codec parameters\n", is.inputName.c_str());
        return static_cast<int>(ExitCode::NoStreams);
    }
    // The other threads see the input once its streams are known.
    is.duration = ic->duration;
    is.ic = ic;
    is.source->clearEndOfFile();
    if (s.seekByBytes < 0) {
        s.seekByBytes = is.source->discontinuousTimestamps() ? 1 : 0;
    }
    if (s.startTime != EngineSettings::NoTime) {
        int64_t timestamp = s.startTime;
        if (ic->start_time != AV_NOPTS_VALUE) {
            timestamp += ic->start_time;
        }
        if (is.source->seek(-1, INT64_MIN, timestamp, INT64_MAX, 0) < 0) {
            CORE_LOG(Error, "could not seek to position %0.3f", timestamp / double(AV_TIME_BASE));
            std::fprintf(stderr, "%s: could not seek to position %0.3f\n", is.inputName.c_str(),
                         timestamp / double(AV_TIME_BASE));
        }
    }
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
        ic->streams[i]->discard = AVDISCARD_ALL;
    }
    int video = -1, audio = -1, subtitle = -1;
    if (!s.videoDisabled) {
        video = av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, s.wantedStream[1], -1, nullptr, 0);
    }
    if (!s.audioDisabled) {
        audio = av_find_best_stream(ic, AVMEDIA_TYPE_AUDIO, s.wantedStream[0], video, nullptr, 0);
    }
    if (!s.videoDisabled) {
        subtitle =
            av_find_best_stream(ic, AVMEDIA_TYPE_SUBTITLE, s.wantedStream[2], audio >= 0 ? audio : video, nullptr, 0);
    }
    // The session starts paused; set before any component opens, so that nothing runs ahead of the first start.
    is.firstPlayPending = true;
    is.paused = true;
    is.userPaused = true;
    if (audio >= 0) {
        openStreamComponent(is, audio);
    }
    g.videoOpened = video >= 0 && openStreamComponent(is, video) >= 0 ? 1 : 0;
    is.showMode = s.showMode != ShowMode::None ? s.showMode : (g.videoOpened ? ShowMode::Video : ShowMode::Rdft);
    if (subtitles::fontPresent()) {
        if (subtitle >= 0) {
            subtitles::setEnabled(true);
            subtitles::setInternalStream(true);
            if (subtitles::externalWanted()) {
                CORE_LOG(Error,
                         "There is a internal subtitle track in file, so we will not open the external subtitle.\n");
                subtitles::setExternalWanted(false);
            }
        }
    } else {
        subtitles::setEnabled(false);
        subtitles::setExternalWanted(false);
    }
    if (subtitle >= 0) {
        openStreamComponent(is, subtitle);
    }
    if (is.audioStreamIndex < 0 && is.videoStreamIndex < 0) {
        std::fprintf(stderr, "%s: could not open codecs\n", is.inputName.c_str());
        return static_cast<int>(ExitCode::NoStreams);
    }
    if (!g.videoOpened) {
        postEvent(Command::PlayerPrepare, is_);
    }
    return 0;
}

/// Whether to read a packet now; when not, it has waited for room. `seen` is the room signal's count from the start
/// of the pass, so that a seek or pause that came after the pass had looked for them ends the wait at once.
bool Reader::shouldRead(uint64_t seen)
{
    EngineSession& is = *is_;
    const int64_t cache = settings().cacheSize;
    const int64_t total = is.audioq.size() + is.videoq.size() + is.subtitleq.size();
    const auto opened = [&](PacketQueue& queue, int index) { return index >= 0 ? queue.count() : -1; };
    const int a = opened(is.audioq, is.audioStreamIndex);
    const int v = opened(is.videoq, is.videoStreamIndex);
    const int t = opened(is.subtitleq, is.subtitleStreamIndex);
    if (isLocal()) {
        const bool allFull =
            (a < 0 || a > LocalPacketsEnough) && (v < 0 || v > LocalPacketsEnough) && (t < 0 || t > LocalPacketsEnough);
        if (total > cache || allFull) {
            // Woken as soon as a decoder takes a packet, or the session's state changes.
            is.readerRoom.waitAfter(seen, FullQueuesLongestWait);
            return false;
        }
        return true;
    }
    if (is.userPaused && is.pauseCaching) {
        sleepMs(500);
        return false;
    }
    const bool someRoom = (a >= 0 && a <= NetworkPacketsEnough) || (v >= 0 && v <= NetworkPacketsEnough) ||
                          (t >= 0 && t <= NetworkPacketsEnough);
    if (total <= cache && is.audioq.size() <= cache / 2 && is.videoq.size() <= cache * 9 / 10 && someRoom) {
        return true;
    }
    if (state().buffering) {
        CORE_LOG(Info, "read thread: stream caching end");
        streamEndCache(is);
    }
    sleepMs(50);
    return false;
}

void Reader::carryOutSeek()
{
    EngineSession& is = *is_;
    int64_t target, relative;
    bool byBytes;
    {
        std::lock_guard lock(is.seekMutex);
        target = is.seekPosition;
        relative = is.seekRelative;
        byBytes = is.seekByBytesRequest;
    }
    const int64_t minimum = relative > 0 ? target - relative + 2 : INT64_MIN;
    const int64_t maximum = relative < 0 ? target - relative - 2 : INT64_MAX;
    const int error = is.source->seek(-1, minimum, target, maximum, byBytes ? AVSEEK_FLAG_BYTE : 0);
    if (error < 0) {
        std::fprintf(stderr, "%s: error while seeking.ret=%d,EIO=%d\n", is.inputName.c_str(), error, AVERROR(EIO));
        CORE_LOG(Error, "avformat_seek_file error\n");
        // Nothing new comes to take the target, so the position falls back to the clocks.
        is.seekTarget = -1.0;
    } else {
        state().endOfFile = 0;
        for (auto [queue, index] :
             {std::pair{&is.audioq, is.audioStreamIndex.load()}, std::pair{&is.videoq, is.videoStreamIndex.load()},
              std::pair{&is.subtitleq, is.subtitleStreamIndex.load()}}) {
            if (index >= 0) {
                queue->flush();
                queue->putFlush();
            }
        }
        CORE_LOG(Info, "avformat_seek_file success, and flush old packet");
    }
    {
        std::lock_guard lock(is.seekMutex);
        is.seekRequests = 0;
    }
    markSeekCompleted();
}

void Reader::handleEndOfFileRead(int error)
{
    EngineSession& is = *is_;
    EngineState& g = state();
    const bool endOfFile = error == AVERROR_EOF || is.source->endOfFileMark();
    if (endOfFile) {
        CORE_LOG(Info, "av_read_frame eof\n");
        if (++g.endOfFileCount >= EndOfFileReadsBeforeFlag) {
            g.endOfFile = 1;
            AVFormatContext* ic = is.ic;
            if (ic && ic->duration != AV_NOPTS_VALUE && mainQueue(is).firstHasTimestamp()) {
                sleepMs(500);
            }
        }
    } else {
        g.endOfFileCount = 0;
    }
    PacketQueue& main = mainQueue(is);
    checkSourceState(is, main);
    {
        std::lock_guard lock(main.mutex());
        if (g.endOfFile && main.countLocked() == 0 && !g.endOfStreamNotified) {
            g.endOfStreamNotified = 1;
            sendCommand(Command::StopPlayer, 0);
            CORE_LOG(Info, "video is over\n");
        }
    }
    sleepMs(200);
    CORE_LOG(Info, "av_read_frame error, continue read\n");
}

void Reader::measureSpeed(int size)
{
    EngineSession& is = *is_;
    windowBytes_ += size;
    const int64_t now = nowMicros();
    const int64_t elapsed = now - windowStart_;
    if (elapsed > SpeedWindowUs) {
        const float speed = static_cast<float>(windowBytes_) * 950.0f / static_cast<float>(elapsed / 1000) / 1024.0f;
        is.downloadSpeed = speed;
        CORE_LOG(Warning, "network download = %8.2f k bytes/sec\n", speed);
        report(Report::NetworkSpeed, static_cast<int32_t>(speed * 1024));
        windowStart_ = now;
        windowBytes_ = 0;
    }
}

void Reader::loadedRangeReport()
{
    EngineSession& is = *is_;
    const int64_t now = nowMicros();
    if (now - lastLoadedReport_ < LoadedRangePeriodUs || !state().callback) {
        return;
    }
    lastLoadedReport_ = now;
    const int packets = is.videoq.count();
    AVStream* stream = is.videoStream;
    AVRational rate =
        stream->avg_frame_rate.num && stream->avg_frame_rate.den ? stream->avg_frame_rate : stream->r_frame_rate;
    if (!rate.num || !rate.den) {
        rate = AVRational{25, 1};
    }
    const int fps = std::max(1, rate.num / rate.den); // below one frame a second counts as one
    const float span = static_cast<float>(packets) / static_cast<float>(fps);
    const double position = is.position();
    const double duration = is.durationSeconds();
    if (duration > 0) {
        report(Report::DownloadPercent, static_cast<int32_t>((position + span) * 100 / duration));
    }
    reportLocation(is);
    LoadedRangeRecord record{state().target, span};
    reportRecord(Report::LoadedRange, -1, &record);
}

void Reader::readLoop()
{
    EngineSession& is = *is_;
    EngineSettings& s = settings();
    EngineState& g = state();
    AVPacket* packet = av_packet_alloc();
    while (!is.abortRequest) {
        const uint64_t seen = is.readerRoom.seen();
        // Late subtitle set-up: a file chosen during playback comes in here.
        if (subtitles::fontPresent() && is.videoStream &&
            (!subtitles::renderingReady() || (subtitles::externalWanted() && !subtitles::externalLoaded()))) {
            if (!subtitles::renderingReady() && (is.subtitleStream || subtitles::externalWanted())) {
                subtitles::prepareRendering(is.video.decoder->width, is.video.decoder->height, is.subtitleDecoder);
            }
            if (subtitles::externalWanted() && !subtitles::externalLoaded()) {
                subtitles::loadExternalFile();
            }
        }
        if (is.paused != is.lastPaused) {
            is.lastPaused = is.paused;
            if (is.paused) {
                is.readPauseResult = is.source->readPause();
            } else {
                is.source->readPlay();
                is.firstPlayPending = false;
            }
        }
        int seeks;
        {
            std::lock_guard lock(is.seekMutex);
            seeks = is.seekRequests;
        }
        if (is.paused && !seeks && (is.source->isRtsp() || is.source->isMmsh())) {
            sleepMs(10);
            CORE_LOG(Info, "paused and rtsp/mmsh, continue");
            continue;
        }
        if (seeks) {
            carryOutSeek();
        }
        if (!shouldRead(seen)) {
            continue;
        }
        if (!g.endOfFile) {
            const int error = is.source->read(packet);
            if (error < 0 && is.source->cannotGoOn()) {
                CORE_LOG(Error, "the input cannot be read any further: the session ends\n");
                av_packet_free(&packet);
                postEvent(Command::QuitPlayer, is_, static_cast<intptr_t>(ExitCode::OpenFailed));
                return;
            }
            if (error < 0) {
                handleEndOfFileRead(error);
                continue;
            }
            g.endOfFileCount = 0;
            AVFormatContext* ic = is.ic;
            is.duration = ic->duration; // live playlists change it as they grow
            AVStream* stream = ic->streams[packet->stream_index];
            bool inRange = s.playDuration == EngineSettings::NoTime;
            if (!inRange) {
                const int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
                const double at = (packet->pts - start) * av_q2d(stream->time_base) -
                                  (s.startTime != EngineSettings::NoTime ? s.startTime / 1e6 : 0.0);
                inRange = at <= s.playDuration / 1e6;
            }
            if (g.networkSource) {
                measureSpeed(packet->size);
            }
            if (packet->stream_index == is.audioStreamIndex && inRange) {
                is.audioq.put(packet);
                checkSourceState(is, is.audioq);
            } else if (packet->stream_index == is.videoStreamIndex && inRange) {
                is.videoq.put(packet);
                if (!is.audioStream) {
                    checkSourceState(is, is.videoq);
                }
                loadedRangeReport();
            } else if (packet->stream_index == is.subtitleStreamIndex && inRange) {
                is.subtitleq.put(packet);
            } else {
                av_packet_unref(packet);
            }
            continue;
        }
        // End of file: let the decoders give out what they hold, then loop or read again.
        if (is.videoStream && !is.paused) {
            is.videoq.putEmpty();
        }
        if (is.audioStream && is.audio.decoder && (is.audio.decoder->codec->capabilities & AV_CODEC_CAP_DELAY)) {
            is.audioq.putEmpty();
        }
        sleepMs(10);
        if (is.audioq.size() + is.videoq.size() + is.subtitleq.size() == 0) {
            if (s.loop != 1 && (!s.loop || --s.loop)) {
                requestSeek(is, s.startTime != EngineSettings::NoTime ? s.startTime : 0, 0, false);
            } else if (s.autoexit) {
                av_packet_free(&packet);
                postEvent(Command::QuitPlayer, is_, static_cast<intptr_t>(ExitCode::Normal));
                return;
            }
        }
        if (g.networkSource && is.paused) {
            sleepMs(200);
        }
        g.endOfFile = 0;
        CORE_LOG(Warning, "find a read eof , but continue read\n");
    }
    av_packet_free(&packet);
}

} // namespace

void readThreadMain(EngineSession* session)
{
    Reader reader(session);
    reader.run();
}

void requestSeek(EngineSession& is, int64_t position, int64_t relative, bool byBytes)
{
    if (av_strncasecmp(is.inputName.c_str(), "rtmp://", 7) == 0) {
        return;
    }
    {
        std::lock_guard lock(is.seekMutex);
        is.seekPosition = position;
        is.seekRelative = relative;
        CORE_LOG(Info, "stream seek start: pos=%lld,pel=%lld\n", static_cast<long long>(position),
                 static_cast<long long>(relative));
        AVFormatContext* ic = is.ic;
        if (byBytes) {
            const int64_t rate = ic && ic->bit_rate > 0 ? ic->bit_rate : 0;
            is.seekTarget = rate ? position * 8.0 / rate : position / 180000.0;
        } else {
            is.seekTarget = position / 1'000'000.0;
        }
        is.seekByBytesRequest = byBytes;
        ++is.seekRequests;
    }
    is.readerRoom.notify();
    if (state().networkSource) {
        CORE_LOG(Info, "stream seek: stream caching start\n");
        streamStartCache(is);
    }
}

void streamStartCache(EngineSession& is)
{
    EngineState& g = state();
    if (g.buffering) {
        return;
    }
    g.buffering = 1;
    CORE_LOG(Info, "stream start cache: cacheflag=1\n");
    if (!is.paused) {
        is.flipPause();
        CORE_LOG(Info, "stream start cache, cache =1,  pause the stream\n");
    }
    if (g.callback) {
        reportLocation(is);
        report(Report::CacheState, 1);
        report(Report::CachePercent, 0);
    }
    g.lastPercent = 0;
}

void streamEndCache(EngineSession& is)
{
    EngineState& g = state();
    if (!g.buffering) {
        return;
    }
    g.buffering = 0;
    CORE_LOG(Info, "stream end cache: cacheflag=0\n");
    if (is.paused && !is.userPaused) {
        is.flipPause();
        CORE_LOG(Info, "stream end cache: cache flag =0, resume the stream\n");
        is.videoq.wake();
        is.audioq.wake();
    }
    if (g.callback) {
        reportLocation(is);
        report(Report::CacheState, 0);
        report(Report::CachePercent, 100);
    }
    g.lastPercent = 100;
}

void checkSourceState(EngineSession& is, PacketQueue& queue)
{
    EngineState& g = state();
    if (isLocal()) {
        return;
    }
    const int count = queue.count();
    if (!g.buffering) {
        if (count < 2 && is.video.decodedFrames > 0 && !g.endOfFile) {
            g.underflowBuffering = 1;
            CORE_LOG(Info, "check source status: stream caching start.q->nb_packets=%d,de_num=%lld\n", count,
                     static_cast<long long>(is.video.decodedFrames.load()));
            streamStartCache(is);
        }
        return;
    }
    if (g.endOfFile) {
        CORE_LOG(Info, "check source state: stream caching end");
        streamEndCache(is);
        return;
    }
    const int audioPackets = is.audioStream ? is.audioq.count() : -1;
    const int videoPackets = is.videoStream ? is.videoq.count() : -1;
    const bool audioShort = audioPackets >= 0 && audioPackets < BufferingThreshold;
    const bool videoShort = videoPackets >= 0 && videoPackets < BufferingThreshold;
    if (audioShort || videoShort) {
        bool seekCompleted;
        {
            std::lock_guard lock(g.seekCompletionMutex);
            seekCompleted = g.seekCompleted;
        }
        if (seekCompleted || g.underflowBuffering) {
            const int videoPart = videoPackets >= 0 ? percentOf(videoPackets) : 100;
            const int audioPart = audioPackets >= 0 ? percentOf(audioPackets) : 100;
            const int percent = (videoPart + audioPart) / 2;
            if (percent > g.lastPercent) {
                report(Report::CachePercent, percent);
            }
            g.lastPercent = percent;
        }
        return;
    }
    int seeks;
    {
        std::lock_guard lock(is.seekMutex);
        seeks = is.seekRequests;
    }
    if (!seeks) {
        g.underflowBuffering = 0;
        CORE_LOG(Info, "check source state: stream caching end2 vq=%d,aq=%d\n", videoPackets, audioPackets);
        streamEndCache(is);
    }
}

void postSourceState(EngineSession& is, PacketQueue& queue)
{
    EngineState& g = state();
    if (isLocal()) {
        return;
    }
    if (queue.count() == 0 && is.video.decodedFrames > 0 && !g.endOfFile && !g.buffering) {
        CORE_LOG(Info, "post source state: stream caching start\n");
        g.underflowBuffering = 1;
        streamStartCache(is);
    }
}

namespace {

AVCodecContext* openDecoder(EngineSession& is, AVStream* stream, const std::string& forcedName, int& error)
{
    EngineSettings& s = settings();
    const AVCodec* codec = forcedName.empty() ? avcodec_find_decoder(stream->codecpar->codec_id)
                                              : avcodec_find_decoder_by_name(forcedName.c_str());
    if (!codec) {
        error = -1;
        return nullptr;
    }
    AVCodecContext* decoder = avcodec_alloc_context3(codec);
    if (!decoder || avcodec_parameters_to_context(decoder, stream->codecpar) < 0) {
        avcodec_free_context(&decoder);
        error = -1;
        return nullptr;
    }
    decoder->pkt_timebase = stream->time_base;
    decoder->workaround_bugs = s.workaroundBugs;
    int lowres = s.lowres;
    if (lowres > codec->max_lowres) {
        av_log(decoder, AV_LOG_WARNING, "The maximum value for lowres supported by the decoder is %d\n",
               codec->max_lowres);
        lowres = codec->max_lowres;
    }
    decoder->lowres = lowres;
    decoder->idct_algo = s.idct;
    decoder->skip_frame = static_cast<AVDiscard>(s.skipFrame);
    decoder->skip_idct = static_cast<AVDiscard>(s.skipIdct);
    decoder->skip_loop_filter = static_cast<AVDiscard>(s.skipLoopFilter);
    decoder->error_concealment = s.errorConcealment;
    if (s.fast) {
        decoder->flags2 |= AV_CODEC_FLAG2_FAST;
    }
    AVDictionary* options = filterCodecOptions(codecOptions(), codec->id, is.ic, stream, codec);
    if (!av_dict_get(options, "threads", nullptr, 0)) {
        av_dict_set(&options, "threads", "auto", 0);
    }
    error = avcodec_open2(decoder, codec, &options);
    if (error >= 0) {
        if (const AVDictionaryEntry* left = av_dict_get(options, "", nullptr, AV_DICT_IGNORE_SUFFIX)) {
            av_log(nullptr, AV_LOG_ERROR, "Option %s not found.\n", left->key);
            error = AVERROR_OPTION_NOT_FOUND;
        }
    }
    av_dict_free(&options);
    if (error < 0) {
        avcodec_free_context(&decoder);
        return nullptr;
    }
    return decoder;
}

} // namespace

int openStreamComponent(EngineSession& is, int streamIndex)
{
    AVFormatContext* ic = is.ic;
    if (!ic || streamIndex < 0 || streamIndex >= static_cast<int>(ic->nb_streams)) {
        return -1;
    }
    AVStream* stream = ic->streams[streamIndex];
    EngineSettings& s = settings();
    const AVMediaType type = stream->codecpar->codec_type;
    const std::string& forced = type == AVMEDIA_TYPE_AUDIO      ? s.audioCodecName
                                : type == AVMEDIA_TYPE_VIDEO    ? s.videoCodecName
                                : type == AVMEDIA_TYPE_SUBTITLE ? s.subtitleCodecName
                                                                : s.videoCodecName;
    int error = 0;
    AVCodecContext* decoder = openDecoder(is, stream, forced, error);
    if (!decoder) {
        return -1;
    }
    stream->discard = AVDISCARD_DEFAULT;
    switch (type) {
    case AVMEDIA_TYPE_AUDIO: {
        int channels = decoder->ch_layout.nb_channels;
        if (const char* wanted = std::getenv("SDL_AUDIO_CHANNELS")) {
            channels = std::atoi(wanted);
        }
        channels = std::min(channels, 2);
        if (decoder->sample_rate <= 0 || channels <= 0) {
            std::fprintf(stderr, "Invalid sample rate or channel count!\n");
            avcodec_free_context(&decoder);
            return -1;
        }
        is.audio.decoder = decoder;
        is.audio.frame = av_frame_alloc();
        is.audioStream = stream;
        is.audioStreamIndex = streamIndex;
        is.hasAudio = true;
        is.audioq.init();
        if (openAudioDevice(is, decoder->sample_rate, channels) < 0) {
            is.audioq.abort();
            av_frame_free(&is.audio.frame);
            avcodec_free_context(&is.audio.decoder);
            is.audioStream = nullptr;
            is.audioStreamIndex = -1;
            is.hasAudio = false;
            return -1;
        }
        return 0;
    }
    case AVMEDIA_TYPE_VIDEO:
        is.video.decoder = decoder;
        is.videoStream = stream;
        is.videoStreamIndex = streamIndex;
        is.hasVideo = true;
        is.videoq.init();
        is.videoThread = std::thread(videoThreadMain, &is);
        return 0;
    case AVMEDIA_TYPE_SUBTITLE:
        is.subtitleDecoder = decoder;
        is.subtitleStream = stream;
        is.subtitleStreamIndex = streamIndex;
        is.subtitleq.init();
        {
            std::lock_guard lock(is.subpq.mutex);
            is.subpq.stop = false;
        }
        is.subtitleThread = std::thread(subtitleThreadMain, &is);
        return 0;
    default:
        avcodec_free_context(&decoder);
        return -1;
    }
}

void closeInput(EngineSession& is)
{
    if (is.audioStreamIndex >= 0) {
        closeStream(is, is.audioStreamIndex);
    }
    if (is.videoStreamIndex >= 0) {
        CORE_LOG(Info, "close_stream video stream");
        closeStream(is, is.videoStreamIndex);
    }
    if (is.subtitleStreamIndex >= 0) {
        closeStream(is, is.subtitleStreamIndex);
    }
    is.ic = nullptr;
    is.source.reset();
}

void closeStream(EngineSession& is, int streamIndex)
{
    AVFormatContext* ic = is.ic;
    if (!ic || streamIndex < 0 || streamIndex >= static_cast<int>(ic->nb_streams)) {
        return;
    }
    AVStream* stream = ic->streams[streamIndex];
    switch (stream->codecpar->codec_type) {
    case AVMEDIA_TYPE_AUDIO:
        is.audioq.abort();
        closeAudioDevice(is);
        is.audioq.flush();
        av_frame_free(&is.audio.frame);
        avcodec_free_context(&is.audio.decoder);
        is.audioStream = nullptr;
        is.audioStreamIndex = -1;
        is.hasAudio = false;
        break;
    case AVMEDIA_TYPE_VIDEO:
        is.videoq.abort();
        {
            std::lock_guard lock(is.pictq.mutex);
            is.pictq.changed.notify_all();
        }
        if (is.videoThread.joinable()) {
            is.videoThread.join();
        }
        is.videoq.flush();
        avcodec_free_context(&is.video.decoder);
        is.videoStream = nullptr;
        is.videoStreamIndex = -1;
        is.hasVideo = false;
        break;
    case AVMEDIA_TYPE_SUBTITLE:
        is.subtitleq.abort();
        {
            std::lock_guard lock(is.subpq.mutex);
            is.subpq.stop = true;
            is.subpq.streamChanged = true;
            is.subpq.changed.notify_all();
        }
        if (is.subtitleThread.joinable()) {
            is.subtitleThread.join();
        }
        is.subtitleq.flush();
        avcodec_free_context(&is.subtitleDecoder);
        is.subtitleStream = nullptr;
        is.subtitleStreamIndex = -1;
        break;
    default:
        break;
    }
    stream->discard = AVDISCARD_ALL;
}

} // namespace player::engine
