#include "hostile_lists.h"
#include "shifting_lists.h"

#include "core/data/video_creation_file_model.h"
#include "core/feed/feed_world.h"
#include "core/feed/vkp_video_player.h"
#include "core/service/zq_settings.h"
#include "screens/feed/dynamic_data_source.h"
#include "screens/feed/dynamic_view_cell.h"
#include "screens/feed/tag_detail_view_controller.h"
#include "screens/feed/video_detail_view.h"
#include "screens/feed/video_play_helper_of_table_view.h"
#include "screens/feed/video_show_view.h"

#include "platform/ui/button.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/window.h"
#include "support/ui_driver.h"

using namespace std::chrono_literals;

namespace {

class TagPage : public FeedTest {
protected:
    ~TagPage() override
    {
        driver.window().setRootViewController(nullptr);
        navigation.reset();
    }

    TagDetailViewController& show(const QString& tag)
    {
        auto page = std::make_unique<TagDetailViewController>();
        page->setTagId(tag);
        navigation = std::make_unique<ui::NavigationController>(std::move(page));
        driver.window().setRootViewController(navigation.get());
        driver.settle();
        return static_cast<TagDetailViewController&>(*navigation->rootViewController());
    }

    /// Tagged videos of another user; the name of the newest.
    QString addTagged(int count)
    {
        const QString bob = otherUser("bob");
        QString newest;
        for (int i = 0; i < count; ++i) {
            newest = nameAfterItsId(*cloud(), addVideo(bob, 3, "[\"sea\"]", 3.0));
        }
        return newest;
    }

    testsupport::UiDriver driver{false, {320, 568}};
    std::unique_ptr<ui::NavigationController> navigation;
};

TEST_F(TagPage, OnWiFiTheMiddleRowPlaysByItselfAndStopsWhenScrolledAway)
{
    logIn();
    addTagged(3);
    TagDetailViewController& page = show(QStringLiteral("sea"));
    WAIT_UNTIL(page.dataSource().dataArray.size() == 3);
    WAIT_UNTIL(VKPVideoPlayer::sharePlayerInstance().playerState() == VKPVideoPlayer::PlayerState::Playing);
    DynamicViewCell* playing = page.videoPlayHelper().currentPlayingCell();
    ASSERT_NE(playing, nullptr);
    EXPECT_EQ(playing->videoDetailView()->playView(), &VKPVideoPlayer::sharePlayerInstance().container());
    EXPECT_EQ(journal().count("/api/sharedownload"), 1u);
    EXPECT_EQ(journal().count("/reelix/count"), 1u);
    EXPECT_EQ(field(journal().entries("/reelix/count")[0], "type"), "1");
    driver.screenshot(QStringLiteral("tag-page-playing"));

    // Scrolled until the playing row is out of view: it stops and its cell shows its cover again.
    const int row = page.videoPlayHelper().currentPlayingRow();
    const ui::Rect rect = page.tableView()->rectForRow({0, row}).value();
    page.tableView()->setContentOffset({0, rect.maxY() + 10}, false);
    driver.settle();
    EXPECT_EQ(page.videoPlayHelper().currentPlayingCell(), nullptr);
    EXPECT_EQ(playing->videoDetailView()->playView(), nullptr);
    EXPECT_NE(VKPVideoPlayer::sharePlayerInstance().playerState(), VKPVideoPlayer::PlayerState::Playing);

    // Back at the top the middle row plays again; a jump to the top stops it even while its row is in view.
    page.tableView()->setContentOffset({0, -64}, false);
    page.scrollViewDidEndDecelerating(*page.tableView());
    WAIT_UNTIL(VKPVideoPlayer::sharePlayerInstance().playerState() == VKPVideoPlayer::PlayerState::Playing);
    page.tableView()->scrollToTop(false);
    EXPECT_EQ(page.videoPlayHelper().currentPlayingCell(), nullptr);
    EXPECT_EQ(VKPVideoPlayer::sharePlayerInstance().playerState(), VKPVideoPlayer::PlayerState::Stopped);
}

TEST_F(TagPage, HostileRepliesShowNoRowTheyDoNotHoldAndSayTheListFailed)
{
    logIn();
    for (const auto& item : hostileLists()) {
        SCOPED_TRACE(item.what);
        answerEveryRequest(faults(), driver, "/reelix/hotlist", item);
        TagDetailViewController& page = show(QStringLiteral("sea"));
        expectListFrom(driver, item, [&] { return page.dataSource().dataArray.size(); });
        EXPECT_EQ(page.tableView()->numberOfRows(0), int(item.videos));
        driver.window().setRootViewController(nullptr);
        navigation.reset();
    }
    faults().clear();
}

TEST_F(TagPage, AListThatShrinksGrowsAndEmptiesBetweenTheKeptPageTheFirstPageAndAPullKeepsItsRowsInStep)
{
    logIn();
    const QString newest = addTagged(25);
    const auto close = [this] {
        driver.window().setRootViewController(nullptr);
        navigation.reset();
    };
    TagDetailViewController& first = show(QStringLiteral("sea"));
    WAIT_UNTIL(first.dataSource().dataArray.size() == 25); // and kept for the next visit
    close();

    const QString oldest = keepOnlyOldest(*cloud(), 1);
    faults().add({.path = "/reelix/hotlist", .stallAt = 0}); // the answer waits until the kept page is seen
    TagDetailViewController& page = show(QStringLiteral("sea"));
    expectRows(*page.tableView(), 25, newest); // the kept page, until the service answers
    faults().resumeStalled(1);
    const auto rows = [&] { return page.dataSource().dataArray.size(); };
    const auto stale = countRowsLaidOutPastTheData(*page.tableView(), rows);
    WAIT_UNTIL(rows() == 1);
    driver.settle();
    expectRows(*page.tableView(), 1, oldest);

    const auto reloading = [&] { return page.refreshReloading(); };
    const QString added = addTagged(10);
    pullAndWait(driver, faults(), journal(), "/reelix/hotlist", reloading);
    EXPECT_EQ(rows(), 11u);
    expectRows(*page.tableView(), 11, added);

    keepOnlyOldest(*cloud(), 0);
    pullAndWait(driver, faults(), journal(), "/reelix/hotlist", reloading);
    EXPECT_EQ(rows(), 0u);
    expectRows(*page.tableView(), 0, QString());
    EXPECT_NE(driver.findByText(localizedString(QStringLiteral("Data_Empty"))), nullptr);
    EXPECT_EQ(*stale, 0);
}

TEST_F(TagPage, OnAMobileNetworkWithWiFiOnlyNothingStartsUntilATap)
{
    logIn();
    addTagged(2);
    platform::Reachability::shared().setOverride(platform::NetworkStatus::ViaCellular);
    ZQSettings::setVideoAutoPlayModel(1);
    TagDetailViewController& page = show(QStringLiteral("sea"));
    WAIT_UNTIL(page.dataSource().dataArray.size() == 2);
    testsupport::waitUntil([] { return false; }, 300ms);
    EXPECT_EQ(page.videoPlayHelper().currentPlayingCell(), nullptr);
    EXPECT_EQ(journal().count("/api/sharedownload"), 0u);

    auto* cell = dynamic_cast<DynamicViewCell*>(page.tableView()->cellForRow({0, 0}));
    ASSERT_NE(cell, nullptr);
    cell->videoDetailView()->videoShowView()->playBtn()->sendActions(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(page.videoPlayHelper().currentPlayingCell(), cell);
    EXPECT_EQ(page.videoPlayHelper().currentPlayingRow(), 0);
    WAIT_UNTIL(journal().count("/api/sharedownload") == 1);
}

TEST_F(TagPage, AnAnswerThatFindsThePageCoveredPlaysOnlyOnceThePageIsBack)
{
    logIn();
    addTagged(2);
    // The answer waits until the page is covered, however long showing it took.
    faults().add({.path = "/reelix/hotlist", .stallAt = 0});
    TagDetailViewController& page = show(QStringLiteral("sea"));
    navigation->pushViewController(std::make_unique<ui::ViewController>(), false);
    driver.settle();
    WAIT_UNTIL(faults().stalledCount() == 1);
    faults().resumeStalled();
    WAIT_UNTIL(page.dataSource().dataArray.size() == 2);
    testsupport::waitUntil([] { return false; }, 300ms);
    EXPECT_EQ(page.videoPlayHelper().currentPlayingCell(), nullptr);
    EXPECT_EQ(journal().count("/api/sharedownload"), 0u);

    navigation->popViewController(false);
    WAIT_UNTIL(
        (driver.settle(), VKPVideoPlayer::sharePlayerInstance().playerState() == VKPVideoPlayer::PlayerState::Playing));
    EXPECT_NE(page.videoPlayHelper().currentPlayingCell(), nullptr);
    EXPECT_EQ(journal().count("/api/sharedownload"), 1u);
}

} // namespace
