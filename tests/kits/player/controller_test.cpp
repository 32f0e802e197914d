// The controller and its bridge driving real engine sessions over local files.
#include <gtest/gtest.h>

#include "player_fixture.h"

#include "kits/player/sdk/zavuve_zudoda_controller.h"
#include "kits/player/sdk/zavuvezudoda_egl_view.h"
#include "kits/player/sdk/zavuvezudoda_file_manager.h"

#include "support/fresh_process.h"
#include "support/loaded_libraries.h"
#include "support/sandbox.h"
#include "support/wait.h"

#include <QUrl>

#include <pthread.h>

#include <atomic>

using namespace player;
using namespace playertest;

namespace {

class Controller : public PlayerTest {};

std::atomic<int> forks{0};

TEST(ControllerBeforeAnyPlay, TakesCommandsWithoutLoadingTheMediaLibraries)
{
    platform::Registry registry;
    {
        ZavuveZudodaController controller; // as the own page's shared player is made at launch
        controller.pause();
        controller.stop();
        EXPECT_EQ(controller.playbackState(), 0);
    }
    EXPECT_FALSE(testsupport::libraryLoaded("libSDL2"));
    EXPECT_FALSE(testsupport::libraryLoaded("libavformat"));
}

// The first session starts SDL's event queue, which asks for the session bus. With no bus named, the bus library
// would fork a launcher for one from this process of many threads, and a child stuck before it starts that program
// keeps the session, and the player's end after it, waiting for ever.
TEST_F(Controller, StartsItsFirstSessionWithoutForkingABusLauncherWhenNoBusIsNamed)
{
    if (!testsupport::inAFreshProcess()) {
        // As the app starts: no session bus named, and none running in the per-user folder.
        const testsupport::TemporaryFolder runtime;
        EXPECT_EQ(testsupport::runThisTestAgainInAFreshProcess({{QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), {}},
                                                                {QStringLiteral("REELIX_SESSION_BUS_STAND_IN"), {}},
                                                                {QStringLiteral("XDG_RUNTIME_DIR"), runtime.path()}}),
                  0);
        return;
    }
    const std::string path = movie("first.mp4", {.width = 160, .height = 120, .seconds = 0.5});
    ASSERT_EQ(pthread_atfork(
                  nullptr, [] { ++forks; }, nullptr),
              0);
    {
        ZavuveZudodaController controller;
        controller.setContentString(QString::fromStdString(path));
        controller.prepareToPlay();
        WAIT_UNTIL(log.count(SPXOnPrepared) == 1);
    }
    EXPECT_EQ(forks.load(), 0);
}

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
    EXPECT_GT(controller.videoView().framesDrawn(), 5);
}

TEST_F(Controller, WithoutSoundNoPictureIsDrawnTwiceAndThePositionKeepsComing)
{
    // However the display waits between pictures, none is drawn twice while playing, the clip plays through, and
    // the refresh reports the position as it goes.
    const std::string path = movie("silent.mp4", {.seconds = 2, .fps = 25, .audio = false, .moving = true});
    ZavuveZudodaController controller;
    controller.setContentString(QString::fromStdString(path));
    controller.prepareToPlay();
    double latestPosition = 0;
    WAIT_UNTIL((latestPosition = std::max(latestPosition, controller.currentPlaybackTime())) >= 1.0 ||
               log.count(SPXOnCompletion) == 1);
    WAIT_UNTIL(log.count(SPXOnCompletion) == 1);
    EXPECT_GE(latestPosition, 1.0);
    EXPECT_EQ(log.count(SPXOnError), 0);
    EXPECT_GE(controller.videoView().framesDrawn(), 25);
    EXPECT_LE(controller.videoView().framesDrawn(), 50);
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

TEST_F(Controller, EachSessionsUsageRecordCarriesItsOwnPictureSize)
{
    const std::string played = movie("red.mp4", {.width = 320, .height = 240, .seconds = 1});
    const std::string stopped = movie("long.mp4", {.seconds = 20});
    auto& files = ZavuvezudodaFileManager::sharedInstance();
    const auto records = [&] {
        return files.readFileAndGenerateObject(files.getUserActionStatisticsFirstFilePath()).toList();
    };
    ZavuveZudodaController controller;
    controller.setContentString(QString::fromStdString(played));
    controller.prepareToPlay();
    WAIT_UNTIL(records().size() == 1);
    controller.setContentString(QString::fromStdString(stopped));
    controller.prepareToPlay();
    controller.stop(); // ends before the second session knows its picture
    WAIT_UNTIL(records().size() == 2);

    const QVariantMap first = records()[0].toMap(), second = records()[1].toMap();
    EXPECT_EQ(first.value("01").toString(), "010101");
    EXPECT_EQ(first.value("05").toInt(), 320);
    EXPECT_EQ(first.value("06").toInt(), 240);
    EXPECT_EQ(second.value("01").toString(), "010201") << "the first session's size is not the second's";
    EXPECT_EQ(second.value("04").toString(), QUrl::toPercentEncoding(QString::fromStdString(stopped)));
    EXPECT_EQ(second.value("10").toInt(), 0);
    EXPECT_FALSE(second.contains("05"));
}

} // namespace

namespace {

class Transcoding : public PlayerTest {
protected:
    ~Transcoding() override { ZavuveZudodaController::setTransKey({}, {}); }
};

TEST_F(Transcoding, PlainWebSourcesGoThroughTheSignedRequest)
{
    ZavuveZudodaController::setTranscodingHost(QStringLiteral("http://127.0.0.1:9"));
    ZavuveZudodaController::setTransKey(QStringLiteral("ak1"), QStringLiteral("sk1"));
    ZavuveZudodaController controller;
    controller.setEnableAutoCloudTranscoding(true);
    const QString source = QStringLiteral("http://v.example/a.mp4");
    controller.setContentString(source);
    const QString id = ZavuveZudodaController::md5b16(source);
    const QString sign = ZavuveZudodaController::md5b16(
        QString::fromLatin1(QUrl::toPercentEncoding(id + "_1027_" + source + "sk1", {}, "!*'();:@&=+$,/?%#[]")));
    EXPECT_EQ(controller.contentString(), "http://127.0.0.1:9/video?ak=ak1&sign=" + sign + "&src_media_id=" + id +
                                              "&output_format=1027&src=" + source);
    controller.setContentString(QStringLiteral("https://v.example/a.mp4"));
    EXPECT_EQ(controller.contentString(), "https://v.example/a.mp4");
    EXPECT_EQ(ZavuveZudodaController::md5b16(QStringLiteral("abc")), "900150983cd24fb0d6963f7d28e17f72");
}

TEST_F(Controller, APathWithoutASchemeArrivesUnescaped)
{
    ZavuveZudodaController controller;
    controller.setContentURL(QUrl(QStringLiteral("/tmp/cache/a b%.mp4")));
    EXPECT_EQ(controller.contentString(), "/tmp/cache/a b%.mp4");
    controller.setContentURL(QUrl::fromLocalFile(QStringLiteral("/tmp/c d.mp4")));
    EXPECT_EQ(controller.contentString(), "/tmp/c d.mp4");
}

TEST_F(Transcoding, MissingKeysReport513AndKeepTheSource)
{
    ZavuveZudodaController controller;
    controller.setEnableAutoCloudTranscoding(true);
    controller.setContentString(QStringLiteral("http://v.example/a.mp4"));
    ASSERT_EQ(log.count(SPXOnError), 1);
    EXPECT_EQ(log.objects(SPXOnError).front().toInt(), 513);
    EXPECT_EQ(controller.contentString(), "http://v.example/a.mp4");
}

} // namespace
