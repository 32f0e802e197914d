#include "core/data/video_creation_file_model.h"
#include "core/feed/feed_world.h"
#include "kits/statistics/korvo_usage_stat.h"
#include "screens/feed/dynamic_view_cell.h"
#include "screens/feed/feed_screens.h"
#include "screens/feed/personal_header_view.h"
#include "screens/feed/personal_page_data_source.h"
#include "screens/feed/personal_page_view_controller.h"
#include "screens/feed/video_operation_menu.h"
#include "screens/shell/ui_manage.h"

#include "platform/storage/deployment.h"

#include "platform/ui/alert_controller.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/window.h"
#include "support/ui_driver.h"

using namespace std::chrono_literals;

namespace {

class PersonalPage : public FeedTest {
protected:
    PersonalPage()
    {
        statistics::KorvoUsageStat::defaultStat().startWithAppId(
            platform::Deployment::shared().value(QStringLiteral("statistics.appKey")));
        installFeedScreens();
    }
    ~PersonalPage() override
    {
        for (auto* alert : ui::AlertController::visibleAlerts()) {
            alert->choose(0);
        }
        driver.window().setRootViewController(nullptr);
        navigation.reset();
    }

    PersonalPageViewController& show(const QString& uk = {})
    {
        auto page = std::make_unique<PersonalPageViewController>();
        page->setUk(uk);
        navigation = std::make_unique<ui::NavigationController>(std::move(page));
        driver.window().setRootViewController(navigation.get());
        UIManage::sharedUIManage().setRootViewController(navigation.get());
        driver.settle();
        return static_cast<PersonalPageViewController&>(*navigation->rootViewController());
    }

    static std::size_t rows(PersonalPageViewController& page)
    {
        return page.dataSource() ? page.dataSource()->dataArray.size() : 0;
    }

    /// More on the first row, then "删除" in the sheet and "删除" in the alert.
    void deleteFirstRow(PersonalPageViewController& page)
    {
        WAIT_UNTIL((driver.settle(), page.tableView()->cellForRow({0, 0}) != nullptr));
        auto* cell = dynamic_cast<DynamicViewCell*>(page.tableView()->cellForRow({0, 0}));
        ASSERT_NE(cell, nullptr);
        page.cellForRowAtIndexPath({0, 0}, *cell->operationView(), VideoOperationType::More);
        ASSERT_TRUE(testsupport::waitUntil([] { return ui::AlertController::visibleAlerts().size() == 1; }));
        ui::AlertController::visibleAlerts().front()->choose(0);
        ASSERT_TRUE(testsupport::waitUntil([] { return ui::AlertController::visibleAlerts().size() == 1; }));
        ui::AlertController* alert = ui::AlertController::visibleAlerts().front();
        EXPECT_EQ(alert->message(), QStringLiteral("确认删除该视频吗？"));
        alert->choose(1);
    }

    testsupport::UiDriver driver{false, {320, 568}};
    std::unique_ptr<ui::NavigationController> navigation;
};

TEST_F(PersonalPage, LoggedOutOffersTheLoginAndALoginShowsTheUsersVideos)
{
    PersonalPageViewController& page = show();
    EXPECT_TRUE(page.isSelf());
    EXPECT_EQ(page.tableView(), nullptr);
    ASSERT_NE(driver.findByText(QStringLiteral("登录")), nullptr);
    driver.tap(driver.findByText(QStringLiteral("登录")));
    EXPECT_EQ(loginScreens, 0); // the coordinator's login screen, not the feed core's hook
    for (auto* alert : ui::AlertController::visibleAlerts()) {
        alert->choose(0);
    }

    const QString uk = logIn();
    addVideo(uk);
    addVideo(uk);
    ASSERT_NE(page.tableView(), nullptr);
    WAIT_UNTIL(!page.refreshReloading());
    page.refreshData();
    WAIT_UNTIL(rows(page) == 2);
    driver.settle();
    EXPECT_EQ(driver.findByText(QStringLiteral("登录")), nullptr);
    // Published rows without a description: the picture, the time line and the bar.
    EXPECT_EQ(page.tableView()->rectForRow({0, 0})->height(), 398);
    EXPECT_EQ(page.personalHeaderView()->videoCountLabel()->text(), QStringLiteral("2 个视频"));
    driver.screenshot(QStringLiteral("personal-page"));
}

TEST_F(PersonalPage, ADeleteThatFailsKeepsTheRowAndOneTheServiceNoLongerKnowsRemovesIt)
{
    const QString uk = logIn();
    addVideo(uk);
    addVideo(uk);
    PersonalPageViewController& page = show(uk);
    WAIT_UNTIL(rows(page) == 2);
    const QString first = page.dataSource()->dataArray[0]->videoID;

    faults().add({.path = "/reelix/delete", .status = 500});
    deleteFirstRow(page);
    WAIT_UNTIL(journal().count("/reelix/delete") == 1);
    testsupport::waitUntil([] { return false; }, 300ms);
    EXPECT_EQ(rows(page), 2u);
    EXPECT_EQ(page.indexOfWithVideoId(first), 0);

    faults().add({.path = "/reelix/delete", .errnoValue = 4106});
    deleteFirstRow(page);
    WAIT_UNTIL(rows(page) == 1);
    EXPECT_EQ(page.indexOfWithVideoId(first), -1);
    EXPECT_EQ(page.personalHeaderView()->videoCountLabel()->text(), QStringLiteral("1 个视频"));
}

TEST_F(PersonalPage, ALikeTheServiceAlreadyHasShowsLikedWithTheCountUnchanged)
{
    const QString uk = logIn();
    addVideo(uk);
    PersonalPageViewController& page = show(uk);
    WAIT_UNTIL(rows(page) == 1);
    auto entry = page.dataSource()->dataArray[0];
    const int count = entry->likeCount;
    ASSERT_FALSE(entry->liked);
    WAIT_UNTIL((driver.settle(), page.tableView()->cellForRow({0, 0}) != nullptr));
    faults().add({.path = "/reelix/like/add", .errnoValue = -43});
    auto* cell = dynamic_cast<DynamicViewCell*>(page.tableView()->cellForRow({0, 0}));
    ASSERT_NE(cell, nullptr);
    page.cellForRowAtIndexPath({0, 0}, *cell->operationView(), VideoOperationType::Like);
    WAIT_UNTIL(entry->liked);
    EXPECT_EQ(entry->likeCount, count);
    auto* shown = dynamic_cast<DynamicViewCell*>(page.tableView()->cellForRow({0, 0}));
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->operationView()->isLiked());
    EXPECT_EQ(shown->operationView()->button(VideoOperationType::Like)->currentTitle(), QString::number(count));
}

TEST_F(PersonalPage, AnotherUsersPageListsTheirVideosWithoutTasksOrTheEditMark)
{
    logIn();
    const QString bob = otherUser("bob");
    addVideo(bob);
    auto page = std::make_unique<PersonalPageViewController>();
    page->setUk(bob);
    page->setName(QStringLiteral("bob"));
    navigation = std::make_unique<ui::NavigationController>(std::move(page));
    driver.window().setRootViewController(navigation.get());
    driver.settle();
    auto& shown = static_cast<PersonalPageViewController&>(*navigation->rootViewController());
    EXPECT_FALSE(shown.isSelf());
    WAIT_UNTIL(rows(shown) == 1);
    EXPECT_TRUE(shown.personalHeaderView()->editIcon()->isHidden());
    EXPECT_EQ(shown.personalHeaderView()->userNameBtn()->currentTitle(), QStringLiteral("bob"));
}

} // namespace
