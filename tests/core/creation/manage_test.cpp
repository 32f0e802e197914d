// Creation tasks from the produce action to the produced video: the engine's road, the draft, the service's second
// try, the status poll and its intervals, the background keep-alive, and the cover thumbnails.
#include "creation_world.h"

#include "core/creation/jx_audio_player.h"
#include "core/creation/video_model_additions.h"

#include "core/data/db_handler.h"
#include "core/data/image_file_diff_dao.h"
#include "core/data/sqlite_database.h"
#include "core/network/network_state.h"
#include "core/network/zq_error.h"
#include "core/service/zq_settings.h"
#include "core/transfer/cache_manager.h"
#include "core/transfer/file_upload_down_engine.h"
#include "core/transfer/trans_notifications.h"
#include "core/util/string_helper.h"

#include "devservice/core/faults.h"
#include "devservice/core/journal.h"
#include "platform/device/application.h"
#include "platform/runtime/log.h"
#include "platform/storage/atomic_file.h"

#include <QFileInfo>

#include <atomic>
#include <memory>

namespace {

using namespace std::chrono_literals;

class QuietDelegate : public platform::ApplicationDelegate {
public:
    bool didFinishLaunching(const platform::LaunchOptions&) override { return true; }
};

void postWindow(const char* name)
{
    platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(name));
}

} // namespace

class CreationManage : public CreationTest {
protected:
    CreationManage()
    {
        manualClock.emplace();
        manage().addNotification();
        logIn();
    }

    static VideoCreateManage& manage() { return VideoCreateManage::sharedVideoCreateManage(); }

    std::size_t infoQueries() { return world.service.journal().count("/reelix/info"); }

    /// A video the service holds for the user, in a service state (1 producing, 2 produced, 4 failed).
    QString serviceVideo(int state)
    {
        const auto uk = JXUser::userUK().value_or(QString()).toLongLong();
        cloud()->run("INSERT INTO cloud_videos (uk, theme_id, music_id, img_ids, status, ctime, mtime)"
                     " VALUES (?, '1', '2', '[]', ?, 1, 1)",
                     {std::int64_t(uk), std::int64_t(state)});
        const auto rows = cloud()->run("SELECT max(video_id) FROM cloud_videos");
        return QString::number(std::get<std::int64_t>(rows[0][0]));
    }

    std::shared_ptr<VideoModel> storeTask(const QString& id, VideoStatus status)
    {
        auto task = std::make_shared<VideoModel>();
        task->videoID = id;
        task->themeID = QStringLiteral("1");
        task->musicID = QStringLiteral("2");
        task->videoStatus = status;
        EXPECT_TRUE(VideoCreationFileDAO::insert(task.get()));
        return task;
    }

    /// Moves the clock in steps, letting replies arrive in between.
    void runFor(std::chrono::seconds span)
    {
        for (auto passed = 0s; passed < span; passed += 1s) {
            manualClock->advance(1s);
            testsupport::waitUntil([] { return false; }, std::chrono::milliseconds(5));
        }
    }

    std::shared_ptr<VideoModel> newTask(int photoCount)
    {
        manualClock->advance(1ms); // local ids are made from the time
        auto task = std::make_shared<VideoModel>();
        task->themeID = QStringLiteral("1");
        task->musicID = QStringLiteral("2");
        const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::magenta, Qt::cyan};
        QStringList assets;
        for (int i = 0; i < photoCount; ++i) {
            assets.append(addPhoto(QStringLiteral("p%1.jpg").arg(photoCount_++), colours[i % 6]));
        }
        task->setLocalImagesArray(assets);
        return task;
    }

    /// Moves the clock a second at a time, giving the network a moment after each step, until `done` holds.
    bool stepUntil(const std::function<bool()>& done, std::chrono::seconds most)
    {
        for (auto passed = 0s; passed < most && !done(); passed += 1s) {
            manualClock->advance(1s);
            testsupport::waitUntil(done, std::chrono::milliseconds(30));
        }
        return done();
    }

    int photoCount_ = 0;
};

TEST_F(CreationManage, ANewTaskGoesUpIsCreatedAndIsPolledUntilProduced)
{
    auto task = newTask(5);
    VideoModelAdditions::saveStatus(*task, VideoStatus::DraftAtTheme);
    const QString localId = task->videoID;
    manage().createVideo(task);
    WAIT_UNTIL(starts.size() == 1u);
    EXPECT_EQ(starts[0], task);
    EXPECT_FALSE(manage().getLocalDraftVideo());

    WAIT_UNTIL(!statusChanges.empty() && statusChanges.back().status == VideoStatus::Producing);
    const auto creates = world.service.journal().entries("/reelix/create");
    ASSERT_EQ(creates.size(), 1u);
    EXPECT_EQ(creates[0].method, "GET");
    EXPECT_EQ(creates[0].query.find("video_id"), std::string::npos);
    EXPECT_EQ(creates[0].query.find("&type="), std::string::npos);
    manage().engine().waitForBookkeeping();
    const QStringList producing = manage().getLocalProducingVideoIDArray();
    ASSERT_EQ(producing.size(), 1);
    EXPECT_NE(producing[0], localId);
    EXPECT_FALSE(producing[0].startsWith(QLatin1String("local_")));
    EXPECT_EQ(manage().getLocalVideoTransFilesByVideoID(producing[0]), task->localImagesArray());
    EXPECT_TRUE(manage().isPolling());

    devservice::cloud::waitForRenders(world.service.service());
    const std::size_t before = infoQueries();
    const std::size_t changes = statusChanges.size();
    runFor(20s);
    WAIT_UNTIL(statusChanges.size() == changes + 1);
    EXPECT_EQ(infoQueries(), before + 1);
    EXPECT_EQ(statusChanges.back().status, VideoStatus::Produced);
    EXPECT_EQ(statusChanges.back().task->videoID, producing[0]);
    EXPECT_EQ(storedTask(producing[0])->videoStatus, VideoStatus::Produced);
    // Nothing is producing any more: the next turn asks nothing and the poll ends.
    runFor(25s);
    EXPECT_EQ(infoQueries(), before + 1);
    EXPECT_FALSE(manage().isPolling());
}

TEST_F(CreationManage, AConnectionCutMidUploadResumesByItselfOnceTheServiceHeals)
{
    // Once the first photo's precreate has come in, the service is gone: its block uploads lose their connection,
    // and its web host answers no probe.
    auto gone = std::make_shared<std::atomic_bool>(false);
    devservice::Faults& faults = world.service.faults();
    world.service.journal().setListener([gone, &faults](const devservice::JournalEntry& entry) {
        if (entry.path == "/api/precreate" && !gone->exchange(true)) {
            for (const char* path : {"/rest/2.0/qbs/file", NetWorkDetection::ProbePath}) {
                faults.add({.path = path, .times = devservice::Fault::Always, .cutAt = 0});
            }
        }
    });
    int connectionFails = 0;
    int failedProbes = 0;
    observe(ZQNetworkConnectionFail, [&](const platform::Notification&) { ++connectionFails; });
    observe(ZQDetectNetWorkDisableNotification, [&](const platform::Notification&) { ++failedProbes; });
    auto probes = [&] { return world.service.journal().count(NetWorkDetection::ProbePath); };
    auto storageRequests = [&] { return world.service.journal().count("/rest/2.0/qbs/file"); };
    manage().createVideo(newTask(5));
    WAIT_UNTIL(gone->load() && storageRequests() >= 2); // the servers located, the first block sent
    // The block's retries and the servers' turns, until the upload gives the network up and the probe fails.
    ASSERT_TRUE(stepUntil([&] { return failedProbes == 1; }, 120s));
    world.service.journal().setListener({});
    EXPECT_EQ(connectionFails, 1);
    EXPECT_EQ(world.service.journal().count("/reelix/create"), 0u);

    // The service heals. No foreground, login or network change follows: the probe's next try alone finds it.
    world.service.faults().clear();
    const std::size_t storageBefore = storageRequests();
    runFor(30s);
    EXPECT_EQ(storageRequests(), storageBefore) << "resumed before the probe";
    ASSERT_TRUE(stepUntil([&] { return probes() == 2; }, 40s));
    // The clock stands still from here: the upload and the create need no time-out of theirs to pass.
    WAIT_UNTIL(!statusChanges.empty() && statusChanges.back().status == VideoStatus::Producing);
    EXPECT_EQ(world.service.journal().count("/reelix/create"), 1u);
    EXPECT_EQ(probes(), 2u);
    EXPECT_EQ(failedProbes, 1);
}

TEST_F(CreationManage, AnEditOrARecreatedFailedTaskLeavesTheDraftAndIsNotAnnouncedAsNew)
{
    VideoModel draft;
    draft.themeID = QStringLiteral("7");
    VideoModelAdditions::saveStatus(draft, VideoStatus::DraftAtTheme);
    EXPECT_TRUE(manage().getLocalDraftVideo());

    auto edit = newTask(1);
    edit->createType = VideoCreateType::NewVersion;
    auto failed = newTask(1);
    failed->videoStatus = VideoStatus::LocalFailed;
    manage().createVideo(edit);
    manage().createVideo(failed);
    WAIT_UNTIL(world.service.journal().count("/reelix/create") == 2u);
    WAIT_UNTIL(!manage().isHasActiveTask());
    manage().engine().waitForBookkeeping();
    EXPECT_TRUE(starts.empty());
    auto kept = manage().getLocalDraftVideo();
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->videoID, draft.videoID);
}

TEST_F(CreationManage, ADraftThatCannotReplaceTheOldOneKeepsItAndIsLogged)
{
    // The old draft rows cannot be deleted, or the new draft cannot be stored.
    for (const char* step : {"delete", "insert"}) {
        SCOPED_TRACE(step);
        const auto draft = [](const char* id) {
            auto video = std::make_shared<VideoModel>();
            video->videoID = QLatin1String(id);
            video->videoStatus = VideoStatus::DraftAtTheme;
            return video;
        };
        manage().saveLocalDraftVideo(*draft("local_old"));
        const QString refuse = QStringLiteral("create trigger refuse before %1 on videocreationlist"
                                              " begin select raise(abort, 'refused'); end")
                                   .arg(QLatin1String(step));
        DBHandler::run([&] { ASSERT_TRUE(DBHandler::getDB()->execute(refuse)); });
        QStringList errors;
        platform::setLogSink([&](platform::LogLevel level, const char*, const QString& message) {
            if (level == platform::LogLevel::Error) {
                errors.append(message);
            }
        });

        manage().saveLocalDraftVideo(*draft("local_new"));
        platform::setLogSink({});
        DBHandler::run([] { DBHandler::getDB()->execute(QStringLiteral("drop trigger refuse")); });

        const auto kept = manage().getLocalDraftVideo();
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->videoID, QStringLiteral("local_old"));
        EXPECT_EQ(errors.size(), 1);
        manage().deleteLocalDraftVideo();
    }
}

TEST_F(CreationManage, LoggedOutThereIsNoDraftToKeepAndNoErrorToLog)
{
    JXAccountManage::sharedJXAccountManage().logout();
    ASSERT_FALSE(JXUser::isLogin());
    QStringList errors;
    platform::setLogSink([&](platform::LogLevel level, const char*, const QString& message) {
        if (level == platform::LogLevel::Error) {
            errors.append(message);
        }
    });
    auto picked = std::make_shared<VideoModel>();
    picked->videoStatus = VideoStatus::DraftAtPhotos;
    picked->setLocalImagesArray({QStringLiteral("assets-library://asset/1.JPG")});
    manage().saveLocalDraftVideo(*picked);
    platform::setLogSink({});
    EXPECT_EQ(errors, QStringList());
    EXPECT_FALSE(manage().getLocalDraftVideo());
}

TEST_F(CreationManage, TheSecondTryReportsARefusalAndOnSuccessLeavesThePollToTheCallersAnnouncement)
{
    const QString id = serviceVideo(4);
    auto task = storeTask(id, VideoStatus::ServiceFailedOther);

    world.service.faults().add({.path = "/reelix/create", .errnoValue = 31});
    std::optional<RequestResult> refused;
    auto callback = std::make_shared<HttpCallBack>();
    callback->setDoneBlock([&](const RequestResult& result, RequestTag) { refused = result; });
    manage().retryCreateVideo(task, callback);
    WAIT_UNTIL(refused.has_value());
    ASSERT_TRUE(refused->error());
    EXPECT_EQ(refused->error()->code(), 31);
    EXPECT_EQ(refused->error()->localizedDescription(), QString());
    EXPECT_EQ(storedTask(id)->videoStatus, VideoStatus::ServiceFailedOther);
    EXPECT_FALSE(manage().isPolling());

    std::optional<RequestResult> accepted;
    callback->setDoneBlock([&](const RequestResult& result, RequestTag) { accepted = result; });
    manage().retryCreateVideo(task, callback);
    WAIT_UNTIL(accepted.has_value());
    EXPECT_TRUE(accepted->model<BaseRequestModel>());
    EXPECT_EQ(storedTask(id)->videoStatus, VideoStatus::Producing);
    const auto sent = world.service.journal().entries("/reelix/create").back();
    const std::string text = sent.query + "&" + sent.body;
    EXPECT_NE(text.find("type=1"), std::string::npos) << text;
    EXPECT_NE(text.find("video_id=" + id.toStdString()), std::string::npos) << text;
    EXPECT_FALSE(manage().isPolling());

    // As the personal page does after a retry the service took: the announced producing task is polled.
    task->videoStatus = VideoStatus::Producing;
    manage().updateVideo(task);
    EXPECT_TRUE(manage().isPolling());
    EXPECT_EQ(manage().pollCount(), 1u);
    const std::size_t before = infoQueries();
    runFor(20s);
    WAIT_UNTIL(infoQueries() == before + 1);
}

TEST_F(CreationManage, QueriesFollowTheGrowingIntervalsAndPauseInTheBackground)
{
    QuietDelegate delegate;
    platform::Application app(delegate);
    app.launch();
    WAIT_UNTIL(app.state() == platform::ApplicationState::Active);
    storeTask(serviceVideo(1), VideoStatus::Producing);

    manage().restartQueryVideoStatus();
    WAIT_UNTIL(infoQueries() == 1u);
    std::vector<int> waits;
    for (int i = 0; i < 13; ++i) {
        const std::size_t count = infoQueries();
        WAIT_UNTIL(manage().isPolling());
        int waited = 0;
        while (infoQueries() == count && waited < 200) {
            manualClock->advance(1s);
            ++waited;
            // A timer that fired has sent its query: wait for it to land before time moves on.
            testsupport::waitUntil([&] { return infoQueries() != count || manage().isPolling(); });
        }
        waits.push_back(waited);
    }
    EXPECT_EQ(waits, (std::vector<int>{20, 20, 20, 20, 20, 40, 40, 40, 40, 40, 40, 120, 120}));

    WAIT_UNTIL(manage().isPolling());
    postWindow(platform::kWindowDidMinimizeNotification);
    EXPECT_FALSE(manage().isPolling());
    const std::size_t paused = infoQueries();
    runFor(130s);
    EXPECT_EQ(infoQueries(), paused);

    postWindow(platform::kWindowDidRestoreNotification);
    WAIT_UNTIL(infoQueries() == paused + 1);
    WAIT_UNTIL(manage().isPolling());
    EXPECT_EQ(manage().caculateNextInterval(), 20s);
    EXPECT_EQ(manage().pollCount(), 1u);
}

TEST_F(CreationManage, TheBackgroundKeepsUploadsAliveAndEndsWithThem)
{
    QuietDelegate delegate;
    platform::Application app(delegate);
    app.launch();
    WAIT_UNTIL(app.state() == platform::ApplicationState::Active);
    auto& keepAlive = JXAudioPlayer::sharedJXAudioPlayer();

    // Without uploads: a background task, but no silent loop.
    postWindow(platform::kWindowDidMinimizeNotification);
    EXPECT_FALSE(keepAlive.hasSilentPlayer());
    EXPECT_EQ(app.backgroundTaskCount(), 1);
    postWindow(platform::kWindowDidRestoreNotification);
    WAIT_UNTIL(app.backgroundTaskCount() == 0);

    // A held-back upload keeps the app alive in the background until it is gone.
    platform::Reachability::shared().setOverride(platform::NetworkStatus::NotReachable);
    manage().engine().handleNetWorkChange();
    auto task = newTask(1);
    manage().createVideo(task);
    WAIT_UNTIL(manage().isHasActiveTask());
    postWindow(platform::kWindowDidMinimizeNotification);
    EXPECT_TRUE(keepAlive.isPlaying());
    EXPECT_TRUE(keepAlive.hasTestTimer());
    EXPECT_EQ(app.backgroundTaskCount(), 1);

    // Off Wi-Fi the half-hourly test keeps the loop only while uploads are held for Wi-Fi.
    ZQSettings::setWifiUpload(true);
    manualClock->advance(JXAudioPlayer::TestInterval);
    EXPECT_TRUE(keepAlive.isPlaying());
    ZQSettings::setWifiUpload(false);
    manualClock->advance(JXAudioPlayer::TestInterval);
    EXPECT_FALSE(keepAlive.hasSilentPlayer());

    postWindow(platform::kWindowDidRestoreNotification);
    postWindow(platform::kWindowDidMinimizeNotification);
    EXPECT_TRUE(keepAlive.isPlaying());
    WAIT_UNTIL(app.backgroundTaskCount() == 1); // the first one ended on the return
    manage().deleteVideo(task);
    WAIT_UNTIL(!manage().isHasActiveTask());
    WAIT_UNTIL(!keepAlive.hasSilentPlayer());
}

TEST_F(CreationManage, ACoverIsMadeOncePerTaskAndServesEveryCaller)
{
    const QString photo = addPhoto("cover.jpg", Qt::blue);
    auto first = std::make_shared<VideoModel>();
    first->videoID = QStringLiteral("4242");
    first->setLocalImagesArray({photo});
    auto reloaded = first->copyVideo();

    std::vector<ui::Image> answers;
    std::vector<platform::Connection> asks;
    auto keep = [&](const ui::Image& image) { answers.push_back(image); };
    asks.push_back(manage().getVideoThumbImage(first, keep));
    asks.push_back(manage().getVideoThumbImage(first, keep)); // a reloaded cell with the very same model
    asks.push_back(manage().getVideoThumbImage(reloaded, keep));
    WAIT_UNTIL(answers.size() == 3u);
    for (const auto& image : answers) {
        EXPECT_FALSE(image.isNull());
        EXPECT_EQ(image, answers[0]);
    }
    const QString file = QDir(*VideoCreateManage::localVideoRootPath()).filePath(*StringHelper::MD5(photo));
    EXPECT_TRUE(QFileInfo::exists(file));

    // Cached: answered from the file, even once the photo has left the album.
    QFile::remove(QDir(photos.path()).filePath("cover.jpg"));
    asks.push_back(manage().getVideoThumbImage(first, keep));
    WAIT_UNTIL(answers.size() == 4u);
    EXPECT_FALSE(answers.back().isNull());

    // A dropped request is not answered; a cloud task whose photos are unknown gets no answer.
    auto other = std::make_shared<VideoModel>();
    other->videoID = QStringLiteral("77");
    other->setNetImagesArray({QVariant::fromValue<quint64>(31337)});
    asks.push_back(manage().getVideoThumbImage(other, keep));
    manage().getVideoThumbImage(first, keep).disconnect();
    testsupport::waitUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(answers.size(), 4u);
}

TEST_F(CreationManage, TheServiceTaskListIsStoredAndItsProducingTasksAsked)
{
    const QString producing = serviceVideo(1);
    const QString produced = serviceVideo(2);
    storeTask(QStringLiteral("99999"), VideoStatus::ServiceFailed); // a service task the list no longer has
    auto local = storeTask(QStringLiteral("local_1"), VideoStatus::Uploading);

    const std::size_t before = infoQueries();
    manage().getNotPublishFromNetwork();
    WAIT_UNTIL(infoQueries() == before + 1);
    EXPECT_EQ(storedTask(producing)->videoStatus, VideoStatus::Producing);
    EXPECT_EQ(storedTask(produced)->videoStatus, VideoStatus::Produced);
    EXPECT_EQ(manage().getLocalProducingVideoIDArray(), QStringList{producing});
    EXPECT_EQ(manage().listRequestTag(), VideoCreateManage::NoRequest);

    // Replacing the service's tasks drops those the service no longer lists and keeps the local ones.
    manage().resetWithNewVideoArray({storedTask(produced)});
    EXPECT_FALSE(storedTask(producing));
    EXPECT_FALSE(storedTask(QStringLiteral("99999")));
    EXPECT_TRUE(storedTask(produced));
    EXPECT_TRUE(storedTask(local->videoID));
}

// The own list may learn before the status query that a task is done (a launch sends both): the change is
// announced once and the produced video fetched, as the query would have; a task still in production is not.
TEST_F(CreationManage, AFreshListThatFindsAProducingTaskDoneAnnouncesItAndFetchesTheVideo)
{
    const auto done = storeTask(serviceVideo(2), VideoStatus::Producing);
    const auto still = storeTask(serviceVideo(1), VideoStatus::Producing);
    auto produced = done->copyVideo();
    produced->videoStatus = VideoStatus::Produced;
    const std::size_t downloads = CacheManager::sharedCacheManager().queuedDownloadCount();
    const std::size_t changes = statusChanges.size();

    manage().resetWithNewVideoArray({produced, still});
    EXPECT_EQ(CacheManager::sharedCacheManager().queuedDownloadCount(), downloads + 1);
    WAIT_UNTIL(statusChanges.size() == changes + 1);
    EXPECT_EQ(statusChanges.back().task->videoID, done->videoID);
    EXPECT_EQ(statusChanges.back().status, VideoStatus::Produced);
    WAIT_UNTIL(CacheManager::sharedCacheManager().queuedDownloadCount() == downloads);

    // The same list again changes nothing that was producing: no second announcement.
    manage().resetWithNewVideoArray({produced, still});
    testsupport::waitUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(statusChanges.size(), changes + 1);
}

// A produced video whose download the app's end cut off (its part in the ".tmp" file) is fetched again at the next
// launch, as the creation tasks go on; one whose file is in the cache is left alone, and so is one whose file the
// user removed with the caches (neither file nor part is there).
TEST_F(CreationManage, AProducedVideosCutDownloadGoesOnAtTheNextLaunch)
{
    auto cut = storeTask(serviceVideo(2), VideoStatus::Produced);
    auto cached = storeTask(serviceVideo(2), VideoStatus::Produced);
    storeTask(serviceVideo(2), VideoStatus::Produced); // removed
    for (const auto& [task, suffix] : {std::pair{cut, ".tmp"}, std::pair{cached, ""}}) {
        const QString path = CacheManager::localVideoCachePath(*task).value() + QString::fromLatin1(suffix);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        ASSERT_TRUE(platform::writeFileAtomically(path, QByteArray(1000, 'v')).ok());
    }
    const std::size_t before = CacheManager::sharedCacheManager().queuedDownloadCount();
    manage().handleAppLanchEvent();
    EXPECT_EQ(CacheManager::sharedCacheManager().queuedDownloadCount(), before + 1);
    WAIT_UNTIL(CacheManager::sharedCacheManager().queuedDownloadCount() == before);
    manage().engine().waitForBookkeeping(); // the launch's restart of the tasks has run
}
