#include "core/feed/player_container.h"
#include "core/feed/video_player_error_view.h"

#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "support/app_world.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

/// Counts the container's taps by kind.
struct Taps : PlayerContainerDelegate {
    void playerContainerPlayButtonAction(PlayerContainer&) override { ++play; }
    void playerContainerPauseButtonAction(PlayerContainer&) override { ++pause; }
    void playerContainerRetryButtonAction(PlayerContainer&) override { ++retry; }
    void playerContainerFullScreenButtonAction(PlayerContainer&) override { ++fullScreen; }
    int play = 0, pause = 0, retry = 0, fullScreen = 0;
};

} // namespace

class Container : public ::testing::Test {
protected:
    testsupport::AppWorld world;
    PlayerContainer container{ui::Rect(0, 0, 300, 200)};
};

TEST_F(Container, PartsFillItAndTheFullScreenButtonSitsInItsCorner)
{
    ui::View surface;
    container.setPlayerView(&surface);
    container.setFrame({10, 20, 320, 240});
    EXPECT_EQ(surface.superview(), &container);
    for (ui::View* part :
         {&surface, static_cast<ui::View*>(&container.maskView()), static_cast<ui::View*>(&container.playBtn()),
          static_cast<ui::View*>(&container.pauseBtn()), static_cast<ui::View*>(&container.errorView())}) {
        EXPECT_EQ(part->frame(), ui::Rect(0, 0, 320, 240));
    }
    EXPECT_EQ(container.fullScreenBtn().frame(), ui::Rect(272, 192, 42, 42));
    EXPECT_EQ(container.loadingView().center(), container.maskView().center());
    // The surface sits below the cover.
    const auto& parts = container.subviews();
    EXPECT_LT(std::find(parts.begin(), parts.end(), &surface),
              std::find(parts.begin(), parts.end(), &container.maskView()));

    ui::View other;
    container.setPlayerView(&other);
    EXPECT_EQ(surface.superview(), nullptr);
    container.setPlayerView(nullptr);
}

TEST_F(Container, ButtonsFollowPlayPauseAndBufferingAndReportTheirTaps)
{
    Taps taps;
    container.setDelegate(&taps);
    container.play();
    EXPECT_TRUE(container.playBtn().isHidden());
    EXPECT_FALSE(container.pauseBtn().isHidden());
    container.pauseBtn().sendActions(ui::ControlEvent::TouchUpInside); // the whole picture pauses
    container.pause();
    EXPECT_FALSE(container.playBtn().isHidden());
    EXPECT_TRUE(container.pauseBtn().isHidden());
    container.playBtn().sendActions(ui::ControlEvent::TouchUpInside);
    container.fullScreenBtn().sendActions(ui::ControlEvent::TouchUpInside);
    container.errorView().actionBtn().sendActions(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(taps.pause + taps.play + taps.fullScreen + taps.retry, 4);

    for (const auto& [percent, loading] : {std::pair{0, true}, {99, true}, {100, false}, {120, false}}) {
        container.cachePercent(percent);
        EXPECT_EQ(container.loadingView().isHidden(), !loading) << percent;
    }
}

TEST_F(Container, TheErrorLabelFitsItsTextWithinTheView)
{
    container.showErrorViewWith(QStringLiteral("重试"), false);
    auto& error = container.errorView();
    EXPECT_TRUE(container.playBtn().isHidden() && container.pauseBtn().isHidden());
    EXPECT_FALSE(error.isHidden());
    EXPECT_TRUE(error.actionBtn().isHidden());
    const double textWidth = error.errorTipLabel().sizeThatFits({300, std::numeric_limits<double>::max()}).width;
    EXPECT_DOUBLE_EQ(error.errorTipLabel().frame().width(), textWidth + 20);
    EXPECT_EQ(error.actionBtn().frame(), ui::Rect(100.5, 53.5, 99, 56));
    EXPECT_EQ(error.errorTipLabel().frame().y(), 53.5 + 56 + 12);
    EXPECT_EQ(error.errorTipLabel().frame().height(), 25);

    container.showErrorViewWith(QString(200, QChar(u'长')), true);
    EXPECT_FALSE(error.actionBtn().isHidden());
    EXPECT_EQ(error.errorTipLabel().frame().width(), 300);
    EXPECT_EQ(error.errorTipLabel().frame().x(), 0);
}
