#pragma once
/// One resource of the service's hot list, shown in the feed's banner and kept only as a keyed archive.

#include "platform/storage/keyed_archive.h"

#include <QString>

class HotResourceModel : public platform::Archivable {
public:
    /// The keyed archive: the six texts under their names (absent ones left out) and the type as a number.
    QString archiveClassName() const override { return QStringLiteral("HotResourceModel"); }
    void encodeWith(platform::KeyedArchiver& archiver) const override;
    void decodeWith(const platform::KeyedUnarchiver& unarchiver) override;

    friend bool operator==(const HotResourceModel& first, const HotResourceModel& second)
    {
        return first.ID == second.ID && first.title == second.title && first.desc == second.desc &&
               first.url == second.url && first.logoUrl == second.logoUrl && first.originalUrl == second.originalUrl &&
               first.type == second.type;
    }

    QString ID;
    QString title;
    QString desc;
    QString url;
    QString logoUrl;
    QString originalUrl;
    int type = 0; // 1 video, 5 tag
};
