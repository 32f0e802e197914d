#pragma once
/// Date arithmetic and date texts for lists, headers and once-a-day checks; "now" is the platform clock's.

#include "core/util/date_formatter.h"

#include <QString>

#include <any>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

/// Whole days from the date to now; 0 for a date in the future.
unsigned daysAgo(Date date);
long long secondAgo(Date date);
/// Whole units from the date to `other`, positive when `other` is later, truncated toward zero.
long long secondCompare(Date date, Date other);
long long minuteCompare(Date date, Date other);
long long hourCompare(Date date, Date other);
long long dayCompare(Date date, Date other);
/// 0 exactly when the two dates are less than a day apart and on the same day of the month; 0 without
/// another date.
long long dayFCompare(Date date, std::optional<Date> other);
/// Whole days from the start of the date's day to now.
long long daysAgoAgainstMidnight(Date date);
QString stringDaysAgo(Date date);
/// "Today", "Yesterday" or "<n> days ago", counting from midnight or from the date itself.
QString stringDaysAgoAgainstMidnight(Date date, bool againstMidnight);
int weekday(Date date);
QString stringWithFormat(Date date, const QString& format);
/// The zh_CN medium date with relative day names.
QString stringWithRelativeDateFormatDayOnly(Date date);
/// The zh_CN medium date and short time with relative day names.
QString stringWithRelativeDateFormat(Date date);
/// The zh_CN short time.
QString stringWithRelativeTimeFormat(Date date);
/// The date as "yyyy-MM-dd HH:mm:ss".
QString string(Date date);
QString stringWithDateStyle(Date date, DateStyle dateStyle, DateStyle timeStyle);
Date beginningOfWeek(Date date);
Date beginningOfDay(Date date);
Date endOfWeek(Date date);
/// "昨天 HH:mm" for a date of yesterday, "今天 HH:mm" (or the time alone) for today, else the format.
QString formatToString(Date date, const QString& format, bool showToday);
QString formatToString(Date date, const QString& format);
/// As formatToString without "今天"; other days as "MM-dd HH:mm" this year, "yyyy-MM-dd" before.
QString formatToMonthString(Date date);

/// The text read in the system time zone, then moved so that its GMT wall time equals the text.
std::optional<Date> dateFromString(const QString& text, const QString& format);
std::optional<Date> dateFromString(const QString& text);
QString stringFromDate(Date date, const QString& format);
QString stringFromDate(Date date);
/// "h:mm a" today, the weekday within a week, else the month and day (and the year before this year).
QString stringForDisplayFromDate(Date date, bool prefixed, bool alwaysDisplayTime);
QString stringForDisplayFromDate(Date date, bool prefixed);
QString stringForDisplayFromDate(Date date);
/// More than 10 characters: milliseconds since 1970; fewer: seconds since 1970. None when not a number.
std::optional<Date> stringConvertToDate(const QString& text);

QString dateFormatString();
QString timeFormatString();
QString minuteFormatString();
QString timestampFormatString();
QString dbFormatString();

/// Seconds since 1970 and back, as stored dates hold them.
double secondsSince1970(Date date);
Date dateWithSecondsSince1970(double seconds);

/// One date formatter whose format each use sets; main thread only.
class DateFormatterUnit {
public:
    static DateFormatter& dateFormatter();
    static QString stringWithDate(Date date, const QString& dateFormat);
};

/// A bounded in-memory cache of shared objects, and one date formatter per format text.
class JXCache {
public:
    static constexpr std::size_t Capacity = 256; // oldest entries go first beyond this

    JXCache();
    static JXCache& sharedJXCache();

    std::any cachedObjectForKey(const QString& key) const;
    /// An empty object or key stores nothing.
    void setObject(std::any object, const QString& key);
    std::shared_ptr<DateFormatter> dateFormatterWithFormat(const std::optional<QString>& format);

private:
    mutable std::mutex cacheLock_;
    std::unordered_map<QString, std::any> internalCache_; // "common cache"
    std::deque<QString> order_;
};
