#pragma once
/// The engine's process-wide settings: what the options set for a session and the teardown puts back.

#include <cstdint>
#include <string>

namespace player::engine {

enum class SyncType : int { Audio = 0, Video = 1, External = 2 };
enum class ShowMode : int { None = -1, Video = 0, Waves = 1, Rdft = 2 };

struct EngineSettings {
    static constexpr int64_t DefaultCacheSize = 5'242'880;
    static constexpr int ExternalSubtitlePathSize = 8000;
    static constexpr int64_t NoTime = INT64_MIN;

    int64_t cacheSize = DefaultCacheSize;
    int ac3 = 1;
    int64_t startTime = NoTime;
    int64_t playDuration = NoTime;
    int seekByBytes = -1;
    int workaroundBugs = 1;
    int skipLoopFilter = 16;
    int skipFrame = 0;
    int skipIdct = 0;
    int idct = 0;
    int errorConcealment = 3;
    int decoderReorderPts = -1;
    int lowres = 0;
    int fast = 0;
    int genpts = 0;
    int loop = 1;
    int frameDrop = 1;
    int autoexit = 0;
    int exitOnKeyDown = 0;
    int exitOnMouseDown = 0;
    ShowMode showMode = ShowMode::None;
    int rdftSpeedMs = 20;
    SyncType sync = SyncType::Audio;
    bool audioDisabled = false;
    bool videoDisabled = false;
    bool displayDisabled = false;
    bool fullScreen = false;
    bool showStatus = true;
    int wantedStream[3] = {-1, -1, -1}; // audio, video, subtitle
    int screenWidth = 0, screenHeight = 0;
    std::string forcedFormat;
    std::string audioCodecName, videoCodecName, subtitleCodecName;
    std::string windowTitle;
    std::string inputName;
    bool hideBanner = false;
};

/// The settings in force; one session runs at a time, so the session's threads read them without a lock once set.
EngineSettings& settings();
void resetSettings();

} // namespace player::engine
