#pragma once
/// The date type of the stored records: seconds since 1970 with the fraction kept.

#include <chrono>
#include <optional>

using Date = std::chrono::sys_time<std::chrono::duration<double>>;

inline Date dateFromSeconds(double seconds)
{
    return Date(std::chrono::duration<double>(seconds));
}

inline double secondsOf(const Date& date)
{
    return date.time_since_epoch().count();
}

/// The current time by the platform clock.
Date dateNow();
