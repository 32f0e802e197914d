#pragma once
/// The playback engine's entry point, its command events and its reports: the two channels to its caller.

#include "kits/player/engine/frame_pool.h"

#include <cstdint>

namespace player::engine {

/// Command events, pushed into the engine's event queue as user event 0x8000 + number with a code.
enum class Command : int {
    AllocPicture = 0,
    RefreshVideo = 1,
    QuitPlayer = 2,
    GetCurrentPosition = 3,
    GetDuration = 4,
    GetVideoHeight = 5,
    GetVideoWidth = 6,
    SetSeekTo = 7,
    GetPlayState = 8,
    SetVideoSize = 9,
    TogglePause = 10,
    StopPlayer = 11,
    PlayerPrepare = 12,
    ErrorExit = 13,
    StopExit = 15,
    SetSeekWithMs = 21,
    SetAccuratePosition = 22,
    SetSubtitleVisible = 25,
    SetSubtitleColor = 26,
    SetSubtitleFontScale = 27,
    SetSubtitleAlignMethod = 28,
    SetSubtitleTime = 29,
};

constexpr int CommandEventBase = 0x8000;
constexpr int CommandCount = 30;

/// Report types of the engine's callback.
enum class Report : int {
    CurrentPosition = 0,
    Duration = 1,
    VideoWidth = 2,
    VideoHeight = 3,
    PauseState = 4,
    Prepared = 5,
    Error = 6,
    Completion = 7,
    CacheState = 8,
    CachePercent = 9,
    SeekComplete = 10,
    Started = 11,
    VideoSize = 12,
    PlayToggled = 13,
    DownloadPercent = 16,
    QualityLevel = 17,
    AvSyncDiff = 18,
    DurationSeconds = 19,
    NetworkSpeed = 20,
    CurrentUrl = 21,
    NewTexture = 200,
    UpdateTexture = 201,
    MediaInfo = 202,
    PositionInfo = 203,
    PlayState = 204,
    LoadedRange = 206,
};

/// Exit codes of a session.
enum class ExitCode : int {
    Normal = 300,
    OpenFailed = 302,
    NoStreams = 303,
    NoSurface = 304,
    EndedEarly = 305,
    NetworkOpenFailed = 514,
};

/// Records of the report types 200 and above; each begins with the session's target and lives only during the call.
/// One texture record serves 200 and 201: 201 fills the padding and the pixels, and hands the same pixels over as a
/// counted frame that the caller may keep after the call instead of copying them.
struct TextureRecord {
    void* target;
    int32_t width;
    int32_t height;
    int32_t padding;
    const uint8_t* pixels;
    const CountedFrame* frame;
};
struct MediaInfoRecord {
    void* target;
    int32_t width;
    int32_t height;
    int32_t videoStream;
    int32_t rotation;
    double duration;
    double announcedDuration;
};
struct PositionRecord {
    void* target;
    double position;
    double duration;
};
struct PlayStateRecord {
    void* target;
    int32_t state;
};
struct LoadedRangeRecord {
    void* target;
    float span;
};
/// Type 21: the location text, not the target. The engine's stored target travels beside it.
struct LocationRecord {
    const char* location;
    void* target;
};

using ReportCallback = void (*)(int32_t value, int32_t type, void* data);

/// Number of entries of the argument vector.
constexpr int ArgumentCount = 12;

/// Runs one session on the calling thread and returns when it is over. Not re-entrant. Entries 6 to 11 are
/// taken over and set to null in `argv`.
int32_t coreplayer_main(char** argv, void* target);

/// The function every report goes through, installed at session start (the bridge's).
void setReportCallback(ReportCallback callback);

/// Pushes a command event with its code from any thread.
void sendCommand(Command command, int32_t code);
void sendCommand(int eventType, int32_t code);

/// A user stop asked for before the session takes commands is kept here and honoured once it does.
void clearPendingStop();
bool takePendingStop();

/// Switches the running session to another external subtitle file (codes 0, -1, -2, -3, -5).
int32_t switchExternalSubtitle(const char* path);

/// The screen the output surface stands for when it is asked for 0 x 0.
void setScreenSize(int width, int height);

} // namespace player::engine
