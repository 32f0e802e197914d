// The theme, music and tag catalogues' version check, and publishing a produced video.
#include "creation_world.h"

#include "core/creation/catalogue_manage.h"

#include "core/data/theme_list_dao.h"
#include "core/data/theme_model.h"
#include "core/network/zq_error.h"
#include "core/service/zq_settings.h"

#include <nlohmann/json.hpp>

namespace {

using json = nlohmann::json;

json themes(int version, std::initializer_list<const char*> ids)
{
    json list = json::array();
    for (const char* id : ids) {
        list.push_back({{"theme_id", id}, {"theme_name", std::string("/t/") + id + ".jpg"}, {"music_id", "1"}});
    }
    return {{"ver", version}, {"theme_list", list}};
}

} // namespace

class Catalogues : public CreationTest {
protected:
    Catalogues() { logIn(); }

    void serve(const std::string& name, const json& content)
    {
        cloud()->run("INSERT OR REPLACE INTO cloud_meta (key, value) VALUES (?, ?)",
                     {"catalogue:" + name, content.dump()});
    }

    std::size_t contentRequests()
    {
        std::size_t count = 0;
        for (const auto& entry : world.service.journal().entries()) {
            count += (entry.query + entry.body).find("cfgtext") != std::string::npos ? 1 : 0;
        }
        return count;
    }

    static QStringList ids(const ThemePickerManage::Themes& list)
    {
        QStringList found;
        for (const auto& theme : list) {
            found.append(theme->themeID);
        }
        return found;
    }

    static ThemePickerManage& themesManage() { return ThemePickerManage::sharedThemePickerManage(); }
};

TEST_F(Catalogues, TheThemeCheckFetchesWhenTheServiceIsAtLeastAsNewAndSharesARunningCheck)
{
    serve("reelix_theme", themes(7, {"1", "2"}));
    std::vector<ThemePickerManage::Result> first;
    std::vector<ThemePickerManage::Result> second;
    auto a = themesManage().queryThemeDiffWithCallBack(
        [&](const ThemePickerManage::Result& result, RequestTag) { first.push_back(result); });
    // A picker opened during the launch's check gets that check's outcome.
    auto b = themesManage().queryThemeDiffWithCallBack(
        [&](const ThemePickerManage::Result& result, RequestTag) { second.push_back(result); });
    WAIT_UNTIL(first.size() == 1u && second.size() == 1u);
    ASSERT_TRUE(first[0].list);
    EXPECT_EQ(ids(*first[0].list), (QStringList{"1", "2"}));
    EXPECT_EQ(ids(*second[0].list), (QStringList{"1", "2"}));
    EXPECT_EQ(world.service.journal().count("/api/cfginvoke"), 2u);
    EXPECT_EQ(ZQSettings::themeVersion().toInt(), 7);
    EXPECT_EQ(ids(themesManage().getThemeList()), (QStringList{"1", "2"}));

    // The same version again: fetched again and replaced.
    serve("reelix_theme", themes(7, {"3"}));
    first.clear();
    auto c = themesManage().queryThemeDiffWithCallBack(
        [&](const ThemePickerManage::Result& result, RequestTag) { first.push_back(result); });
    WAIT_UNTIL(first.size() == 1u);
    EXPECT_EQ(ids(themesManage().getThemeList()), QStringList{"3"});

    // An older version on the service: no contents, no answer.
    serve("reelix_theme", themes(6, {"4"}));
    const std::size_t fetched = contentRequests();
    first.clear();
    auto d = themesManage().queryThemeDiffWithCallBack(
        [&](const ThemePickerManage::Result& result, RequestTag) { first.push_back(result); });
    WAIT_UNTIL(themesManage().globalConfigRequestID() == GlobalConfigManage::NoRequest &&
               world.service.journal().count("/api/cfginvoke") == 5u);
    testsupport::waitUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_TRUE(first.empty());
    EXPECT_EQ(contentRequests(), fetched);
    EXPECT_EQ(ids(themesManage().getThemeList()), QStringList{"3"});
}

TEST_F(Catalogues, AContentReplyWithoutAUsableListKeepsCatalogueAndVersion)
{
    ZQSettings::setThemeVersion(3);
    ThemeModel kept;
    kept.themeID = QStringLiteral("old");
    ThemeListDAO::insertTheme(&kept);
    serve("reelix_theme", json{{"ver", 5}, {"theme_list", "broken"}});
    bool answered = false;
    auto a = themesManage().queryThemeDiffWithCallBack([&](const auto&, RequestTag) { answered = true; });
    WAIT_UNTIL(contentRequests() == 1u && themesManage().globalConfigRequestID() == GlobalConfigManage::NoRequest);
    EXPECT_EQ(ZQSettings::themeVersion().toInt(), 3);
    EXPECT_EQ(ids(themesManage().getThemeList()), QStringList{"old"});

    // A failed check answers with the error and leaves everything as it was.
    world.service.faults().add({.path = "/api/cfginvoke", .status = 500});
    std::optional<ThemePickerManage::Result> failure;
    auto b = themesManage().queryThemeDiffWithCallBack(
        [&](const ThemePickerManage::Result& result, RequestTag) { failure = result; });
    WAIT_UNTIL(failure.has_value());
    EXPECT_FALSE(failure->list);
    EXPECT_TRUE(failure->reply.isError() || failure->reply.isNothing());
    EXPECT_EQ(ids(themesManage().getThemeList()), QStringList{"old"});
    EXPECT_FALSE(answered);
}

TEST_F(Catalogues, MusicAndTagsAreStoredWithTheirVersions)
{
    serve("reelix_music", json{{"ver", 2}, {"music_list", json::array({{{"music_id", "9"}, {"music_name", "Ode"}}})}});
    std::optional<MusicPickerManage::Result> music;
    auto a = MusicPickerManage::sharedMusicPickerManage().queryMusicDiffWithCallBack(
        [&](const MusicPickerManage::Result& result, RequestTag) { music = result; });
    WAIT_UNTIL(music.has_value());
    ASSERT_TRUE(music->list);
    ASSERT_EQ(music->list->size(), 1u);
    EXPECT_EQ(MusicPickerManage::sharedMusicPickerManage().getMusicWithID("9")->name, QStringLiteral("Ode"));
    EXPECT_EQ(ZQSettings::musicVersion().toInt(), 2);

    auto& tags = VideoPublishManage::sharedVideoPublishManage();
    serve("reelix_tags", json{{"ver", 4}, {"tags", json::array()}});
    bool answered = false;
    auto b = tags.queryTagsWithCallBack([&](const QVariantList&, RequestTag) { answered = true; });
    WAIT_UNTIL(contentRequests() == 2u && tags.globalConfigRequestID() == GlobalConfigManage::NoRequest);
    EXPECT_FALSE(answered);
    EXPECT_FALSE(ZQSettings::tagsVersion().isValid() && ZQSettings::tagsVersion().toInt() == 4);

    serve("reelix_tags", json{{"ver", 4}, {"tags", json::array({"旅行", "美食"})}});
    std::optional<QVariantList> got;
    auto c = tags.queryTagsWithCallBack([&](const QVariantList& list, RequestTag) { got = list; });
    WAIT_UNTIL(got.has_value());
    EXPECT_EQ(VideoPublishManage::storedTags(), (QStringList{"旅行", "美食"}));
    EXPECT_EQ(ZQSettings::tagsVersion().toInt(), 4);
}

TEST_F(Catalogues, APublishedVideoIsStoredAsPublishedBeforeTheCallerHearsOfIt)
{
    const auto uk = JXUser::userUK().value_or(QString()).toLongLong();
    cloud()->run("INSERT INTO cloud_videos (uk, theme_id, music_id, img_ids, status, ctime, mtime)"
                 " VALUES (?, '1', '2', '[]', 2, 1, 1)",
                 {std::int64_t(uk)});
    const QString id =
        QString::number(std::get<std::int64_t>(cloud()->run("SELECT max(video_id) FROM cloud_videos")[0][0]));
    auto task = std::make_shared<VideoModel>();
    task->videoID = id;
    task->videoStatus = VideoStatus::Produced;
    ASSERT_TRUE(VideoCreationFileDAO::insert(task.get()));

    auto& publish = VideoPublishManage::sharedVideoPublishManage();
    std::optional<RequestResult> answer;
    auto callback = std::make_shared<HttpCallBack>();
    callback->setDoneBlock([&](const RequestResult& result, RequestTag) { answer = result; });
    publish.videoPublishWithVideoModel(task, QStringLiteral("夏天"), {QStringLiteral("美食"), QStringLiteral("旅行")},
                                       callback);
    WAIT_UNTIL(answer.has_value());
    ASSERT_TRUE(answer->model<BaseRequestModel>());
    WAIT_UNTIL(!statusChanges.empty());
    EXPECT_EQ(statusChanges.back().status, VideoStatus::Published);
    EXPECT_EQ(storedTask(id)->videoStatus, VideoStatus::Published);
    const auto sent = world.service.journal().entries("/reelix/publish").back();
    EXPECT_NE(sent.body.find("tags=%5B%22%E7%BE%8E%E9%A3%9F%22%2C%22%E6%97%85%E8%A1%8C%22%5D"), std::string::npos)
        << sent.body;
    // The service is asked for the publish's server task, which it keeps.
    WAIT_UNTIL(world.service.journal().count("/api/task/create") == 1);
    EXPECT_EQ(world.service.journal().entries("/api/task/create")[0].body, "type=11");
    WAIT_UNTIL(cloud()->run("SELECT 1 FROM cloud_tasks WHERE uk = ? AND type = 11", {std::int64_t(uk)}).size() == 1);

    // A server task that fails changes nothing for the publish.
    task->videoStatus = VideoStatus::Produced;
    VideoCreationFileDAO::update(task.get());
    world.service.faults().add({.path = "/api/task/create", .status = 500});
    answer.reset();
    publish.videoPublishWithVideoModel(task, QStringLiteral("秋天"), {}, callback);
    WAIT_UNTIL(answer.has_value());
    WAIT_UNTIL(world.service.journal().count("/api/task/create") == 2);
    EXPECT_EQ(storedTask(id)->videoStatus, VideoStatus::Published);

    // No tags: no tags field at all. A refusal reaches the caller, changes nothing stored and asks for no task.
    task->videoStatus = VideoStatus::Produced;
    VideoCreationFileDAO::update(task.get());
    world.service.faults().add({.path = "/reelix/publish", .errnoValue = 4104});
    answer.reset();
    publish.videoPublishWithVideoModel(task, QString(), {}, callback);
    WAIT_UNTIL(answer.has_value());
    EXPECT_EQ(world.service.journal().entries("/reelix/publish").back().body.find("tags="), std::string::npos);
    EXPECT_EQ(storedTask(id)->videoStatus, VideoStatus::Produced);
    testsupport::processEvents();
    EXPECT_EQ(world.service.journal().count("/api/task/create"), 2u);
}
