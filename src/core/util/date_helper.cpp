#include "core/util/date_helper.h"

#include "platform/runtime/clock.h"
#include "platform/runtime/registry.h"

#include <algorithm>

namespace {

using namespace std::chrono;

Date now()
{
    return platform::clock().wallNow();
}

QString hourMinute(Date date)
{
    return stringWithFormat(date, QStringLiteral("HH:mm"));
}

/// The relative formatters share one shape: pattern first, then relative names, locale and styles.
std::unique_ptr<DateFormatter> relativeFormatter(const QString& pattern, DateStyle timeStyle, DateStyle dateStyle)
{
    auto formatter = std::make_unique<DateFormatter>(pattern);
    formatter->setDoesRelativeDateFormatting(true);
    formatter->setLocale(QStringLiteral("zh_CN"));
    formatter->setTimeStyle(timeStyle);
    formatter->setDateStyle(dateStyle);
    return formatter;
}

/// Calendar days from the date's day to now's day: 1 for yesterday, -1 for tomorrow.
long long calendarDaysBeforeNow(Date date)
{
    return calendar::difference(calendar::startOfDay(date), calendar::startOfDay(now()), calendar::Unit::Day);
}

} // namespace

unsigned daysAgo(Date date)
{
    return static_cast<unsigned>(std::max<long long>(0, calendar::difference(date, now(), calendar::Unit::Day)));
}

long long secondAgo(Date date)
{
    return calendar::difference(date, now(), calendar::Unit::Second);
}

long long secondCompare(Date date, Date other)
{
    return calendar::difference(date, other, calendar::Unit::Second);
}

long long minuteCompare(Date date, Date other)
{
    return calendar::difference(date, other, calendar::Unit::Minute);
}

long long hourCompare(Date date, Date other)
{
    return calendar::difference(date, other, calendar::Unit::Hour);
}

long long dayCompare(Date date, Date other)
{
    return calendar::difference(date, other, calendar::Unit::Day);
}

long long dayFCompare(Date date, std::optional<Date> other)
{
    if (!other) {
        return 0;
    }
    if (const long long days = dayCompare(date, *other); days != 0) {
        return days;
    }
    return calendar::dayOfMonth(date) - calendar::dayOfMonth(*other);
}

long long daysAgoAgainstMidnight(Date date)
{
    const auto fromMidnight = duration_cast<seconds>(now() - calendar::startOfDay(date)).count();
    return fromMidnight / 86400;
}

QString stringDaysAgo(Date date)
{
    return stringDaysAgoAgainstMidnight(date, true);
}

QString stringDaysAgoAgainstMidnight(Date date, bool againstMidnight)
{
    const long long days = againstMidnight ? daysAgoAgainstMidnight(date) : daysAgo(date);
    if (days == 0) {
        return QStringLiteral("Today");
    }
    if (days == 1) {
        return QStringLiteral("Yesterday");
    }
    return QStringLiteral("%1 days ago").arg(days);
}

int weekday(Date date)
{
    return calendar::weekday(date);
}

QString stringWithFormat(Date date, const QString& format)
{
    return DateFormatter(format).stringFromDate(date);
}

QString stringWithRelativeDateFormatDayOnly(Date date)
{
    static const auto formatter = relativeFormatter(QStringLiteral("yyyy-MM-dd"), DateStyle::None, DateStyle::Medium);
    return formatter->stringFromDate(date);
}

QString stringWithRelativeDateFormat(Date date)
{
    static const auto formatter =
        relativeFormatter(QStringLiteral("yyyy-MM-dd HH:mm"), DateStyle::Short, DateStyle::Medium);
    return formatter->stringFromDate(date);
}

QString stringWithRelativeTimeFormat(Date date)
{
    static const auto formatter =
        relativeFormatter(QStringLiteral("yyyy-MM-dd HH:mm"), DateStyle::Short, DateStyle::None);
    return formatter->stringFromDate(date);
}

QString string(Date date)
{
    return stringWithFormat(date, dbFormatString());
}

QString stringWithDateStyle(Date date, DateStyle dateStyle, DateStyle timeStyle)
{
    DateFormatter formatter;
    formatter.setDateStyle(dateStyle);
    formatter.setTimeStyle(timeStyle);
    return formatter.stringFromDate(date);
}

Date beginningOfWeek(Date date)
{
    if (const auto start = calendar::startOfWeek(date)) {
        return *start;
    }
    return calendar::startOfDay(calendar::addDays(date, -(::weekday(date) - 1)));
}

Date beginningOfDay(Date date)
{
    return calendar::startOfDay(date);
}

Date endOfWeek(Date date)
{
    return calendar::addDays(date, 7 - ::weekday(date));
}

QString formatToString(Date date, const QString& format, bool showToday)
{
    const long long days = calendarDaysBeforeNow(date);
    if (days == 1) {
        return QStringLiteral("昨天 %1").arg(hourMinute(date));
    }
    if (days == 0) {
        return showToday ? QStringLiteral("今天 %1").arg(hourMinute(date)) : hourMinute(date);
    }
    return stringWithFormat(date, format);
}

QString formatToString(Date date, const QString& format)
{
    return formatToString(date, format, true);
}

QString formatToMonthString(Date date)
{
    const long long days = calendarDaysBeforeNow(date);
    if (days == 1) {
        return QStringLiteral("昨天 %1").arg(hourMinute(date));
    }
    if (days == 0) {
        return hourMinute(date);
    }
    if (calendar::year(date) == calendar::year(now())) {
        return stringWithFormat(date, QStringLiteral("MM-dd HH:mm"));
    }
    return stringWithFormat(date, dateFormatString());
}

std::optional<Date> dateFromString(const QString& text, const QString& format)
{
    const auto parsed = DateFormatter(format).dateFromString(text);
    if (!parsed) {
        return std::nullopt;
    }
    return *parsed + calendar::gmtOffset(*parsed);
}

std::optional<Date> dateFromString(const QString& text)
{
    return dateFromString(text, dbFormatString());
}

QString stringFromDate(Date date, const QString& format)
{
    return stringWithFormat(date, format);
}

QString stringFromDate(Date date)
{
    return string(date);
}

QString stringForDisplayFromDate(Date date, bool prefixed, bool alwaysDisplayTime)
{
    const Date current = now();
    QString format;
    if (date > calendar::startOfDay(current)) {
        format = prefixed ? QStringLiteral("'at' h:mm a") : QStringLiteral("h:mm a");
    } else {
        if (date > current - hours(24 * 7)) {
            format = alwaysDisplayTime ? QStringLiteral("EEEE h:mm a") : QStringLiteral("EEEE");
        } else if (calendar::year(date) < calendar::year(current)) {
            format = alwaysDisplayTime ? QStringLiteral("MMM d, yyyy h:mm a") : QStringLiteral("MMM d, yyyy");
        } else {
            format = alwaysDisplayTime ? QStringLiteral("MMM d h:mm a") : QStringLiteral("MMM d");
        }
        if (prefixed) {
            format.prepend(QStringLiteral("'on' "));
        }
    }
    return stringWithFormat(date, format);
}

QString stringForDisplayFromDate(Date date, bool prefixed)
{
    return stringForDisplayFromDate(date, prefixed, false);
}

QString stringForDisplayFromDate(Date date)
{
    return stringForDisplayFromDate(date, false);
}

std::optional<Date> stringConvertToDate(const QString& text)
{
    bool ok = false;
    const qint64 number = text.toLongLong(&ok);
    if (!ok) {
        return std::nullopt;
    }
    if (text.size() > 10) {
        return Date(milliseconds(number));
    }
    return Date(seconds(number));
}

QString dateFormatString()
{
    return QStringLiteral("yyyy-MM-dd");
}

QString timeFormatString()
{
    return QStringLiteral("HH:mm:ss");
}

QString minuteFormatString()
{
    return QStringLiteral("yyyy-MM-dd HH:mm");
}

QString timestampFormatString()
{
    return QStringLiteral("yyyy-MM-dd HH:mm:ss");
}

QString dbFormatString()
{
    return timestampFormatString();
}

double secondsSince1970(Date date)
{
    return duration<double>(date.time_since_epoch()).count();
}

Date dateWithSecondsSince1970(double seconds)
{
    return Date(duration_cast<Date::duration>(duration<double>(seconds)));
}

DateFormatter& DateFormatterUnit::dateFormatter()
{
    static DateFormatter formatter;
    return formatter;
}

QString DateFormatterUnit::stringWithDate(Date date, const QString& dateFormat)
{
    DateFormatter& formatter = dateFormatter();
    formatter.setDateFormat(dateFormat);
    return formatter.stringFromDate(date);
}

JXCache::JXCache() = default;

JXCache& JXCache::sharedJXCache()
{
    return platform::shared<JXCache>();
}

std::any JXCache::cachedObjectForKey(const QString& key) const
{
    std::lock_guard lock(cacheLock_);
    const auto found = internalCache_.find(key);
    return found == internalCache_.end() ? std::any() : found->second;
}

void JXCache::setObject(std::any object, const QString& key)
{
    if (!object.has_value() || key.isNull()) {
        return;
    }
    std::lock_guard lock(cacheLock_);
    if (internalCache_.insert_or_assign(key, std::move(object)).second) {
        order_.push_back(key);
    }
    while (internalCache_.size() > Capacity) {
        internalCache_.erase(order_.front());
        order_.pop_front();
    }
}

std::shared_ptr<DateFormatter> JXCache::dateFormatterWithFormat(const std::optional<QString>& format)
{
    if (!format) {
        return nullptr;
    }
    const QString& key = *format;
    if (auto cached = cachedObjectForKey(key); cached.has_value()) {
        if (auto* formatter = std::any_cast<std::shared_ptr<DateFormatter>>(&cached)) {
            return *formatter;
        }
    }
    auto formatter = std::make_shared<DateFormatter>(*format);
    setObject(formatter, key);
    return formatter;
}
