#include "core/util/date_formatter.h"

#include <unicode/ucal.h>
#include <unicode/udat.h>

#include <mutex>

namespace {

UDate toUDate(Date date)
{
    return static_cast<UDate>(std::chrono::duration_cast<std::chrono::microseconds>(date.time_since_epoch()).count() /
                              1000.0);
}

Date fromUDate(UDate millis)
{
    return Date(std::chrono::duration_cast<Date::duration>(std::chrono::duration<double, std::milli>(millis)));
}

UDateFormatStyle icuStyle(DateStyle style)
{
    switch (style) {
    case DateStyle::Short:
        return UDAT_SHORT;
    case DateStyle::Medium:
        return UDAT_MEDIUM;
    case DateStyle::Long:
        return UDAT_LONG;
    case DateStyle::Full:
        return UDAT_FULL;
    case DateStyle::None:
        break;
    }
    return UDAT_NONE;
}

const UChar* utf16(const QString& text)
{
    return reinterpret_cast<const UChar*>(text.utf16());
}

/// A Gregorian calendar in the default time zone, set to `date`.
struct Calendar {
    explicit Calendar(Date date)
    {
        UErrorCode status = U_ZERO_ERROR;
        handle = ucal_open(nullptr, 0, nullptr, UCAL_GREGORIAN, &status);
        ucal_setMillis(handle, toUDate(date), &status);
    }
    ~Calendar() { ucal_close(handle); }
    Calendar(const Calendar&) = delete;
    Calendar& operator=(const Calendar&) = delete;

    int get(UCalendarDateFields field) const
    {
        UErrorCode status = U_ZERO_ERROR;
        return ucal_get(handle, field, &status);
    }
    Date date() const
    {
        UErrorCode status = U_ZERO_ERROR;
        return fromUDate(ucal_getMillis(handle, &status));
    }

    UCalendar* handle = nullptr;
};

} // namespace

struct DateFormatter::State {
    mutable std::mutex mutex;
    QString pattern;
    QString locale;
    DateStyle dateStyle = DateStyle::None;
    DateStyle timeStyle = DateStyle::None;
    bool relative = false;
    bool stylesLast = false;
    mutable UDateFormat* format = nullptr; // made again after each change

    ~State() { reset(); }

    void reset() const
    {
        if (format) {
            udat_close(format);
            format = nullptr;
        }
    }

    bool usesStyles() const { return stylesLast && (dateStyle != DateStyle::None || timeStyle != DateStyle::None); }

    UDateFormat* ready() const
    {
        if (format) {
            return format;
        }
        UErrorCode status = U_ZERO_ERROR;
        const QByteArray localeId = locale.toUtf8();
        const char* localeName = locale.isEmpty() ? nullptr : localeId.constData();
        if (usesStyles()) {
            int date = icuStyle(dateStyle);
            if (relative && date != UDAT_NONE) {
                date |= UDAT_RELATIVE;
            }
            format = udat_open(icuStyle(timeStyle), static_cast<UDateFormatStyle>(date), localeName, nullptr, -1,
                               nullptr, -1, &status);
        } else if (!pattern.isEmpty()) {
            format = udat_open(UDAT_PATTERN, UDAT_PATTERN, localeName, nullptr, -1, utf16(pattern),
                               static_cast<int32_t>(pattern.size()), &status);
        }
        if (U_FAILURE(status)) {
            format = nullptr;
        }
        if (format) {
            udat_setLenient(format, false);
        }
        return format;
    }
};

DateFormatter::DateFormatter() : state_(std::make_unique<State>()) {}

DateFormatter::DateFormatter(const QString& pattern) : DateFormatter()
{
    setDateFormat(pattern);
}

DateFormatter::~DateFormatter() = default;

void DateFormatter::setDateFormat(const QString& pattern)
{
    std::lock_guard lock(state_->mutex);
    state_->pattern = pattern;
    state_->stylesLast = false;
    state_->reset();
}

QString DateFormatter::dateFormat() const
{
    std::lock_guard lock(state_->mutex);
    return state_->pattern;
}

void DateFormatter::setDateStyle(DateStyle style)
{
    std::lock_guard lock(state_->mutex);
    state_->dateStyle = style;
    state_->stylesLast = true;
    state_->reset();
}

void DateFormatter::setTimeStyle(DateStyle style)
{
    std::lock_guard lock(state_->mutex);
    state_->timeStyle = style;
    state_->stylesLast = true;
    state_->reset();
}

void DateFormatter::setDoesRelativeDateFormatting(bool relative)
{
    std::lock_guard lock(state_->mutex);
    state_->relative = relative;
    state_->reset();
}

void DateFormatter::setLocale(const QString& localeId)
{
    std::lock_guard lock(state_->mutex);
    state_->locale = localeId;
    state_->reset();
}

QString DateFormatter::stringFromDate(Date date) const
{
    std::lock_guard lock(state_->mutex);
    UDateFormat* format = state_->ready();
    if (!format) {
        return QString("");
    }
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = udat_format(format, toUDate(date), nullptr, 0, nullptr, &status);
    QString text(length, Qt::Uninitialized);
    status = U_ZERO_ERROR;
    udat_format(format, toUDate(date), reinterpret_cast<UChar*>(text.data()), length, nullptr, &status);
    return U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING ? QString("") : text;
}

std::optional<Date> DateFormatter::dateFromString(const QString& text) const
{
    std::lock_guard lock(state_->mutex);
    UDateFormat* format = state_->ready();
    if (!format || text.isEmpty()) {
        return std::nullopt;
    }
    UErrorCode status = U_ZERO_ERROR;
    int32_t position = 0;
    const UDate parsed = udat_parse(format, utf16(text), static_cast<int32_t>(text.size()), &position, &status);
    if (U_FAILURE(status) || position != text.size()) {
        return std::nullopt;
    }
    return fromUDate(parsed);
}

namespace calendar {

int year(Date date)
{
    return Calendar(date).get(UCAL_YEAR);
}

int month(Date date)
{
    return Calendar(date).get(UCAL_MONTH) + 1;
}

int dayOfMonth(Date date)
{
    return Calendar(date).get(UCAL_DATE);
}

int weekday(Date date)
{
    return Calendar(date).get(UCAL_DAY_OF_WEEK);
}

Date startOfDay(Date date)
{
    Calendar calendar(date);
    UErrorCode status = U_ZERO_ERROR;
    const int year = calendar.get(UCAL_YEAR);
    const int month = calendar.get(UCAL_MONTH);
    const int day = calendar.get(UCAL_DATE);
    ucal_clear(calendar.handle);
    ucal_setDate(calendar.handle, year, month, day, &status);
    return calendar.date();
}

std::optional<Date> startOfWeek(Date date)
{
    Calendar calendar(date);
    UErrorCode status = U_ZERO_ERROR;
    const int first = ucal_getAttribute(calendar.handle, UCAL_FIRST_DAY_OF_WEEK);
    const int weekdayNow = calendar.get(UCAL_DAY_OF_WEEK);
    const int back = (weekdayNow - first + 7) % 7;
    ucal_add(calendar.handle, UCAL_DATE, -back, &status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    return startOfDay(calendar.date());
}

Date addDays(Date date, int days)
{
    Calendar calendar(date);
    UErrorCode status = U_ZERO_ERROR;
    ucal_add(calendar.handle, UCAL_DATE, days, &status);
    return calendar.date();
}

std::chrono::seconds gmtOffset(Date date)
{
    Calendar calendar(date);
    const long long millis = static_cast<long long>(calendar.get(UCAL_ZONE_OFFSET)) + calendar.get(UCAL_DST_OFFSET);
    return std::chrono::seconds(millis / 1000);
}

long long difference(Date from, Date to, Unit unit)
{
    using namespace std::chrono;
    switch (unit) {
    case Unit::Second:
        return duration_cast<seconds>(to - from).count();
    case Unit::Minute:
        return duration_cast<minutes>(to - from).count();
    case Unit::Hour:
        return duration_cast<hours>(to - from).count();
    case Unit::Day:
        break;
    }
    Calendar calendar(from);
    UErrorCode status = U_ZERO_ERROR;
    return ucal_getFieldDifference(calendar.handle, toUDate(to), UCAL_DATE, &status);
}

} // namespace calendar
