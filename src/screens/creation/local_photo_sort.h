#pragma once
/// Groups the phone's photos, newest first, into today, yesterday and one group per calendar week.

#include "core/util/date_formatter.h"

#include <QDateTime>

#include <memory>
#include <optional>
#include <vector>

class GridAsset;

using GridAssets = std::vector<std::shared_ptr<GridAsset>>;

class LocalPhotoSort {
public:
    LocalPhotoSort() = delete;

    /// The groups of a list ordered newest first; the photos of today and yesterday are taken out of `photos`.
    static std::vector<GridAssets> resortAssetWithPhotos(GridAssets& photos);
    /// The photos taken on the calendar day of `date`.
    static GridAssets findSameDayAsset(Date date, const GridAssets& photos);
    /// Orders newest first; photos without a date go last.
    static void sortNewestFirst(GridAssets& photos);
    static std::optional<Date> dateOf(const GridAsset& photo);
    static bool sameDay(Date a, Date b);
};

/// A library date as the date helpers take it.
Date toDate(const QDateTime& date);
