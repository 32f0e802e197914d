// The cloud photo-list mirror: pages by cursor written in few transactions, the stored cursor, the
// notices of each write and run, logout in the middle of a run, and the screens' fetch controllers.
#include "transfer_world.h"

#include "core/transfer/image_file_diff_manage.h"
#include "core/transfer/image_file_fetch_controller.h"

#include "core/data/image_file_diff_dao.h"
#include "core/data/image_file_model.h"
#include "core/data/sqlite_database.h"
#include "core/service/zq_settings.h"

#include "devservice/core/reply.h"
#include "devservice/core/router.h"

#include "platform/device/application.h"
#include "platform/runtime/log.h"
#include "platform/storage/sandbox.h"
#include "support/sandbox.h"
#include "support/small_disk.h"
#include "support/sqlite_paths_as_given.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <QUrlQuery>

#include <atomic>
#include <mutex>

namespace {

constexpr const char* DiffPath = "/api/image/diff";
constexpr const char* StatusPath = "/api/image/getuinfo";

std::shared_ptr<ImageFileModel> row(quint64 fid, bool deleted)
{
    auto model = std::make_shared<ImageFileModel>();
    model->fid = fid;
    model->isDelete = deleted;
    return model;
}

std::vector<quint64> fids(const ImageFileList& rows)
{
    std::vector<quint64> out;
    for (const auto& r : rows) {
        out.push_back(r->fid);
    }
    return out;
}

/// Records what a screen would be told.
class Screen : public ImageFileChangeDelegate {
public:
    void fetchControllerDeleteFileArray(ImageFileFetchController&, const ImageFileList& rows) override
    {
        calls.push_back("delete " + std::to_string(rows.size()));
        deleted.push_back(fids(rows));
    }
    void fetchControllerAddFileArray(ImageFileFetchController&, const ImageFileList& rows) override
    {
        calls.push_back("add " + std::to_string(rows.size()));
        added.push_back(fids(rows));
    }
    void fetchControllerUpdateFileArray(ImageFileFetchController&, const ImageFileList& rows) override
    {
        calls.push_back("update " + std::to_string(rows.size()));
        updated.push_back(fids(rows));
        if (!rows.empty()) {
            updatedPath = rows.front()->serverFullPath;
        }
    }
    void fetchControllerDiffComplete(ImageFileFetchController&, const DiffModelPointer& diff) override
    {
        calls.push_back(diff->success ? "end ok" : "end failed");
    }
    std::vector<std::string> calls;
    std::vector<std::vector<quint64>> deleted;
    std::vector<std::vector<quint64>> added;
    std::vector<std::vector<quint64>> updated;
    QString updatedPath;
};

/// Implements nothing but the end of a run.
class EndOnly : public ImageFileChangeDelegate {
public:
    void fetchControllerDiffComplete(ImageFileFetchController&, const DiffModelPointer&) override { ++ends; }
    int ends = 0;
};

} // namespace

class PhotoDiffTest : public TransferTest {
protected:
    PhotoDiffTest()
    {
        manage().addNotification();
        auto& center = platform::NotificationCenter::defaultCenter();
        observers.push_back(center.addObserver(kZQImageFileDiffChangeNotification, [this](const auto& n) {
            changes.push_back(n.userInfo.value("models").template value<ImageFileList>().size());
        }));
        observers.push_back(center.addObserver(kZQImageFileDiffCompleteNotification, [this](const auto& n) {
            runs.push_back(n.object.template value<DiffModelPointer>());
        }));
        world.service.router().add(
            devservice::ServiceGroup::CloudApi, "POST", DiffPath,
            [this](const httplib::Request& request, httplib::Response& response) { servePage(request, response); });
    }

    ~PhotoDiffTest() override
    {
        world.service.faults().clear();
        world.service.faults().resumeStalled();
    }

    ImageFileDiffManage& manage() { return ImageFileDiffManage::sharedImageFileDiffManage(); }

    /// Page i of `pages` answers the cursor "c<i>" (the first one "null") with that many photos.
    void servePage(const httplib::Request& request, httplib::Response& response)
    {
        const std::string cursor = request.has_param("cursor") ? request.get_param_value("cursor") : "";
        std::lock_guard lock(mutex);
        cursors.push_back(cursor);
        const std::size_t index = cursor == "null" ? 0 : std::stoul(cursor.substr(1));
        if (index >= pages.size() || index == failingPage) {
            devservice::replyJson(response, {{"errno", 31}});
            return;
        }
        if (index == stallAfter) {
            world.service.faults().add({.path = DiffPath, .stallAt = 0});
        }
        nlohmann::json list = nlohmann::json::array();
        for (int i = 0; i < pages[index]; ++i) {
            const std::uint64_t fid = (index + 1) * 100000 + i;
            char md5[33];
            std::snprintf(md5, sizeof md5, "%032llx", static_cast<unsigned long long>(fid));
            list.push_back({{"fs_id", fid},
                            {"path", folder + std::to_string(fid) + ".jpg"},
                            {"md5", md5},
                            {"size", 1000},
                            {"isdir", 0},
                            {"category", 3},
                            {"_isdelete", 0},
                            {"server_ctime", "1400000000"},
                            {"server_mtime", "1400000000"},
                            {"dateTaken", 1400000000.0 + static_cast<double>(fid)}});
        }
        const bool more = index + 1 < pages.size();
        devservice::replyJson(
            response,
            {{"errno", 0}, {"cursor", "c" + std::to_string(index + 1)}, {"has_more", more ? 1 : 0}, {"list", list}});
    }

    void runToEnd()
    {
        const std::size_t before = runs.size();
        manage().getImageFileDiff();
        WAIT_UNTIL(runs.size() == before + 1);
        manage().waitForDiffQueue();
        testsupport::processEvents();
    }

    /// The service's thread records the cursors under the lock; the socket between gives no order that tools see.
    void forgetCursors()
    {
        std::lock_guard lock(mutex);
        cursors.clear();
    }

    static quint64 rowCount() { return ImageFileDiffDao::getAllImageFileModelCount(); }

    std::mutex mutex;
    std::vector<int> pages;
    std::size_t failingPage = SIZE_MAX;
    std::size_t stallAfter = SIZE_MAX;
    std::string folder = "/photos/"; // where the served photos lie
    std::vector<std::string> cursors;
    std::vector<std::size_t> changes;
    std::vector<DiffModelPointer> runs;
};

TEST_F(PhotoDiffTest, AFailedPageKeepsTheLastWrittenCursorAndTheNextRunCompletes)
{
    pages = {900, 900, 900};
    failingPage = 2;
    runToEnd();
    EXPECT_EQ(cursors.front(), "null");
    EXPECT_EQ(rowCount(), 900u);
    EXPECT_EQ(ZQSettings::imageDiffCursor(), "c1");
    EXPECT_FALSE(ZQSettings::imageDiffComplete());
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_FALSE(runs[0]->success);
    ASSERT_TRUE(runs[0]->error.has_value());
    EXPECT_EQ(runs[0]->error->code(), 100);
    EXPECT_EQ(changes, std::vector<std::size_t>{900});
    EXPECT_TRUE(QFileInfo(ZQSettings::fetchUserSettingFilePath()).fileName() == "vaultikplay.plist");

    failingPage = SIZE_MAX;
    forgetCursors();
    runToEnd();
    EXPECT_EQ(cursors, (std::vector<std::string>{"c1", "c2"}));
    EXPECT_EQ(rowCount(), 2700u);
    EXPECT_EQ(ZQSettings::imageDiffCursor(), "c3");
    EXPECT_TRUE(ZQSettings::imageDiffComplete());
    EXPECT_TRUE(runs.back()->success);
    EXPECT_TRUE(runs.back()->hasChange);
    EXPECT_FALSE(runs.back()->error.has_value());
    EXPECT_EQ(changes, (std::vector<std::size_t>{900, 900, 900}));
}

TEST_F(PhotoDiffTest, AFullDiskEndsTheRunWithItsCauseAndTheNextRunWithRoomCompletes)
{
    struct Case {
        const char* user;
        int rows; // of the write that meets the full disk
    };
    // A write that the database's memory holds fails at its commit; a larger one among its rows, where SQLite
    // ends the transaction itself.
    for (const Case& item : {Case{"uid-full-commit", 2500}, Case{"uid-full-rows", 30000}}) {
        SCOPED_TRACE(item.user);
        runs.clear();
        forgetCursors();
        // The user's folder is a link to a small disk whose room holds the first page but not the next write.
        testsupport::TemporaryFolder mountPoint;
        testsupport::SmallDisk disk(mountPoint.path(), 64);
        ASSERT_TRUE(disk.failure().isEmpty()) << "no small disk here: " << disk.failure().toStdString();
        ASSERT_TRUE(disk.fill(256 * 1024));
        const QString userFolder = world.sandbox().documents() + QStringLiteral("/%1-id").arg(item.user);
        ASSERT_TRUE(QFile::link(disk.view(), userFolder));
        testsupport::SqlitePathsAsGiven pathsAsGiven;
        logIn(item.user);
        // The database's thread logs the failed write: the warnings are kept under the fixture's lock.
        std::vector<QString> logged;
        platform::setLogSink([&](platform::LogLevel level, const char*, const QString& message) {
            if (level >= platform::LogLevel::Warning) {
                std::lock_guard lock(mutex);
                logged.push_back(message);
            }
        });
        pages = {10, item.rows, 2500};
        runToEnd();
        platform::setLogSink({});
        const std::vector<QString> warnings = [&] {
            std::lock_guard lock(mutex);
            return logged;
        }();
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_FALSE(runs[0]->success);
        EXPECT_FALSE(runs[0]->hasChange) << "the failed write committed nothing";
        ASSERT_TRUE(runs[0]->error.has_value());
        EXPECT_EQ(runs[0]->error->code(), ImageFileDiffOperation::StoreFailedCode);
        EXPECT_EQ(runs[0]->error->localizedDescription().toStdString(), "database or disk is full");
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings[0].toStdString(),
                  std::to_string(item.rows) + " photo rows could not be stored: database or disk is full");
        EXPECT_EQ(rowCount(), 10u);
        EXPECT_EQ(ZQSettings::imageDiffCursor(), "c1");
        EXPECT_FALSE(QFile::exists(mountPoint.file(QString::fromLatin1(DBHandler::FileName))))
            << "the database is beside the small disk, not on it";

        disk.empty();
        {
            auto database =
                sql::Database::open(userFolder + QStringLiteral("/") + QString::fromLatin1(DBHandler::FileName));
            ASSERT_TRUE(database);
            QString verdict;
            database->query(QStringLiteral("PRAGMA integrity_check"), {}, [&](const sql::Row& row) {
                verdict = row.firstValue().toString();
                return false;
            });
            EXPECT_EQ(verdict, "ok");
        }
        forgetCursors();
        runToEnd();
        EXPECT_TRUE(runs.back()->success);
        EXPECT_EQ(cursors, (std::vector<std::string>{"c1", "c2"}));
        EXPECT_EQ(rowCount(), 10u + quint64(item.rows) + 2500u);
        DBHandler::setUserId(QString()); // the file closes before its disk goes
        DBHandler::run([] {});
    }
}

TEST_F(PhotoDiffTest, RowsWaitUntilTwoThousandWhileMorePagesFollow)
{
    pages = {10, 1999, 1, 0};
    runToEnd();
    // The first page at once, then 1999 + 1 in one write; the empty last page keeps the written cursor.
    EXPECT_EQ(changes, (std::vector<std::size_t>{10, 2000}));
    EXPECT_EQ(rowCount(), 2010u);
    EXPECT_EQ(ZQSettings::imageDiffCursor(), "c3");
    EXPECT_TRUE(ZQSettings::imageDiffComplete());
}

TEST_F(PhotoDiffTest, AnEmptyOnlyPageStoresItsCursorAndCompletes)
{
    pages = {0};
    runToEnd();
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(ZQSettings::imageDiffCursor(), "c1");
    EXPECT_TRUE(ZQSettings::imageDiffComplete());
    EXPECT_TRUE(runs.back()->success);
    EXPECT_FALSE(runs.back()->hasChange);
}

TEST_F(PhotoDiffTest, ACursorThatDoesNotMoveEndsTheRunWithAnError)
{
    world.service.faults().add({.path = DiffPath,
                                .times = devservice::Fault::Always,
                                .text = std::string(R"({"errno":0,"cursor":"same","has_more":1,"list":[]})")});
    runToEnd();
    EXPECT_EQ(world.service.journal().count(DiffPath), 2u); // from "null" to "same", then "same" again
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_FALSE(runs[0]->success);
    EXPECT_TRUE(runs[0]->error.has_value());
    EXPECT_FALSE(ZQSettings::imageDiffComplete());
}

TEST_F(PhotoDiffTest, ARunAgainstTheServiceMirrorsTheUploadedPhotos)
{
    // The service's own photo list in place of the fixture's pages.
    devservice::cloud::registerApi(world.service.router(), cloud());
    const auto uk = cloud()->userForUid("uid-tester", "uid-tester");
    for (int i = 0; i < 120; ++i) {
        const std::string md5 = cloud()->putBlock("photo bytes " + std::to_string(i));
        cloud()->commitFile(uk, "/photos/" + std::to_string(i) + ".jpg", devservice::cloud::json::array({md5}), true,
                            1400000000.0 + i);
    }
    runToEnd();
    EXPECT_TRUE(runs.back()->success);
    EXPECT_EQ(rowCount(), 120u);
    EXPECT_TRUE(ZQSettings::imageDiffComplete());
    const auto newest = manage().getAllImageFileListWithStart(0, 1);
    ASSERT_EQ(newest.size(), 1u);
    EXPECT_EQ(newest.front()->serverFullPath, "/photos/119.jpg");
}

TEST_F(PhotoDiffTest, ALogoutInTheMiddleEndsTheRunOnceAndWritesNothingForTheNextUser)
{
    pages = {900, 900, 900};
    stallAfter = 0; // the request for the second page hangs
    manage().getImageFileDiff();
    manage().getImageFileDiff(); // under way already
    WAIT_UNTIL(world.service.faults().stalledCount() == 1);
    manage().waitForDiffQueue();
    EXPECT_TRUE(manage().isImageDiffing());

    platform::NotificationCenter::defaultCenter().post(ZQUserLoginOutNotification);
    logIn("uid-next");
    world.service.faults().resumeStalled();
    WAIT_UNTIL(runs.size() == 1);
    manage().waitForDiffQueue();
    testsupport::processEvents();
    EXPECT_FALSE(runs[0]->success);
    EXPECT_FALSE(runs[0]->error.has_value());
    EXPECT_EQ(rowCount(), 0u);
    EXPECT_FALSE(ZQSettings::imageDiffCursor().has_value());
    EXPECT_FALSE(manage().isImageDiffing());
    EXPECT_EQ(std::count(cursors.begin(), cursors.end(), "null"), 1);

    logIn("uid-tester");
    EXPECT_EQ(rowCount(), 900u);
    EXPECT_EQ(ZQSettings::imageDiffCursor(), "c1");
    testsupport::processEvents();
    EXPECT_EQ(runs.size(), 1u);
}

TEST_F(PhotoDiffTest, RunsStartAtLoginAndByTheLaunchOrForegroundRule)
{
    pages = {3};
    auto& center = platform::NotificationCenter::defaultCenter();
    center.post(platform::kApplicationDidFinishLaunchingNotification); // never completed: a run
    WAIT_UNTIL(runs.size() == 1);
    manage().waitForDiffQueue();
    testsupport::processEvents();
    ASSERT_TRUE(ZQSettings::imageDiffComplete());

    center.post(platform::kApplicationDidFinishLaunchingNotification); // completed: none at launch
    testsupport::processEvents();
    EXPECT_FALSE(manage().isImageDiffing());
    EXPECT_EQ(cursors.size(), 1u);
    center.post(platform::kApplicationWillEnterForegroundNotification);
    WAIT_UNTIL(runs.size() == 2);
    center.post(ZQUserLoginInNotification);
    WAIT_UNTIL(runs.size() == 3);
    EXPECT_EQ(cursors, (std::vector<std::string>{"null", "c1", "c1"}));
}

TEST_F(PhotoDiffTest, TheStatusQueryKeepsAYesAndPassesTheReplyOn)
{
    nlohmann::json flags;
    world.service.router().add(
        devservice::ServiceGroup::CloudApi, "GET", StatusPath,
        [&](const httplib::Request&, httplib::Response& response) { devservice::replyJson(response, flags); });
    world.service.router().add(
        devservice::ServiceGroup::CloudApi, "POST", StatusPath,
        [&](const httplib::Request&, httplib::Response& response) { devservice::replyJson(response, flags); });
    struct Case {
        nlohmann::json reply;
        bool stored;
    };
    for (const Case& c : {Case{{{"errno", 0}, {"lt_flag", 1}, {"lt_ex_flag", 0}, {"face_flag", 2}}, false},
                          Case{{{"errno", 5}, {"lt_flag", 2}}, false},
                          Case{{{"errno", 0}, {"lt_flag", 0}, {"lt_ex_flag", 0}, {"face_flag", 3}}, true}}) {
        flags = c.reply;
        std::optional<int> answered;
        auto callBack = std::make_shared<HttpCallBack>();
        callBack->setDoneBlock([&](const RequestResult& result, RequestTag) {
            answered = result.model() ? result.model()->errorno() : -1;
        });
        manage().getImageDiffStatusWithCallback(callBack);
        WAIT_UNTIL(answered.has_value());
        EXPECT_EQ(*answered, c.reply.value("errno", 0));
        EXPECT_EQ(ZQSettings::isImageDiffStatusFinish(), c.stored) << c.reply.dump();
    }
}

TEST_F(PhotoDiffTest, StoredPhotosWhoseFileFieldsChangedAreHandedOnAsUpdated)
{
    Screen screen;
    auto controller = ImageFileFetchController::create();
    controller->setDelegate(&screen);
    pages = {2};
    runToEnd();
    testsupport::processEvents();
    EXPECT_EQ(screen.calls, (std::vector<std::string>{"add 2", "end ok"})); // new photos are no update

    // The list is read again from its start: the same two photos, moved, and a third one.
    folder = "/moved/";
    pages = {3};
    ZQSettings::setImageDiffCursor(std::nullopt);
    runToEnd();
    testsupport::processEvents();
    EXPECT_EQ(screen.calls, (std::vector<std::string>{"add 2", "end ok", "add 3", "update 2", "end ok"}));
    EXPECT_EQ(screen.updated.back(), (std::vector<quint64>{100000, 100001}));
    EXPECT_EQ(screen.updatedPath, QStringLiteral("/moved/100000.jpg"));

    // Read once more unchanged: nothing is updated.
    ZQSettings::setImageDiffCursor(std::nullopt);
    runToEnd();
    testsupport::processEvents();
    EXPECT_EQ(screen.calls.back(), "end ok");
    EXPECT_EQ(screen.calls[screen.calls.size() - 2], "add 3");
    controller->remove();
}

TEST_F(PhotoDiffTest, ControllersHearOfDeletedAndAddedRowsUntilRemoved)
{
    auto& center = platform::NotificationCenter::defaultCenter();
    auto post = [&](ImageFileList rows) {
        center.post(kZQImageFileDiffChangeNotification, {}, {{"models", QVariant::fromValue(rows)}});
        testsupport::processEvents();
        testsupport::processEvents();
    };
    Screen first;
    Screen second;
    auto one = ImageFileFetchController::create();
    auto two = ImageFileFetchController::create();
    one->setDelegate(&first);
    two->setDelegate(&second);

    post({row(7, false), row(7, true)});
    EXPECT_EQ(first.calls, std::vector<std::string>{"delete 1"});
    post({row(7, true), row(7, false), row(8, false), row(8, false)});
    EXPECT_EQ(first.calls, (std::vector<std::string>{"delete 1", "delete 1", "add 2"}));
    EXPECT_EQ(first.added.back(), (std::vector<quint64>{7, 8}));
    EXPECT_EQ(second.calls, first.calls);

    // A removed controller stays silent, even with a delegate again.
    two->remove();
    two->setDelegate(&second);
    pages = {2};
    runToEnd();
    testsupport::processEvents();
    EXPECT_EQ(first.calls.back(), "end ok");
    EXPECT_EQ(first.calls.size(), 5u);
    EXPECT_EQ(second.calls.size(), 3u);

    // A delegate that only wants the ends gets them.
    auto ends = std::make_unique<EndOnly>();
    one->setDelegate(ends.get());
    post({row(9, false)});
    runToEnd();
    testsupport::processEvents();
    EXPECT_EQ(ends->ends, 1);
    ends.reset(); // a gone delegate is not called
    runToEnd();
    testsupport::processEvents();
    one->remove();
}
