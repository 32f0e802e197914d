#include "kits/player/sdk/zavuve_zudoda_controller.h"

#include "kits/player/sdk/player_notifications.h"
#include "kits/player/sdk/zavuvezudoda_egl_view.h"
#include "kits/player/sdk/zavuvezudoda_utils.h"
#include "kits/player/sdk/zavuvezudoda_version.h"

#include "platform/runtime/log.h"
#include "platform/runtime/notification_center.h"

#include <QCryptographicHash>

#include <atomic>
#include <cmath>

namespace player {

namespace {

constexpr const char* LogCategory = "player.controller";
constexpr int ShortestSource = 7;
constexpr const char* TranscodingFormat = "1027";

/// Set when prepareToPlay had to stop a running session first; cleared when a session starts.
std::atomic_bool gRestart{false};

std::mutex gKeysMutex;
QString gAccessKey;
QString gSecretKey;
QString gTranscodingHost = QStringLiteral("http://127.0.0.1:8080");

} // namespace

ZavuveZudodaController::ZavuveZudodaController()
    : core_(std::make_unique<ZavuveZudodaCore>(fields_)), platform_(ZavuvezudodaUtils::platform())
{
    core_->setDolbyEnabled(true);
    core_->setAccuratePosition(false);
    core_->setAccurateSeeking(false);
    observe();
    platform::logInfo(LogCategory,
                      QStringLiteral("SDK version[%1], Core version[%2]")
                          .arg(ZavuvezudodaVersion::getSDKVersion(), ZavuvezudodaVersion::getCoreVersion()));
}

ZavuveZudodaController::ZavuveZudodaController(const QUrl& url) : ZavuveZudodaController()
{
    setContentURL(url);
}

ZavuveZudodaController::ZavuveZudodaController(const QString& source) : ZavuveZudodaController()
{
    setContentString(source);
}

ZavuveZudodaController::~ZavuveZudodaController()
{
    destroying_ = true;
    core_->shutDown();
    completionObserver_.disconnect();
    sniffObserver_.disconnect();
    preparedObserver_.disconnect();
    foregroundObserver_.disconnect();
    core_.reset();
}

void ZavuveZudodaController::observe()
{
    auto& center = platform::NotificationCenter::defaultCenter();
    completionObserver_ = center.addObserver(
        SPXOnCompletion,
        [this](const platform::Notification&) {
            if (!destroying_ && gRestart) {
                prepareToPlay();
            }
        },
        core_->sender());
    sniffObserver_ = center.addObserver(SPXUOnSniffCompletion, [](const platform::Notification&) {});
    preparedObserver_ = center.addObserver(
        SPXOnPrepared, [this](const platform::Notification&) { onPrepared(); }, core_->sender());
    foregroundObserver_ =
        center.addObserver(ApplicationWillEnterForeground, [this](const platform::Notification&) { core_->pause(); });
}

ZavuvezudodaEGLView& ZavuveZudodaController::view()
{
    return core_->view();
}

const void* ZavuveZudodaController::notificationSender() const
{
    return core_->sender();
}

void ZavuveZudodaController::setContentURL(const QUrl& url)
{
    if (url.isEmpty()) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        contentUrl_ = url;
    }
    // A path without a scheme (a cache file) arrives as it was written, unescaped.
    const QString text = url.isLocalFile()        ? url.toLocalFile()
                         : url.scheme().isEmpty() ? QUrl::fromPercentEncoding(url.toString(QUrl::FullyEncoded).toUtf8())
                                                  : url.toString(QUrl::FullyEncoded);
    setContentString(text);
}

void ZavuveZudodaController::setContentString(const QString& source)
{
    if (source.isNull()) {
        return;
    }
    std::lock_guard lock(mutex_);
    contentString_ = source;
    if (source.size() >= 5 && !platform_.isEmpty() && enableAutoCloudTranscoding_ &&
        source.left(5) == QLatin1String("http:")) {
        contentString_ = transcodingRequest(source);
    }
}

QString ZavuveZudodaController::transcodingRequest(const QString& source) const
{
    QString accessKey, secretKey, host;
    {
        std::lock_guard lock(gKeysMutex);
        accessKey = gAccessKey;
        secretKey = gSecretKey;
        host = gTranscodingHost;
    }
    if (accessKey.isEmpty() || secretKey.isEmpty()) {
        platform::NotificationCenter::defaultCenter().post(SPXOnError, 513, {}, core_->sender());
        // Without keys the source stays as it was: a request signed with empty keys cannot succeed.
        return source;
    }
    const QString mediaId = md5b16(source);
    const QString signText =
        QStringLiteral("%1_%2_%3%4").arg(mediaId, QLatin1String(TranscodingFormat), source, secretKey);
    const QString sign = md5b16(QString::fromLatin1(QUrl::toPercentEncoding(signText, {}, "!*'();:@&=+$,/?%#[]")));
    return host + QStringLiteral("/video?ak=%1&sign=%2&src_media_id=%3&output_format=%4&src=%5")
                      .arg(accessKey, sign, mediaId, QLatin1String(TranscodingFormat), source);
}

QUrl ZavuveZudodaController::contentURL() const
{
    std::lock_guard lock(mutex_);
    return contentUrl_;
}

QString ZavuveZudodaController::contentString() const
{
    std::lock_guard lock(mutex_);
    return contentString_;
}

void ZavuveZudodaController::setCustomHttpHeader(const QString& header)
{
    core_->setCustomHttpHeader(header);
}

void ZavuveZudodaController::setUserAgent(const QString& agent)
{
    core_->setUserAgent(agent);
}

void ZavuveZudodaController::setParametKey(const QString& key)
{
    core_->setParametKey(key);
}

void ZavuveZudodaController::setExtSubtitleFile(const QString& path)
{
    core_->setExtSubtitleFile(path);
}

int32_t ZavuveZudodaController::openExtSubtitleFile(const QString& path)
{
    return core_->openExtSubtitleFile(path);
}

void ZavuveZudodaController::setLogLevel(int level)
{
    ZavuveZudodaCore::setLogLevel(level);
}

void ZavuveZudodaController::setFontFile(const QString& path)
{
    core_->setFontFile(path);
}

void ZavuveZudodaController::prepareToPlay()
{
    prepared_ = false;
    std::lock_guard lock(mutex_);
    if (contentString_.size() < ShortestSource) {
        return;
    }
    const int state = fields_.playbackState;
    core_->setDataSource(contentString_);
    // A session that is ending after an error (3) is still running: it too is stopped first.
    if (state != static_cast<int>(PlaybackState::Stopped)) {
        gRestart = true;
        core_->stop();
    } else {
        core_->prepareAsync();
        gRestart = false;
    }
}

void ZavuveZudodaController::play()
{
    start();
}

void ZavuveZudodaController::start()
{
    if (contentString().isEmpty()) {
        return;
    }
    const int state = fields_.playbackState;
    if (state == static_cast<int>(PlaybackState::Stopped) || state == static_cast<int>(PlaybackState::Interrupted)) {
        prepareToPlay();
    } else {
        core_->start();
    }
}

void ZavuveZudodaController::pause()
{
    if (fields_.playbackState == static_cast<int>(PlaybackState::Playing)) {
        core_->pause();
    }
}

void ZavuveZudodaController::stop()
{
    // The caller's stop means no restart either.
    gRestart = false;
    core_->stop();
}

void ZavuveZudodaController::seekTo(double seconds)
{
    setCurrentPlaybackTime(seconds);
}

void ZavuveZudodaController::setCurrentPlaybackTime(double seconds)
{
    if (!prepared_) {
        initialPlaybackTime_ = seconds;
    }
    fields_.currentPlaybackTime = seconds;
    core_->seekTo(seconds);
}

double ZavuveZudodaController::initialPlaybackTime() const
{
    return initialPlaybackTime_;
}

void ZavuveZudodaController::setInitialPlaybackTime(double seconds)
{
    initialPlaybackTime_ = seconds;
}

void ZavuveZudodaController::onPrepared()
{
    {
        std::lock_guard lock(mutex_);
        naturalSize_ = {static_cast<float>(fields_.videoWidth), static_cast<float>(fields_.videoHeight)};
    }
    prepared_ = true;
    const double initial = initialPlaybackTime_;
    if (initial != 0) {
        core_->seekTo(std::trunc(initial));
        initialPlaybackTime_ = 0;
    }
    bool autoplay;
    {
        std::lock_guard lock(mutex_);
        autoplay = shouldAutoplay_;
    }
    if (autoplay) {
        core_->start();
    }
}

int ZavuveZudodaController::playbackState() const
{
    return fields_.playbackState;
}

bool ZavuveZudodaController::isPreparedToPlay() const
{
    return prepared_;
}

int ZavuveZudodaController::videoWidth() const
{
    return fields_.videoWidth;
}

int ZavuveZudodaController::videoHeight() const
{
    return fields_.videoHeight;
}

std::pair<float, float> ZavuveZudodaController::naturalSize() const
{
    std::lock_guard lock(mutex_);
    return naturalSize_;
}

double ZavuveZudodaController::duration() const
{
    return fields_.duration;
}

double ZavuveZudodaController::infoDuration() const
{
    return fields_.infoDuration;
}

double ZavuveZudodaController::playableDuration() const
{
    return fields_.playableDuration;
}

double ZavuveZudodaController::currentPlaybackTime() const
{
    return fields_.currentPlaybackTime;
}

float ZavuveZudodaController::downloadSpeed() const
{
    return fields_.downloadSpeed;
}

QString ZavuveZudodaController::getCurrentPlayingUrl() const
{
    return core_->getCurrentPlayingUrl();
}

bool ZavuveZudodaController::shouldAutoplay() const
{
    std::lock_guard lock(mutex_);
    return shouldAutoplay_;
}

void ZavuveZudodaController::setShouldAutoplay(bool autoplay)
{
    std::lock_guard lock(mutex_);
    shouldAutoplay_ = autoplay;
}

bool ZavuveZudodaController::shouldAutoClearRender() const
{
    return fields_.shouldAutoClearRender;
}

void ZavuveZudodaController::setShouldAutoClearRender(bool clear)
{
    fields_.shouldAutoClearRender = clear;
}

bool ZavuveZudodaController::shouldPauseCaching() const
{
    return fields_.shouldPauseCaching;
}

void ZavuveZudodaController::setShouldPauseCaching(bool pauseCaching)
{
    fields_.shouldPauseCaching = pauseCaching;
}

bool ZavuveZudodaController::enableAutoCloudTranscoding() const
{
    std::lock_guard lock(mutex_);
    return enableAutoCloudTranscoding_;
}

void ZavuveZudodaController::setEnableAutoCloudTranscoding(bool enable)
{
    std::lock_guard lock(mutex_);
    enableAutoCloudTranscoding_ = enable;
}

void ZavuveZudodaController::setDolbyEnabled(bool enabled)
{
    std::lock_guard lock(mutex_);
    dolbyEnabled_ = enabled;
    core_->setDolbyEnabled(enabled);
}

bool ZavuveZudodaController::dolbyEnabled() const
{
    std::lock_guard lock(mutex_);
    return dolbyEnabled_;
}

void ZavuveZudodaController::setAccurateSeeking(bool accurate)
{
    std::lock_guard lock(mutex_);
    accurateSeeking_ = accurate;
    core_->setAccurateSeeking(accurate);
}

void ZavuveZudodaController::setAccuratePostion(bool accurate)
{
    std::lock_guard lock(mutex_);
    accuratePosition_ = accurate;
    core_->setAccuratePosition(accurate);
}

void ZavuveZudodaController::setScalingMode(int mode)
{
    {
        std::lock_guard lock(mutex_);
        scalingMode_ = mode;
    }
    core_->setScalingMode(mode);
}

int ZavuveZudodaController::scalingMode() const
{
    std::lock_guard lock(mutex_);
    return scalingMode_;
}

void ZavuveZudodaController::setSubtitleVisibility(int visible)
{
    core_->setSubtitleVisibility(visible);
}

void ZavuveZudodaController::setSubtitleColor(int colour)
{
    core_->setSubtitleColor(colour);
}

void ZavuveZudodaController::setSubtitleFontScale(float scale)
{
    core_->setSubtitleFontScale(static_cast<int>(scale * 10));
}

void ZavuveZudodaController::setSubtitleAlignMethod(int alignment)
{
    core_->setSubtitleAlignMethod(alignment);
}

void ZavuveZudodaController::manualSyncSubtitle(int milliseconds)
{
    core_->manualSyncSubtitle(milliseconds);
}

QString ZavuveZudodaController::getSDKVersion() const
{
    return ZavuvezudodaVersion::getSDKVersion();
}

QString ZavuveZudodaController::getCoreVersion()
{
    return ZavuvezudodaVersion::getCoreVersion();
}

QString ZavuveZudodaController::md5b16(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

void ZavuveZudodaController::setTransKey(const QString& accessKey, const QString& secretKey)
{
    std::lock_guard lock(gKeysMutex);
    gAccessKey = accessKey;
    gSecretKey = secretKey;
}

void ZavuveZudodaController::setTranscodingHost(const QString& host)
{
    std::lock_guard lock(gKeysMutex);
    gTranscodingHost = host;
}

} // namespace player
