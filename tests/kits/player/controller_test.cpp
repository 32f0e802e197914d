// The controller and its bridge driving real engine sessions over local files.
#include <gtest/gtest.h>

#include "player_fixture.h"

#include "kits/player/sdk/zavuve_zudoda_controller.h"
#include "kits/player/sdk/zavuvezudoda_egl_view.h"

#include "support/wait.h"

using namespace player;
using namespace playertest;

namespace {

class Controller : public PlayerTest {};

TEST_F(Controller, PlaysALocalMovieToItsEndWithOneCompletion)
{
    const std::string path = movie("red.mp4", {.width = 320, .height = 240, .seconds = 1.5});
    ZavuveZudodaController controller;
    std::vector<int> states;
    controller.setContentString(QString::fromStdString(path));
    controller.prepareToPlay();
    states.push_back(controller.playbackState());
    WAIT_UNTIL(log.count(SPXOnPrepared) == 1);
    WAIT_UNTIL(log.count(SPXOnCompletion) == 1);
    EXPECT_EQ(states.front(), 5);
    EXPECT_EQ(controller.playbackState(), 0);
    EXPECT_EQ(controller.videoWidth(), 320);
    EXPECT_EQ(controller.videoHeight(), 240);
    EXPECT_EQ(log.count(SPXOnError), 0);
    const auto changes = log.objects(SPXOnPlayStateChange);
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.front().toList(), (QVariantList{1, 1}));
    EXPECT_GT(controller.view().framesDrawn(), 5);
}

TEST_F(Controller, StopWhilePreparingEndsTheSession)
{
    const std::string path = movie("long.mp4", {.seconds = 20});
    ZavuveZudodaController controller;
    controller.setContentString(QString::fromStdString(path));
    controller.prepareToPlay();
    controller.stop();
    WAIT_UNTIL(log.count(SPXOnCompletion) == 1);
    EXPECT_EQ(controller.playbackState(), 0);
    EXPECT_EQ(log.count(SPXOnError), 0);
}

} // namespace
