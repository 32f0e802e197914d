#include "creation_fixture.h"

#include "core/data/video_creation_file_model.h"
#include "core/transfer/trans_notifications.h"
#include "screens/creation/video_tip_util.h"
#include "screens/shell/ui_manage.h"

#include "platform/runtime/notification_center.h"
#include "platform/ui/button.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/view_controller.h"
#include "support/wait.h"

#include <gtest/gtest.h>

namespace {

std::shared_ptr<VideoModel> task(const QString& id, VideoStatus status)
{
    auto video = std::make_shared<VideoModel>();
    video->videoID = id;
    video->videoStatus = status;
    return video;
}

class VideoTips : public ::testing::Test {
protected:
    VideoTips()
    {
        auto& navigation = fixture.show(std::make_unique<ui::ViewController>());
        UIManage::sharedUIManage().setRootViewController(&navigation);
    }
    ~VideoTips() override
    {
        tips.removeVideoTips();
        UIManage::sharedUIManage().setRootViewController(nullptr);
    }

    CreationFixture fixture;
    VideoTipUtil tips;
};

} // namespace

TEST_F(VideoTips, ANewTipReplacesTheOldAndTellsProducedFromFailed)
{
    tips.showVideoTip(task(QStringLiteral("v1"), VideoStatus::Produced));
    fixture.driver.settle();
    ASSERT_NE(fixture.driver.findByText(QStringLiteral("视频制作完成，快去看看吧")), nullptr);
    tips.showVideoTip(task(QStringLiteral("v2"), VideoStatus::LocalFailed));
    fixture.driver.settle();
    EXPECT_EQ(fixture.driver.findByText(QStringLiteral("视频制作完成，快去看看吧")), nullptr);
    EXPECT_NE(fixture.driver.findByText(QStringLiteral("视频制作失败，点击查看")), nullptr);
    ASSERT_NE(tips.foregroundView(), nullptr);
    EXPECT_EQ(tips.foregroundView()->superview(), fixture.root->view());
}

TEST_F(VideoTips, ATipLiesOverAModalScreenAndATapOpensTheUsersPageAtItsVideo)
{
    auto* root = static_cast<ui::NavigationController*>(fixture.root.get());
    root->presentViewController(std::make_unique<ui::ViewController>(), false);
    fixture.driver.settle();
    auto* modal = root->presentedViewController();
    ASSERT_NE(modal, nullptr);

    std::vector<QVariant> switches;
    auto switched = platform::NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(ZQSwitchToPersonalPageNotification),
        [&](const platform::Notification& n) { switches.push_back(n.object); });
    const auto produced = task(QStringLiteral("v3"), VideoStatus::Produced);
    tips.showVideoTip(produced);
    fixture.driver.settle();
    ASSERT_NE(tips.foregroundView(), nullptr);
    EXPECT_EQ(tips.foregroundView()->superview(), modal->view());
    ASSERT_NE(tips.hintView(), nullptr);
    fixture.driver.tap(tips.hintView());
    WAIT_UNTIL(!switches.empty());
    EXPECT_EQ(switches.front().value<VideoPointer>(), produced);
    WAIT_UNTIL(tips.hintView() == nullptr && tips.foregroundView() == nullptr);
}

// The tip slides into the band just below the navigation bar: the bar's title and buttons stay uncovered, and the
// tip's close button sits at its right end.
TEST_F(VideoTips, ATipSlidesInJustBelowTheNavigationBar)
{
    tips.showVideoTip(task(QStringLiteral("v4"), VideoStatus::Produced));
    ASSERT_NE(tips.hintView(), nullptr);
    HintBarView* bar = tips.hintView();
    const auto onScreen = [](const ui::View* view) { return view->convertRect(view->bounds(), nullptr); };
    WAIT_UNTIL((fixture.driver.settle(), onScreen(bar).y() == 64));
    const ui::Rect tip = onScreen(bar);
    const double width = fixture.root->view()->bounds().width();
    EXPECT_EQ(tip.x(), 0);
    EXPECT_EQ(tip.width(), width);
    const ui::Rect close = onScreen(bar->cancelButton());
    EXPECT_FALSE(bar->cancelButton()->isHidden());
    EXPECT_EQ(close.maxX(), width);
    EXPECT_EQ(close.y(), 64);
    EXPECT_LE(close.maxY(), tip.maxY());
}
