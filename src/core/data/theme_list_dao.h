#pragma once
/// The theme and music catalogues in the public tables "themelist" and "musiclist", shared by every user.

#include <QList>
#include <QString>

#include <optional>

class MusicModel;
class ThemeModel;
namespace sql {
class Database;
}

class ThemeListDAO {
public:
    static QString createTableSQL();
    static bool createTable(sql::Database& database);
    static bool insertTheme(const ThemeModel* theme);
    /// True when every insert succeeded (an empty list included).
    static bool insertThemes(const QList<ThemeModel>& themes);
    static bool updateThemeHotType(const ThemeModel* theme);
    static QList<ThemeModel> getAllTheme();
    static bool deleteAllTheme();
};

class MusicListDAO {
public:
    static QString createTableSQL();
    static bool createTable(sql::Database& database);
    static bool insertMusic(const MusicModel* music);
    static bool insertMusics(const QList<MusicModel>& musics);
    static bool deleteAll();
    static QList<MusicModel> getAllMusic();
    /// The first row of that id, letter case ignored.
    static std::optional<MusicModel> getMusicWithID(const QString& musicId);
};
