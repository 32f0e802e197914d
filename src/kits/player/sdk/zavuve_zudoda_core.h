#pragma once
/// Runs one engine session at a time on a thread of its own, turns the controller's requests into engine commands
/// and the engine's reports into state, notifications and frames, and writes one usage record per session.

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace platform {
class SerialQueue;
}

namespace player {

class ZavuvezudodaEGLView;
class ZavuvezudodaUserStatisticsManager;
class ZavuvezudodaNetwork;

/// The controller's fields that the bridge writes and reads for the controller's whole life.
struct PlayerFields {
    std::atomic_int playbackState{0};
    std::atomic_int videoWidth{0};
    std::atomic_int videoHeight{0};
    std::atomic<double> duration{0};
    std::atomic<double> infoDuration{0};
    std::atomic<double> playableDuration{0};
    std::atomic<double> currentPlaybackTime{0};
    std::atomic<float> downloadSpeed{0};
    std::atomic_bool shouldAutoClearRender{true};
    std::atomic_bool shouldPauseCaching{false};
};

class ZavuveZudodaCore {
public:
    explicit ZavuveZudodaCore(PlayerFields& fields);
    /// Stops a running session and waits for it, serving the main queue meanwhile.
    ~ZavuveZudodaCore();
    ZavuveZudodaCore(const ZavuveZudodaCore&) = delete;
    ZavuveZudodaCore& operator=(const ZavuveZudodaCore&) = delete;

    ZavuvezudodaEGLView& view();
    /// The notifications this bridge posts carry it as sender.
    const void* sender() const { return this; }

    void setDataSource(const QString& path);
    bool isDataSourceValid() const;
    void setCustomHttpHeader(const QString& header);
    void setUserAgent(const QString& agent);
    void setParametKey(const QString& key);
    void setFontDir(const QString& dir);
    void setExtSubtitleFile(const QString& path);
    /// The subtitle font given to sessions; the installed CJK font unless set.
    void setFontFile(const QString& path);
    static void setCacheBufSize(int kilobytes);
    static void setLogLevel(int level);

    void prepareAsync();
    bool prepareSync();
    void start();
    void pause();
    void stop();
    void seekTo(double seconds);
    void setAccuratePosition(bool accurate);
    void setAccurateSeeking(bool accurate);
    void setDolbyEnabled(bool enabled);
    bool isPlaying();
    void setScalingMode(int mode);
    void setSubtitleVisibility(int value);
    void setSubtitleColor(int value);
    void setSubtitleFontScale(int value);
    void setSubtitleAlignMethod(int value);
    void manualSyncSubtitle(int milliseconds);
    int32_t openExtSubtitleFile(const QString& path);
    QString getCurrentPlayingUrl() const;
    static bool isOnlinePath(const QString& path);
    void sendMessage(int message, int parameter);
    void SetVolume(float) {}
    float volume() const { return 0; }

    /// Handles one engine report (under the playback lock).
    void nativeplayerCallback(int32_t value, int32_t type, void* data);
    /// Called when the session's SPXOnCompletion has been posted; set by the controller for its restart rule.
    void setCompletionHook(std::function<void()> hook);
    /// Stops accepting new sessions (the owner is going away).
    void shutDown();

private:
    struct SessionValues;
    void sessionMain(std::shared_ptr<SessionValues> values);
    void completionBroadcast(std::shared_ptr<SessionValues> values);
    void postNewTexture(int width, int height);
    void reset();
    void post(const QString& name, const QVariant& object = {});
    void syncPlayState();
    int state() const;

    PlayerFields& fields_;
    // Taken once, on the creating thread, never from inside an engine report.
    ZavuvezudodaUserStatisticsManager& userStat_;
    ZavuvezudodaNetwork& network_;
    std::unique_ptr<ZavuvezudodaEGLView> view_;
    mutable std::mutex mutex_;
    QString videoPath_;
    QString currentPlayingUrl_;
    std::optional<QString> header_, userAgent_, parametKey_, fontDir_, extSubFile_;
    QString fontFile_;
    std::thread thread_;
    std::unique_ptr<platform::SerialQueue> broadcast_;
    std::function<void()> completionHook_;
    std::atomic_bool shutDown_{false};
    std::atomic_bool sessionRunning_{false};
    std::shared_ptr<SessionValues> current_;
    int rotation_ = 0;
    bool dolbyEnabled_ = true;
    std::atomic_bool accuratePosition_{false};
    bool accurateSeeking_ = false;
    // The engine starts paused; the bridge alone toggles it, so it knows the engine's pause exactly.
    bool wantPlaying_ = false;
    bool enginePlaying_ = false;
    std::mutex playingMutex_;
    std::condition_variable playingSignal_;
    bool isPlaying_ = false;
    std::mutex preparedMutex_;
    std::condition_variable preparedSignal_;
    bool prepared_ = false;
    std::optional<double> pauseStart_;
};

/// The function the engine reports through.
void native_player_callback(int32_t value, int32_t type, void* data);

} // namespace player
