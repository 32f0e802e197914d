#include "feed_world.h"

#include "core/feed/hot_data_store.h"
#include "core/feed/personal_page_data_store.h"
#include "core/feed/tag_data_store.h"
#include "core/feed/video_list_manager.h"

#include "core/data/hot_resource_model.h"
#include "core/data/video_creation_file_dao.h"
#include "core/transfer/cache_manager.h"
#include "core/usage/log_manage.h"

#include <limits>

namespace {

/// Every answer of a store, in order.
struct Answers {
    struct Answer {
        bool success = false;
        bool firstPage = false;
        QStringList ids;
        int code = 0;
    };

    void attach(BaseDataStore& store)
    {
        store.setSuccessBlock([this](const BaseDataStore::Videos& items, RequestTag, bool first) {
            Answer answer{true, first, {}, 0};
            for (const auto& video : items) {
                answer.ids << video->videoID;
            }
            list.push_back(answer);
        });
        store.setFailureBlock([this](const RequestResult& error, RequestTag, bool first) {
            list.push_back({false, first, {}, error.error() ? error.error()->code() : 0});
        });
    }

    std::vector<Answer> list;
};

QStringList idsOf(const std::optional<BaseDataStore::Videos>& videos)
{
    QStringList ids;
    for (const auto& video : videos.value_or(BaseDataStore::Videos{})) {
        ids << video->videoID;
    }
    return ids;
}

} // namespace

class Stores : public FeedTest {
protected:
    Stores() { me = logIn(); }

    QStringList addVideos(const QString& uk, int count, const std::string& tags = "[]")
    {
        QStringList ids;
        for (int i = 0; i < count; ++i) {
            ids << addVideo(uk, 3, tags);
        }
        return ids;
    }

    QString me;
    Answers answers;
};

TEST_F(Stores, TagPagesGrowByThirtyAndAFailedLoadMoreAsksForTheSameOffsetAgain)
{
    const QString bob = otherUser("bob");
    addVideos(bob, 31, "[\"sea\"]");
    TagDataStore store;
    store.setTagId(QStringLiteral("sea"));
    answers.attach(store);
    EXPECT_FALSE(store.loadDataFromDB().has_value()); // never loaded

    store.refreshDataIsFirstPage(true);
    WAIT_UNTIL(answers.list.size() == 1);
    EXPECT_TRUE(answers.list[0].success && answers.list[0].firstPage);
    EXPECT_EQ(answers.list[0].ids.size(), 30);
    EXPECT_TRUE(store.hasMore());
    EXPECT_EQ(store.requestTag(), BaseDataStore::NoRequest);
    EXPECT_EQ(idsOf(store.loadDataFromDB()), answers.list[0].ids);

    faults().add({.path = "/reelix/hotlist", .status = 500});
    store.refreshDataIsFirstPage(false);
    WAIT_UNTIL(answers.list.size() == 2);
    EXPECT_FALSE(answers.list[1].success);
    store.refreshDataIsFirstPage(false);
    WAIT_UNTIL(answers.list.size() == 3);
    EXPECT_EQ(answers.list[2].ids.size(), 1);
    EXPECT_FALSE(store.hasMore());

    const auto pages = journal().entries("/reelix/hotlist");
    ASSERT_EQ(pages.size(), 3u);
    for (const auto& [index, start] : std::vector<std::pair<int, std::string>>{{0, "0"}, {1, "30"}, {2, "30"}}) {
        EXPECT_EQ(field(pages[index], "start"), start) << index;
        EXPECT_EQ(field(pages[index], "type"), "2");
        EXPECT_EQ(field(pages[index], "tag"), "sea");
        EXPECT_EQ(field(pages[index], "limit"), "30");
    }
}

TEST_F(Stores, ANewFirstPageDropsTheOlderRequestAndAGoneStoreHearsNothing)
{
    addVideos(otherUser("bob"), 2, "[\"sea\"]");
    faults().add({.path = "/reelix/hotlist", .delay = std::chrono::milliseconds(300)});
    {
        TagDataStore store;
        store.setTagId(QStringLiteral("sea"));
        answers.attach(store);
        store.refreshDataIsFirstPage(false);
        store.refreshDataIsFirstPage(true);
        WAIT_UNTIL(answers.list.size() == 1);
        EXPECT_TRUE(answers.list[0].firstPage && answers.list[0].success);
        testsupport::waitUntil([] { return false; }, std::chrono::milliseconds(400));
        EXPECT_EQ(answers.list.size(), 1u); // the replaced load-more never answers

        faults().add({.path = "/reelix/hotlist", .delay = std::chrono::milliseconds(300)});
        store.refreshDataIsFirstPage(true);
    }
    testsupport::waitUntil([] { return false; }, std::chrono::milliseconds(500));
    EXPECT_EQ(answers.list.size(), 1u);
}

TEST_F(Stores, TheHotFeedAsksForThirtyAndItsBannersAndKeepsBothForAStartOffline)
{
    const QString bob = otherUser("bob");
    addVideos(bob, 3);
    nlohmann::json banners = {{"list",
                               {{{"id", "1"}, {"title", "100001"}, {"type", 1}, {"logo_url", "/reelix/static/a.jpg"}},
                                {{"id", "2"}, {"title", "sea"}, {"type", 5}, {"logo_url", "/reelix/static/b.jpg"}}}}};
    cloud()->run("INSERT OR REPLACE INTO cloud_meta (key, value) VALUES ('catalogue:hot_resources', ?)",
                 {banners.dump()});
    std::optional<HotDataStore::Resources> resources;
    {
        HotDataStore store;
        answers.attach(store);
        store.setHotResourceSuccessBlock([&](const auto& list, RequestTag, bool) { resources = list; });
        store.refreshDataIsFirstPage(true);
        WAIT_UNTIL(answers.list.size() == 1 && resources.has_value());
        EXPECT_EQ(answers.list[0].ids.size(), 3);
        EXPECT_FALSE(store.hasMore());
        EXPECT_EQ(store.start(), 30);
    }
    const auto page = journal().entries("/reelix/hotlist").at(0);
    EXPECT_EQ(field(page, "type"), "1");
    EXPECT_EQ(field(page, "start"), "0");
    EXPECT_EQ(field(page, "limit"), "30");
    EXPECT_EQ(field(page, "tag"), "<none>");
    const auto asked = journal().entries("/api/resource/hotlist").at(0);
    EXPECT_EQ(field(asked, "start") + field(asked, "limit") + field(asked, "type"), "0300");

    auto& log = LogManage::sharedLogManage();
    log.waitForQueuedWork();
    const QStringList sources = log.records().value(QString::fromLatin1(ZQLog_Video_Hot)).toMap().keys();
    ASSERT_EQ(sources.size(), 1);
    EXPECT_TRUE(sources[0].endsWith("Refresh"));

    platform::Reachability::shared().setOverride(platform::NetworkStatus::NotReachable);
    HotDataStore offline;
    EXPECT_EQ(idsOf(offline.loadDataFromDB()), answers.list[0].ids);
    const auto kept = offline.loadHotResourceDataFromDB();
    ASSERT_TRUE(kept.has_value());
    ASSERT_EQ(kept->size(), 2u);
    EXPECT_EQ(kept->at(1)->title, "sea");
    EXPECT_TRUE(kept->at(0)->logoUrl.startsWith("http://127.0.0.1:"));
}

TEST_F(Stores, TheOwnPageShowsLocalTasksFirstAndTheServiceTasksReplaceTheStoredOnes)
{
    const QString published = addVideo(me, 3);
    const QString produced = addVideo(me, 2);
    const QString uploading = addVideo(me, 1); // the service already knows the task that still uploads here
    auto local = std::make_shared<VideoModel>();
    local->videoID = uploading;
    local->videoStatus = VideoStatus::Uploading;
    auto stale = std::make_shared<VideoModel>();
    stale->videoID = QStringLiteral("999");
    stale->videoStatus = VideoStatus::Producing;
    ASSERT_TRUE(VideoCreationFileDAO::insertVideosArray({local, stale}));

    PersonalPageDataStore store;
    store.setUk(me);
    answers.attach(store);
    store.refreshDataIsFirstPage(true);
    WAIT_UNTIL(answers.list.size() == 1);
    EXPECT_EQ(answers.list[0].ids, (QStringList{uploading, produced, published}));
    EXPECT_EQ(store.videoCount(), 4); // three on the service and one local task
    EXPECT_EQ(store.start(), 3);
    EXPECT_EQ(field(journal().entries("/reelix/list").at(0), "type"), "0");

    // The uploading row is the app's own; the stale service task is gone, the produced one stored.
    EXPECT_EQ(VideoCreationFileDAO::getVideoCreationFileModel(uploading)->videoStatus, VideoStatus::Uploading);
    EXPECT_EQ(VideoCreationFileDAO::getVideoCreationFileModel(QStringLiteral("999")), nullptr);
    ASSERT_NE(VideoCreationFileDAO::getVideoCreationFileModel(produced), nullptr);
    EXPECT_EQ(idsOf(CacheManager::getPublishVideoWith(me)), QStringList{published});
    EXPECT_EQ(idsOf(store.loadDataFromDB()), (QStringList{uploading, produced, published}));

    // A count at the end of its field keeps it with the local task added; it never wraps below 0.
    faults().add({.path = "/reelix/list", .text = R"({"errno":0,"video_count":2147483647,"video_list":[]})"});
    store.refreshDataIsFirstPage(true);
    WAIT_UNTIL(answers.list.size() == 2);
    EXPECT_EQ(store.videoCount(), std::numeric_limits<int>::max());
}

TEST_F(Stores, AnotherUsersPageHasOnlyTheirPublishedVideosAndNoLocalTasks)
{
    const QString bob = otherUser("bob");
    const QString shown = addVideo(bob, 3);
    addVideo(bob, 2);
    auto local = std::make_shared<VideoModel>();
    local->videoID = QStringLiteral("local_1");
    local->videoStatus = VideoStatus::LocalFailed;
    ASSERT_TRUE(VideoCreationFileDAO::insert(local.get()));

    PersonalPageDataStore store;
    store.setUk(bob);
    answers.attach(store);
    store.refreshDataIsFirstPage(true);
    WAIT_UNTIL(answers.list.size() == 1);
    EXPECT_EQ(answers.list[0].ids, QStringList{shown});
    EXPECT_EQ(store.videoCount(), 1);
    EXPECT_EQ(field(journal().entries("/reelix/list").at(0), "type"), "1");
    EXPECT_EQ(idsOf(store.loadDataFromDB()), QStringList{shown});
}
