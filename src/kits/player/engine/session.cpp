// The session entry, its event loop, the command events and the teardown.
#include "kits/player/engine/coreplayer.h"
#include "kits/player/engine/engine_log.h"
#include "kits/player/engine/engine_options.h"
#include "kits/player/engine/engine_settings.h"
#include "kits/player/engine/engine_state.h"
#include "kits/player/engine/subtitles.h"
#include "kits/player/input/http_settings.h"
#include "kits/player/input/media_source.h"

#include <SDL2/SDL.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avstring.h>
#include <libavutil/display.h>
#include <libavutil/time.h>
#include <libswscale/swscale.h>
}

namespace player::engine {

namespace {

constexpr std::chrono::milliseconds EventWait{100};
constexpr double EndedEarlySeconds = 60.0;
constexpr int DefaultBytesPerSecond = 180'000;

std::once_flag gSdlEvents;
std::atomic<bool> gEventQueueHeld{false};

/// The event queue lives for the process from the first session on; SDL's own signal handlers never displace the
/// app's.
void holdEventQueue()
{
    std::call_once(gSdlEvents, [] {
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) {
            std::fprintf(stderr, "Could not initialize SDL - %s\n", SDL_GetError());
        }
        gEventQueueHeld = true;
    });
}

/// Wakes the event loop when the engine puts an event into SDL's queue, or asks it to look at the display refresh.
/// SDL's own wait polls every millisecond while no video subsystem runs (and the engine never starts one), so the
/// loop waits here instead.
class EventSignal {
public:
    void push(SDL_Event& event)
    {
        SDL_PushEvent(&event);
        poke();
    }

    void poke()
    {
        {
            std::lock_guard lock(mutex_);
            ++pushed_;
        }
        changed_.notify_one();
    }

    /// The count of pushes so far; read it before looking at what a push may change.
    uint64_t seen()
    {
        std::lock_guard lock(mutex_);
        return pushed_;
    }

    /// The next event, or false when none came within `timeout` or a push after `seen` brought none.
    bool next(SDL_Event& event, std::chrono::microseconds timeout, uint64_t seen)
    {
        if (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
            return true;
        }
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, timeout, [&] { return pushed_ != seen; });
        lock.unlock();
        return SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    uint64_t pushed_ = 0;
};

// Made on first use and never destroyed: a session thread may still wait on it while the process exits, and
// destroying a condition variable that a thread waits on blocks the exit for ever.
EventSignal& eventSignal()
{
    static auto* signal = new EventSignal;
    return *signal;
}

bool startsWithNoCase(const char* text, const char* prefix)
{
    return av_strncasecmp(text, prefix, std::strlen(prefix)) == 0;
}

bool isNetworkName(const char* name)
{
    if (startsWithNoCase(name, "http://") || startsWithNoCase(name, "https://") || startsWithNoCase(name, "rtmp://") ||
        startsWithNoCase(name, "rtsp://")) {
        return true;
    }
    return startsWithNoCase(name, "p2p://") && !std::strchr(name, '|');
}

int firstNonZeroWidth(AVFormatContext* ic)
{
    if (!ic) {
        return -1;
    }
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
        if (ic->streams[i]->codecpar->width > 0) {
            return ic->streams[i]->codecpar->width;
        }
    }
    return -1;
}

int firstNonZeroHeight(AVFormatContext* ic)
{
    if (!ic) {
        return -1;
    }
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
        if (ic->streams[i]->codecpar->height > 0) {
            return ic->streams[i]->codecpar->height;
        }
    }
    return -1;
}

/// Clockwise rotation in degrees from the stream's display matrix, 0 to 359.
int rotationOf(AVStream* stream)
{
    if (!stream) {
        return 0;
    }
    const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
    if (!matrix) {
        return 0;
    }
    const double degrees = -av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    if (std::isnan(degrees)) {
        return 0;
    }
    int whole = static_cast<int>(std::lround(degrees)) % 360;
    return whole < 0 ? whole + 360 : whole;
}

int64_t bytesPerSecond(AVFormatContext* ic)
{
    return ic && ic->bit_rate > 0 ? ic->bit_rate / 8 : DefaultBytesPerSecond;
}

class Session {
public:
    explicit Session(EngineSession* record) : is_(record) {}

    int run();

private:
    bool handle(const SDL_Event& event);
    bool handleCommand(int number, const SDL_Event& event);
    void preparedReports();
    void seekTo(double target, bool milliseconds);
    void togglePause(int pauseCaching);
    void setVideoSize(int code);
    void handleKey(const SDL_Event& event);
    double announcedOrContainerDuration() const;

    EngineSession* is_;
    bool ended_ = false;
    int exitCode_ = 0;

    void end(int code)
    {
        ended_ = true;
        exitCode_ = code;
    }
};

void endSession(EngineSession* is, int code);

} // namespace

EngineState& state()
{
    static EngineState instance;
    return instance;
}

void setReportCallback(ReportCallback callback)
{
    state().callback = callback;
}

void report(Report type, int32_t value)
{
    if (ReportCallback callback = state().callback) {
        callback(value, static_cast<int32_t>(type), state().target);
    }
}

void reportRecord(Report type, int32_t value, void* record)
{
    if (ReportCallback callback = state().callback) {
        callback(value, static_cast<int32_t>(type), record);
    }
}

void reportLocation(EngineSession& session)
{
    if (!session.source || !state().callback) {
        return;
    }
    const std::string location = session.source->location();
    if (location.empty()) {
        return;
    }
    LocationRecord record{location.c_str(), state().target};
    reportRecord(Report::CurrentUrl, 0, &record);
}

void postEvent(Command command, EngineSession* session, intptr_t value)
{
    SDL_Event event{};
    event.type = CommandEventBase + static_cast<int>(command);
    event.user.data1 = session;
    event.user.data2 = reinterpret_cast<void*>(value);
    eventSignal().push(event);
}

void wakeEventLoop()
{
    eventSignal().poke();
}

void postErrorExit(ExitCode code)
{
    SDL_Event event{};
    event.type = CommandEventBase + static_cast<int>(Command::ErrorExit);
    event.user.data1 = reinterpret_cast<void*>(static_cast<intptr_t>(code));
    eventSignal().push(event);
}

void sendCommand(int eventType, int32_t code)
{
    if (eventType == CommandEventBase + static_cast<int>(Command::StopPlayer) && code == 1) {
        state().pendingStop = true;
    }
    // A session's start drops every command queued before it, so before the first session there is nothing to
    // queue: the media libraries stay unloaded until something is played.
    if (!gEventQueueHeld) {
        return;
    }
    SDL_Event event{};
    event.type = static_cast<uint32_t>(eventType);
    event.user.code = code;
    eventSignal().push(event);
}

void sendCommand(Command command, int32_t code)
{
    sendCommand(CommandEventBase + static_cast<int>(command), code);
}

void clearPendingStop()
{
    state().pendingStop = false;
}

bool takePendingStop()
{
    return state().pendingStop.exchange(false);
}

void setScreenSize(int width, int height)
{
    settings().screenWidth = width;
    settings().screenHeight = height;
}

void markSeekCompleted()
{
    std::lock_guard lock(state().seekCompletionMutex);
    state().seekCompleted = true;
}

void reportSeekCompletionIfDue()
{
    std::lock_guard lock(state().seekCompletionMutex);
    if (state().seekCompleted && !state().buffering) {
        report(Report::SeekComplete, -1);
        state().seekCompleted = false;
    }
}

int64_t nowMicros()
{
    return av_gettime_relative();
}

double nowSeconds()
{
    return av_gettime_relative() / 1'000'000.0;
}

int32_t coreplayer_main(char** argv, void* target)
{
    EngineState& engine = state();
    // Step 1.
    engine.target = target;
    input::clearHttpSession();
    CORE_LOG(Info, "start main ");
    engine.videoOpened = 0;
    {
        std::lock_guard lock(engine.seekCompletionMutex);
        engine.seekCompleted = false;
    }
    // Step 2: entries 6 to 11 are taken over, then cleared in the caller's vector.
    input::HttpSettings http;
    http.headerText = argv[6] ? argv[6] : "";
    http.userAgent = argv[7] ? argv[7] : "";
    http.referer = argv[8] ? argv[8] : "";
    subtitles::takeSessionFiles(argv[9], argv[10]);
    if (argv[11]) {
        setSdkLogLevel(std::atoi(argv[11]));
    }
    for (int i = 6; i < ArgumentCount; ++i) {
        argv[i] = nullptr;
    }
    // Step 3.
    applyLibraryLogLevel();
    engine.callback.load(); // installed by the caller through setReportCallback
    // Step 4: options, then the input name, which is always entry 5 (a name beginning with "-" is no option).
    const int parsed = parseEngineOptions(argv, 5);
    const char* inputName = argv[5];
    if (inputName && std::strcmp(inputName, "-") == 0) {
        inputName = "pipe:";
    }
    // Step 5.
    avformat_network_init();
    // Step 6.
    if (!inputName || !*inputName) {
        report(Report::Started, -1);
        report(Report::Error, -1);
        engine.callback = nullptr;
        resetSettings();
        return 0;
    }
    // Options that print and end, or that could not be read, end the session before it starts.
    if (parsed != 0) {
        report(Report::Started, -1);
        endSession(nullptr, static_cast<int>(parsed == OptionExit ? ExitCode::Normal : ExitCode::OpenFailed));
        return 0;
    }
    // Step 7.
    engine.networkSource = isNetworkName(inputName) ? 1 : 0;
    http.noRange = !input::noRangePrefix().empty() && startsWithNoCase(inputName, input::noRangePrefix().c_str());
    http.sourceHost = input::hostOf(inputName);
    input::setHttpSettings(http);
    // Step 8.
    if (settings().displayDisabled) {
        settings().videoDisabled = true;
    }
    holdEventQueue();
    if (!settings().audioDisabled) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            std::fprintf(stderr, "Could not initialize SDL - %s\n", SDL_GetError());
            std::fprintf(stderr, "(Did you set the DISPLAY variable?)\n");
        } else {
            engine.audioSubsystem = true;
        }
    }
    // Step 10.
    CORE_LOG(Info, "Font dir =%s,external subtitles filename=%s\n", subtitles::fontPath().c_str(),
             subtitles::externalPath().c_str());
    subtitles::setUpLibrary();
    // Step 11: commands sent before this point are dropped, except a user stop, which is honoured.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    // Step 12.
    auto* is = new EngineSession();
    is->inputName = inputName;
    is->syncType = settings().sync;
    is->firstPlayPending = true;
    is->audio.clock = 0;
    is->seekTarget = -1.0;
    is->accuratePosition = false;
    try {
        is->readThread = std::thread(readThreadMain, is);
    } catch (const std::exception&) {
        std::fprintf(stderr, "Failed to initialize EngineSession!\n");
        delete is;
        endSession(nullptr, static_cast<int>(ExitCode::OpenFailed));
        return 0;
    }
    // Step 13.
    report(Report::Started, -1);
    CORE_LOG(Info, "event loop start");
    Session session(is);
    return session.run();
}

namespace {

int Session::run()
{
    if (takePendingStop()) {
        endSession(is_, static_cast<int>(ExitCode::Normal));
        CORE_LOG(Info, "event loop: end, main thread quit");
        return 0;
    }
    SDL_Event event;
    while (!ended_) {
        const uint64_t seen = eventSignal().seen();
        if (!eventSignal().next(event, refreshIfDue(*is_, EventWait), seen)) {
            continue;
        }
        handle(event);
    }
    endSession(is_, exitCode_);
    CORE_LOG(Info, "event loop: end, main thread quit");
    return 0;
}

bool Session::handle(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_QUIT:
        CORE_LOG(Info, "event loop : find a quit event, return");
        end(static_cast<int>(ExitCode::Normal));
        return true;
    case SDL_KEYDOWN:
        handleKey(event);
        return true;
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
        CORE_LOG(Info, "event loop return 1");
        end(static_cast<int>(ExitCode::Normal));
        return true;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_RESIZED) {
            state().surfaceWidth = event.window.data1;
            state().surfaceHeight = event.window.data2;
        }
        is_->forceRefresh = true;
        wakeDisplay(*is_);
        return true;
    default:
        break;
    }
    const int number = static_cast<int>(event.type) - CommandEventBase;
    if (number >= 0 && number < CommandCount) {
        return handleCommand(number, event);
    }
    return false;
}

void Session::handleKey(const SDL_Event& event)
{
    if (settings().exitOnKeyDown) {
        end(static_cast<int>(ExitCode::Normal));
        return;
    }
    const auto key = event.key.keysym.sym;
    double increment = 0;
    switch (key) {
    case SDLK_ESCAPE:
    case SDLK_q:
    case SDLK_AC_BACK:
        end(static_cast<int>(ExitCode::Normal));
        return;
    case SDLK_p:
    case SDLK_SPACE:
        CORE_LOG(Info, "toggle pause\n");
        is_->flipPause();
        is_->step = false;
        return;
    case SDLK_s:
        if (is_->paused) {
            is_->flipPause();
            CORE_LOG(Info, "step to next frame: resume the stream ");
        }
        is_->step = true;
        return;
    case SDLK_w:
        is_->showMode = static_cast<ShowMode>((static_cast<int>(is_->showMode.load()) + 1) % 3);
        is_->forceRefresh = true;
        wakeDisplay(*is_);
        return;
    case SDLK_LEFT:
        increment = -10;
        break;
    case SDLK_RIGHT:
        increment = 10;
        break;
    case SDLK_UP:
        increment = 60;
        break;
    case SDLK_DOWN:
        increment = -60;
        break;
    case SDLK_PAGEUP:
        increment = 600;
        break;
    case SDLK_PAGEDOWN:
        increment = -600;
        break;
    default:
        return;
    }
    AVFormatContext* ic = is_->ic;
    if (!ic) {
        return;
    }
    if (settings().seekByBytes == 1) {
        const int64_t position = ic->pb ? avio_tell(ic->pb) : 0;
        const int64_t amount = static_cast<int64_t>(increment * bytesPerSecond(ic));
        requestSeek(*is_, position + amount, amount, true);
    } else {
        const double position = is_->displayClock() + increment;
        requestSeek(*is_, static_cast<int64_t>(position * AV_TIME_BASE), static_cast<int64_t>(increment * AV_TIME_BASE),
                    false);
    }
}

double Session::announcedOrContainerDuration() const
{
    AVFormatContext* ic = is_->ic;
    if (!ic) {
        return -1.0;
    }
    const double announced = is_->source ? is_->source->announcedDuration() : -1.0;
    if (announced > 0) {
        return announced;
    }
    return static_cast<double>(is_->duration / AV_TIME_BASE);
}

void Session::preparedReports()
{
    AVFormatContext* ic = is_->ic;
    MediaInfoRecord info{
        state().target, firstNonZeroWidth(ic), firstNonZeroHeight(ic), is_->videoStreamIndex, 0, -1.0, -1.0};
    if (ic) {
        info.rotation = rotationOf(is_->videoStream);
        if (info.rotation) {
            CORE_LOG(Info, "input video should rotate [%d] degree clockwise", info.rotation);
        }
        info.duration = static_cast<double>(is_->duration / 1000) / 1000.0;
        info.announcedDuration = announcedOrContainerDuration();
    }
    reportRecord(Report::MediaInfo, 1, &info);
    TextureRecord texture{state().target, 0, 0, 0, nullptr, nullptr};
    if (is_->video.decoder) {
        texture.width = is_->video.decoder->width;
        texture.height = is_->video.decoder->height;
    }
    reportRecord(Report::NewTexture, -1, &texture);
    CORE_LOG(Info, "event_loop FF_PLAYERPREPARE come in.\n");
    report(Report::Prepared, 1);
    if (info.width > 0 && info.height > 0) {
        report(Report::VideoSize, info.width * 4096 + info.height);
    }
    report(Report::DurationSeconds, ic ? static_cast<int32_t>(announcedOrContainerDuration()) : -1);
}

void Session::seekTo(double target, bool milliseconds)
{
    AVFormatContext* ic = is_->ic;
    if (!ic) {
        return;
    }
    const double exact = static_cast<double>(is_->duration / 1000) / 1000.0;
    const double duration = milliseconds ? exact : std::trunc(exact);
    if (std::trunc(exact) == 0) {
        return;
    }
    target = std::max(0.0, std::min(target, duration));
    if (std::trunc(target) == std::trunc(duration)) {
        if (!milliseconds || std::trunc(target) == std::trunc(exact)) {
            sendCommand(Command::StopPlayer, 1);
            return;
        }
    }
    const bool byBytes = settings().seekByBytes == 1;
    if (milliseconds) {
        CORE_LOG(Info, "setSeekWithMS seek_by_bytes=%d\n", settings().seekByBytes);
    } else {
        CORE_LOG(Info, "setSeekTo seek_by_bytes=%d\n", settings().seekByBytes);
    }
    if (byBytes) {
        const int64_t position = static_cast<int64_t>(target * bytesPerSecond(ic));
        requestSeek(*is_, position, position, true);
    } else {
        const int64_t position = static_cast<int64_t>(std::trunc(target)) * AV_TIME_BASE;
        requestSeek(*is_, position, position, false);
    }
}

void Session::togglePause(int pauseCaching)
{
    CORE_LOG(Info, "event_loop flip_pause()");
    is_->userPaused = !is_->userPaused;
    is_->pauseCaching = pauseCaching != 0;
    const bool playing = !is_->userPaused;
    report(Report::PlayToggled, playing ? 1 : 0);
    PlayStateRecord record{state().target, is_->userPaused ? 2 : 1};
    reportRecord(Report::PlayState, 1, &record);
    if (!state().buffering) {
        CORE_LOG(Info, "toggle pause\n");
        is_->flipPause();
        is_->step = false;
    }
    AVFormatContext* ic = is_->ic;
    if (!ic || settings().audioDisabled || is_->firstPlayPending) {
        return;
    }
    if (playing && is_->audio.closedForPause) {
        // Whatever the input's parsers are now: a seek drops them until the next packet, and a device closed for
        // the pause would stay closed, the session silent and its clock stopped.
        is_->audio.closedForPause = false;
        reopenAudioDevice(*is_);
        return;
    }
    int firstAudio = -1;
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
        if (ic->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            firstAudio = static_cast<int>(i);
            break;
        }
    }
    if (firstAudio < 0 || !is_->source || !is_->source->parserOf(firstAudio) || !is_->audio.decoder) {
        return;
    }
    if (!playing) {
        closeAudioDevice(*is_);
        is_->audio.closedForPause = true;
    } else {
        reopenAudioDevice(*is_);
    }
}

void Session::setVideoSize(int code)
{
    const int w = code & 0xFFFF;
    const int h = (code >> 16) & 0xFFFF;
    CORE_LOG(Info, "event_loop FF_SETVIDEOSIZE come in");
    CORE_LOG(Info, "setVideoSize(), videoWidth=%d, videoHeight=%d", w, h);
    EngineState& engine = state();
    if (engine.surfaceOpen && engine.surfaceWidth == w && engine.surfaceHeight == h) {
        return;
    }
    const int sw = settings().screenWidth > 0 ? settings().screenWidth : w;
    const int sh = settings().screenHeight > 0 ? settings().screenHeight : h;
    CORE_LOG(Info, "video width= %d, height= %d", w, h);
    CORE_LOG(Info, "screen width= %d, height= %d", sw, sh);
    int fw = w, fh = h;
    if (w > sw) {
        fh = w ? sw * h / w : 0;
        if (fh > sh) {
            fw = fh ? sh * sw / fh : 0;
            fh = sh;
        } else {
            fw = sw;
        }
    } else if (h > sh) {
        fw = h ? sh * w / h : 0;
        fh = sh;
    }
    if (fw <= 0 || fh <= 0) {
        postErrorExit(ExitCode::NoSurface);
        return;
    }
    engine.surfaceWidth = fw;
    engine.surfaceHeight = fh;
    engine.surfaceOpen = true;
}

bool Session::handleCommand(int number, const SDL_Event& event)
{
    const int code = event.user.code;
    switch (static_cast<Command>(number)) {
    case Command::AllocPicture:
        if (openSurface(static_cast<EngineSession*>(event.user.data1))) {
            allocatePicture(*is_);
        }
        return true;
    case Command::RefreshVideo:
        displayRefresh(static_cast<EngineSession*>(event.user.data1));
        return true;
    case Command::QuitPlayer:
        CORE_LOG(Info, "event loop : find a quit event, return");
        end(static_cast<int>(reinterpret_cast<intptr_t>(event.user.data2)));
        return true;
    case Command::GetCurrentPosition: {
        double position = is_->position();
        const double duration = std::trunc(is_->durationSeconds());
        if (duration >= 1 && position > duration) {
            position = std::fmod(std::trunc(position), duration);
        }
        report(Report::CurrentPosition, static_cast<int32_t>(position * 1000));
        return true;
    }
    case Command::GetDuration: {
        AVFormatContext* ic = is_->ic;
        report(Report::Duration, ic ? static_cast<int32_t>(static_cast<double>(is_->duration / 1000)) : -1000);
        return true;
    }
    case Command::GetVideoHeight: {
        const int height = firstNonZeroHeight(is_->ic);
        CORE_LOG(Info, "event_loop FF_GETVIDHEIGHT getVideoHeight = %d", height);
        report(Report::VideoHeight, height);
        return true;
    }
    case Command::GetVideoWidth: {
        const int width = firstNonZeroWidth(is_->ic);
        CORE_LOG(Info, "event_loop FF_GETVIDEOWIDTH getVideoWidth = %d", width);
        report(Report::VideoWidth, width);
        return true;
    }
    case Command::SetSeekTo:
        seekTo(code, false);
        return true;
    case Command::GetPlayState:
        report(Report::PauseState, is_->userPaused ? 1 : 0);
        return true;
    case Command::SetVideoSize:
        setVideoSize(code);
        return true;
    case Command::TogglePause:
        togglePause(code);
        return true;
    case Command::StopPlayer: {
        state().pendingStop = false;
        if (code == 1) {
            end(static_cast<int>(ExitCode::Normal));
        } else {
            const double d = is_->durationSeconds();
            const double p = is_->position();
            end(static_cast<int>(d - p > EndedEarlySeconds ? ExitCode::EndedEarly : ExitCode::Normal));
        }
        CORE_LOG(Info, "event loop : end_session completed, return\n");
        return true;
    }
    case Command::PlayerPrepare:
        preparedReports();
        return true;
    case Command::ErrorExit:
        CORE_LOG(Info, "event loop : find a error event, return ");
        end(static_cast<int>(reinterpret_cast<intptr_t>(event.user.data1)));
        return true;
    case Command::StopExit:
        CORE_LOG(Info, "event loop : find a stop event , return");
        end(static_cast<int>(ExitCode::Normal));
        return true;
    case Command::SetSeekWithMs:
        seekTo(code / 1000.0, true);
        return true;
    case Command::SetAccuratePosition:
        is_->accuratePosition = code != 0;
        return true;
    case Command::SetSubtitleVisible:
        CORE_LOG(Info, "event_loop FF_SETSUBTITLEVISIBLE come in. isShow is %d\n", code);
        subtitles::setVisible(code != 0);
        return true;
    case Command::SetSubtitleColor:
        CORE_LOG(Info, "event_loop FF_SETSUBTITLECOLOR come in.Color=%d\n", code);
        subtitles::setColour(static_cast<uint32_t>(code));
        return true;
    case Command::SetSubtitleFontScale:
        CORE_LOG(Info, "event_loop FF_SETSUBTITLEFONTSCALE come in. FontScale=%d\n", code);
        subtitles::setFontScale(code / 10.0);
        return true;
    case Command::SetSubtitleAlignMethod:
        CORE_LOG(Info, "event_loop FF_SETSUBTITLEALIGNMETHOD come in. iAlignMethod=%d\n", code);
        subtitles::setAlignment(code);
        return true;
    case Command::SetSubtitleTime:
        CORE_LOG(Info, "event_loop FF_SETSUBTITLETIME come in. msec=%d\n", code >> 16);
        subtitles::setTimeOffset(code);
        return true;
    default:
        return false;
    }
}

void endSession(EngineSession* is, int code)
{
    CORE_LOG(Info, "end_session: start\n");
    if (is) {
        is->abortRequest = true;
        wakeSleepers(*is);
        if (is->readThread.joinable()) {
            is->readThread.join();
        }
        if (is->tickThread.joinable()) {
            is->tickThread.join();
        }
        // No other thread of the session reads the input now; closing the components ends the decoders.
        closeInput(*is);
        delete is;
    }
    EngineState& engine = state();
    if (engine.audioSubsystem.exchange(false)) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    if (code == static_cast<int>(ExitCode::Normal)) {
        CORE_LOG(Info, "on completion");
        report(Report::Completion, 0);
    } else {
        report(Report::Error, code);
    }
    resetSettings();
    resetOptions();
    engine.endOfFile = 0;
    engine.endOfFileCount = 0;
    engine.endOfStreamNotified = 0;
    engine.surfaceOpen = false;
    engine.surfaceWidth = 0;
    engine.surfaceHeight = 0;
    engine.callback = nullptr;
    engine.buffering = 0;
    engine.underflowBuffering = 0;
    CORE_LOG(Info, "releaseResource: cacheflag=0\n");
    subtitles::resetSession();
    input::clearHttpSession();
    CORE_LOG(Info, "end_session: end\n");
}

} // namespace

EngineSession::EngineSession()
{
    for (PacketQueue* queue : {&audioq, &videoq, &subtitleq}) {
        queue->setRoomSignal(&readerRoom);
    }
}

EngineSession::~EngineSession()
{
    for (auto& picture : pictq.pictures) {
        picture.frame.reset();
    }
    if (video.scaler) {
        sws_freeContext(video.scaler);
    }
}

double EngineSession::durationSeconds() const
{
    return ic ? static_cast<double>(duration / 1000) / 1000.0 : -1.0;
}

double EngineSession::audioClock() const
{
    if (paused) {
        return audio.currentPts;
    }
    const double drift = audio.currentPtsDrift;
    return drift == 0 ? 0 : drift + nowSeconds();
}

double EngineSession::videoClock() const
{
    if (paused) {
        return video.currentPts;
    }
    return video.currentPtsDrift + nowSeconds();
}

double EngineSession::externalClockNow() const
{
    return externalClock + (nowMicros() - externalClockTime) * 1e-6;
}

bool EngineSession::masterIsVideo() const
{
    if (syncType == SyncType::Video) {
        return hasVideo;
    }
    if (syncType == SyncType::Audio) {
        return !hasAudio;
    }
    return false;
}

bool EngineSession::masterIsAudio() const
{
    if (syncType == SyncType::Audio) {
        return hasAudio;
    }
    if (syncType == SyncType::Video) {
        return !hasVideo;
    }
    return false;
}

double EngineSession::masterClock() const
{
    switch (syncType) {
    case SyncType::Video:
        return hasVideo ? videoClock() : audioClock();
    case SyncType::External:
        return externalClockNow();
    case SyncType::Audio:
    default:
        return hasAudio ? audioClock() : videoClock();
    }
}

double EngineSession::displayClock() const
{
    if (syncType == SyncType::Audio && hasAudio) {
        return paused ? audio.monoCurrentPts.load() : audio.monoCurrentPtsDrift + nowSeconds();
    }
    return masterClock();
}

double EngineSession::position() const
{
    const double target = seekTarget;
    if (target >= 0) {
        return target;
    }
    return accuratePosition ? masterClock() : displayClock();
}

void EngineSession::flipPause()
{
    if (paused) {
        const double now = nowSeconds();
        const double drift = video.currentPtsDrift;
        if (drift == 0) {
            video.frameTimer = now;
        } else {
            video.frameTimer = video.frameTimer + now + drift - video.currentPts;
        }
        if (readPauseResult != AVERROR(ENOSYS)) {
            video.currentPts = drift + now;
        }
        video.currentPtsDrift = video.currentPts - now;
        // The audio pair keeps its values while paused; resume from them.
        audio.currentPtsDrift = audio.currentPts - now;
        audio.monoCurrentPtsDrift = audio.monoCurrentPts - now;
        paused = false;
    } else {
        paused = true;
    }
    wakeSleepers(*this);
}

} // namespace player::engine

namespace player::engine {

int32_t switchExternalSubtitle(const char* path)
{
    return subtitles::switchExternal(path);
}

} // namespace player::engine
