#include "hostile_lists.h"
#include "shifting_lists.h"

#include "core/data/hot_resource_model.h"
#include "core/data/video_creation_file_model.h"
#include "core/feed/feed_world.h"
#include "core/util/localized_string.h"
#include "screens/feed/banner_view.h"
#include "screens/feed/dynamic_view_cell.h"
#include "screens/feed/hot_view_cell.h"
#include "screens/feed/hot_view_controller.h"
#include "screens/feed/hot_view_data_source.h"
#include "screens/feed/tag_detail_view_controller.h"
#include "screens/feed/video_detail_view.h"
#include "screens/feed/video_details_view_controller.h"
#include "screens/feed/video_operation_menu.h"
#include "screens/feed/video_show_view.h"
#include "screens/shell/ui_manage.h"

#include "platform/ui/button.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/window.h"
#include "support/ui_driver.h"

namespace {

class HotFeed : public FeedTest {
protected:
    ~HotFeed() override
    {
        driver.window().setRootViewController(nullptr);
        navigation.reset();
    }

    HotViewController& show()
    {
        navigation = std::make_unique<ui::NavigationController>(std::make_unique<HotViewController>());
        driver.window().setRootViewController(navigation.get());
        UIManage::sharedUIManage().setRootViewController(navigation.get());
        driver.settle();
        return static_cast<HotViewController&>(*navigation->rootViewController());
    }

    /// Published videos of another user, with covers of the given sizes.
    void addCovers(const std::vector<std::pair<int, int>>& sizes)
    {
        const QString owner = otherUser("bob");
        for (const auto& [width, height] : sizes) {
            const QString id = addVideo(owner);
            cloud()->run("UPDATE cloud_videos SET cover_w = ?, cover_h = ? WHERE video_id = ?",
                         {std::int64_t(width), std::int64_t(height), id.toLongLong()});
        }
    }

    testsupport::UiDriver driver{false, {320, 568}};
    std::unique_ptr<ui::NavigationController> navigation;
};

TEST_F(HotFeed, AColdStartAsksForThirtyAndLaysTheGridOutUnderTheBanner)
{
    logIn();
    addCovers({{320, 240}, {300, 300}});
    HotViewController& hot = show();
    WAIT_UNTIL(hot.hotViewDataSource().count() >= 2 && hot.bannerView() != nullptr);
    driver.settle();

    const auto pages = journal().entries("/reelix/hotlist");
    ASSERT_FALSE(pages.empty());
    EXPECT_EQ(field(pages[0], "type"), "1");
    EXPECT_EQ(field(pages[0], "start"), "0");
    EXPECT_EQ(field(pages[0], "limit"), "30");

    EXPECT_EQ(hot.bannerView()->frame(), ui::Rect(0, 0, 320, 160));
    ui::CollectionView* grid = hot.collectionView();
    EXPECT_EQ(grid->contentInset().top, 64);
    EXPECT_EQ(grid->scrollIndicatorInsets().top, 64); // the indicator starts under the bar, as the content does
    std::vector<double> heights;
    for (std::size_t item = 0; item < hot.hotViewDataSource().count() && item < 4; ++item) {
        const VideoModel& video = *hot.hotViewDataSource()[item];
        const ui::Rect frame = grid->layout()->attributesForItem({0, int(item)})->frame;
        EXPECT_EQ(frame.width(), 151);
        EXPECT_TRUE(frame.x() == 6 || frame.x() == 163) << frame.x();
        EXPECT_EQ(frame.height(), video.coverWidth > video.coverHeight ? 113 : 201) << item;
        heights.push_back(frame.height());
        if (item < 2) {
            EXPECT_EQ(frame.y(), 166);
        }
    }
    std::sort(heights.begin(), heights.end());
    EXPECT_EQ(heights, (std::vector<double>{113, 201})); // 320 × 240 and 300 × 300
    driver.screenshot(QStringLiteral("hot-feed"));
}

TEST_F(HotFeed, AListThatShrinksGrowsAndEmptiesBetweenTheCachedPageTheFirstPageAndAPullKeepsItsViewInStep)
{
    logIn();
    // Among them covers no picture has: one point wide and as tall as a number goes, and none at all.
    std::vector<std::pair<int, int>> sizes(19, {320, 240});
    sizes.insert(sizes.begin() + 3, {{1, 2147483647}, {0, 0}});
    // The newest come first: two tall cards over two wide ones put the fifth card's top in the strip that the
    // header's return brings into sight, so the grid lays out a card that only the old list has.
    sizes.insert(sizes.end(), {{320, 240}, {320, 240}, {240, 320}, {240, 320}});
    addCovers(sizes);
    const auto keepOnly = [this](int count) { keepOnlyOldest(*cloud(), count); };
    const auto pull = [this](HotViewController& hot, std::size_t expected) {
        pullAndWait(driver, faults(), journal(), "/reelix/hotlist", [&] { return hot.refreshReloading(); });
        EXPECT_EQ(hot.hotViewDataSource().count(), expected);
        EXPECT_EQ(hot.collectionView()->numberOfItems(0), int(expected));
    };
    const auto close = [this] {
        driver.window().setRootViewController(nullptr);
        navigation.reset();
    };
    {
        HotViewController& hot = show();
        WAIT_UNTIL(hot.hotViewDataSource().count() == 25);
        driver.settle();
        for (int item = 0; item < 25; ++item) {
            const ui::Rect frame = hot.collectionView()->layout()->attributesForItem({0, item})->frame;
            EXPECT_TRUE(frame.height() == 113 || frame.height() == 201) << item << ": " << frame.height();
        }
        keepOnly(2);
        pull(hot, 2);
        addCovers(std::vector<std::pair<int, int>>(10, {240, 320}));
        pull(hot, 12);
        keepOnly(0);
        pull(hot, 0);
        EXPECT_NE(driver.findByText(localizedString(QStringLiteral("Data_Empty"))), nullptr);
        addCovers(std::vector<std::pair<int, int>>(6, {320, 240}));
        pull(hot, 6);
        close();
    }
    keepOnly(2); // the cached page holds 6, the first page from the network 2
    HotViewController& hot = show();
    WAIT_UNTIL(hot.hotViewDataSource().count() == 2);
    driver.settle();
    EXPECT_EQ(hot.collectionView()->numberOfItems(0), 2);
    close();
    keepOnly(0); // and now none at all
    HotViewController& empty = show();
    WAIT_UNTIL(empty.hotViewDataSource().count() == 0);
    driver.settle();
    EXPECT_EQ(empty.collectionView()->numberOfItems(0), 0);
    EXPECT_NE(driver.findByText(localizedString(QStringLiteral("Data_Empty"))), nullptr);
}

TEST_F(HotFeed, HostileRepliesLayOutNothingTheyDoNotHoldAndSayTheListFailed)
{
    logIn();
    for (const auto& item : hostileLists()) {
        SCOPED_TRACE(item.what);
        answerEveryRequest(faults(), driver, "/reelix/hotlist", item);
        HotViewController& hot = show();
        expectListFrom(driver, item, [&] { return hot.hotViewDataSource().count(); });
        EXPECT_EQ(hot.collectionView()->numberOfItems(0), int(item.videos));
        for (int card = 0; card < int(item.videos); ++card) {
            const ui::Rect frame = hot.collectionView()->layout()->attributesForItem({0, card})->frame;
            EXPECT_TRUE(frame.height() == 113 || frame.height() == 201) << card << ": " << frame.height();
        }
        driver.window().setRootViewController(nullptr);
        navigation.reset();
    }
    faults().clear();
}

TEST_F(HotFeed, ADetailsPageKnownByItsIdShowsOnlyWhatAHostileReplyHoldsOrSaysItFailed)
{
    logIn();
    for (auto item : hostileLists()) {
        SCOPED_TRACE(item.what);
        item.videos = std::min<std::size_t>(item.videos, 1); // the page shows the reply's first video
        answerEveryRequest(faults(), driver, "/reelix/info", item);
        auto video = std::make_shared<VideoModel>();
        video->videoID = QStringLiteral("7"); // as a banner names it: by its id alone
        auto page = std::make_unique<VideoDetailsViewController>();
        page->setVideoModel(video);
        navigation = std::make_unique<ui::NavigationController>(std::move(page));
        driver.window().setRootViewController(navigation.get());
        driver.settle();
        auto& details = static_cast<VideoDetailsViewController&>(*navigation->rootViewController());
        const auto rows = [&] {
            return details.tableView()->isHidden() ? 0u : std::size_t(details.tableView()->numberOfRows(0));
        };
        expectListFrom(driver, item, rows);
        if (item.videos > 0) {
            WAIT_UNTIL((driver.settle(), details.tableView()->cellForRow({0, 0}) != nullptr));
            auto* cell = dynamic_cast<DynamicViewCell*>(details.tableView()->cellForRow({0, 0}));
            ASSERT_NE(cell, nullptr);
            const QString likes = cell->operationView()->button(VideoOperationType::Like)->currentTitle();
            const QString plays = cell->videoDetailView()->videoShowView()->countLabel()->text();
            EXPECT_FALSE(isCountNoVideoHas(likes)) << likes.toStdString();
            EXPECT_FALSE(isCountNoVideoHas(plays)) << plays.toStdString();
        }
        driver.window().setRootViewController(nullptr);
        navigation.reset();
    }
    faults().clear();
}

TEST_F(HotFeed, LoadMoreAsksForTheNextOffsetAgainAfterAFailure)
{
    logIn();
    addCovers(std::vector<std::pair<int, int>>(31, {320, 240}));
    HotViewController& hot = show();
    WAIT_UNTIL(hot.hotViewDataSource().count() == 30);
    faults().add({.path = "/reelix/hotlist", .status = 500});
    hot.loadMoreData();
    WAIT_UNTIL(!hot.moreReloading());
    EXPECT_EQ(hot.hotViewDataSource().count(), 30u);
    hot.loadMoreData();
    WAIT_UNTIL(hot.hotViewDataSource().count() == 31);
    const auto pages = journal().entries("/reelix/hotlist");
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(field(pages[1], "start"), "30");
    EXPECT_EQ(field(pages[2], "start"), "30");
}

TEST_F(HotFeed, ARestartOfflineShowsTheSameFirstPage)
{
    logIn();
    addCovers({{320, 240}, {240, 320}, {300, 300}});
    std::vector<QString> before;
    {
        HotViewController& hot = show();
        WAIT_UNTIL(hot.hotViewDataSource().count() == 3);
        for (const auto& video : hot.hotViewDataSource().dataArray()) {
            before.push_back(video->videoID);
        }
        driver.window().setRootViewController(nullptr);
        navigation.reset();
    }
    faults().add({.path = "/reelix/hotlist", .times = devservice::Fault::Always, .status = 500});
    HotViewController& again = show();
    std::vector<QString> after;
    for (const auto& video : again.hotViewDataSource().dataArray()) {
        after.push_back(video->videoID);
    }
    EXPECT_EQ(after, before);
}

TEST_F(HotFeed, BannerTapsOpenATagPageOrAVideo)
{
    logIn();
    addCovers({{320, 240}});
    HotViewController& hot = show();
    // The banner and the first page come by two requests, in either order.
    WAIT_UNTIL(hot.bannerView() != nullptr && !hot.dataForBanner().empty() && hot.hotViewDataSource().count() > 0);
    auto tag = std::make_shared<HotResourceModel>();
    tag->type = 5;
    tag->title = QStringLiteral("sea");
    auto video = std::make_shared<HotResourceModel>();
    video->type = 1;
    video->title = hot.hotViewDataSource()[0]->videoID;
    auto other = std::make_shared<HotResourceModel>();
    other->type = 3;

    hot.bannerView(*hot.bannerView(), 99); // outside the list: nothing
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
    const_cast<std::vector<std::shared_ptr<HotResourceModel>>&>(hot.dataForBanner()) = {tag, video, other};
    hot.bannerView(*hot.bannerView(), 2);
    EXPECT_EQ(navigation->viewControllers().size(), 1u);

    hot.bannerView(*hot.bannerView(), 0);
    driver.settle();
    auto* page = dynamic_cast<TagDetailViewController*>(navigation->topViewController());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->tagId(), QStringLiteral("sea"));
    WAIT_UNTIL(journal().count("/reelix/hotlist") >= 2);
    const auto tagPage = journal().entries("/reelix/hotlist").back();
    EXPECT_EQ(field(tagPage, "tag"), "sea");
    EXPECT_EQ(field(tagPage, "type"), "2");
    navigation->popViewController(false);
    driver.settle();

    hot.bannerView(*hot.bannerView(), 1);
    driver.settle();
    auto* details = dynamic_cast<VideoDetailsViewController*>(navigation->topViewController());
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(details->videoModel()->videoID, video->title);
    // Known by its id alone, the video shows as the cache or the service tell what it is.
    WAIT_UNTIL((driver.settle(), details->tableView()->cellForRow({0, 0}) != nullptr));
    EXPECT_FALSE(details->tableView()->isHidden());
    EXPECT_FALSE(details->videoModel()->coverDlink.isEmpty());
    navigation->popViewController(false);
    driver.settle();

    // One the service does not know leaves no row to play, only the empty view.
    video->title = QStringLiteral("999999");
    hot.bannerView(*hot.bannerView(), 1);
    driver.settle();
    details = dynamic_cast<VideoDetailsViewController*>(navigation->topViewController());
    ASSERT_NE(details, nullptr);
    WAIT_UNTIL((driver.settle(), driver.findByText(localizedString(QStringLiteral("Data_Empty"))) != nullptr));
    EXPECT_EQ(field(journal().entries("/reelix/info").back(), "video_ids"), "[\"999999\"]");
    EXPECT_EQ(details->tableView()->cellForRow({0, 0}), nullptr);
    EXPECT_NE(driver.findByText(localizedString(QStringLiteral("Toast_Video_NotExist"))), nullptr);
}

} // namespace
