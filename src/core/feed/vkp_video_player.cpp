#include "core/feed/vkp_video_player.h"

#include "core/feed/feed_hooks.h"
#include "core/feed/feed_url.h"
#include "core/feed/video_list_manager.h"
#include "core/feed/video_log_recorder.h"
#include "core/feed/video_operation_manager.h"
#include "core/feed/video_player_error_view.h"
#include "core/feed/video_player_unit.h"

#include "core/account/jx_user.h"
#include "core/data/video_creation_file_model.h"
#include "core/network/network_state.h"
#include "core/service/http_facade.h"
#include "core/transfer/cache_manager.h"
#include "core/transfer/image_web_cache.h"
#include "core/util/localized_string.h"
#include "platform/device/application.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/log.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/registry.h"
#include "platform/ui/animation.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/view_controller.h"

#include <QFileInfo>
#include <QUrl>

namespace {

constexpr const char* LogCategory = "feed.player";
constexpr int EmptyLinkList = 1;

} // namespace

VKPVideoPlayer& VKPVideoPlayer::sharePlayerInstance()
{
    return platform::shared<VKPVideoPlayer>();
}

VKPVideoPlayer::VKPVideoPlayer()
    : player_(std::make_unique<VideoPlayer>()), container_(std::make_unique<PlayerContainer>())
{
    player_->setDelegate(this);
    container_->setDelegate(this);
    container_->setPlayerView(&player_->view());
    auto& center = platform::NotificationCenter::defaultCenter();
    observers_.push_back(center.addObserver(platform::kApplicationDidBecomeActiveNotification,
                                            [this](const platform::Notification&) { becomeActive(); }));
    observers_.push_back(center.addObserver(platform::kApplicationWillResignActiveNotification,
                                            [this](const platform::Notification&) { resignActive(); }));
}

VKPVideoPlayer::~VKPVideoPlayer()
{
    observers_.clear();
    linkCallback_.disconnect();
    life_.reset();
    player_->setDelegate(nullptr);
    if (dlinkRequestTag_ != NoRequest) {
        HTTPFacade::cancelRequestWithTag(dlinkRequestTag_);
    }
    (void)container_->removeFromSuperview();
    container_->setPlayerView(nullptr);
}

void VKPVideoPlayer::afterMainTurn(std::function<void()> work)
{
    platform::mainQueue().async([life = std::weak_ptr<char>(life_), work = std::move(work)] {
        if (!life.expired()) {
            work();
        }
    });
}

void VKPVideoPlayer::setVideo(std::shared_ptr<VideoModel> video)
{
    video_ = std::move(video);
    const ui::Image placeholder = ui::Image::named(QString::fromLatin1(CoverPlaceholder));
    const bool hasCover = video_ && FeedUrl::isWebUrl(video_->coverDlink);
    JXWebCache::setImageWithURL(container_->maskView(), hasCover ? QUrl(video_->coverDlink) : QUrl(),
                                hasCover ? video_->coverMD5 : QString(), placeholder);
}

void VKPVideoPlayer::setIdleTimerDisabled(bool disabled)
{
    if (auto* application = platform::Application::current()) {
        application->setIdleTimerDisabled(disabled);
    }
}

void VKPVideoPlayer::showCover(bool shown)
{
    container_->maskView().setHidden(!shown);
}

void VKPVideoPlayer::setContentURL(const QString& url)
{
    contentURL_ = url;
    if (!url.isEmpty()) {
        player_->setContentURL(url);
    }
}

bool VKPVideoPlayer::isPlayWithCache() const
{
    return !contentURL_.isEmpty() && !contentURL_.startsWith(QLatin1String("http"));
}

void VKPVideoPlayer::play()
{
    if (errorCode_ != 0) {
        setPlayerState(PlayerState::Stopped); // shows the pending error
        errorCode_ = 0;
        return;
    }
    container_->errorView().setHidden(true);
    setIdleTimerDisabled(true);
    if (playerState_ == PlayerState::Playing) {
        return;
    }
    if (playerState_ == PlayerState::None || playerState_ == PlayerState::Stopped) {
        showCover(true);
    }
    if (playerState_ != PlayerState::Paused) {
        getPlayUrlAndPlay();
        return;
    }
    if (!NetWorkUtility::connectCheck() && !isPlayWithCache()) {
        FeedHooks::shared().toast(QStringLiteral("Http_Error_Tip7"));
        pause();
        return;
    }
    if (!contentURL_.isEmpty()) {
        player_->play();
        container_->play();
        setPlayerState(PlayerState::Playing);
        return;
    }
    if (dlinkRequestTag_ == NoRequest) {
        getPlayUrlAndPlay();
    } else {
        setPlayerState(PlayerState::FetchingURL);
    }
}

void VKPVideoPlayer::getPlayUrlAndPlay()
{
    if (!video_) {
        return;
    }
    setPlayerState(PlayerState::FetchingURL);
    getPlayUrlWith([this](const QString& url, int code) {
        if (!url.isEmpty()) {
            reportCount();
            setContentURL(url);
            if (playerState_ != PlayerState::None && playerState_ != PlayerState::Paused &&
                playerState_ != PlayerState::Stopped) {
                playWithCurrentContentURL();
            }
            return;
        }
        setIdleTimerDisabled(false);
        if (code == ZQError::ConnectionFailed || code == ZQError::TimedOut) {
            FeedHooks::shared().toast(QStringLiteral("Http_Error_Tip7"));
            pause();
            showCover(true);
        } else {
            videoPlayerOnError(*player_, code == ServiceFileNotExist ? ErrorNotExist : ErrorNoLink);
        }
        if (playerState_ == PlayerState::FetchingURL) {
            setPlayerState(PlayerState::Stopped);
            errorCode_ = 0;
        }
    });
}

std::optional<QString> VKPVideoPlayer::localPlayUrlWith(const VideoModel& video) const
{
    const auto path = CacheManager::localVideoCachePath(video);
    if (path && QFileInfo(*path).isFile()) {
        return path;
    }
    return std::nullopt;
}

void VKPVideoPlayer::getPlayUrlWith(UrlBlock block)
{
    if (const auto local = localPlayUrlWith(*video_)) {
        block(*local, 0);
        return;
    }
    if (VideoListManager::isCurrentUser(video_->uk)) {
        CacheManager::sharedCacheManager().downVideoFromModel(video_, true);
    }
    const QString requested = video_->videoID;
    auto callback = std::make_shared<HttpCallBack>();
    callback->setDoneBlock([this, requested, block = std::move(block)](const RequestResult& result, RequestTag tag) {
        // A cancelled or replaced request still answers; only the outstanding one counts.
        if (tag != dlinkRequestTag_) {
            return;
        }
        dlinkRequestTag_ = NoRequest;
        if (!video_ || video_->videoID != requested) {
            return;
        }
        if (const auto list = result.model<BaseListRequestModel>()) {
            const QVariantList entries = list->arrayValueForKey(QStringLiteral("list")).value_or(QVariantList{});
            if (entries.isEmpty()) {
                block(QString(), EmptyLinkList);
                return;
            }
            const QString link = entries.first().toMap().value(QStringLiteral("dlink")).toString();
            if (!FeedUrl::isWebUrl(link)) {
                block(QString(), EmptyLinkList); // never a local path or another protocol
                return;
            }
            setContentURL(link);
            block(link, 0);
            return;
        }
        block(QString(), result.error() ? result.error()->code() : EmptyLinkList);
    });
    linkCallback_ = callback->tieToOwner();
    dlinkRequestTag_ = HTTPFacade::videoDlinkWithVideoId(video_->videoID, video_->fsID, callback);
}

void VKPVideoPlayer::playWithCurrentContentURL()
{
    if (contentURL_.isEmpty()) {
        return;
    }
    setIdleTimerDisabled(true);
    setPlayerState(PlayerState::Preparing);
    player_->resetUserAgent();
    player_->preparedToPlay();
    if (isPlayWithCache()) {
        return;
    }
    videoLogRecorder_ = std::make_unique<VideoLogRecorder>();
    videoLogRecorder_->setUrlToSDKTime(platform::clock().wallNow());
    videoLogRecorder_->setLoginUK(JXUser::userUK());
    videoLogRecorder_->setFsID(video_ ? std::optional<QString>(video_->fsID) : std::nullopt);
    videoLogRecorder_->setVideoID(video_ ? std::optional<QString>(video_->videoID) : std::nullopt);
    videoLogRecorder_->setVideoPath(contentURL_);
}

void VKPVideoPlayer::reportCount()
{
    if (video_) {
        VideoOperationManager::sharedVideoOperationManager().videoCountWithVideoId(video_->videoID, nullptr);
    }
}

void VKPVideoPlayer::pause()
{
    setIdleTimerDisabled(false);
    if (playerState_ == PlayerState::None || playerState_ == PlayerState::Stopped) {
        return;
    }
    setPlayerState(PlayerState::Paused);
    player_->pause();
    container_->pause();
}

void VKPVideoPlayer::stop()
{
    if (isFullScreen()) {
        return;
    }
    setIdleTimerDisabled(false);
    if (dlinkRequestTag_ != NoRequest) {
        HTTPFacade::cancelRequestWithTag(dlinkRequestTag_);
        dlinkRequestTag_ = NoRequest;
    }
    autoPlayForActive_ = false;
    if (errorCode_ == 0) {
        (void)container_->removeFromSuperview();
        setVideo(nullptr);
    }
    setPlayerState(PlayerState::Stopped);
    if (!contentURL_.isEmpty()) {
        player_->stop();
        contentURL_.clear();
    }
    errorCode_ = 0;
    if (videoLogRecorder_) {
        videoLogRecorder_->addVideoLog();
        videoLogRecorder_.reset();
    }
}

void VKPVideoPlayer::stopLeavingFullScreen()
{
    leaveFullScreen();
    stop();
}

void VKPVideoPlayer::seekTo(double seconds)
{
    player_->seekTo(seconds);
}

void VKPVideoPlayer::setContainerFullScreenBtnHidden(bool hidden)
{
    if (!hidden && isFullScreen()) {
        return;
    }
    container_->fullScreenBtn().setHidden(hidden);
}

void VKPVideoPlayer::setPlayerState(PlayerState state)
{
    playerState_ = state;
    container_->errorView().setHidden(true);
    switch (state) {
    case PlayerState::None:
        container_->stop();
        showCover(true);
        setContainerFullScreenBtnHidden(true);
        break;
    case PlayerState::FetchingURL:
        container_->play();
        container_->onLoading(true);
        showCover(true);
        setContainerFullScreenBtnHidden(true);
        break;
    case PlayerState::Preparing:
        container_->onLoading(true);
        showCover(true);
        setContainerFullScreenBtnHidden(true);
        break;
    case PlayerState::Playing: {
        const bool prepared = player_->isPreparedToPlay();
        const bool begun = player_->currentPlaybackTime() > 0 || prepared;
        container_->onLoading(!prepared);
        showCover(!begun);
        setContainerFullScreenBtnHidden(!begun);
        break;
    }
    case PlayerState::Paused: {
        const bool begun = player_->currentPlaybackTime() > 0;
        container_->onLoading(false);
        showCover(!begun);
        setContainerFullScreenBtnHidden(!begun);
        break;
    }
    case PlayerState::Stopped:
        container_->stop();
        showCover(true);
        setContainerFullScreenBtnHidden(true);
        if (errorCode_ != 0) {
            handleErrorCode();
        }
        break;
    }
}

void VKPVideoPlayer::handleErrorCode()
{
    switch (errorCode_) {
    case ErrorNotExist:
        FeedHooks::shared().toast(QStringLiteral("Toast_Video_NotExist"));
        break;
    case ErrorNetworkLost:
        container_->showErrorViewWith(QString::fromUtf8(NetworkLostText), true);
        break;
    default:
        container_->showErrorViewWith(localizedString(QStringLiteral("Player_Error_Retry")), true);
        break;
    }
}

void VKPVideoPlayer::playerContainerRetryButtonAction(PlayerContainer&)
{
    if (!NetWorkUtility::connectCheck()) {
        FeedHooks::shared().toast(QStringLiteral("Http_Error_Tip7"));
        return;
    }
    errorCode_ = 0;
    play();
}

void VKPVideoPlayer::videoPlayerOnPrepared(VideoPlayer&)
{
    afterMainTurn([this] {
        if (playerState_ == PlayerState::Paused) {
            player_->pause(); // the user paused while it prepared
        } else {
            setPlayerState(PlayerState::Playing);
        }
        // A frame a hair larger makes the container lay its parts out again around the new surface.
        const ui::Rect frame = container_->frame();
        container_->setFrame({0, 0, frame.width() + 0.01, frame.height() + 0.01});
        if (videoLogRecorder_) {
            videoLogRecorder_->setStartDuration(platform::clock().wallNow());
        }
    });
}

void VKPVideoPlayer::videoPlayerOnPlaying(VideoPlayer&)
{
    if (playerState_ == PlayerState::Paused) {
        player_->pause();
    }
}

void VKPVideoPlayer::videoPlayerOnPause(VideoPlayer&)
{
    if (playerState_ == PlayerState::Playing) {
        player_->play();
    }
}

void VKPVideoPlayer::videoPlayerOnError(VideoPlayer&, int code)
{
    errorCode_ = code;
    if (code != 0 && isPlayWithCache()) {
        // A cached copy that does not play is damaged: it goes, so that a retry asks the service for the video.
        CacheManager::discardCachedCopy(contentURL_, QStringLiteral("the player's error %1").arg(code));
        contentURL_.clear();
    }
    if (code > 0 && videoLogRecorder_) {
        videoLogRecorder_->setErrorCode(QString::number(code));
        videoLogRecorder_->addVideoLog();
        videoLogRecorder_.reset();
    }
}

void VKPVideoPlayer::videoPlayerOnCompletion(VideoPlayer&)
{
    afterMainTurn([this] {
        if (playerState_ == PlayerState::Playing && video_) {
            stopLeavingFullScreen();
        }
        if (errorCode_ != 0 && playerState_ == PlayerState::Preparing) {
            stopLeavingFullScreen();
        }
    });
}

void VKPVideoPlayer::videoPlayerOnPlaybackTimeChange(VideoPlayer&, double seconds)
{
    platform::logDebug(LogCategory, QStringLiteral("playback time %1").arg(seconds));
}

void VKPVideoPlayer::videoPlayerOnPlayCachePercentChange(VideoPlayer&, int percent)
{
    if (playerState_ == PlayerState::Preparing || playerState_ == PlayerState::Playing) {
        afterMainTurn([this, percent] {
            if (NetWorkUtility::connectCheck()) {
                container_->cachePercent(percent);
            } else {
                errorCode_ = ErrorNetworkLost;
                stopLeavingFullScreen();
            }
        });
    }
    afterMainTurn([this, percent] {
        if (!videoLogRecorder_) {
            return;
        }
        if (percent >= 100) {
            videoLogRecorder_->setCurrentStutterEnd();
        } else if (percent == 0) {
            videoLogRecorder_->addStutterWithStutterPlayTime(
                VideoLogRecorder::playTimeText(player_->currentPlaybackTime()));
            videoLogRecorder_->setStutterSysTime(platform::clock().wallNow());
            videoLogRecorder_->setStutterDownloadSpeed(QString::number(player_->downloadSpeed()));
            videoLogRecorder_->setStutterNetworkType(VideoPlayerUnit::currentNetworkTypeString());
        }
    });
}

void VKPVideoPlayer::playerContainerFullScreenButtonAction(PlayerContainer&)
{
    auto& hooks = FeedHooks::shared();
    if (isFullScreen() || !hooks.makeFullScreenPlayer || !hooks.presentOverRoot) {
        return;
    }
    fullScreenSuperview_ = container_->superview();
    fullScreenFrame_ = container_->frame();
    const ui::Size size{video_ ? double(video_->coverWidth) : 0.0, video_ ? double(video_->coverHeight) : 0.0};
    auto life = std::weak_ptr<char>(life_);
    const int entry = ++fullScreenEntries_;
    auto screen = hooks.makeFullScreenPlayer(
        *container_, size,
        [this, life] {
            if (!life.expired()) {
                leaveFullScreen();
            }
        },
        [this, life, entry] {
            // Dismissed by someone else: the container still has to come home.
            if (!life.expired() && entry == fullScreenEntries_ && isFullScreen()) {
                fullScreenPlayerViewController_ = {};
                returnContainer();
            }
        });
    // Held before presenting, so that the stop of the page it covers is ignored.
    fullScreenPlayerViewController_ = screen.get();
    hooks.presentOverRoot(std::move(screen));
    setContainerFullScreenBtnHidden(true);
}

void VKPVideoPlayer::leaveFullScreen()
{
    ui::ViewController* screen = fullScreenPlayerViewController_.get();
    if (!screen) {
        return;
    }
    fullScreenPlayerViewController_ = {};
    returnContainer();
    screen->dismissViewController(false);
}

void VKPVideoPlayer::returnContainer()
{
    setContainerFullScreenBtnHidden(false);
    ui::View* home = fullScreenSuperview_.get();
    fullScreenSuperview_ = {};
    if (!home) {
        (void)container_->removeFromSuperview();
        return;
    }
    auto* host = dynamic_cast<PlayerHostView*>(home);
    if (host) {
        host->hidePartsForPlayerReturn();
    }
    // The large container starts centred on its old place and shrinks back into it.
    ui::Rect frame = container_->frame();
    if (fullScreenFrame_.width() < frame.width()) {
        frame.origin.x = (fullScreenFrame_.width() - frame.width()) / 2;
    }
    if (fullScreenFrame_.height() < frame.height()) {
        frame.origin.y = (fullScreenFrame_.height() - frame.height()) / 2;
    }
    (void)container_->removeFromSuperview();
    container_->setFrame(frame);
    const ui::View* below = host ? host->viewBelowPlayer() : nullptr;
    std::size_t index = home->subviews().size();
    for (std::size_t i = 0; below && i < home->subviews().size(); ++i) {
        if (home->subviews()[i] == below) {
            index = i + 1;
        }
    }
    home->insertSubview(*container_, index);
    if (host) {
        host->restorePartsAfterPlayerReturn();
    }
    const ui::Rect target = fullScreenFrame_;
    ui::animate(ReturnSeconds, [this, target] { container_->setFrame(target); });
}

void VKPVideoPlayer::resignActive()
{
    switch (playerState_) {
    case PlayerState::None:
    case PlayerState::Paused:
    case PlayerState::Stopped:
        return;
    case PlayerState::FetchingURL:
        stop(); // no session of this video is prepared yet
        return;
    default:
        break;
    }
    if (player_->isPreparedToPlay()) {
        autoPlayForActive_ = true;
        pause();
    } else {
        stop();
    }
}

void VKPVideoPlayer::becomeActive()
{
    if (autoPlayForActive_) {
        autoPlayForActive_ = false;
        play();
    }
}
