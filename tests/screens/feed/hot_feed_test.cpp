#include "core/data/hot_resource_model.h"
#include "core/feed/feed_world.h"
#include "core/util/localized_string.h"
#include "screens/feed/banner_view.h"
#include "screens/feed/hot_view_cell.h"
#include "screens/feed/hot_view_controller.h"
#include "screens/feed/hot_view_data_source.h"
#include "screens/feed/tag_detail_view_controller.h"
#include "screens/feed/video_details_view_controller.h"
#include "screens/shell/ui_manage.h"

#include "platform/ui/collection_view.h"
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
