#pragma once
/// Names of the player SDK's notifications on the default notification center, and the playback states.

#include <QString>

namespace player {

inline const QString SPXOnPrepared = QStringLiteral("SPXOnPrepared");
inline const QString SPXOnCompletion = QStringLiteral("SPXOnCompletion");
inline const QString SPXOnError = QStringLiteral("SPXOnError");
inline const QString SPXOnCache = QStringLiteral("SPXOnCache");
inline const QString SPXOnCachePercent = QStringLiteral("SPXOnCachePercent");
inline const QString SPXOnSeek = QStringLiteral("SPXOnSeek");
inline const QString SPXOnPlayStateChange = QStringLiteral("SPXOnPlayStateChange");
inline const QString SPXOnMediaTypeAudioOnly = QStringLiteral("SPXOnMediaTypeAudioOnly");
inline const QString SPXOnQualityLevelNotification = QStringLiteral("SPXOnQualityLevelNotification");
inline const QString QTOnAVSyncDiffNotification = QStringLiteral("QTOnAVSyncDiffNotification");
inline const QString SPXNetworkBitrate = QStringLiteral("SPXNetworkBitrate");
inline const QString SPXUOnSniffCompletion = QStringLiteral("SPXUOnSniffCompletion");
inline const QString SPXUOnSniffError = QStringLiteral("SPXUOnSniffError");

/// The app's notification when it comes back to the foreground, and the ones around becoming inactive.
inline const QString ApplicationWillEnterForeground = QStringLiteral("UIApplicationWillEnterForegroundNotification");
inline const QString ApplicationWillResignActive = QStringLiteral("UIApplicationWillResignActiveNotification");
inline const QString ApplicationDidBecomeActive = QStringLiteral("UIApplicationDidBecomeActiveNotification");

enum class PlaybackState : int {
    Stopped = 0,
    Playing = 1,
    Paused = 2,
    Interrupted = 3,
    Prepared = 4,
    Preparing = 5,
};

} // namespace player
