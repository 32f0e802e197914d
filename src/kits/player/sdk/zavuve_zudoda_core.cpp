#include "kits/player/sdk/zavuve_zudoda_core.h"
#include "kits/player/sdk/player_deployment.h"

#include "kits/player/engine/coreplayer.h"
#include "kits/player/sdk/player_notifications.h"
#include "kits/player/sdk/zavuvezudoda_egl_view.h"
#include "kits/player/sdk/zavuvezudoda_network.h"
#include "kits/player/sdk/zavuvezudoda_user_statistics_manager.h"

#include "platform/runtime/clock.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/log.h"
#include "platform/runtime/memory.h"
#include "platform/runtime/notification_center.h"

#include <QFileInfo>
#include <QUrl>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace player {

namespace {

constexpr const char* LogCategory = "player.core";
constexpr auto IsPlayingWait = std::chrono::seconds(1);
constexpr auto PreparedWait = std::chrono::seconds(10);
constexpr const char* InstalledSubtitleFont = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

using engine::Command;
using engine::Report;

std::atomic_int gCacheSize{5000};
std::atomic_int gLogLevel{0};
std::atomic_int gLastErrorCode{0};

/// Every engine report is handled under this one lock, one at a time.
std::recursive_mutex& playbackLock()
{
    static std::recursive_mutex lock;
    return lock;
}

double secondsNow()
{
    return std::chrono::duration<double>(platform::clock().now().time_since_epoch()).count();
}

std::optional<QString> presentText(const std::optional<QString>& text)
{
    return text && !text->isEmpty() ? text : std::nullopt;
}

} // namespace

/// What one session took when it started and what it leaves for its usage record.
struct ZavuveZudodaCore::SessionValues {
    QString source;
    std::optional<QString> header, userAgent, parametKey, extSubFile;
    double started = 0;
    double pausedSeconds = 0;
    std::optional<double> pauseStart;
    double playedSeconds = 0;
    int width = 0;
    int height = 0;
    double duration = 0;
    int errorCode = 0;
    std::atomic_bool finished{false};
};

ZavuveZudodaCore::ZavuveZudodaCore(PlayerFields& fields)
    : fields_(fields), userStat_(ZavuvezudodaUserStatisticsManager::sharedInstance()),
      network_(ZavuvezudodaNetwork::sharedInstance()), view_(std::make_unique<ZavuvezudodaEGLView>()),
      fontFile_(QString::fromLatin1(InstalledSubtitleFont)),
      broadcast_(std::make_unique<platform::SerialQueue>(QStringLiteral("player.completion")))
{
    fields_.playbackState = 0;
    fields_.currentPlaybackTime = 0;
}

ZavuveZudodaCore::~ZavuveZudodaCore()
{
    shutDown();
    if (thread_.joinable()) {
        if (state() != 0) {
            stop();
        }
        // The session may wait for the main thread to draw; keep serving it until the session has ended.
        while (current_ && !current_->finished) {
            if (platform::isMainThread()) {
                platform::drainMainQueue();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        thread_.join();
    }
    broadcast_.reset();
}

void ZavuveZudodaCore::shutDown()
{
    shutDown_ = true;
}

ZavuvezudodaEGLView& ZavuveZudodaCore::view()
{
    return *view_;
}

int ZavuveZudodaCore::state() const
{
    return fields_.playbackState;
}

void ZavuveZudodaCore::setDataSource(const QString& path)
{
    std::lock_guard lock(mutex_);
    videoPath_ = path;
    currentPlayingUrl_ = path;
}

bool ZavuveZudodaCore::isDataSourceValid() const
{
    std::lock_guard lock(mutex_);
    return !videoPath_.isEmpty();
}

void ZavuveZudodaCore::setCustomHttpHeader(const QString& header)
{
    std::lock_guard lock(mutex_);
    header_ = header;
}

void ZavuveZudodaCore::setUserAgent(const QString& agent)
{
    std::lock_guard lock(mutex_);
    userAgent_ = agent;
}

void ZavuveZudodaCore::setParametKey(const QString& key)
{
    std::lock_guard lock(mutex_);
    parametKey_ = key;
}

void ZavuveZudodaCore::setFontDir(const QString& dir)
{
    if (dir.isNull()) {
        return;
    }
    std::lock_guard lock(mutex_);
    fontDir_ = dir;
}

void ZavuveZudodaCore::setExtSubtitleFile(const QString& path)
{
    std::lock_guard lock(mutex_);
    extSubFile_ = path;
}

void ZavuveZudodaCore::setFontFile(const QString& path)
{
    std::lock_guard lock(mutex_);
    fontFile_ = path;
}

void ZavuveZudodaCore::setCacheBufSize(int kilobytes)
{
    gCacheSize = kilobytes;
}

void ZavuveZudodaCore::setLogLevel(int level)
{
    gLogLevel = level;
}

void ZavuveZudodaCore::prepareAsync()
{
    if (state() == static_cast<int>(PlaybackState::Preparing) || shutDown_) {
        return;
    }
    deployment::applyToInputs();
    auto values = std::make_shared<SessionValues>();
    {
        std::lock_guard lock(mutex_);
        values->source = videoPath_;
        // The session takes the per-session settings; what is set after this belongs to the next session.
        values->header = presentText(std::exchange(header_, std::nullopt));
        values->userAgent = presentText(std::exchange(userAgent_, std::nullopt));
        values->parametKey = presentText(std::exchange(parametKey_, std::nullopt));
        values->extSubFile = presentText(std::exchange(extSubFile_, std::nullopt));
        fontDir_.reset();
        wantPlaying_ = false;
        enginePlaying_ = false;
    }
    {
        std::lock_guard lock(preparedMutex_);
        prepared_ = false;
    }
    if (thread_.joinable()) {
        thread_.join(); // the previous session has returned; its thread is only finishing
    }
    engine::clearPendingStop();
    view_->setActive(true);
    platform::logInfo(LogCategory, QStringLiteral("Going to initialize %1").arg(values->source));
    // Preparing before the thread runs, so that nothing it reports can come first.
    fields_.playbackState = static_cast<int>(PlaybackState::Preparing);
    current_ = values;
    thread_ = std::thread([this, values] { sessionMain(values); });
}

bool ZavuveZudodaCore::prepareSync()
{
    prepareAsync();
    std::unique_lock lock(preparedMutex_);
    return preparedSignal_.wait_for(lock, PreparedWait, [&] { return prepared_; });
}

void ZavuveZudodaCore::syncPlayState()
{
    const int current = state();
    if (current == 0 || current == 3 || current == 5) {
        return; // applied once the engine is prepared
    }
    bool toggle = false;
    int parameter = 0;
    {
        std::lock_guard lock(mutex_);
        if (wantPlaying_ != enginePlaying_) {
            enginePlaying_ = wantPlaying_;
            toggle = true;
            parameter = wantPlaying_ ? 0 : (fields_.shouldPauseCaching ? 1 : 0);
        }
    }
    if (toggle) {
        engine::sendCommand(Command::TogglePause, parameter);
    }
}

void ZavuveZudodaCore::start()
{
    if (state() == static_cast<int>(PlaybackState::Playing)) {
        return;
    }
    QString source;
    std::shared_ptr<SessionValues> values;
    {
        std::lock_guard lock(mutex_);
        wantPlaying_ = true;
        source = videoPath_;
        values = current_;
    }
    syncPlayState();
    platform::logInfo(LogCategory, QStringLiteral("Going to start %1").arg(source));
    if (values) {
        std::lock_guard lock(mutex_);
        if (values->pauseStart) {
            values->pausedSeconds += secondsNow() - *values->pauseStart;
            values->pauseStart.reset();
        }
    }
    if (isOnlinePath(source)) {
        userStat_.sendFinalUserStatisticsData();
    }
}

void ZavuveZudodaCore::pause()
{
    if (state() == static_cast<int>(PlaybackState::Paused)) {
        return;
    }
    std::shared_ptr<SessionValues> values;
    {
        std::lock_guard lock(mutex_);
        wantPlaying_ = false;
        values = current_;
    }
    syncPlayState();
    if (values) {
        std::lock_guard lock(mutex_);
        if (!values->pauseStart) {
            values->pauseStart = secondsNow();
        }
    }
}

void ZavuveZudodaCore::stop()
{
    if (fields_.shouldAutoClearRender) {
        platform::runOnMainAndWait([this] { view_->clearRenderAndReleaseTexture(); });
    }
    view_->setActive(false);
    if (state() != 0) {
        engine::sendCommand(Command::StopPlayer, 1);
    }
    platform::logInfo(LogCategory, QStringLiteral("Going to stop %1").arg(getCurrentPlayingUrl()));
}

void ZavuveZudodaCore::seekTo(double seconds)
{
    platform::logInfo(LogCategory, QStringLiteral("seekTo newPos=%1").arg(seconds));
    if (accurateSeeking_) {
        engine::sendCommand(Command::SetSeekWithMs, static_cast<int32_t>(seconds * 1000));
    } else {
        engine::sendCommand(Command::SetSeekTo, static_cast<int32_t>(seconds));
    }
}

void ZavuveZudodaCore::setAccuratePosition(bool accurate)
{
    accuratePosition_ = accurate;
    engine::sendCommand(Command::SetAccuratePosition, accurate ? 1 : 0);
}

void ZavuveZudodaCore::setAccurateSeeking(bool accurate)
{
    accurateSeeking_ = accurate;
}

void ZavuveZudodaCore::setDolbyEnabled(bool enabled)
{
    dolbyEnabled_ = enabled;
}

bool ZavuveZudodaCore::isPlaying()
{
    engine::sendCommand(Command::GetPlayState, 0);
    std::unique_lock lock(playingMutex_);
    playingSignal_.wait_for(lock, IsPlayingWait);
    return isPlaying_;
}

void ZavuveZudodaCore::setScalingMode(int mode)
{
    view_->setDisplayMode(mode);
}

void ZavuveZudodaCore::setSubtitleVisibility(int value)
{
    engine::sendCommand(Command::SetSubtitleVisible, value);
}

void ZavuveZudodaCore::setSubtitleColor(int value)
{
    engine::sendCommand(Command::SetSubtitleColor, value);
}

void ZavuveZudodaCore::setSubtitleFontScale(int value)
{
    engine::sendCommand(Command::SetSubtitleFontScale, value);
}

void ZavuveZudodaCore::setSubtitleAlignMethod(int value)
{
    engine::sendCommand(Command::SetSubtitleAlignMethod, value);
}

void ZavuveZudodaCore::manualSyncSubtitle(int milliseconds)
{
    engine::sendCommand(Command::SetSubtitleTime, milliseconds);
}

int32_t ZavuveZudodaCore::openExtSubtitleFile(const QString& path)
{
    if (path.isNull()) {
        return -1;
    }
    return engine::switchExternalSubtitle(path.toUtf8().constData());
}

QString ZavuveZudodaCore::getCurrentPlayingUrl() const
{
    std::lock_guard lock(mutex_);
    return currentPlayingUrl_;
}

bool ZavuveZudodaCore::isOnlinePath(const QString& path)
{
    return !path.isEmpty() && !path.startsWith(QLatin1Char('/'));
}

void ZavuveZudodaCore::sendMessage(int message, int parameter)
{
    engine::sendCommand(message, parameter);
}

void ZavuveZudodaCore::setCompletionHook(std::function<void()> hook)
{
    std::lock_guard lock(mutex_);
    completionHook_ = std::move(hook);
}

void ZavuveZudodaCore::post(const QString& name, const QVariant& object)
{
    platform::NotificationCenter::defaultCenter().post(name, object, {}, sender());
}

void ZavuveZudodaCore::reset()
{
    isPlaying_ = false;
    fields_.currentPlaybackTime = 0;
    if (!platform::isMainThread()) {
        platform::runOnMainAndWait([this] { view_->drawView(); });
    }
}

void ZavuveZudodaCore::postNewTexture(int width, int height)
{
    platform::runOnMainAndWait([this, width, height] {
        view_->setDisplayRotation(rotation_);
        view_->setupTexture(width, height);
    });
}

void ZavuveZudodaCore::sessionMain(std::shared_ptr<SessionValues> values)
{
    values->pausedSeconds = 0;
    QString font;
    {
        std::lock_guard lock(mutex_);
        font = fontFile_;
    }
    if (font.isEmpty()) {
        platform::logWarning(LogCategory, QStringLiteral("DroidSansFallback.ttf is null!"));
    } else if (!QFileInfo(font).isReadable()) {
        platform::logWarning(LogCategory, QStringLiteral("playthreadMain : tmpFontDir %1 is not exit!").arg(font));
        font.clear();
    }
    values->started = secondsNow();
    values->pauseStart = values->started; // time before the first start counts as paused

    std::vector<std::optional<std::string>> entries(engine::ArgumentCount);
    entries[0] = "sdl_app";
    entries[1] = "-cache";
    entries[2] = std::to_string(gCacheSize.load());
    entries[3] = "-ac3";
    entries[4] = dolbyEnabled_ ? "1" : "2";
    entries[5] = values->source.toStdString();
    const auto text = [](const std::optional<QString>& value) -> std::optional<std::string> {
        return value ? std::optional<std::string>(value->toStdString()) : std::nullopt;
    };
    entries[6] = text(values->header);
    entries[7] = text(values->userAgent);
    entries[8] = text(values->parametKey);
    if (!font.isEmpty()) {
        entries[9] = font.toStdString();
    }
    entries[10] = text(values->extSubFile);
    entries[11] = std::to_string(gLogLevel.load());
    std::vector<char*> argv(engine::ArgumentCount, nullptr);
    for (int i = 0; i < engine::ArgumentCount; ++i) {
        argv[i] = entries[i] ? entries[i]->data() : nullptr;
    }
    engine::setReportCallback(native_player_callback);
    engine::coreplayer_main(argv.data(), this);

    {
        std::lock_guard lock(mutex_);
        values->playedSeconds = (secondsNow() - values->started) - values->pausedSeconds;
        // The size is this session's own (set by its media information); the fields may still hold
        // an earlier session's.
        values->duration = fields_.duration;
    }
    reset();
    broadcast_->async([this, values] { completionBroadcast(values); });
    platform::logInfo(LogCategory, QStringLiteral("on complete"));
    // The session's decoders, queues and pictures were freed by the threads that made them, and the allocator
    // would keep those pages for threads that are gone. Off this thread, so that no join waits for it.
    platform::globalQueue(platform::QueuePriority::Background).async([] { platform::releaseFreedMemory(); });
}

void ZavuveZudodaCore::completionBroadcast(std::shared_ptr<SessionValues> values)
{
    fields_.playbackState = static_cast<int>(PlaybackState::Stopped);
    values->finished = true;
    post(SPXOnCompletion);
    QVariantMap record;
    const QString escaped = QString::fromLatin1(QUrl::toPercentEncoding(values->source));
    if (values->width > 0 && values->height > 0 && values->duration >= 0 && values->errorCode == 0) {
        record[QStringLiteral("01")] = QStringLiteral("010101");
        record[QStringLiteral("04")] = escaped;
        record[QStringLiteral("05")] = values->width;
        record[QStringLiteral("06")] = values->height;
        record[QStringLiteral("07")] = static_cast<int>(values->duration);
        record[QStringLiteral("08")] = static_cast<int>(values->playedSeconds);
    } else {
        record[QStringLiteral("01")] = QStringLiteral("010201");
        record[QStringLiteral("04")] = escaped;
        record[QStringLiteral("10")] = values->errorCode;
    }
    const QString network = network_.getCurrentNewtorkType();
    if (!network.isEmpty()) {
        record[QStringLiteral("03")] = network;
    }
    userStat_.addupUserAction(record);
}

void native_player_callback(int32_t value, int32_t type, void* data)
{
    std::lock_guard lock(playbackLock());
    void* target = nullptr;
    if (type == static_cast<int32_t>(Report::CurrentUrl)) {
        target = data ? static_cast<engine::LocationRecord*>(data)->target : nullptr;
    } else if (type < 200) {
        target = data;
    } else if (data) {
        target = *static_cast<void**>(data);
    }
    if (!target) {
        platform::logWarning(LogCategory, QStringLiteral("erro not find nativeplayer_callback:withType:withData:"));
        return;
    }
    static_cast<ZavuveZudodaCore*>(target)->nativeplayerCallback(value, type, data);
}

void ZavuveZudodaCore::nativeplayerCallback(int32_t value, int32_t type, void* data)
{
    switch (static_cast<Report>(type)) {
    case Report::PauseState: {
        std::lock_guard lock(playingMutex_);
        isPlaying_ = value == 0;
        playingSignal_.notify_all();
        break;
    }
    case Report::Prepared: {
        platform::logInfo(LogCategory, QStringLiteral("on prepared"));
        fields_.playbackState = static_cast<int>(PlaybackState::Prepared);
        post(SPXOnPrepared);
        {
            std::lock_guard lock(preparedMutex_);
            prepared_ = true;
            preparedSignal_.notify_all();
        }
        engine::sendCommand(Command::SetAccuratePosition, accuratePosition_ ? 1 : 0);
        syncPlayState();
        break;
    }
    case Report::Error: {
        platform::logInfo(LogCategory, QStringLiteral("on error"));
        fields_.playbackState = static_cast<int>(PlaybackState::Interrupted);
        reset();
        post(SPXOnError, value);
        fields_.duration = -1;
        gLastErrorCode = value;
        std::lock_guard lock(mutex_);
        if (current_) {
            current_->errorCode = value;
        }
        break;
    }
    case Report::Completion:
        if (fields_.shouldAutoClearRender) {
            platform::runOnMainAndWait([this] { view_->clearRenderAndReleaseTexture(); });
        }
        view_->setActive(false);
        break;
    case Report::CacheState:
        platform::logInfo(LogCategory, QStringLiteral("on cache state=%1").arg(value));
        post(SPXOnCache, value);
        break;
    case Report::CachePercent:
        platform::logInfo(LogCategory, QStringLiteral("on cache percent %1").arg(value));
        post(SPXOnCachePercent, value);
        break;
    case Report::SeekComplete:
        platform::logInfo(LogCategory, QStringLiteral("on seek"));
        post(SPXOnSeek);
        break;
    case Report::QualityLevel:
        post(SPXOnQualityLevelNotification, value);
        break;
    case Report::AvSyncDiff:
        post(QTOnAVSyncDiffNotification, value);
        break;
    case Report::NetworkSpeed:
        platform::logDebug(LogCategory, QStringLiteral("network speed = %1").arg(value));
        fields_.downloadSpeed = static_cast<float>(value);
        post(SPXNetworkBitrate, value);
        break;
    case Report::CurrentUrl: {
        const auto* record = static_cast<engine::LocationRecord*>(data);
        if (record && record->location) {
            const QString location = QString::fromLatin1(record->location);
            std::lock_guard lock(mutex_);
            currentPlayingUrl_ = location;
        }
        break;
    }
    case Report::NewTexture: {
        const auto* record = static_cast<engine::TextureRecord*>(data);
        postNewTexture(record->width, record->height);
        break;
    }
    case Report::UpdateTexture: {
        const auto* record = static_cast<engine::TextureRecord*>(data);
        if (view_->checkDimChange(record->width, record->height)) {
            postNewTexture(record->width, record->height);
        }
        if (record->frame) {
            view_->onTextureUpdate(*record->frame, record->width, record->height);
        } else {
            view_->onTextureUpdate(record->pixels, record->width, record->height);
        }
        platform::runOnMainAndWait([this] { view_->mainRender(); });
        break;
    }
    case Report::MediaInfo: {
        const auto* record = static_cast<engine::MediaInfoRecord*>(data);
        fields_.duration = record->duration < 0 ? 0 : record->duration;
        fields_.infoDuration = record->announcedDuration;
        fields_.videoHeight = record->height;
        fields_.videoWidth = record->width;
        rotation_ = record->rotation;
        view_->setDisplayRotation(record->rotation);
        {
            std::lock_guard lock(mutex_);
            if (current_) {
                current_->width = record->width;
                current_->height = record->height;
            }
        }
        if (record->videoStream < 0) {
            post(SPXOnMediaTypeAudioOnly);
        }
        break;
    }
    case Report::PositionInfo: {
        const auto* record = static_cast<engine::PositionRecord*>(data);
        fields_.currentPlaybackTime = record->position;
        fields_.duration = record->duration < 0 ? 0 : record->duration;
        break;
    }
    case Report::PlayState: {
        const auto* record = static_cast<engine::PlayStateRecord*>(data);
        if (record->state != state()) {
            fields_.playbackState = record->state;
            post(SPXOnPlayStateChange, QVariantList{record->state, record->state});
        }
        break;
    }
    case Report::LoadedRange: {
        const auto* record = static_cast<engine::LoadedRangeRecord*>(data);
        fields_.playableDuration = fields_.currentPlaybackTime + record->span;
        break;
    }
    default:
        break;
    }
}

} // namespace player
