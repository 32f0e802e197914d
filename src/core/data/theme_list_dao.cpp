#include "core/data/theme_list_dao.h"

#include "core/data/dao_support.h"
#include "core/data/theme_model.h"

#include "platform/storage/json.h"

namespace {

const QString InsertTheme = QStringLiteral(
    "insert into themelist (themeid, themename, videourl, thumbnailurl, hottype, hotword, musicid, musicname, "
    "singer, recommendmusic) values(?,?,?,?,?,?,?,?,?,?)");
const QString InsertMusic =
    QStringLiteral("insert into musiclist (musicid, name, singer, url, type, iconUrl) values (?,?,?,?,?,?)");

bool executeOnPublic(const QString& statement, const sql::Values& values = {})
{
    return dao::onPublicDatabase(false, [&](sql::Database& database) { return database.execute(statement, values); });
}

// The id columns are "not null": a record without an id is stored with the empty one.
sql::Value idText(const QString& id)
{
    return sql::text(id.isNull() ? QStringLiteral("") : id);
}

sql::Values themeValues(const ThemeModel& theme)
{
    sql::Value recommended = sql::null();
    if (!theme.recommendMusic.isEmpty()) {
        if (const auto json = platform::writeJson(theme.recommendMusic)) {
            recommended = sql::text(QString::fromUtf8(*json));
        }
    }
    return {idText(theme.themeID),
            sql::text(theme.themeName),
            sql::text(theme.videoUrl),
            sql::text(theme.thumbnailUrl),
            sql::integer(static_cast<quint32>(theme.hotType)),
            sql::text(theme.hotWord),
            sql::text(theme.musicID),
            sql::text(theme.musicName),
            sql::text(theme.singer),
            recommended};
}

sql::Values musicValues(const MusicModel& music)
{
    return {idText(music.musicID), sql::text(music.name), sql::text(music.singer),
            sql::text(music.url),  sql::text(music.type), sql::text(music.iconUrl)};
}

template <class Model>
bool insertAll(const QString& statementText, const QList<Model>& models, sql::Values (*values)(const Model&))
{
    if (models.isEmpty()) {
        return true;
    }
    return dao::onPublicDatabase(false, [&](sql::Database& database) {
        sql::Statement statement = database.prepare(statementText);
        bool all = true;
        for (const Model& model : models) {
            all = statement.execute(values(model)) && all;
        }
        return all;
    });
}

} // namespace

QString ThemeListDAO::createTableSQL()
{
    return QStringLiteral(
        "create table if not exists \"themelist\" (\"id\" integer primary key autoincrement not null, \"themeid\" "
        "text not null COLLATE NOCASE, \"themename\" text COLLATE NOCASE, \"videourl\" text COLLATE NOCASE, "
        "\"thumbnailurl\" text COLLATE NOCASE, \"hottype\" integer, \"hotword\" text COLLATE NOCASE, \"musicid\" "
        "text COLLATE NOCASE, \"musicname\" text COLLATE NOCASE, \"singer\" text COLLATE NOCASE, \"recommendmusic\" "
        "text COLLATE NOCASE )");
}

bool ThemeListDAO::createTable(sql::Database& database)
{
    const bool table = database.execute(createTableSQL());
    const bool index =
        database.execute(QStringLiteral("create index if not exists idxtrans_themeid on themelist(themeid);"));
    return table && index;
}

bool ThemeListDAO::insertTheme(const ThemeModel* theme)
{
    if (!theme) {
        return false;
    }
    return executeOnPublic(InsertTheme, themeValues(*theme));
}

bool ThemeListDAO::insertThemes(const QList<ThemeModel>& themes)
{
    return insertAll(InsertTheme, themes, &themeValues);
}

bool ThemeListDAO::updateThemeHotType(const ThemeModel* theme)
{
    if (!theme) {
        return false;
    }
    return executeOnPublic(QStringLiteral("update themelist set hottype = ? where themeid = ?"),
                           {sql::integer(static_cast<quint32>(theme->hotType)), idText(theme->themeID)});
}

QList<ThemeModel> ThemeListDAO::getAllTheme()
{
    QList<ThemeModel> themes;
    dao::onPublicDatabase(false, [&](sql::Database& database) {
        return database.query(QStringLiteral("select * from themelist"), {}, [&](const sql::Row& row) {
            ThemeModel theme;
            theme.themeID = row.text("themeid");
            theme.themeName = row.text("themename");
            theme.videoUrl = row.text("videourl");
            theme.thumbnailUrl = row.text("thumbnailurl");
            theme.hotType = row.int32("hottype");
            theme.hotWord = row.text("hotword");
            theme.musicID = row.text("musicid");
            theme.musicName = row.text("musicname");
            theme.singer = row.text("singer");
            const QString recommended = row.text("recommendmusic");
            if (!recommended.isNull()) {
                const auto list = platform::parseJson(recommended.toUtf8());
                if (list && list->typeId() == QMetaType::QVariantList) {
                    theme.recommendMusic = list->toList();
                }
            }
            themes.append(theme);
            return true;
        });
    });
    return themes;
}

bool ThemeListDAO::deleteAllTheme()
{
    return executeOnPublic(QStringLiteral("delete from themelist"));
}

QString MusicListDAO::createTableSQL()
{
    return QStringLiteral(
        "create table if not exists \"musiclist\" (\"id\" integer primary key autoincrement not null, \"musicid\" "
        "text not null COLLATE NOCASE, \"name\" text COLLATE NOCASE, \"singer\" text COLLATE NOCASE, \"url\" text "
        "COLLATE NOCASE, \"type\" text COLLATE NOCASE, \"iconUrl\" text COLLATE NOCASE )");
}

bool MusicListDAO::createTable(sql::Database& database)
{
    const bool table = database.execute(createTableSQL());
    const bool index =
        database.execute(QStringLiteral("create index if not exists idxtrans_musicid on musiclist(musicid);"));
    return table && index;
}

bool MusicListDAO::insertMusic(const MusicModel* music)
{
    if (!music) {
        return false;
    }
    return executeOnPublic(InsertMusic, musicValues(*music));
}

bool MusicListDAO::insertMusics(const QList<MusicModel>& musics)
{
    return insertAll(InsertMusic, musics, &musicValues);
}

bool MusicListDAO::deleteAll()
{
    return executeOnPublic(QStringLiteral("delete from musiclist"));
}

QList<MusicModel> MusicListDAO::getAllMusic()
{
    QList<MusicModel> musics;
    dao::onPublicDatabase(false, [&](sql::Database& database) {
        return database.query(QStringLiteral("select * from musiclist"), {}, [&](const sql::Row& row) {
            musics.append(MusicModel::initWithResultSet(row));
            return true;
        });
    });
    return musics;
}

std::optional<MusicModel> MusicListDAO::getMusicWithID(const QString& musicId)
{
    std::optional<MusicModel> found;
    dao::onPublicDatabase(false, [&](sql::Database& database) {
        return database.query(QStringLiteral("select * from musiclist where musicid=?"), {sql::text(musicId)},
                              [&](const sql::Row& row) {
                                  found = MusicModel::initWithResultSet(row);
                                  return false;
                              });
    });
    return found;
}
