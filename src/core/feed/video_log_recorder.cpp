#include "core/feed/video_log_recorder.h"

#include "core/usage/log_manage.h"
#include "platform/storage/json.h"

#include <QVariantList>

#include <cmath>

namespace {

const QString Stutters = QStringLiteral("stutters");

qint64 milliseconds(platform::Clock::WallTime date)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
}

qint64 nowMilliseconds()
{
    return milliseconds(platform::clock().wallNow());
}

} // namespace

QString VideoLogRecorder::millisecondsText(platform::Clock::WallTime date)
{
    return QString::number(milliseconds(date));
}

QString VideoLogRecorder::playTimeText(double seconds)
{
    const double ms = std::floor(seconds * 1000.0);
    return QString::number(std::isfinite(ms) && ms > 0 ? static_cast<qint64>(ms) : 0);
}

void VideoLogRecorder::setText(const char* key, const std::optional<QString>& text)
{
    infoDict_.insert(QLatin1String(key), text.value_or(QStringLiteral("")));
}

void VideoLogRecorder::setUrlToSDKTime(Date date)
{
    if (date) {
        infoDict_.insert(QStringLiteral("url_to_sdk_time"), millisecondsText(*date));
    }
}

void VideoLogRecorder::setStartDuration(Date date)
{
    if (!date) {
        return;
    }
    const qint64 handedOver = infoDict_.value(QStringLiteral("url_to_sdk_time")).toString().toLongLong();
    infoDict_.insert(QStringLiteral("startduration"), QString::number(nowMilliseconds() - handedOver));
}

void VideoLogRecorder::setErrorCode(const std::optional<QString>& code)
{
    if (code) {
        infoDict_.insert(QStringLiteral("errors"), QVariantMap{{QStringLiteral("arg0"), *code}});
    }
}

std::optional<QVariantMap> VideoLogRecorder::getLastStutter() const
{
    const QVariantList stutters = infoDict_.value(Stutters).toList();
    if (stutters.isEmpty()) {
        return std::nullopt;
    }
    return stutters.last().toMap();
}

void VideoLogRecorder::addStutterWithStutterPlayTime(const QString& playTime)
{
    if (const auto last = getLastStutter(); last && last->value(QStringLiteral("play_time")).toString() == playTime) {
        return; // buffering that restarts at the same position is the same stutter
    }
    QVariantList stutters = infoDict_.value(Stutters).toList();
    stutters.append(QVariantMap{{QStringLiteral("isStutter"), QStringLiteral("true")}});
    infoDict_.insert(Stutters, stutters);
    setStutterPlayTime(playTime);
}

void VideoLogRecorder::setStutterValue(const char* key, const QString& value)
{
    QVariantList stutters = infoDict_.value(Stutters).toList();
    if (stutters.isEmpty()) {
        return;
    }
    QVariantMap last = stutters.last().toMap();
    last.insert(QLatin1String(key), value);
    stutters.last() = last;
    infoDict_.insert(Stutters, stutters);
}

void VideoLogRecorder::setStutterSysTime(Date date)
{
    if (date) {
        setStutterValue("stutterStarttime", millisecondsText(*date));
    }
}

void VideoLogRecorder::setCurrentStutterEnd()
{
    const auto last = getLastStutter();
    if (!last) {
        return;
    }
    const qint64 began = last->value(QStringLiteral("stutterStarttime")).toString().toLongLong();
    setStutterDuration(QString::number(nowMilliseconds() - began));
}

QString VideoLogRecorder::jsonString() const
{
    const auto text = platform::writeJson(infoDict_);
    return text.ok() ? QString::fromUtf8(text.value()) : QString();
}

void VideoLogRecorder::addVideoLog() const
{
    if (infoDict_.value(Stutters).toList().isEmpty()) {
        return;
    }
    VideoLogManage::sharedVideoLogManage().addVideoPlayLog(QString::fromLatin1(ZQLog_Video_Play_SpeedInfo),
                                                           jsonString());
}
