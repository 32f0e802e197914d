#include "data_fixture.h"

#include "core/data/hot_resource_model.h"
#include "core/data/theme_list_dao.h"
#include "core/data/theme_model.h"

using namespace datatest;

namespace {

class Catalogue : public DataTest {};

QVariantMap musicItem(const QVariant& id)
{
    return {{QStringLiteral("music_id"), id}, {QStringLiteral("music_name"), QStringLiteral("N")}};
}

} // namespace

TEST(CatalogueRecords, ItemsBecomeTextsAndRecordsCompareById)
{
    const ThemeModel theme = ThemeModel::initWithDictionary({
        {QStringLiteral("theme_id"), 12},
        {QStringLiteral("theme_name"), QStringLiteral("Summer")},
        {QStringLiteral("default_music_id"), 7},
        {QStringLiteral("default_music_name"), QStringLiteral("N")},
        {QStringLiteral("default_music_singer"), QStringLiteral("S")},
        {QStringLiteral("recommend_music"), QVariantList{musicItem(QStringLiteral("3")), 4}},
    });
    EXPECT_EQ(theme.themeID, QStringLiteral("12"));
    EXPECT_EQ(theme.musicID, QStringLiteral("7"));
    EXPECT_EQ(theme.hotType, 0);
    // A marker beyond 32 bits is none, not the marker its low bits spell.
    for (auto [hot, expected] : {std::pair{QVariant(2), 2}, std::pair{QVariant::fromValue<qint64>(4294967297LL), 0},
                                 std::pair{QVariant(QStringLiteral("4294967297")), 0}}) {
        EXPECT_EQ(ThemeModel::initWithDictionary({{QStringLiteral("hot_type"), hot}}).hotType, expected)
            << hot.toString().toStdString();
    }
    EXPECT_EQ(theme.recommendMusicIds(), (QStringList{"3", "4"}));
    EXPECT_FALSE(ThemeModel::initWithDictionary({}).themeID.isNull()) << "absent is the empty text";
    EXPECT_TRUE(ThemeModel::initWithDictionary({{QStringLiteral("recommend_music"), QStringLiteral("x")}})
                    .recommendMusic.isEmpty());

    const MusicModel music = theme.music();
    EXPECT_EQ(music.musicID, QStringLiteral("7"));
    EXPECT_EQ(music.name, QStringLiteral("N"));
    EXPECT_EQ(music.singer, QStringLiteral("S"));
    EXPECT_TRUE(music.url.isEmpty());
    ThemeModel changed = theme;
    changed.setMusic(MusicModel::initWithDictionary({{QStringLiteral("music_id"), 9},
                                                     {QStringLiteral("music_name"), QStringLiteral("M")},
                                                     {QStringLiteral("type"), 2}}));
    EXPECT_EQ(changed.musicID, QStringLiteral("9"));
    EXPECT_EQ(changed.musicName, QStringLiteral("M"));
    EXPECT_TRUE(changed.singer.isEmpty());
    EXPECT_TRUE(changed == theme) << "equal by theme id";

    EXPECT_EQ(MusicModel::noMusic().musicID, QStringLiteral("0"));
    EXPECT_EQ(&MusicModel::noMusic(), &MusicModel::noMusic());
    EXPECT_EQ(MusicModel::initWithDictionary({{QStringLiteral("music_id"), QStringLiteral("0")}}),
              MusicModel::noMusic());
}

TEST(CatalogueRecords, NumbersBecomeTheirDecimalTexts)
{
    for (const auto& [number, text] :
         std::vector<std::pair<QVariant, QString>>{{QVariant(2), "2"},
                                                   {QVariant(2.0), "2"},
                                                   {QVariant(4398046511104.0), "4398046511104"},
                                                   {QVariant(qint64(-7)), "-7"},
                                                   {QVariant(2.5), "2.5"},
                                                   {QVariant(QStringLiteral("x")), "x"},
                                                   {QVariant(), ""},
                                                   {QVariant(QVariantList{1}), ""}}) {
        const MusicModel music =
            MusicModel::initWithDictionary({{QStringLiteral("music_id"), number}, {QStringLiteral("type"), number}});
        EXPECT_EQ(music.musicID, text) << number.toString().toStdString();
        EXPECT_EQ(music.type, text) << number.toString().toStdString();
        EXPECT_FALSE(music.type.isNull());
        const ThemeModel theme = ThemeModel::initWithDictionary(
            {{QStringLiteral("theme_id"), number}, {QStringLiteral("default_music_id"), number}});
        EXPECT_EQ(theme.themeID, text) << number.toString().toStdString();
        EXPECT_EQ(theme.musicID, text) << number.toString().toStdString();
    }
}

TEST_F(Catalogue, ItemsWithoutAnIdAreStoredWithTheEmptyId)
{
    const ThemeModel theme = ThemeModel::initWithDictionary({{QStringLiteral("theme_name"), QStringLiteral("T")}});
    ASSERT_TRUE(ThemeListDAO::insertTheme(&theme));
    ThemeModel built; // a record made in code, its id never set
    built.hotType = 1;
    ASSERT_TRUE(ThemeListDAO::insertTheme(&built));
    built.hotType = 0;
    ASSERT_TRUE(ThemeListDAO::updateThemeHotType(&built));
    EXPECT_EQ(RawFile(publicFile()).column(QStringLiteral("select quote(themeid) || hottype from themelist")),
              (QStringList{"''0", "''0"}));
    EXPECT_EQ(ThemeListDAO::getAllTheme().value(0).themeName, QStringLiteral("T"));

    const MusicModel music = MusicModel::initWithDictionary({{QStringLiteral("music_name"), QStringLiteral("M")}});
    ASSERT_TRUE(MusicListDAO::insertMusic(&music));
    ASSERT_TRUE(MusicListDAO::insertMusic(&MusicModel::noMusic()));
    EXPECT_EQ(RawFile(publicFile()).column(QStringLiteral("select quote(musicid) from musiclist order by id")),
              (QStringList{"''", "'0'"}));
    EXPECT_EQ(MusicListDAO::getMusicWithID(QStringLiteral(""))->name, QStringLiteral("M"));
}

TEST_F(Catalogue, ThemesAndMusicGoThroughThePublicFile)
{
    ThemeModel plain;
    plain.themeID = QStringLiteral("1");
    plain.hotType = 1;
    ThemeModel recommended = ThemeModel::initWithDictionary(
        {{QStringLiteral("theme_id"), 2},
         {QStringLiteral("recommend_music"), QVariantList{musicItem(QStringLiteral("3")), musicItem(4)}}});
    EXPECT_TRUE(ThemeListDAO::insertThemes({}));
    ASSERT_TRUE(ThemeListDAO::insertThemes({plain, recommended}));
    EXPECT_FALSE(ThemeListDAO::insertTheme(nullptr));

    EXPECT_EQ(RawFile(publicFile()).column(QStringLiteral("select recommendmusic from themelist order by id")),
              (QStringList{"NULL", R"([{"music_id":"3","music_name":"N"},{"music_id":4,"music_name":"N"}])"}));
    const QList<ThemeModel> themes = ThemeListDAO::getAllTheme();
    ASSERT_EQ(themes.size(), 2);
    EXPECT_TRUE(themes[0].recommendMusic.isEmpty());
    EXPECT_EQ(themes[1].recommendMusicIds(), (QStringList{"3", "4"}));

    plain.hotType = 0;
    EXPECT_TRUE(ThemeListDAO::updateThemeHotType(&plain));
    EXPECT_EQ(ThemeListDAO::getAllTheme().value(0).hotType, 0);
    EXPECT_TRUE(ThemeListDAO::deleteAllTheme());
    EXPECT_TRUE(ThemeListDAO::getAllTheme().isEmpty());

    MusicModel song = MusicModel::initWithDictionary(musicItem(QStringLiteral("abc")));
    song.url = QStringLiteral("http://127.0.0.1/a.mp3");
    EXPECT_TRUE(MusicListDAO::insertMusics({song, MusicModel::noMusic()}));
    EXPECT_EQ(MusicListDAO::getAllMusic().size(), 2);
    const auto found = MusicListDAO::getMusicWithID(QStringLiteral("ABC"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->url, song.url);
    EXPECT_EQ(MusicListDAO::getMusicWithID(QStringLiteral("none")), std::nullopt);
    EXPECT_TRUE(MusicListDAO::deleteAll());
    EXPECT_TRUE(MusicListDAO::getAllMusic().isEmpty());
}

TEST_F(Catalogue, ABatchReportsAFailedInsert)
{
    {
        RawFile file(publicFile());
        ASSERT_TRUE(file.execute(ThemeListDAO::createTableSQL()));
        ASSERT_TRUE(file.execute(MusicListDAO::createTableSQL()));
        ASSERT_TRUE(file.execute(QStringLiteral("create trigger refuse before insert on themelist when "
                                                "new.themeid = 'bad' begin select raise(abort, 'refused'); end")));
    }
    ThemeModel good;
    good.themeID = QStringLiteral("good");
    ThemeModel bad;
    bad.themeID = QStringLiteral("bad");
    EXPECT_FALSE(ThemeListDAO::insertThemes({bad, good}));
    EXPECT_EQ(ThemeListDAO::getAllTheme().size(), 1);
}

TEST(HotResource, ArchiveRoundTripKeepsAbsentTexts)
{
    HotResourceModel resource;
    resource.ID = QStringLiteral("v1");
    resource.title = QStringLiteral("t");
    resource.url = QStringLiteral("http://127.0.0.1/r");
    resource.originalUrl = QStringLiteral("http://127.0.0.1/o");
    resource.type = 5;
    platform::KeyedArchiver archiver;
    resource.encodeWith(archiver);
    EXPECT_FALSE(archiver.fields().contains(QStringLiteral("desc")));

    const auto bytes = platform::archiveObjects({std::make_shared<HotResourceModel>(resource)});
    ASSERT_TRUE(bytes.ok());
    const auto restored = platform::unarchiveObjects(bytes.value());
    ASSERT_TRUE(restored.ok());
    ASSERT_EQ(restored->size(), 1u);
    const auto decoded = std::dynamic_pointer_cast<HotResourceModel>(restored->front());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, resource);
    EXPECT_TRUE(decoded->desc.isNull());
    EXPECT_TRUE(decoded->logoUrl.isNull());

    HotResourceModel empty;
    empty.type = 3;
    empty.decodeWith(platform::KeyedUnarchiver({}, std::make_shared<std::optional<platform::Error>>()));
    EXPECT_EQ(empty.type, 0);
}
