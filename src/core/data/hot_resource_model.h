#pragma once
/// One resource of the service's hot list, shown in the feed's banner and kept only as a keyed archive.

#include <QString>
#include <QVariantMap>

class HotResourceModel {
public:
    /// The keyed archive: the six texts under their names (absent ones left out) and the type as a number.
    QVariantMap encode() const;
    static HotResourceModel decode(const QVariantMap& archive);

    friend bool operator==(const HotResourceModel&, const HotResourceModel&) = default;

    QString ID;
    QString title;
    QString desc;
    QString url;
    QString logoUrl;
    QString originalUrl;
    int type = 0; // 1 video, 5 tag
};
