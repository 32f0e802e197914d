#pragma once
/// The records of the theme and music catalogues that the service publishes.

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

namespace sql {
class Row;
}

class MusicModel {
public:
    /// A record from a catalogue item; numbers under text keys become their decimal texts.
    static MusicModel initWithDictionary(const QVariantMap& item);
    /// A record from a "musiclist" row.
    static MusicModel initWithResultSet(const sql::Row& row);
    /// The one record for "no background music": id "0", nothing else.
    static const MusicModel& noMusic();

    /// Equal when the music ids are equal.
    friend bool operator==(const MusicModel& first, const MusicModel& second)
    {
        return first.musicID == second.musicID;
    }

    QString musicID;
    QString name;
    QString singer;
    QString url;
    QString type;
    QString iconUrl;
};

class ThemeModel {
public:
    static ThemeModel initWithDictionary(const QVariantMap& item);

    /// Equal when the theme ids are equal.
    friend bool operator==(const ThemeModel& first, const ThemeModel& second)
    {
        return first.themeID == second.themeID;
    }

    /// The default music as a record of its own: id, name and singer.
    MusicModel music() const;
    void setMusic(const MusicModel& music);

    /// The ids of the recommended music, whether the items are catalogue dictionaries or plain ids.
    QStringList recommendMusicIds() const;

    QString themeID;
    QString themeName;
    QString videoUrl;
    QString thumbnailUrl;
    int hotType = 0; // 0 no marker
    QString hotWord; // the marker image
    QString musicID;
    QString musicName;
    QString singer;
    QVariantList recommendMusic; // the items as they came
};
