// Creation tasks from the album to the service's create-video request.
#include "transfer_world.h"

#include "core/data/trans_file_list_dao.h"
#include "core/data/trans_file_model.h"
#include "core/data/video_creation_file_dao.h"
#include "core/network/network_state.h"
#include "core/service/zq_settings.h"
#include "core/transfer/cdn_manage.h"
#include "core/transfer/upload_operation.h"

#include "devservice/core/reply.h"
#include "devservice/core/router.h"

#include "platform/crypto/digest.h"
#include "platform/runtime/log.h"

#include <httplib.h>

#include <mutex>
#include <set>
#include <thread>

namespace {

constexpr qint64 Block = UploadOperation::BlockSize;

std::string md5Of(const QByteArray& bytes)
{
    return platform::md5(bytes).toHex().toStdString();
}

std::size_t blockUploads(testsupport::ServiceFixture& service)
{
    std::size_t count = 0;
    for (const auto& entry : service.journal().entries("/rest/2.0/qbs/file")) {
        count += entry.query.find("method=upload") != std::string::npos ? 1 : 0;
    }
    return count;
}

} // namespace

TEST_F(TransferTest, FivePhotosMakeOneVideoAndOnlyMissingBlocksGoUp)
{
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::magenta};
    std::vector<QByteArray> bytes;
    QStringList assets;
    for (int i = 0; i < 5; ++i) {
        bytes.push_back(photoBytes(colours[i], i == 2 ? 9 * 1024 * 1024 : 0));
        assets.append(addPhoto(QStringLiteral("p%1.jpg").arg(i), bytes.back()));
    }
    // The service holds the first and the last block of the large photo already.
    const QByteArray& large = bytes[2];
    cloud()->putBlock(large.left(Block).toStdString());
    cloud()->putBlock(large.mid(2 * Block).toStdString());

    FileUploadDownEngine engine;
    auto task = newTask(assets);
    const QString localId = task->videoID;
    int queued = 0;
    engine.uploadFileToServerPath(
        Folder, {task}, [&](const FileUploadDownEngine::Tasks& tasks) { queued = static_cast<int>(tasks.size()); });
    WAIT_UNTIL(completed == 1);
    EXPECT_EQ(queued, 1);

    bool listedThree = false;
    for (const auto& entry : world.service.journal().entries("/api/precreate")) {
        if (entry.body.find(md5Of(large.mid(Block, Block))) != std::string::npos) {
            listedThree = entry.body.find(md5Of(large.left(Block))) != std::string::npos &&
                          entry.body.find(md5Of(large.mid(2 * Block))) != std::string::npos;
            EXPECT_NE(entry.body.find("%2F_qbs_.appdata%2Freelix%2Ftmp%2F"), std::string::npos) << entry.body;
        }
    }
    EXPECT_TRUE(listedThree);
    // One block for each small photo and the middle one of the large photo.
    EXPECT_EQ(blockUploads(world.service), 5u);
    for (const auto& entry : world.service.journal().entries("/api/create")) {
        EXPECT_NE(entry.target.find("a=commit"), std::string::npos);
        EXPECT_NE(entry.body.find("rtype=2"), std::string::npos);
    }

    const auto creates = world.service.journal().entries("/reelix/create");
    ASSERT_EQ(creates.size(), 1u);
    const std::string createText = creates[0].query + "&" + creates[0].body;
    EXPECT_EQ(createText.find("video_id"), std::string::npos) << createText;

    ASSERT_FALSE(statusChanges.empty());
    const QString newId = statusChanges.back().newId;
    ASSERT_FALSE(newId.isEmpty());
    EXPECT_EQ(statusChanges.back().task->videoID, localId);
    engine.waitForBookkeeping();
    const auto stored = VideoCreationFileDAO::getVideoCreationFileModel(newId);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->videoStatus, VideoStatus::Producing);
    EXPECT_EQ(stored->transReason, TransReason::None);
    const auto rows = TransFileListDAO::getTransFileArrayByAssociateID(newId).value_or(TransFileListDAO::Models{});
    ASSERT_EQ(rows.size(), 5u);
    int ids = 0;
    for (const auto& row : rows) {
        EXPECT_EQ(row->transStatus, TransStatus::Done);
        const auto file = cloud()->fileById(static_cast<std::int64_t>(row->fid));
        ASSERT_TRUE(file);
        const auto kept = cloud()->fileBytes(*file);
        const int index = static_cast<int>(assets.indexOf(row->assetStr));
        ASSERT_GE(index, 0);
        EXPECT_TRUE(kept && *kept == bytes[std::size_t(index)].toStdString()) << index;
        ids += createText.find(std::to_string(row->fid)) != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(ids, 5) << createText;
    EXPECT_FALSE(engine.isHasActiveTask());
}

namespace {

/// Moves the manual clock on in steps, letting replies arrive in between.
void runFor(platform::ManualClock& clock, std::chrono::seconds span)
{
    for (auto passed = std::chrono::seconds(0); passed < span; passed += std::chrono::seconds(1)) {
        clock.advance(std::chrono::seconds(1));
        testsupport::waitUntil([] { return false; }, std::chrono::milliseconds(20));
    }
}

} // namespace

class TimedTransferTest : public TransferTest {
protected:
    TimedTransferTest() { manualClock.emplace(); }

    /// The stored task, after the engine's bookkeeping so far.
    std::shared_ptr<VideoModel> storedTask(FileUploadDownEngine& engine, const QString& id)
    {
        engine.waitForBookkeeping();
        return VideoCreationFileDAO::getVideoCreationFileModel(id);
    }
};

TEST_F(TimedTransferTest, PrecreateFailuresRetryFiveTimesThenTheTaskFails)
{
    world.service.faults().add({.path = "/api/precreate", .times = devservice::Fault::Always, .errnoValue = 2});
    const QString photo = addPhoto("a.jpg", photoBytes(Qt::red));
    FileUploadDownEngine engine;
    auto task = newTask({photo});
    engine.uploadFileToServerPath(Folder, {task}, {});
    WAIT_UNTIL(world.service.journal().count("/api/precreate") == 1);
    runFor(*manualClock, std::chrono::seconds(70));
    WAIT_UNTIL(completed == 1);
    EXPECT_EQ(world.service.journal().count("/api/precreate"), 5u);
    EXPECT_EQ(world.service.journal().count("/reelix/create"), 0u);
    const auto stored = storedTask(engine, task->videoID);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->videoStatus, VideoStatus::LocalFailed);
    const auto rows = TransFileListDAO::getTransFileArrayByAssociateID(task->videoID).value();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->transStatus, TransStatus::Failed);
}

TEST_F(TimedTransferTest, FullCloudFailsAtOnceWithItsReason)
{
    world.service.faults().add({.path = "/api/precreate", .times = devservice::Fault::Always, .errnoValue = -10});
    const QString photo = addPhoto("a.jpg", photoBytes(Qt::red));
    FileUploadDownEngine engine;
    auto task = newTask({photo});
    engine.uploadFileToServerPath(Folder, {task}, {});
    WAIT_UNTIL(completed == 1);
    runFor(*manualClock, std::chrono::seconds(30));
    EXPECT_EQ(world.service.journal().count("/api/precreate"), 1u);
    const auto stored = storedTask(engine, task->videoID);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->videoStatus, VideoStatus::LocalFailed);
    EXPECT_EQ(stored->transReason, TransReason::CloudSpaceFull);
}

TEST_F(TimedTransferTest, ACreateWhoseReplyCannotBeReadIsNotSentAgain)
{
    const struct {
        const char* name;
        devservice::Fault fault;
    } cases[] = {
        {"cut text", {.path = "/reelix/create", .text = std::string(R"({"errno":0,"video_id":"1000)")}},
        {"cut connection", {.path = "/reelix/create", .cutAt = 12}},
        {"negative id", {.path = "/reelix/create", .text = std::string(R"({"errno":0,"video_id":-1})")}},
        {"path id", {.path = "/reelix/create", .text = std::string(R"({"errno":0,"video_id":"../../x"})")}},
        {"success without an id", {.path = "/reelix/create", .text = std::string(R"({"errno":0})")}},
    };
    for (const auto& [name, fault] : cases) {
        SCOPED_TRACE(name);
        world.service.faults().clear();
        world.service.journal().clear();
        world.service.faults().add(fault);
        const int before = completed;
        const QString photo = addPhoto(QStringLiteral("%1.jpg").arg(before), photoBytes(Qt::red));
        FileUploadDownEngine engine;
        auto task = newTask({photo});
        engine.uploadFileToServerPath(Folder, {task}, {});
        WAIT_UNTIL(completed == before + 1);
        runFor(*manualClock, std::chrono::seconds(30));
        EXPECT_EQ(world.service.journal().count("/reelix/create"), 1u);
        const auto stored = storedTask(engine, task->videoID);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->videoStatus, VideoStatus::LocalFailed);
        EXPECT_FALSE(engine.isHasActiveTask());
    }
}

TEST_F(TimedTransferTest, AFailedBlockSaysInTheLogWhatHappened)
{
    const std::string empty =
        "upload failed: the storage's reply to the block had no body (usage log type 3, code 401)";
    const std::string notService = "upload failed: the storage's reply to the block could not be read: it was not "
                                   "the service's reply (usage log type 3, code 401)";
    const struct {
        const char* name;
        devservice::Fault fault;
        std::string line;
    } cases[] = {
        {"a head and no body", {.path = "/rest/2.0/qbs/file", .times = devservice::Fault::Always, .text = ""}, empty},
        {"a body that is no answer",
         {.path = "/rest/2.0/qbs/file", .times = devservice::Fault::Always, .text = "<html>"},
         notService},
        {"a refusal",
         {.path = "/rest/2.0/qbs/file", .times = devservice::Fault::Always, .status = 401, .text = "Unauthorized"},
         "upload failed: the server answered HTTP 401 (usage log type 3, code 401)"},
        {"a proxy's page for a connection it lost",
         {.path = "/rest/2.0/qbs/file",
          .times = devservice::Fault::Always,
          .status = 502,
          .text = "<html><body>502 Bad Gateway</body></html>"},
         "upload failed: the server answered HTTP 502 (usage log type 3, code 502)"},
    };
    std::mutex mutex;
    std::vector<QString> failures;
    platform::setLogLevel(platform::LogLevel::Info);
    platform::setLogSink([&](platform::LogLevel, const char*, const QString& message) {
        if (message.startsWith(QStringLiteral("upload failed"))) {
            std::lock_guard lock(mutex);
            failures.push_back(message);
        }
    });
    for (const auto& [name, fault, line] : cases) {
        SCOPED_TRACE(name);
        world.service.faults().clear();
        world.service.faults().add(fault);
        {
            std::lock_guard lock(mutex);
            failures.clear();
        }
        const int before = completed;
        const QString photo = addPhoto(QStringLiteral("%1.jpg").arg(before), photoBytes(Qt::red));
        FileUploadDownEngine engine;
        auto task = newTask({photo});
        engine.uploadFileToServerPath(Folder, {task}, {});
        WAIT_UNTIL(blockUploads(world.service) > 0);
        runFor(*manualClock, std::chrono::seconds(30));
        WAIT_UNTIL(completed == before + 1);
        std::lock_guard lock(mutex);
        EXPECT_EQ(failures, std::vector<QString>{QString::fromStdString(line)});
        world.service.journal().clear();
    }
    platform::setLogSink({});
    platform::setLogLevel(platform::LogLevel::Warning);
}

TEST_F(TimedTransferTest, ABlockCutWhileItIsSentIsSentAgainAndTheLogSaysTheConnectionEnded)
{
    // A proxy that ends every block upload after its first megabyte, with no reply.
    world.service.faults().add(
        {.path = "/rest/2.0/qbs/file", .times = devservice::Fault::Always, .cutRequestAt = 1024 * 1024});
    std::mutex mutex;
    std::vector<QString> lines;
    platform::setLogLevel(platform::LogLevel::Info);
    platform::setLogSink([&](platform::LogLevel, const char*, const QString& message) {
        if (message.startsWith(QStringLiteral("upload"))) {
            std::lock_guard lock(mutex);
            lines.push_back(message);
        }
    });
    const QString photo = addPhoto("large.jpg", photoBytes(Qt::red, 3 * 1024 * 1024));
    FileUploadDownEngine engine;
    auto task = newTask({photo});
    engine.uploadFileToServerPath(Folder, {task}, {});
    WAIT_UNTIL(blockUploads(world.service) == 1);
    runFor(*manualClock, std::chrono::seconds(70));
    WAIT_UNTIL(connectionFails == 1 || completed == 1);
    platform::setLogSink({});
    platform::setLogLevel(platform::LogLevel::Warning);
    EXPECT_EQ(connectionFails, 1);
    EXPECT_EQ(completed, 0);
    // libcurl sends a request once more by itself when a kept-alive connection dies before any reply; each of the
    // app's own sends has a log id of its own.
    std::set<std::string> sends;
    for (const auto& entry : world.service.journal().entries("/rest/2.0/qbs/file")) {
        if (entry.query.find("method=upload") != std::string::npos) {
            EXPECT_EQ(entry.body.size(), 1024u * 1024u);
            EXPECT_EQ(entry.status, 0); // no reply went out
            const auto from = entry.query.find("logid=");
            sends.insert(entry.query.substr(from, entry.query.find('&', from) - from));
        }
    }
    // The located server three times, then the default address twice at each of the two last steps.
    EXPECT_EQ(sends.size(), 7u);
    std::lock_guard lock(mutex);
    EXPECT_EQ(lines, std::vector<QString>{"upload waits for the network: the connection ended before a usable reply"});
}

TEST_F(TimedTransferTest, DeletingATaskDropsItsPendingResend)
{
    world.service.faults().add({.path = "/api/precreate", .times = devservice::Fault::Always, .errnoValue = 2});
    const QString photo = addPhoto("a.jpg", photoBytes(Qt::red));
    FileUploadDownEngine engine;
    auto task = newTask({photo});
    engine.uploadFileToServerPath(Folder, {task}, {});
    WAIT_UNTIL(world.service.journal().count("/api/precreate") == 1);
    engine.deleteTransFileArray({task});
    WAIT_UNTIL(completed == 1);
    runFor(*manualClock, std::chrono::seconds(40));
    EXPECT_EQ(world.service.journal().count("/api/precreate"), 1u);
    EXPECT_FALSE(engine.isHasActiveTask());
}

TEST_F(TransferTest, CellularWithWifiOnlyWaitsWithoutTraffic)
{
    ZQSettings::setWifiUpload(true);
    platform::Reachability::shared().setOverride(platform::NetworkStatus::ViaCellular);
    const QString photo = addPhoto("a.jpg", photoBytes(Qt::red));
    FileUploadDownEngine engine;
    auto task = newTask({photo});
    engine.uploadFileToServerPath(Folder, {task}, {});
    WAIT_UNTIL(!statusChanges.empty());
    EXPECT_EQ(statusChanges.back().task->transReason, TransReason::WaitingForWifi);
    engine.waitForBookkeeping();
    EXPECT_EQ(VideoCreationFileDAO::getVideoCreationFileModel(task->videoID)->transReason, TransReason::WaitingForWifi);
    testsupport::waitUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(world.service.journal().count("/api/precreate"), 0u);

    // Back on Wi-Fi the task goes on, its reason cleared, and makes one video.
    platform::Reachability::shared().setOverride(platform::NetworkStatus::ViaWiFi);
    engine.handleNetWorkChange();
    WAIT_UNTIL(completed == 1);
    EXPECT_EQ(world.service.journal().count("/reelix/create"), 1u);
    engine.waitForBookkeeping();
    EXPECT_EQ(VideoCreationFileDAO::getVideoArrayByStatusArray({VideoStatus::Producing}).size(), 1u);
}

TEST_F(TransferTest, CellularAfterTheSecondPhotoStopsTheTaskUntilWifiWithoutSendingDonePhotosAgain)
{
    const QString first = addPhoto("a.jpg", photoBytes(Qt::red));
    const QString second = addPhoto("b.jpg", photoBytes(Qt::green));
    const QString third = addPhoto("c.jpg", photoBytes(Qt::blue));
    world.service.faults().add(
        {.path = "/api/create", .times = devservice::Fault::Always, .delay = std::chrono::milliseconds(300)});
    FileUploadDownEngine engine;
    auto task = newTask({first, second, third});
    engine.uploadFileToServerPath(Folder, {task}, {});
    WAIT_UNTIL(world.service.journal().count("/api/create") == 2);
    // The third photo's precreate is slow: the switch lands while it is under way.
    world.service.faults().add({.path = "/api/precreate", .delay = std::chrono::milliseconds(500)});
    WAIT_UNTIL(world.service.journal().count("/api/precreate") == 3);
    ZQSettings::setWifiUpload(true);
    platform::Reachability::shared().setOverride(platform::NetworkStatus::ViaCellular);
    engine.handleNetWorkChange();
    WAIT_UNTIL(!statusChanges.empty() && statusChanges.back().task->transReason == TransReason::WaitingForWifi);
    engine.waitForBookkeeping();
    EXPECT_EQ(VideoCreationFileDAO::getVideoCreationFileModel(task->videoID)->transReason, TransReason::WaitingForWifi);
    testsupport::waitUntil([] { return false; }, std::chrono::milliseconds(800));
    EXPECT_EQ(world.service.journal().count("/api/precreate"), 3u);
    EXPECT_EQ(world.service.journal().count("/api/create"), 2u);
    EXPECT_EQ(world.service.journal().count("/reelix/create"), 0u);
    EXPECT_EQ(completed, 0);

    platform::Reachability::shared().setOverride(platform::NetworkStatus::ViaWiFi);
    engine.handleNetWorkChange();
    WAIT_UNTIL(completed == 1);
    // Only the third photo goes out again.
    EXPECT_EQ(world.service.journal().count("/api/precreate"), 4u);
    EXPECT_EQ(world.service.journal().count("/api/create"), 3u);
    EXPECT_EQ(world.service.journal().count("/reelix/create"), 1u);
    engine.waitForBookkeeping();
    EXPECT_EQ(VideoCreationFileDAO::getVideoArrayByStatusArray({VideoStatus::Producing}).size(), 1u);
}

TEST_F(TransferTest, APhotoThatFailsBeforeTheStartIsShownKeepsTheTaskFailed)
{
    // A photo gone from the album fails on the upload's own thread, before any request.
    const QString photo = addPhoto("a.jpg", photoBytes(Qt::red));
    ASSERT_TRUE(QFile::remove(QDir(photos.path()).filePath("a.jpg")));
    FileUploadDownEngine engine;
    auto task = newTask({photo});
    engine.uploadFileToServerPath(Folder, {task}, {});
    // The main thread takes no turn until the outcome is stored, so the start's turn comes only after it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    auto stored = [&] {
        engine.waitForBookkeeping();
        const auto row = VideoCreationFileDAO::getVideoCreationFileModel(task->videoID);
        return row && row->videoStatus == VideoStatus::LocalFailed;
    };
    while (!stored() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    ASSERT_TRUE(stored());
    WAIT_UNTIL(completed == 1);
    EXPECT_EQ(task->videoStatus, VideoStatus::LocalFailed);
    ASSERT_FALSE(statusChanges.empty());
    EXPECT_EQ(statusChanges.back().task->videoStatus, VideoStatus::LocalFailed);
    testsupport::processEvents();
    EXPECT_EQ(task->videoStatus, VideoStatus::LocalFailed);
    EXPECT_EQ(world.service.journal().count("/api/precreate"), 0u);
}

TEST_F(TransferTest, LoginWhileATaskIsQueuedMakesNoSecondVideo)
{
    const QString first = addPhoto("a.jpg", photoBytes(Qt::red));
    const QString second = addPhoto("b.jpg", photoBytes(Qt::green));
    world.service.faults().add({.path = "/api/create", .delay = std::chrono::milliseconds(300)});
    FileUploadDownEngine engine;
    auto task = newTask({first, second});
    engine.uploadFileToServerPath(Folder, {task}, {});
    WAIT_UNTIL(world.service.journal().count("/api/precreate") >= 1);
    engine.handleLoginIn();
    engine.uploadFileToServerPath(Folder, {task}, {});
    WAIT_UNTIL(completed >= 1);
    testsupport::waitUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(world.service.journal().count("/reelix/create"), 1u);
    EXPECT_EQ(world.service.journal().count("/api/create"), 2u);
}

TEST_F(TransferTest, AStoppedTaskResumesWithoutSendingDonePhotosAgain)
{
    const QString first = addPhoto("a.jpg", photoBytes(Qt::red));
    const QString second = addPhoto("b.jpg", photoBytes(Qt::green));
    const QString third = addPhoto("c.jpg", photoBytes(Qt::blue));
    auto task = newTask({first, second, third});
    {
        // Once the second photo is being created, the third one's precreate starts failing; then the app ends.
        world.service.faults().add(
            {.path = "/api/create", .times = devservice::Fault::Always, .delay = std::chrono::milliseconds(300)});
        FileUploadDownEngine engine;
        engine.uploadFileToServerPath(Folder, {task}, {});
        WAIT_UNTIL(world.service.journal().count("/api/create") == 2);
        world.service.faults().add({.path = "/api/precreate", .times = devservice::Fault::Always, .status = 503});
        WAIT_UNTIL(world.service.journal().count("/api/precreate") == 3);
        engine.waitForBookkeeping();
    }
    world.service.faults().clear();
    world.service.journal().clear();
    FileUploadDownEngine restarted;
    restarted.handleLoginIn();
    restarted.reStartVideoTransTask();
    WAIT_UNTIL(completed == 1);
    testsupport::waitUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(world.service.journal().count("/reelix/create"), 1u);
    EXPECT_EQ(world.service.journal().count("/api/precreate"), 1u);
    EXPECT_EQ(blockUploads(world.service), 1u);
}

TEST_F(TimedTransferTest, ALostServiceLeavesAReasonAndTheProbeResumesTheUpload)
{
    const QString photo = addPhoto("a.jpg", photoBytes(Qt::red));
    FileUploadDownEngine engine;
    auto task = newTask({photo});
    observers.push_back(platform::NotificationCenter::defaultCenter().addObserver(
        ZQNetworkConnectionFail, [&](const platform::Notification&) { engine.handleHttpNetCheckFail(); }));
    engine.uploadFileToServerPath(Folder, {task}, {});
    WAIT_UNTIL(world.service.journal().count("/api/precreate") == 1);
    std::mutex mutex;
    std::vector<QString> waits;
    platform::setLogLevel(platform::LogLevel::Info);
    platform::setLogSink([&](platform::LogLevel, const char*, const QString& message) {
        if (message.startsWith(QStringLiteral("upload waits"))) {
            std::lock_guard lock(mutex);
            waits.push_back(message);
        }
    });
    world.service.faults().add({.path = "/rest/2.0/qbs/file", .times = devservice::Fault::Always, .cutAt = 0});
    WAIT_UNTIL(blockUploads(world.service) == 1);
    runFor(*manualClock, std::chrono::seconds(70));
    WAIT_UNTIL(connectionFails == 1);
    platform::setLogSink({});
    platform::setLogLevel(platform::LogLevel::Warning);
    EXPECT_EQ(waits, std::vector<QString>{"upload waits for the network: the connection ended before a usable reply"});
    // The located server three times, then the default address twice at each of the two last steps.
    EXPECT_EQ(blockUploads(world.service), 7u);
    // The monitor still says Wi-Fi: the failed probe's reason is what the task shows.
    const TransReason waiting = ZQSettings::wifiUpload() ? TransReason::WaitingForWifi : TransReason::WaitingForNetwork;
    WAIT_UNTIL(!statusChanges.empty() && statusChanges.back().task->transReason == waiting);
    engine.waitForBookkeeping();
    EXPECT_EQ(VideoCreationFileDAO::getVideoCreationFileModel(task->videoID)->transReason, waiting);
    EXPECT_EQ(completed, 0);

    world.service.faults().clear();
    platform::NotificationCenter::defaultCenter().post(ZQDetectNetWorkEnableNotification);
    WAIT_UNTIL(completed == 1);
    EXPECT_EQ(world.service.journal().count("/reelix/create"), 1u);
    engine.waitForBookkeeping();
    const auto produced = VideoCreationFileDAO::getVideoArrayByStatusArray({VideoStatus::Producing});
    ASSERT_EQ(produced.size(), 1u);
    EXPECT_EQ(produced[0]->transReason, TransReason::None);
}

TEST_F(TimedTransferTest, ThreeFailingServersAreTriedInTurnThenTheDefaultAddressAndTheTaskFails)
{
    // Three upload servers, each a service of its own; they and the default address answer a plain-text 503.
    testsupport::ServiceFixture servers[3];
    std::vector<std::string> names;
    for (auto& server : servers) {
        names.push_back(server.baseUrl().mid(QStringLiteral("http://").size()).toStdString());
    }
    cloud()->setUploadServers(names);
    auto& cdn = JXCDNManage::sharedJXCDNManage();
    cdn.getUploadCDN();
    WAIT_UNTIL(cdn.getUploadCDNHost().has_value() && cdn.getUploadCDNServer().size() == 3);
    const devservice::Fault unavailable{
        .path = "/rest/2.0/qbs/file", .times = devservice::Fault::Always, .status = 503, .text = "Service Unavailable"};
    world.service.faults().add(unavailable);
    for (auto& server : servers) {
        server.faults().add(unavailable);
    }

    const QString photo = addPhoto("a.jpg", photoBytes(Qt::red));
    FileUploadDownEngine engine;
    auto task = newTask({photo});
    engine.uploadFileToServerPath(Folder, {task}, {});
    WAIT_UNTIL(blockUploads(world.service) + blockUploads(servers[0]) == 1);
    testsupport::waitUntil([] { return false; }, std::chrono::milliseconds(300));

    // The manual second at which each block request arrived, wherever it went.
    auto sent = [&] {
        std::size_t count = blockUploads(world.service);
        for (auto& server : servers) {
            count += blockUploads(server);
        }
        return count;
    };
    std::vector<int> arrivals{0};
    for (int second = 1; second <= 130 && completed == 0; ++second) {
        manualClock->advance(std::chrono::seconds(1));
        // A request due now gets time to arrive, so that a slow machine does not shift it to the next second.
        const auto patience =
            second - arrivals.back() >= 10 ? std::chrono::milliseconds(2000) : std::chrono::milliseconds(20);
        testsupport::waitUntil([&] { return sent() > arrivals.size(); }, patience);
        if (arrivals.size() < sent()) {
            // The reply schedules the next try: let it land before the clock moves on.
            testsupport::waitUntil([] { return false; }, std::chrono::milliseconds(300));
        }
        while (arrivals.size() < sent()) {
            arrivals.push_back(second);
        }
    }
    WAIT_UNTIL(completed == 1);
    EXPECT_EQ(blockUploads(servers[0]), 3u);
    EXPECT_EQ(blockUploads(servers[1]), 2u);
    EXPECT_EQ(blockUploads(servers[2]), 2u);
    EXPECT_EQ(blockUploads(world.service), 4u);
    ASSERT_EQ(arrivals.size(), 11u);
    for (std::size_t i = 1; i < arrivals.size(); ++i) {
        EXPECT_EQ(arrivals[i] - arrivals[i - 1], 10) << i;
    }
    // A server's failure is the upload's failure, not a lost network: no waiting, no video.
    EXPECT_EQ(connectionFails, 0);
    EXPECT_EQ(world.service.journal().count("/reelix/create"), 0u);
    const auto stored = storedTask(engine, task->videoID);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->videoStatus, VideoStatus::LocalFailed);
    const auto rows = TransFileListDAO::getTransFileArrayByAssociateID(task->videoID).value();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->transStatus, TransStatus::Failed);
}

TEST_F(TransferTest, ALocateReplyWithoutAHostLeavesTheHostUnknown)
{
    // Unknown, an upload's start asks for the servers again instead of counting them as located.
    for (const char* method : {"GET", "POST"}) {
        world.service.router().add(devservice::ServiceGroup::Storage, method, "/rest/2.0/qbs/file",
                                   [](const httplib::Request&, httplib::Response& response) {
                                       devservice::replyJson(
                                           response,
                                           {{"errno", 0}, {"server", {"127.0.0.1:9"}}, {"client_ip", "127.0.0.1"}});
                                   });
    }
    auto& cdn = JXCDNManage::sharedJXCDNManage();
    cdn.getUploadCDN();
    WAIT_UNTIL(cdn.getUploadCDNServer() == QStringList{"127.0.0.1:9"});
    EXPECT_EQ(cdn.getUploadCDNHost(), std::nullopt);
    EXPECT_EQ(cdn.getUploadCDNClientIp(), QStringLiteral("127.0.0.1"));
}
