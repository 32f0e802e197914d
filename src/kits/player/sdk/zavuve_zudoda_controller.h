#pragma once
/// The only door into the player SDK: a source, prepare, play, pause, seek and stop, the playback state and times,
/// the video view, and the SDK's notifications on the default center.

#include "kits/player/sdk/zavuve_zudoda_core.h"

#include "platform/runtime/connection.h"

#include <QString>
#include <QUrl>

#include <memory>
#include <mutex>
#include <utility>

namespace player {

class ZavuvezudodaEGLView;

class ZavuveZudodaController {
public:
    ZavuveZudodaController();
    explicit ZavuveZudodaController(const QUrl& url);
    explicit ZavuveZudodaController(const QString& source);
    ~ZavuveZudodaController();
    ZavuveZudodaController(const ZavuveZudodaController&) = delete;
    ZavuveZudodaController& operator=(const ZavuveZudodaController&) = delete;

    ZavuvezudodaEGLView& view();
    /// Who posts this controller's notifications (observe with it as sender to hear one player only).
    const void* notificationSender() const;

    void setContentURL(const QUrl& url);
    void setContentString(const QString& source);
    QUrl contentURL() const;
    QString contentString() const;
    void setCustomHttpHeader(const QString& header);
    void setUserAgent(const QString& agent);
    void setParametKey(const QString& key);
    void setExtSubtitleFile(const QString& path);
    int32_t openExtSubtitleFile(const QString& path);
    void setLogLevel(int level);
    /// The subtitle font file the sessions use.
    void setFontFile(const QString& path);

    void prepareToPlay();
    void play();
    void start();
    void pause();
    void stop();
    void seekTo(double seconds);
    void setCurrentPlaybackTime(double seconds);
    double initialPlaybackTime() const;
    void setInitialPlaybackTime(double seconds);

    int playbackState() const;
    bool isPreparedToPlay() const;
    int videoWidth() const;
    int videoHeight() const;
    std::pair<float, float> naturalSize() const;
    double duration() const;
    double infoDuration() const;
    double playableDuration() const;
    double currentPlaybackTime() const;
    float downloadSpeed() const;
    QString getCurrentPlayingUrl() const;

    bool shouldAutoplay() const;
    void setShouldAutoplay(bool autoplay);
    bool shouldAutoClearRender() const;
    void setShouldAutoClearRender(bool clear);
    bool shouldPauseCaching() const;
    void setShouldPauseCaching(bool pauseCaching);
    bool enableAutoCloudTranscoding() const;
    void setEnableAutoCloudTranscoding(bool enable);
    void setDolbyEnabled(bool enabled);
    bool dolbyEnabled() const;
    void setAccurateSeeking(bool accurate);
    void setAccuratePostion(bool accurate);
    void setScalingMode(int mode);
    int scalingMode() const;

    void setSubtitleVisibility(int visible);
    void setSubtitleColor(int colour);
    void setSubtitleFontScale(float scale);
    void setSubtitleAlignMethod(int alignment);
    void manualSyncSubtitle(int milliseconds);

    QString getSDKVersion() const;
    static QString getCoreVersion();
    static QString md5b16(const QString& text);
    static void setTransKey(const QString& accessKey, const QString& secretKey);
    /// The cloud transcoding service's address (a deployment value).
    static void setTranscodingHost(const QString& host);

private:
    void observe();
    void onPrepared();
    QString transcodingRequest(const QString& source) const;

    PlayerFields fields_;
    std::unique_ptr<ZavuveZudodaCore> core_;
    mutable std::recursive_mutex mutex_;
    QUrl contentUrl_;
    QString contentString_;
    QString platform_;
    std::atomic<double> initialPlaybackTime_{0};
    std::atomic_bool prepared_{false};
    std::pair<float, float> naturalSize_{0, 0};
    bool shouldAutoplay_ = true;
    bool enableAutoCloudTranscoding_ = false;
    bool dolbyEnabled_ = true;
    bool accuratePosition_ = false;
    bool accurateSeeking_ = false;
    int scalingMode_ = 0;
    std::atomic_bool destroying_{false};
    platform::Connection completionObserver_;
    platform::Connection sniffObserver_;
    platform::Connection preparedObserver_;
    platform::Connection foregroundObserver_;
};

} // namespace player
