#include "core/creation/jx_audio_player.h"

#include "core/creation/video_create_manage.h"

#include "core/account/jx_user.h"
#include "core/network/network_state.h"
#include "core/service/zq_settings.h"

#include "platform/device/application.h"
#include "platform/runtime/log.h"
#include "platform/runtime/registry.h"
#include "platform/storage/bundle.h"

#include <QFile>

JXAudioPlayer& JXAudioPlayer::sharedJXAudioPlayer()
{
    return platform::shared<JXAudioPlayer>();
}

void JXAudioPlayer::initialPlayer()
{
    // Playback that mixes with other sound; the desktop has no session to activate beyond this mark.
    isInitial_ = true;
}

std::optional<QString> JXAudioPlayer::soundPath()
{
    const auto path = platform::Bundle::main().pathForResource(QString::fromLatin1(SoundResource));
    if (!path.ok()) {
        return std::nullopt;
    }
    QFile file(path.value());
    if (!file.open(QIODevice::ReadOnly) || file.read(4) != "caff") {
        return std::nullopt;
    }
    return path.value();
}

void JXAudioPlayer::playBackMusic()
{
    initialPlayer();
    if (isPlaying()) {
        return;
    }
    const auto path = soundPath();
    if (!path) {
        platform::logWarning("creation", QStringLiteral("the silent loop cannot be loaded"));
        return;
    }
    silentPlayer_ = SilentPlayer{*path};
}

void JXAudioPlayer::stopBackMusic()
{
    silentPlayer_.reset();
    stopTimer();
}

void JXAudioPlayer::setupTimer()
{
    networkTimer_ = platform::Timer::every(TestInterval, [this] { handlePlayerTimer(); });
}

void JXAudioPlayer::stopTimer()
{
    networkTimer_.cancel();
}

void JXAudioPlayer::handlePlayerTimer()
{
    const bool active = VideoCreateManage::sharedVideoCreateManage().isHasActiveTask();
    const bool keep = active && (NetWorkUtility::wifiCheck() || ZQSettings::wifiUpload());
    if (!keep) {
        stopBackMusic();
    }
}

void JXAudioPlayer::handleNetworkChanged()
{
    auto* application = platform::Application::current();
    const bool active = !application || application->state() == platform::ApplicationState::Active;
    if (JXUser::isLogin() && !active && !NetWorkUtility::wifiCheck()) {
        setupTimer();
    }
}

void JXAudioPlayer::beginInterruption()
{
    if (silentPlayer_) {
        silentPlayer_->paused = true;
    }
}

void JXAudioPlayer::resumeFromInterruption()
{
    if (silentPlayer_) {
        silentPlayer_->paused = false;
    }
}
