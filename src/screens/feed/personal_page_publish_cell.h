#pragma once
/// A produced or published video on a personal page: the video without the author line, above its bar.

#include "screens/feed/dynamic_view_cell.h"

class PersonalPagePublishCell final : public DynamicViewCell {
public:
    static inline const QString ReuseIdentifier = QStringLiteral("PersonalPagePublishCell");
    static constexpr double BarAndGap = 52;

    explicit PersonalPagePublishCell(const QString& reuseIdentifier = ReuseIdentifier);

    static double heightForModel(const VideoModel& model);
};
