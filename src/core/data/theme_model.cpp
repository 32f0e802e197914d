#include "core/data/theme_model.h"

#include "core/data/sqlite_database.h"
#include "core/util/object_helper.h"

#include <QStringList>

#include <cmath>

namespace {

// A catalogue value as text: a number gives its decimal text; an absent, null or other value gives an empty
// text that is not null, so that it is stored as '' rather than as NULL in a "not null" column.
QString textOf(const QVariantMap& item, const char* key)
{
    const QVariant value = item.value(QLatin1String(key));
    if (!value.isValid() || value.isNull()) {
        return QStringLiteral("");
    }
    switch (value.typeId()) {
    case QMetaType::QString:
        if (const QString text = value.toString(); !text.isNull()) {
            return text;
        }
        return QStringLiteral("");
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        if (std::abs(number) < 9.0e18 && number == std::trunc(number)) {
            return QString::number(static_cast<qint64>(number));
        }
        return QString::number(number, 'g', 17);
    }
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return value.toString();
    default:
        return QStringLiteral("");
    }
}

} // namespace

MusicModel MusicModel::initWithDictionary(const QVariantMap& item)
{
    MusicModel music;
    music.musicID = textOf(item, "music_id");
    music.name = textOf(item, "music_name");
    music.singer = textOf(item, "singer");
    music.url = textOf(item, "url");
    music.type = textOf(item, "type");
    music.iconUrl = textOf(item, "icon_url");
    return music;
}

MusicModel MusicModel::initWithResultSet(const sql::Row& row)
{
    MusicModel music;
    music.musicID = row.text("musicid");
    music.name = row.text("name");
    music.singer = row.text("singer");
    music.url = row.text("url");
    music.type = row.text("type");
    music.iconUrl = row.text("iconUrl");
    return music;
}

const MusicModel& MusicModel::noMusic()
{
    static const MusicModel none = [] {
        MusicModel music;
        music.musicID = QStringLiteral("0");
        return music;
    }();
    return none;
}

ThemeModel ThemeModel::initWithDictionary(const QVariantMap& item)
{
    ThemeModel theme;
    theme.themeID = textOf(item, "theme_id");
    theme.themeName = textOf(item, "theme_name");
    theme.videoUrl = textOf(item, "video_url");
    theme.thumbnailUrl = textOf(item, "thumbnail_url");
    theme.hotType = int32ValueOrZero(item.value(QStringLiteral("hot_type")));
    theme.hotWord = textOf(item, "hot_word");
    theme.musicID = textOf(item, "default_music_id");
    theme.musicName = textOf(item, "default_music_name");
    theme.singer = textOf(item, "default_music_singer");
    const QVariant recommended = item.value(QStringLiteral("recommend_music"));
    if (recommended.typeId() == QMetaType::QVariantList) {
        theme.recommendMusic = recommended.toList();
    }
    return theme;
}

MusicModel ThemeModel::music() const
{
    MusicModel music;
    music.musicID = musicID;
    music.name = musicName;
    music.singer = singer;
    return music;
}

void ThemeModel::setMusic(const MusicModel& music)
{
    musicID = music.musicID;
    musicName = music.name;
    singer = music.singer;
}

QStringList ThemeModel::recommendMusicIds() const
{
    QStringList ids;
    for (const QVariant& item : recommendMusic) {
        if (item.typeId() == QMetaType::QVariantMap) {
            const QString id = textOf(item.toMap(), "music_id");
            if (!id.isEmpty()) {
                ids.append(id);
            }
        } else if (const QString id = textOf({{QStringLiteral("id"), item}}, "id"); !id.isEmpty()) {
            ids.append(id);
        }
    }
    return ids;
}
