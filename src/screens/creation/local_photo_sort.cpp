#include "screens/creation/local_photo_sort.h"

#include "core/creation/image_picked_model.h"

#include "platform/runtime/clock.h"

#include <algorithm>

namespace {

constexpr double SecondsPerDay = 86400;

Date now()
{
    return std::chrono::time_point_cast<Date::duration>(platform::clock().wallNow());
}

/// One calendar day, from its start to the next day's, so that a date is placed in it without the calendar.
struct DayRange {
    Date start;
    Date end;

    bool holds(Date date) const { return date >= start && date < end; }
};

DayRange dayOf(Date date)
{
    const Date start = calendar::startOfDay(date);
    return {start, calendar::addDays(start, 1)};
}

/// A photo's date for the grouping, filled in from the library when the wrapper has none.
std::optional<Date> groupingDate(GridAsset& photo)
{
    if (!photo.assetDate() && photo.asset()) {
        photo.setAssetDate(photo.asset()->date);
    }
    return LocalPhotoSort::dateOf(photo);
}

} // namespace

Date toDate(const QDateTime& date)
{
    return Date(std::chrono::duration<double>(double(date.toMSecsSinceEpoch()) / 1000.0));
}

std::optional<Date> LocalPhotoSort::dateOf(const GridAsset& photo)
{
    if (photo.assetDate() && photo.assetDate()->isValid()) {
        return toDate(*photo.assetDate());
    }
    if (photo.asset() && photo.asset()->date.isValid()) {
        return toDate(photo.asset()->date);
    }
    return std::nullopt;
}

bool LocalPhotoSort::sameDay(Date a, Date b)
{
    return calendar::year(a) == calendar::year(b) && calendar::month(a) == calendar::month(b) &&
           calendar::dayOfMonth(a) == calendar::dayOfMonth(b);
}

GridAssets LocalPhotoSort::findSameDayAsset(Date date, const GridAssets& photos)
{
    const DayRange day = dayOf(date);
    GridAssets found;
    for (const auto& photo : photos) {
        const auto taken = groupingDate(*photo);
        if (taken && day.holds(*taken)) {
            found.push_back(photo);
        }
    }
    return found;
}

void LocalPhotoSort::sortNewestFirst(GridAssets& photos)
{
    // Each date is reckoned once, not at every comparison: a local time costs a time zone lookup.
    std::vector<std::pair<std::optional<Date>, std::shared_ptr<GridAsset>>> dated;
    dated.reserve(photos.size());
    for (auto& photo : photos) {
        dated.emplace_back(dateOf(*photo), std::move(photo));
    }
    std::stable_sort(dated.begin(), dated.end(), [](const auto& a, const auto& b) {
        if (!a.first || !b.first) {
            return a.first.has_value() && !b.first.has_value();
        }
        return *a.first > *b.first;
    });
    for (std::size_t i = 0; i < photos.size(); ++i) {
        photos[i] = std::move(dated[i].second);
    }
}

std::vector<GridAssets> LocalPhotoSort::resortAssetWithPhotos(GridAssets& photos)
{
    // Each photo's date is reckoned once and placed by ranges of days and weeks: the local time and the calendar
    // are the costly part of grouping a long album.
    std::vector<std::optional<Date>> dates;
    dates.reserve(photos.size());
    for (const auto& photo : photos) {
        dates.push_back(groupingDate(*photo));
    }
    std::vector<GridAssets> groups;
    const Date today = now();
    for (const DayRange& day : {dayOf(today), dayOf(today - std::chrono::duration<double>(SecondsPerDay))}) {
        GridAssets group;
        GridAssets rest;
        std::vector<std::optional<Date>> restDates;
        for (std::size_t i = 0; i < photos.size(); ++i) {
            if (dates[i] && day.holds(*dates[i])) {
                group.push_back(photos[i]);
            } else {
                rest.push_back(photos[i]);
                restDates.push_back(dates[i]);
            }
        }
        if (!group.empty()) {
            groups.push_back(std::move(group));
            photos = std::move(rest);
            dates = std::move(restDates);
        }
    }
    // One group per week as the locale counts weeks: photos whose weeks start on the same day share a group, so
    // the last days of December join the January they belong to, not the one eleven months before.
    std::vector<std::optional<Date>> weekStarts;
    std::optional<DayRange> week; // the last week reckoned, seven days from its start
    const std::size_t fixed = groups.size();
    std::size_t index = 0;
    for (std::size_t i = 0; i < photos.size(); ++i) {
        std::optional<Date> start;
        if (const auto& taken = dates[i]) {
            if (!week || !week->holds(*taken)) {
                const auto first = calendar::startOfWeek(*taken);
                week = first ? std::optional<DayRange>(DayRange{*first, calendar::addDays(*first, 7)}) : std::nullopt;
            }
            start = week ? std::optional<Date>(week->start) : std::nullopt;
        }
        if (index >= weekStarts.size() || weekStarts[index] != start) { // most photos join the group before them
            index = 0;
            while (index < weekStarts.size() && weekStarts[index] != start) {
                ++index;
            }
        }
        if (index == weekStarts.size()) {
            weekStarts.push_back(start);
            groups.emplace_back();
        }
        groups[fixed + index].push_back(photos[i]);
    }
    return groups;
}
