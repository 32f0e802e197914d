// The player against the local service: its HLS playlists, its statistics endpoint and its page-URL resolver.
#include <gtest/gtest.h>

#include "player_fixture.h"

#include "devservice/core/journal.h"
#include "devservice/player/player_endpoints.h"
#include "kits/player/input/http_settings.h"
#include "kits/player/sdk/zavuve_zudoda_controller.h"
#include "kits/player/sdk/zavuvezudoda_file_manager.h"
#include "kits/player/sdk/zavuvezudoda_id_manager.h"
#include "kits/player/sdk/zavuvezudoda_sniff.h"
#include "kits/player/sdk/zavuvezudoda_user_statistics_manager.h"

#include "platform/storage/keychain.h"
#include "platform/storage/keyed_archive.h"

#include "support/app_world.h"
#include "support/wait.h"

#include <QFile>

#include <cstdlib>

using namespace player;
using namespace playertest;

namespace {

class PlayerService : public ::testing::Test {
protected:
    PlayerService()
    {
        setenv("REELIX_KEYCHAIN", "file", 1);
        if (!std::getenv("SDL_AUDIODRIVER")) {
            setenv("SDL_AUDIODRIVER", "dummy", 1);
        }
        ZavuvezudodaFileManager::setDocumentDir({}); // the sandbox's Documents
        input::resetAppValues();
    }

    QString url(const char* path) const { return world.service.url(QString::fromLatin1(path)); }

    std::vector<std::string> segmentsFetched(const std::string& prefix)
    {
        std::vector<std::string> paths;
        for (const auto& entry : world.service.journal().entries()) {
            if (entry.path.rfind(prefix, 0) == 0) {
                paths.push_back(entry.path);
            }
        }
        return paths;
    }

    testsupport::AppWorld world;
    NotificationLog log;
};

TEST_F(PlayerService, PlaysTheTaggedPlaylistAndSeeksToTheRightSegment)
{
    int round = 0;
    // The media playlist itself, and the master playlist whose two variants name it.
    for (const char* playlist : {"/player/hls/media.m3u8", "/player/hls/master.m3u8"}) {
        SCOPED_TRACE(playlist);
        ++round;
        ZavuveZudodaController controller;
        controller.setContentString(url(playlist));
        controller.prepareToPlay();
        WAIT_UNTIL(controller.playbackState() == 1);
        EXPECT_DOUBLE_EQ(controller.infoDuration(), devservice::PlayerSegmentCount * devservice::PlayerSegmentSeconds);
        WAIT_UNTIL(controller.currentPlaybackTime() >= 1);
        const size_t before = segmentsFetched("/player/hls/segment/2.ts").size();
        controller.seekTo(5);
        WAIT_UNTIL(log.count(SPXOnSeek) == round);
        EXPECT_GT(segmentsFetched("/player/hls/segment/2.ts").size(), before);
        controller.stop();
        WAIT_UNTIL(log.count(SPXOnCompletion) == round);
        EXPECT_EQ(log.count(SPXOnError), 0);
    }
}

TEST_F(PlayerService, DecryptsSegmentsAcrossTheDiscontinuityAndFetchesTheKeyOnce)
{
    ZavuveZudodaController controller;
    controller.setContentString(url("/player/hls/encrypted.m3u8"));
    controller.prepareToPlay();
    WAIT_UNTIL(controller.playbackState() == 1);
    // Past the discontinuity the timestamps start again, and the position still goes on.
    WAIT_UNTIL(controller.currentPlaybackTime() >= 4.5);
    EXPECT_EQ(world.service.journal().count("/player/hls/key"), 1u);
    EXPECT_GE(segmentsFetched("/player/hls/encrypted/").size(), 3u);
    controller.stop();
    WAIT_UNTIL(log.count(SPXOnCompletion) == 1);
    EXPECT_EQ(log.count(SPXOnError), 0);
}

TEST_F(PlayerService, TheOwnLivePlaylistStartsAtItsFirstSegmentAndGrows)
{
    ZavuveZudodaController controller;
    controller.setContentString(url("/player/hls/live.m3u8"));
    controller.prepareToPlay();
    WAIT_UNTIL(controller.playbackState() == 1);
    const auto fetched = segmentsFetched("/player/hls/segment/");
    ASSERT_FALSE(fetched.empty());
    EXPECT_EQ(fetched.front(), "/player/hls/segment/0.ts") << "the service's own live playlist starts at its start";
    WAIT_UNTIL(world.service.journal().count("/player/hls/live.m3u8") >= 2);
    controller.stop();
    WAIT_UNTIL(log.count(SPXOnCompletion) == 1);
}

TEST_F(PlayerService, UploadsABatchThatTheServiceChecksAndKeeps)
{
    auto& manager = ZavuvezudodaUserStatisticsManager::sharedInstance();
    for (int i = 0; i < 40; ++i) {
        manager.addupUserActionID(1, 1, {{"04", QStringLiteral("http%3A%2F%2Fexample%2F%1").arg(i)}, {"07", 12}});
    }
    manager.sendFinalUserStatisticsData();
    WAIT_UNTIL(!devservice::playerStatistics(world.service.service()).empty());
    const auto batch = devservice::playerStatistics(world.service.service()).front();
    // The batch is what filled the collecting file; the rest waits there.
    auto& files = ZavuvezudodaFileManager::sharedInstance();
    const auto waiting = files.readFileAndGenerateObject(files.getUserActionStatisticsFirstFilePath()).toList();
    EXPECT_GT(batch["document"]["03"].size(), 0u);
    EXPECT_EQ(batch["document"]["03"].size() + waiting.size(), 40u);
    EXPECT_EQ(batch["document"]["03"][0]["01"], "010101");
    // The device id is the one in the keychain item that the other kits share.
    const QString id = ZavuvezudodaIDManager::sharedInstance().readUIDValue();
    EXPECT_EQ(QString::fromStdString(batch["uuid"].get<std::string>()), id);
    WAIT_UNTIL(!manager.isUploading());
    EXPECT_EQ(manager.batchThresholdBytes(), 3 * 1024) << "the service's reply sets the switches";

    // A wrong developer key is refused and the batch stays for the next upload.
    world.service.service().store().setSetting("player.developerKey", "another");
    for (int i = 0; i < 40; ++i) {
        manager.addupUserActionID(1, 2, {{"10", 304}});
    }
    manager.sendFinalUserStatisticsData();
    WAIT_UNTIL(world.service.journal().count("/mediasdk/video") == 2);
    WAIT_UNTIL(!manager.isUploading());
    EXPECT_EQ(devservice::playerStatistics(world.service.service()).size(), 1u);
    EXPECT_TRUE(QFile::exists(ZavuvezudodaFileManager::sharedInstance().getUserActionStatisticsSecondFilePath()));
}

TEST_F(PlayerService, TheDeviceIdIsTheSharedKeychainItem)
{
    auto& keychain = platform::Keychain::shared();
    const platform::KeychainItem item{QStringLiteral("rodaduzavizuv"), QStringLiteral("rodaduzavizuv"), {}};
    ASSERT_TRUE(keychain.remove(item));
    const QString made = ZavuveZudodaKorvoUDID::value();
    ASSERT_FALSE(made.isEmpty());
    const auto stored = keychain.password(item);
    ASSERT_TRUE(stored && stored->has_value());
    const auto root = platform::unarchiveObject(**stored);
    ASSERT_TRUE(root);
    EXPECT_EQ((*root)->archiveClassName(), QStringLiteral("KeptString"));
    platform::KeyedArchiver fields;
    (*root)->encodeWith(fields);
    EXPECT_EQ(fields.fields().value(QStringLiteral("value")).toString(), made);
    EXPECT_EQ(ZavuveZudodaKorvoUDID::value(), made) << "read back, not made again";

    ASSERT_TRUE(keychain.setPassword(item, "not an archive"));
    const QString fresh = ZavuveZudodaKorvoUDID::value();
    EXPECT_FALSE(fresh.isEmpty()) << "an unreadable item is replaced";
    EXPECT_EQ(ZavuveZudodaKorvoUDID::value(), fresh);
}

TEST_F(PlayerService, ResolvesAPageOfTheServiceToItsPlaylist)
{
    auto& sniff = ZavuvezudodaSniff::sharedUtilities();
    sniff.sniffVideoSourceURL(url("/player/page/encrypted"));
    WAIT_UNTIL(log.count(SPXUOnSniffCompletion) == 1);
    EXPECT_EQ(log.objects(SPXUOnSniffCompletion).front().toMap().value("url").toString(),
              url("/player/hls/encrypted.m3u8"));
    sniff.sniffVideoSourceURL(QStringLiteral("http://elsewhere.invalid/watch"));
    WAIT_UNTIL(log.count(SPXUOnSniffError) == 1);
    const QString cancelled = sniff.sniffVideoSourceURL(url("/player/page/media"));
    sniff.cancel(cancelled);
    // For every later request: the cancelled one may still reach the service after this.
    world.service.faults().add({.path = "/tc", .times = devservice::Fault::Always, .status = 500});
    sniff.sniffVideoSourceURL(url("/player/page/media"));
    WAIT_UNTIL(log.count(SPXUOnSniffError) >= 2);
    EXPECT_EQ(log.count(SPXUOnSniffError), 2) << "a cancelled request posts nothing";
    EXPECT_EQ(log.count(SPXUOnSniffCompletion), 1) << "a cancelled request posts nothing";
    EXPECT_NE(world.service.journal().entries("/tc").front().target.find("&src=http://127.0.0.1:"), std::string::npos)
        << "the page URL goes in unescaped";
}

} // namespace
