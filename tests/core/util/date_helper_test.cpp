#include "core/util/date_helper.h"

#include "platform/runtime/clock.h"

#include <gtest/gtest.h>

using namespace std::chrono;

namespace {

/// Noon on 15 January 2025, local time: far from any daylight-saving change.
Date localNoon()
{
    const auto day = dateFromString("2025-01-15 12:00:00");
    // dateFromString gives the GMT wall time of the text; take it back to local time.
    return *day - calendar::gmtOffset(*day);
}

class Dates : public testing::Test {
protected:
    Dates() : clock_(std::chrono::time_point_cast<platform::Clock::WallTime::duration>(localNoon())) {}
    Date now() const { return platform::clock().wallNow(); }
    Date today(int hour, int minute = 0) const { return beginningOfDay(now()) + hours(hour) + minutes(minute); }

    platform::ManualClock clock_;
};

} // namespace

TEST_F(Dates, DayDifferencesByCalendar)
{
    const Date late = today(23, 30);
    EXPECT_NE(dayFCompare(late, late + hours(1)), 0); // 00:30 the next day
    EXPECT_EQ(dayFCompare(today(8), today(20)), 0);
    EXPECT_EQ(dayFCompare(today(8), std::nullopt), 0);
    EXPECT_EQ(dayFCompare(today(8), today(8) + hours(30)), 1);
    EXPECT_EQ(dayFCompare(today(8), today(8) - hours(30)), -1);
    EXPECT_EQ(dayCompare(today(0), today(0) + hours(47)), 1);
    EXPECT_EQ(hourCompare(today(10), today(7)), -3);
    EXPECT_EQ(daysAgo(now() + hours(72)), 0u);
    EXPECT_EQ(daysAgo(now() - hours(72)), 3u);
}

TEST_F(Dates, RelativeDayTexts)
{
    EXPECT_EQ(stringDaysAgoAgainstMidnight(today(1), true), "Today");
    EXPECT_EQ(stringDaysAgoAgainstMidnight(today(-1), true), "Yesterday"); // 11 pm yesterday
    EXPECT_EQ(stringDaysAgoAgainstMidnight(now() - hours(24 * 5), true), "5 days ago");
    EXPECT_EQ(stringDaysAgo(today(-1)), "Yesterday");
}

TEST_F(Dates, ChineseTextsGoByCalendarDay)
{
    const QString format = "yyyy/MM/dd";
    EXPECT_EQ(formatToString(today(-2), format, true), "昨天 22:00");
    EXPECT_EQ(formatToString(today(11), format, true), "今天 11:00");
    EXPECT_EQ(formatToString(today(11), format, false), "11:00");
    // The day before yesterday, under 48 hours ago, is no longer "yesterday".
    EXPECT_EQ(formatToString(today(-35), format, true), "2025/01/13");
    // Tomorrow is not "yesterday" either.
    EXPECT_EQ(formatToString(today(30), format, true), "2025/01/16");
    EXPECT_EQ(formatToString(now() - hours(72), format), "2025/01/12");

    EXPECT_EQ(formatToMonthString(today(-2)), "昨天 22:00");
    EXPECT_EQ(formatToMonthString(today(9, 5)), "09:05");
    EXPECT_EQ(formatToMonthString(today(-24 * 5)), "01-10 00:00");
    EXPECT_EQ(formatToMonthString(today(-24 * 30)), "2024-12-16");
}

TEST_F(Dates, EnglishDisplayTexts)
{
    const Date threeDaysAgo = now() - hours(72);
    EXPECT_EQ(stringForDisplayFromDate(threeDaysAgo, true, false), "on " + stringWithFormat(threeDaysAgo, "EEEE"));
    EXPECT_EQ(stringForDisplayFromDate(today(9), false), stringWithFormat(today(9), "h:mm a"));
    EXPECT_EQ(stringForDisplayFromDate(today(9), true), stringWithFormat(today(9), "'at' h:mm a"));
    const Date lastYear = now() - hours(24 * 40);
    EXPECT_EQ(stringForDisplayFromDate(lastYear), stringWithFormat(lastYear, "MMM d, yyyy"));
}

TEST_F(Dates, ReadingDates)
{
    // The GMT wall time of the result equals the text.
    const auto read = dateFromString("2014-12-08 10:20:30");
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(secondsSince1970(*read), 1418034030.0);
    EXPECT_EQ(dateFromString("not a date"), std::nullopt);
    EXPECT_DOUBLE_EQ(secondsSince1970(*stringConvertToDate("1418000000123")), 1418000000.123);
    EXPECT_EQ(secondsSince1970(*stringConvertToDate("1418000000")), 1418000000.0);
    EXPECT_EQ(stringConvertToDate("12ab"), std::nullopt);
}

TEST_F(Dates, WeekBoundsAndStyles)
{
    EXPECT_EQ(endOfWeek(now()) - now(), hours(24 * (7 - ::weekday(now()))));
    EXPECT_LE(beginningOfWeek(now()), now());
    EXPECT_GT(beginningOfWeek(now()), now() - hours(24 * 7));
    EXPECT_EQ(beginningOfWeek(now()), beginningOfDay(beginningOfWeek(now())));
    EXPECT_FALSE(stringWithDateStyle(now(), DateStyle::Medium, DateStyle::Short).isEmpty());
    EXPECT_EQ(stringWithDateStyle(now(), DateStyle::None, DateStyle::None), "");
    EXPECT_EQ(stringWithRelativeTimeFormat(today(9, 5)), "09:05");
}

TEST(DateFormatterCache, KeepsOneFormatterPerFormatAndIgnoresEmptyValues)
{
    JXCache& cache = JXCache::sharedJXCache();
    auto first = cache.dateFormatterWithFormat(QString("yyyy"));
    EXPECT_EQ(first, cache.dateFormatterWithFormat(QString("yyyy")));
    EXPECT_EQ(cache.dateFormatterWithFormat(std::nullopt), nullptr);
    cache.setObject(std::any(), "k");
    EXPECT_FALSE(cache.cachedObjectForKey("k").has_value());
    cache.setObject(5, "k");
    EXPECT_EQ(std::any_cast<int>(cache.cachedObjectForKey("k")), 5);
    EXPECT_EQ(DateFormatterUnit::stringWithDate(dateWithSecondsSince1970(86400 * 365), "yyyy"), "1971");
}
