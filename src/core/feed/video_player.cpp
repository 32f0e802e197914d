#include "core/feed/video_player.h"

#include "core/account/jx_user.h"
#include "core/service/http_facade.h"
#include "kits/player/sdk/player_notifications.h"
#include "kits/player/sdk/zavuve_zudoda_controller.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/notification_center.h"

#include <QUrl>

using platform::Notification;

VideoPlayer::VideoPlayer() : controller_(std::make_unique<player::ZavuveZudodaController>())
{
    controller_->setShouldAutoClearRender(true);
    observe();
}

VideoPlayer::~VideoPlayer()
{
    observers_.clear();
    life_.reset();
    controller_.reset();
}

ui::View& VideoPlayer::view()
{
    return controller_->view();
}

QString VideoPlayer::cookieHeader()
{
    const auto token = JXUser::dovez();
    if (!JXUser::isLogin() || !token) {
        return QString();
    }
    return QStringLiteral("Cookie: %1\r\n").arg(QStringLiteral("%1=%2").arg(QLatin1String(CookieName), *token));
}

void VideoPlayer::setContentURL(const QString& url)
{
    controller_->setContentURL(QUrl(url));
}

void VideoPlayer::resetUserAgent()
{
    controller_->setUserAgent(HTTPFacade::getUA());
}

void VideoPlayer::preparedToPlay()
{
    // The SDK forgets its header when a session ends, and the login may have changed since the last one.
    controller_->setCustomHttpHeader(cookieHeader());
    ++session_;
    stopped_ = false;
    controller_->prepareToPlay();
}

bool VideoPlayer::isPreparedToPlay() const
{
    return controller_->isPreparedToPlay();
}

double VideoPlayer::currentPlaybackTime() const
{
    return controller_->currentPlaybackTime();
}

void VideoPlayer::play()
{
    controller_->play();
    if (delegate_) {
        delegate_->videoPlayerStartPlay(*this);
    }
}

void VideoPlayer::pause()
{
    controller_->pause();
}

void VideoPlayer::seekTo(double seconds)
{
    controller_->seekTo(seconds);
}

void VideoPlayer::stop()
{
    stopped_ = true;
    ++session_;
    controller_->stop();
}

void VideoPlayer::onMain(std::function<void(VideoPlayer&, VideoPlayerDelegate&)> event)
{
    if (stopped_) {
        return;
    }
    const int session = session_;
    platform::mainQueue().async([this, session, life = std::weak_ptr<char>(life_), event = std::move(event)] {
        if (life.expired() || session != session_ || !delegate_) {
            return;
        }
        event(*this, *delegate_);
    });
}

void VideoPlayer::observe()
{
    auto& center = platform::NotificationCenter::defaultCenter();
    const void* sender = controller_->notificationSender();
    auto on = [&](const QString& name, std::function<void(const Notification&)> handler) {
        observers_.push_back(center.addObserver(name, std::move(handler), sender));
    };
    on(player::SPXOnPrepared, [this](const Notification&) {
        onMain([](VideoPlayer& p, VideoPlayerDelegate& d) { d.videoPlayerOnPrepared(p); });
    });
    on(player::SPXOnCompletion, [this](const Notification&) {
        onMain([](VideoPlayer& p, VideoPlayerDelegate& d) { d.videoPlayerOnCompletion(p); });
    });
    on(player::SPXOnCache, [this](const Notification& n) {
        const int percent = n.object.toInt() == 1 ? 0 : 100;
        onMain(
            [percent](VideoPlayer& p, VideoPlayerDelegate& d) { d.videoPlayerOnPlayCachePercentChange(p, percent); });
    });
    on(player::SPXOnCachePercent, [this](const Notification& n) {
        const int percent = n.object.toInt();
        onMain(
            [percent](VideoPlayer& p, VideoPlayerDelegate& d) { d.videoPlayerOnPlayCachePercentChange(p, percent); });
    });
    on(player::SPXOnError, [this](const Notification& n) {
        const int code = n.object.toInt();
        onMain([code](VideoPlayer& p, VideoPlayerDelegate& d) { d.videoPlayerOnError(p, code); });
    });
    on(player::SPXOnPlayStateChange, [this](const Notification& n) {
        const QVariantList states = n.object.toList();
        const int state = states.isEmpty() ? -1 : states.last().toInt();
        if (state == static_cast<int>(player::PlaybackState::Playing)) {
            onMain([](VideoPlayer& p, VideoPlayerDelegate& d) { d.videoPlayerOnPlaying(p); });
        } else if (state == static_cast<int>(player::PlaybackState::Paused)) {
            onMain([](VideoPlayer& p, VideoPlayerDelegate& d) { d.videoPlayerOnPause(p); });
        }
    });
    on(player::SPXNetworkBitrate, [this](const Notification& n) { downloadSpeed_ = n.object.toInt(); });
    // Heard, and left without an event: a finished seek and media without pictures change nothing the feeds show.
    on(player::SPXOnSeek, [](const Notification&) {});
    on(player::SPXOnMediaTypeAudioOnly, [](const Notification&) {});
}
