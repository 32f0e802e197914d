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

/// Moves the photos of the day of `day` out of `photos` into a group of their own.
std::optional<GridAssets> takeDay(Date day, GridAssets& photos)
{
    GridAssets group = LocalPhotoSort::findSameDayAsset(day, photos);
    if (group.empty()) {
        return std::nullopt;
    }
    std::erase_if(photos,
                  [&](const auto& photo) { return std::find(group.begin(), group.end(), photo) != group.end(); });
    return group;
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
    GridAssets found;
    for (const auto& photo : photos) {
        if (!photo->assetDate() && photo->asset()) {
            photo->setAssetDate(photo->asset()->date);
        }
        const auto taken = dateOf(*photo);
        if (taken && sameDay(*taken, date)) {
            found.push_back(photo);
        }
    }
    return found;
}

void LocalPhotoSort::sortNewestFirst(GridAssets& photos)
{
    std::stable_sort(photos.begin(), photos.end(), [](const auto& a, const auto& b) {
        const auto da = dateOf(*a);
        const auto db = dateOf(*b);
        if (!da || !db) {
            return da.has_value() && !db.has_value();
        }
        return *da > *db;
    });
}

std::vector<GridAssets> LocalPhotoSort::resortAssetWithPhotos(GridAssets& photos)
{
    std::vector<GridAssets> groups;
    const Date today = now();
    if (auto group = takeDay(today, photos)) {
        groups.push_back(std::move(*group));
    }
    if (auto group = takeDay(today - std::chrono::duration<double>(SecondsPerDay), photos)) {
        groups.push_back(std::move(*group));
    }
    // One group per week as the locale counts weeks: photos whose weeks start on the same day share a group, so
    // the last days of December join the January they belong to, not the one eleven months before.
    std::vector<std::optional<Date>> weekStarts;
    const std::size_t fixed = groups.size();
    for (const auto& photo : photos) {
        const auto taken = dateOf(*photo);
        const std::optional<Date> week = taken ? calendar::startOfWeek(*taken) : std::nullopt;
        std::size_t index = 0;
        while (index < weekStarts.size() && weekStarts[index] != week) {
            ++index;
        }
        if (index == weekStarts.size()) {
            weekStarts.push_back(week);
            groups.emplace_back();
        }
        groups[fixed + index].push_back(photo);
    }
    return groups;
}
