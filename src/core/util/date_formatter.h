#pragma once
/// A date formatter by pattern or by styles, with relative day names, over the ICU formats; safe to share.

#include <QString>

#include <chrono>
#include <memory>
#include <optional>

/// Seconds since 1970 with the fraction kept, as stored dates hold them.
using Date = std::chrono::sys_time<std::chrono::duration<double>>;

enum class DateStyle : int { None = 0, Short = 1, Medium = 2, Long = 3, Full = 4 };

class DateFormatter {
public:
    /// The default locale and time zone, no pattern and no styles (which formats as "").
    DateFormatter();
    explicit DateFormatter(const QString& pattern);
    ~DateFormatter();
    DateFormatter(const DateFormatter&) = delete;
    DateFormatter& operator=(const DateFormatter&) = delete;

    /// Whichever of pattern and styles was set last decides the output.
    void setDateFormat(const QString& pattern);
    QString dateFormat() const;
    void setDateStyle(DateStyle style);
    void setTimeStyle(DateStyle style);
    /// Day names such as "today" in place of dates near now; works with a date style.
    void setDoesRelativeDateFormatting(bool relative);
    /// An ICU locale id such as "zh_CN"; empty means the default locale.
    void setLocale(const QString& localeId);

    QString stringFromDate(Date date) const;
    /// Strict reading in the formatter's time zone; none when the text does not match.
    std::optional<Date> dateFromString(const QString& text) const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

/// Calendar facts in the system time zone, Gregorian calendar.
namespace calendar {
int year(Date date);
int month(Date date);
int dayOfMonth(Date date);
/// 1 is Sunday.
int weekday(Date date);
Date startOfDay(Date date);
/// Start of the week that holds the date, by the default locale's first weekday.
std::optional<Date> startOfWeek(Date date);
Date addDays(Date date, int days);
/// Offset of the system time zone from GMT at that date.
std::chrono::seconds gmtOffset(Date date);

enum class Unit { Second, Minute, Hour, Day };
/// Whole units from `from` to `to`, truncated toward zero.
long long difference(Date from, Date to, Unit unit);
} // namespace calendar
