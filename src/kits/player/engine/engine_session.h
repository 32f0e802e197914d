#pragma once
/// The state of one playback session and the engine threads that share it: reader, decoders, display and audio.

#include "kits/player/engine/coreplayer.h"
#include "kits/player/engine/engine_settings.h"
#include "kits/player/engine/frame_pool.h"
#include "kits/player/engine/packet_queue.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct AVFormatContext;
struct AVStream;
struct AVCodecContext;
struct AVFrame;
struct SwrContext;
struct SwsContext;
struct AVSubtitle;

namespace player::input {
class MediaSource;
}

namespace player::engine {

class SubtitleRenderer;

/// One decoded picture in the engine's 4:2:0 layout: luma rows, then rows of V (left half) and U (right half).
struct Picture {
    double pts = 0;
    double duration = 0;
    int64_t pos = -1;
    bool skip = false;
    /// The pixels; once handed to the caller it may hold them too, and they are no longer written.
    std::shared_ptr<FrameBuffer> frame;
    bool handedOut = false;
    int width = 0; // even
    int height = 0;
    bool allocated = false;
    bool reallocate = false;
    int format = -1;

    static size_t bufferSize(int width, int height) { return size_t(width) * (height + (height + 1) / 2); }
    uint8_t* pixels() const { return frame ? frame->data() : nullptr; }
};

struct PictureQueue {
    static constexpr int Size = 2;
    Picture pictures[Size];
    FramePool pool;
    int size = 0;
    int readIndex = 0;
    int writeIndex = 0;
    std::mutex mutex;
    std::condition_variable changed;
};

struct SubtitleEntry {
    double pts = 0;
    std::unique_ptr<AVSubtitle, void (*)(AVSubtitle*)> subtitle{nullptr, nullptr};
};

struct SubtitleQueue {
    static constexpr int Size = 4;
    SubtitleEntry entries[Size];
    int size = 0;
    int readIndex = 0;
    int writeIndex = 0;
    bool streamChanged = false;
    bool stop = false;
    std::mutex mutex;
    std::condition_variable changed;
};

/// When the display refresh should run next. Whoever times it (the event loop while pictures are shown, else the
/// tick thread) waits until then, or until something happens that may make a picture due at once (a picture queued,
/// a resume, a forced refresh, a flush, the end).
struct RefreshSchedule {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<double> due{0.0}; // in nowSeconds(); none: until woken
    bool woken = false;
    std::chrono::steady_clock::time_point lastRun{}; // the last refresh the event loop ran
    std::atomic_bool open{false};                    // the output surface is open: refreshes may run
};

/// A double that several engine threads read and write without a lock.
using SharedDouble = std::atomic<double>;

struct AudioState {
    static constexpr int ConversionBufferSize = 768'000;
    static constexpr int SilenceSize = 1024;
    static constexpr int SampleRingSize = 131'072;

    AVCodecContext* decoder = nullptr;
    AVFrame* frame = nullptr;
    SwrContext* resampler = nullptr;
    uint32_t device = 0;
    bool decoderDrained = false; // the empty packet was sent; more data needs a decoder flush first
    bool flushSeen = false;      // a flush entry came; the next real packet may take the seek target
    bool packetPending = false;  // frames of the last packet are still to be received
    bool closedForPause = false; // the device was closed by a pause and opens again with the next play
    // The device's thread alone: silence is playing (as before the first sound), and the clock was set anew (sound
    // after silence, or a seek's target) since the display last looked.
    bool playingSilence = true;
    bool clockRestarted = false;
    std::vector<uint8_t> conversion = std::vector<uint8_t>(ConversionBufferSize);
    std::vector<uint8_t> silence = std::vector<uint8_t>(SilenceSize, 0);
    const uint8_t* buffer = nullptr;
    int bufferSize = 0;
    int bufferIndex = 0;
    int writeBufferSize = 0;
    // Source (what the resampler expects) and target (what the device takes) formats.
    int sourceFormat = -1;
    int sourceRate = 0;
    int sourceChannels = 0;
    uint64_t sourceLayoutMask = 0;
    int targetRate = 0;
    int targetChannels = 0;
    int hardwareBufferSize = 0;
    SharedDouble clock{0};
    SharedDouble monoClock{0}; // follows the decoded duration, not timestamp jumps
    SharedDouble currentPts{0};
    SharedDouble currentPtsDrift{0};
    SharedDouble monoCurrentPts{0};
    SharedDouble monoCurrentPtsDrift{0};
    int64_t callbackTime = 0;
    double diffAccumulator = 0;
    double diffCoefficient = 0;
    double diffThreshold = 0;
    int diffCount = 0;
    std::vector<int16_t> sampleRing = std::vector<int16_t>(SampleRingSize);
    int sampleRingIndex = 0;
};

struct VideoState {
    AVCodecContext* decoder = nullptr;
    SwsContext* scaler = nullptr;
    SharedDouble frameTimer{0};
    SharedDouble frameLastPts{0};
    bool frameLastPtsSet = false;
    SharedDouble frameLastDuration{0};
    double frameLastDroppedPts = 0;
    bool frameLastDroppedPtsSet = false;
    int64_t frameLastDroppedPos = -1;
    double frameLastReturnedTime = 0;
    double frameLastFilterDelay = 0;
    SharedDouble clock{0};
    SharedDouble currentPts{0};
    SharedDouble currentPtsDrift{0};
    int64_t currentPos = -1;
    int framesDroppedEarly = 0;
    int framesDroppedLate = 0;
    int consecutiveEarlyDrops = 0;
    std::atomic<int64_t> decodedFrames{0};
};

/// The adaptive decoding quality control of the video thread.
struct QualityControl {
    static constexpr int Window = 16;
    bool previousSet = false;
    float previousVideo = 0;
    float previousMaster = 0;
    float videoSum = 0;
    float masterSum = 0;
    float videoRing[Window] = {};
    float masterRing[Window] = {};
    int samples = 0;
    int ringIndex = 0;
    int goodStreak = 0;
    int slowStreak = 0;
    int level = 0;
    int64_t lastReport = 0;

    void reset();
};

class EngineSession {
public:
    EngineSession();
    ~EngineSession();
    EngineSession(const EngineSession&) = delete;
    EngineSession& operator=(const EngineSession&) = delete;

    // Control.
    std::atomic_bool abortRequest{false};
    std::atomic_bool forceRefresh{false};
    std::atomic_bool paused{false}; // internal pause
    std::atomic_bool userPaused{false};
    std::atomic_bool pauseCaching{false};
    bool lastPaused = false;
    std::atomic_bool firstPlayPending{false};
    std::atomic_bool step{false};
    std::atomic_bool refreshPending{false};
    std::atomic_int readPauseResult{0};

    // Seek.
    std::mutex seekMutex;
    int seekRequests = 0;
    bool seekByBytesRequest = false;
    int64_t seekPosition = 0;
    int64_t seekRelative = 0;
    SharedDouble seekTarget{-1.0};
    std::atomic_bool accuratePosition{false};

    // Input.
    std::unique_ptr<input::MediaSource> source;
    std::atomic<AVFormatContext*> ic{nullptr};
    /// The input's duration in microseconds, published by the read thread, which alone touches the context's
    /// own field (a live playlist changes it while it plays).
    std::atomic<int64_t> duration{INT64_MIN};
    std::string inputName;
    std::atomic<float> downloadSpeed{0};
    int64_t lastPositionReport = 0;
    int64_t lastRefreshTime = 0;
    std::atomic_bool hasAudio{false};
    std::atomic_bool hasVideo{false};

    // Streams.
    std::atomic_int audioStreamIndex{-1};
    std::atomic_int videoStreamIndex{-1};
    std::atomic_int subtitleStreamIndex{-1};
    AVStream* audioStream = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* subtitleStream = nullptr;
    /// Signalled by the three queues when an entry leaves them, and whenever the read thread must look again.
    RoomSignal readerRoom;
    PacketQueue audioq;
    PacketQueue videoq;
    PacketQueue subtitleq;
    AudioState audio;
    VideoState video;
    QualityControl quality;
    std::atomic_bool audioSkip{false};
    PictureQueue pictq;
    RefreshSchedule refreshSchedule;
    SubtitleQueue subpq;
    AVCodecContext* subtitleDecoder = nullptr;

    /// The display mode in force (the reader decides it when the option leaves it open).
    std::atomic<ShowMode> showMode{ShowMode::None};

    // Clocks.
    SyncType syncType{SyncType::Audio};
    SharedDouble externalClock{0};
    std::atomic<int64_t> externalClockTime{0};

    // Threads.
    std::thread readThread;
    std::thread videoThread;
    std::thread tickThread;
    std::thread subtitleThread;

    // Clocks, in seconds.
    double audioClock() const;
    double videoClock() const;
    double externalClockNow() const;
    double masterClock() const;
    double displayClock() const;
    /// The seek target while one is pending; otherwise the master clock with accurate positions, else the display
    /// clock.
    double position() const;
    bool masterIsVideo() const;
    bool masterIsAudio() const;

    /// Toggles the internal pause, keeping the clocks right across the time spent paused.
    void flipPause();

    /// Duration of the input in seconds (container microseconds / 1000 / 1000.0), -1 without an input.
    double durationSeconds() const;
};

/// Monotonic time in microseconds and in seconds.
int64_t nowMicros();
double nowSeconds();

} // namespace player::engine
