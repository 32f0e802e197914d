#pragma once
/// The playback log of one network play: who played which file from which link, how long the SDK took to be
/// prepared, the SDK's error and every stutter; written to the playback-log store when it holds a stutter.

#include "platform/runtime/clock.h"

#include <QString>
#include <QVariantMap>

#include <optional>

class VideoLogRecorder {
public:
    using Date = std::optional<platform::Clock::WallTime>;

    // Absent texts are kept as "".
    void setLoginUK(const std::optional<QString>& uk) { setText("login_uk", uk); }
    void setFsID(const std::optional<QString>& fsID) { setText("fs_id", fsID); }
    void setVideoPath(const std::optional<QString>& path) { setText("video_path", path); }
    void setVideoID(const std::optional<QString>& videoID) { setText("video_id", videoID); }
    void setUrlToSDKTime(Date date);
    /// Milliseconds from the link's hand-over until now; the date only has to be given.
    void setStartDuration(Date date);
    void setErrorCode(const std::optional<QString>& code);

    /// Opens a stutter at the play position, unless the last one began there already.
    void addStutterWithStutterPlayTime(const QString& playTime);
    void setStutterSysTime(Date date);
    void setStutterDownloadSpeed(const QString& speed) { setStutterValue("download_speed", speed); }
    void setStutterNetworkType(const QString& type) { setStutterValue("network_type", type); }
    void setStutterPlayTime(const QString& playTime) { setStutterValue("play_time", playTime); }
    void setStutterDuration(const QString& duration) { setStutterValue("duration", duration); }
    /// Closes the last stutter: its length up to now.
    void setCurrentStutterEnd();
    std::optional<QVariantMap> getLastStutter() const;

    const QVariantMap& infoDict() const { return infoDict_; }
    /// The record as compact JSON text.
    QString jsonString() const;
    /// Hands the record to the playback-log store when it holds at least one stutter.
    void addVideoLog() const;

    /// A play position in seconds as the log keeps it: whole milliseconds, never below 0.
    static QString playTimeText(double seconds);
    static QString millisecondsText(platform::Clock::WallTime date);

private:
    void setText(const char* key, const std::optional<QString>& text);
    void setStutterValue(const char* key, const QString& value);

    QVariantMap infoDict_;
};
