#include "data_fixture.h"

#include "core/data/image_file_diff_dao.h"
#include "core/data/image_file_model.h"
#include "core/data/sqlite_database.h"
#include "core/data/theme_list_dao.h"
#include "core/data/theme_model.h"
#include "core/data/trans_file_list_dao.h"
#include "core/data/trans_file_model.h"
#include "core/data/video_creation_file_dao.h"
#include "core/data/video_creation_file_model.h"

#include <QFile>

#include <sys/resource.h>

#include <atomic>
#include <csignal>
#include <future>
#include <thread>

using namespace datatest;
using namespace std::chrono_literals;

namespace {

/// While it lives, no file of the process grows past `bytes`: a write beyond fails as on a full disk.
class FilesCannotGrow {
public:
    explicit FilesCannotGrow(qint64 bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &before_);
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = before_;
        limit.rlim_cur = static_cast<rlim_t>(bytes);
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FilesCannotGrow()
    {
        ::setrlimit(RLIMIT_FSIZE, &before_);
        std::signal(SIGXFSZ, SIG_DFL);
    }
    FilesCannotGrow(const FilesCannotGrow&) = delete;
    FilesCannotGrow& operator=(const FilesCannotGrow&) = delete;

private:
    rlimit before_{};
};

class Handler : public DataTest {
protected:
    static bool storeTask(const QString& id)
    {
        VideoModel task;
        task.videoID = id;
        task.videoStatus = VideoStatus::Uploading;
        return VideoCreationFileDAO::insert(&task);
    }

    static bool hasTask(const QString& id) { return VideoCreationFileDAO::getVideoCreationFileModel(id) != nullptr; }
};

} // namespace

TEST_F(Handler, NewUserGetsItsOwnFileWithTablesIndexesAndVersion)
{
    const QString id = login(QStringLiteral("abc"));
    EXPECT_EQ(id, QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));
    EXPECT_TRUE(QFileInfo(documents() + QLatin1Char('/') + id).isDir()) << "the folder comes with the login";
    EXPECT_EQ(DBHandler::dbPathForCurrentUser(), documents() + QLatin1Char('/') + id);

    ASSERT_TRUE(storeTask(QStringLiteral("local_1")));

    RawFile file(userFile(id));
    EXPECT_EQ(file.value(QStringLiteral("PRAGMA user_version")), QStringLiteral("1"));
    EXPECT_EQ(file.column(QStringLiteral("select name from sqlite_master where type='table' and name not like "
                                         "'sqlite_%' order by name")),
              (QStringList{"image_filelist", "transfilelist", "videocreationlist"}));
    EXPECT_EQ(file.column(QStringLiteral("select name from sqlite_master where type='index' and name not like "
                                         "'sqlite_%' order by name")),
              (QStringList{"idximagefile_district_addr", "idximagefile_full_addr", "idximagefile_province",
                           "idximagefile_year_", "idximagefile_year_month", "idximagefile_year_month_day",
                           "idximagefiledate", "idxtrans_associateid", "idxtrans_videoid"}));
}

TEST_F(Handler, UsersSeeOnlyTheirOwnRowsAndThemesOutliveLogout)
{
    login(QStringLiteral("first"));
    ASSERT_TRUE(storeTask(QStringLiteral("local_first")));
    ThemeModel theme;
    theme.themeID = QStringLiteral("12");
    ASSERT_TRUE(ThemeListDAO::insertTheme(&theme));

    login(QStringLiteral("second"));
    EXPECT_FALSE(hasTask(QStringLiteral("local_first")));
    ASSERT_TRUE(storeTask(QStringLiteral("local_second")));

    DBHandler::resetDB();
    EXPECT_EQ(DBHandler::dbPathForCurrentUser(), std::nullopt);
    EXPECT_FALSE(storeTask(QStringLiteral("local_nobody")));
    EXPECT_FALSE(hasTask(QStringLiteral("local_second")));
    ASSERT_EQ(ThemeListDAO::getAllTheme().size(), 1);

    restartApp();
    login(QStringLiteral("first"));
    EXPECT_TRUE(hasTask(QStringLiteral("local_first")));
    EXPECT_FALSE(hasTask(QStringLiteral("local_second")));
    EXPECT_EQ(ThemeListDAO::getAllTheme().value(0).themeID, QStringLiteral("12"));
    EXPECT_EQ(RawFile(publicFile()).value(QStringLiteral("PRAGMA user_version")), QStringLiteral("1"));
}

TEST_F(Handler, UserSwitchInsideATransactionSendsNothingToEitherFile)
{
    const QString first = login(QStringLiteral("first"));
    ASSERT_TRUE(storeTask(QStringLiteral("local_before")));
    ASSERT_TRUE(DBHandler::beginDeferredTransaction());
    ASSERT_TRUE(storeTask(QStringLiteral("local_in_transaction")));

    const QString second = userIdOf(QStringLiteral("second"));
    std::thread([&] { DBHandler::setUserId(second); }).join();

    EXPECT_FALSE(storeTask(QStringLiteral("local_after_switch"))) << "the rest of the transaction reaches no file";
    EXPECT_FALSE(DBHandler::commit());

    EXPECT_TRUE(storeTask(QStringLiteral("local_second"))) << "the transaction has ended";
    const QStringList secondRows =
        RawFile(userFile(second)).column(QStringLiteral("select videoid from videocreationlist"));
    EXPECT_EQ(secondRows, QStringList{"local_second"});
    const QStringList firstRows =
        RawFile(userFile(first)).column(QStringLiteral("select videoid from videocreationlist"));
    EXPECT_EQ(firstRows, QStringList{"local_before"});
}

TEST_F(Handler, LoginCallbackWithTheSameIdKeepsTheOpenTransaction)
{
    login(QStringLiteral("abc"));
    ASSERT_TRUE(DBHandler::beginDeferredTransaction());
    ASSERT_TRUE(storeTask(QStringLiteral("local_kept")));
    login(QStringLiteral("abc"));
    EXPECT_TRUE(DBHandler::commit());
    EXPECT_TRUE(hasTask(QStringLiteral("local_kept")));
}

TEST_F(Handler, UnopenableFileWorksOnceTheObstacleIsGone)
{
    const QString id = login(QStringLiteral("abc"));
    ASSERT_TRUE(QDir().mkpath(userFile(id) + QStringLiteral("/blocker")));
    EXPECT_FALSE(storeTask(QStringLiteral("local_1")));
    EXPECT_FALSE(storeTask(QStringLiteral("local_1")));

    ASSERT_TRUE(QDir(userFile(id)).removeRecursively());
    EXPECT_TRUE(storeTask(QStringLiteral("local_1")));
    EXPECT_EQ(RawFile(userFile(id)).value(QStringLiteral("PRAGMA user_version")), QStringLiteral("1"));
}

TEST_F(Handler, AFileThatIsNoDatabaseIsKeptAsideAndAFreshOneStarts)
{
    const QString id = userIdOf(QStringLiteral("abc"));
    QDir().mkpath(documents() + QLatin1Char('/') + id);
    const QByteArray damage = QByteArray("not a database at all ").repeated(300);
    {
        QFile file(userFile(id));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(damage);
    }
    login(QStringLiteral("abc"));
    EXPECT_TRUE(storeTask(QStringLiteral("local_1")));
    EXPECT_TRUE(hasTask(QStringLiteral("local_1")));
    EXPECT_EQ(RawFile(userFile(id)).value(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
    QFile aside(userFile(id) + QStringLiteral(".damaged"));
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly)) << "the damaged file is not kept";
    EXPECT_EQ(aside.readAll(), damage);
}

TEST_F(Handler, ATableThatCannotBeCreatedFailsAloneAndTheFileIsStamped)
{
    const QString id = login(QStringLiteral("abc"));
    {
        RawFile file(userFile(id));
        ASSERT_TRUE(file.execute(QStringLiteral("create table image_filelist (id integer)"))); // lacks its columns
    }
    // The tasks and transfers go on being saved; only the photo table's statements fail.
    EXPECT_TRUE(storeTask(QStringLiteral("local_1")));
    EXPECT_TRUE(hasTask(QStringLiteral("local_1")));
    TransFileModel transfer;
    transfer.associateID = QStringLiteral("local_1");
    transfer.serverFullPath = QStringLiteral("/apps/reelix/a.jpg");
    EXPECT_TRUE(TransFileListDAO::insert(&transfer));
    ImageFileModel photo;
    photo.fid = 7;
    photo.fileMd5 = QStringLiteral("0123456789abcdef0123456789abcdef");
    EXPECT_FALSE(ImageFileDiffDao::insert(&photo));
    EXPECT_EQ(RawFile(userFile(id)).value(QStringLiteral("PRAGMA user_version")), QStringLiteral("1"));

    // A later opening of the stamped file creates nothing again and keeps what was saved.
    restartApp();
    login(QStringLiteral("abc"));
    EXPECT_TRUE(hasTask(QStringLiteral("local_1")));
}

TEST_F(Handler, VersionZeroFileWithTablesKeepsItsRows)
{
    const QString id = userIdOf(QStringLiteral("abc"));
    QDir().mkpath(documents() + QLatin1Char('/') + id);
    {
        RawFile file(userFile(id));
        ASSERT_TRUE(file.execute(VideoCreationFileDAO::createTableSQL()));
        ASSERT_TRUE(file.execute(QStringLiteral("insert into videocreationlist (videoid, ctime) values ('old', 1)")));
    }
    login(QStringLiteral("abc"));
    EXPECT_TRUE(hasTask(QStringLiteral("old")));
    EXPECT_EQ(RawFile(userFile(id)).value(QStringLiteral("PRAGMA user_version")), QStringLiteral("1"));
}

TEST_F(Handler, FailedCommitRollsBackSoLaterWritesAreCommitted)
{
    const QString id = login(QStringLiteral("abc"));
    ASSERT_TRUE(storeTask(QStringLiteral("local_0")));
    const QString log = userFile(id) + QStringLiteral("-wal");
    ASSERT_TRUE(QFileInfo::exists(log)) << "the file keeps a write-ahead log";

    ASSERT_TRUE(DBHandler::beginDeferredTransaction());
    ASSERT_TRUE(storeTask(QStringLiteral("local_lost")));
    {
        FilesCannotGrow full(QFileInfo(log).size());
        EXPECT_FALSE(DBHandler::commit()) << "the log cannot take the commit";
    }

    ASSERT_TRUE(storeTask(QStringLiteral("local_later")));
    EXPECT_EQ(RawFile(userFile(id)).column(QStringLiteral("select videoid from videocreationlist order by id")),
              (QStringList{"local_0", "local_later"}));
    EXPECT_EQ(RawFile(userFile(id)).value(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
}

TEST_F(Handler, ARollbackOfATransactionThatAFailedStatementEndedSucceedsAndKeepsTheStatementsReason)
{
    // A statement that fails for lack of room may end the transaction itself; a trigger does so on cue.
    login(QStringLiteral("abc"));
    DBHandler::run([] {
        DBHandler::getDB()->execute(
            QStringLiteral("create trigger refuse before insert on videocreationlist when new.videoid = "
                           "'local_refused' begin select raise(rollback, 'the file refused the row'); end"));
    });
    ASSERT_TRUE(DBHandler::beginDeferredTransaction());
    ASSERT_TRUE(storeTask(QStringLiteral("local_undone")));
    EXPECT_FALSE(storeTask(QStringLiteral("local_refused")));
    EXPECT_TRUE(DBHandler::rollback()) << "the transaction is rolled back";
    EXPECT_EQ(DBHandler::lastFailure(), QStringLiteral("the file refused the row"));
    EXPECT_FALSE(hasTask(QStringLiteral("local_undone")));
    EXPECT_TRUE(DBHandler::beginDeferredTransaction()) << "released";
    EXPECT_TRUE(DBHandler::commit());
}

TEST_F(Handler, AnOnDiskTransactionWaitsForTheDiskAndThenCommitsQuicklyAgain)
{
    const auto synchronous = [] {
        QString level;
        DBHandler::run([&] {
            DBHandler::getDB()->query(QStringLiteral("PRAGMA synchronous;"), {}, [&](const sql::Row& row) {
                level = row.firstValue().toString();
                return false;
            });
        });
        return level;
    };
    const QString normal = QStringLiteral("1"), full = QStringLiteral("2");
    const QString id = login(QStringLiteral("abc"));
    ASSERT_EQ(synchronous(), normal) << "commits do not wait for the disk by default";
    int stored = 0;
    for (const bool commit : {true, false}) {
        ASSERT_TRUE(DBHandler::beginDeferredTransaction(DBHandler::Durability::OnDisk));
        EXPECT_EQ(synchronous(), full);
        ASSERT_TRUE(storeTask(QStringLiteral("local_%1").arg(stored++)));
        EXPECT_TRUE(commit ? DBHandler::commit() : DBHandler::rollback());
        EXPECT_EQ(synchronous(), normal) << (commit ? "after a commit" : "after a rollback");
    }
    ASSERT_TRUE(DBHandler::beginDeferredTransaction());
    EXPECT_EQ(synchronous(), normal);
    EXPECT_TRUE(DBHandler::commit());
    EXPECT_EQ(RawFile(userFile(id)).column(QStringLiteral("select videoid from videocreationlist")),
              QStringList{"local_0"});

    // A user who changes under the transaction closes its file; the next user's file commits quickly.
    ASSERT_TRUE(DBHandler::beginDeferredTransaction(DBHandler::Durability::OnDisk));
    const QString next = userIdOf(QStringLiteral("next"));
    std::thread([&] { DBHandler::setUserId(next); }).join();
    EXPECT_FALSE(DBHandler::commit());
    EXPECT_EQ(synchronous(), normal);
}

TEST_F(Handler, AReaderOfTheFileKeepsNoCommitOut)
{
    const QString id = login(QStringLiteral("abc"));
    ASSERT_TRUE(storeTask(QStringLiteral("local_1")));
    RawFile reader(userFile(id));
    EXPECT_EQ(reader.value(QStringLiteral("PRAGMA journal_mode")), QStringLiteral("wal"));
    ASSERT_TRUE(reader.execute(QStringLiteral("begin")));
    ASSERT_EQ(reader.value(QStringLiteral("select count(*) from videocreationlist")), QStringLiteral("1"));
    EXPECT_TRUE(storeTask(QStringLiteral("local_2"))) << "a reader keeps no commit out";
    ASSERT_TRUE(reader.execute(QStringLiteral("commit")));
    EXPECT_EQ(reader.value(QStringLiteral("select count(*) from videocreationlist")), QStringLiteral("2"));
}

TEST_F(Handler, LogoutLeavesTheFileWholeWithoutItsLog)
{
    const QString id = login(QStringLiteral("abc"));
    ASSERT_TRUE(storeTask(QStringLiteral("local_1")));
    ASSERT_TRUE(QFileInfo::exists(userFile(id) + QStringLiteral("-wal")));

    DBHandler::resetDB();
    EXPECT_FALSE(QFileInfo::exists(userFile(id) + QStringLiteral("-wal")));
    EXPECT_FALSE(QFileInfo::exists(userFile(id) + QStringLiteral("-shm")));
    const QString copy = documents() + QStringLiteral("/copy.sqlite");
    ASSERT_TRUE(QFile::copy(userFile(id), copy));
    EXPECT_EQ(RawFile(copy).column(QStringLiteral("select videoid from videocreationlist")), QStringList{"local_1"});
}

TEST_F(Handler, AFailedBeginLeavesTheOtherThreadsFree)
{
    std::promise<void> failed;
    std::promise<void> checked;
    std::thread failing([&, done = checked.get_future()] {
        EXPECT_FALSE(DBHandler::beginDeferredTransaction()) << "no user: nothing to begin on";
        failed.set_value();
        done.wait();
        DBHandler::rollback(); // lets the others go, should the failed begin have held on
    });
    failed.get_future().wait();
    login(QStringLiteral("abc"));
    auto other = std::async(std::launch::async, [] { return storeTask(QStringLiteral("local_other")); });
    const bool otherRan = other.wait_for(5s) == std::future_status::ready;
    EXPECT_TRUE(otherRan) << "another thread's statement waits for a begin that failed";
    if (otherRan) {
        EXPECT_TRUE(storeTask(QStringLiteral("local_main"))) << "the main thread's statement";
        EXPECT_TRUE(DBHandler::beginDeferredTransaction()) << "the next transaction";
        EXPECT_TRUE(DBHandler::commit());
    }
    checked.set_value();
    failing.join();
    EXPECT_TRUE(other.get());
    EXPECT_TRUE(hasTask(QStringLiteral("local_other")));
    EXPECT_TRUE(hasTask(QStringLiteral("local_main")));
}

TEST_F(Handler, AFailedBeginHoldsNothingAndUnpairedEndsReleaseNothing)
{
    EXPECT_FALSE(DBHandler::beginDeferredTransaction()) << "no user: nothing to begin on";
    EXPECT_FALSE(DBHandler::commit()) << "the failed begin left nothing to end";
    EXPECT_FALSE(DBHandler::commit()) << "unpaired";
    EXPECT_FALSE(DBHandler::rollback()) << "unpaired";

    login(QStringLiteral("abc"));
    ASSERT_TRUE(DBHandler::beginDeferredTransaction());

    std::atomic_bool firstEnded{false};
    std::atomic_bool secondBegan{false};
    std::thread second([&] {
        DBHandler::beginDeferredTransaction();
        EXPECT_TRUE(firstEnded) << "two transactions were open at once";
        secondBegan = true;
        storeTask(QStringLiteral("local_second"));
        DBHandler::commit();
    });
    EXPECT_FALSE(secondBegan);
    firstEnded = true;
    EXPECT_TRUE(DBHandler::rollback());
    second.join();
    EXPECT_TRUE(hasTask(QStringLiteral("local_second")));
}

TEST_F(Handler, APlainStatementOfAnotherThreadWaitsForTheTransactionAndOutlivesItsRollback)
{
    login(QStringLiteral("abc"));
    ASSERT_TRUE(DBHandler::beginDeferredTransaction());
    ASSERT_TRUE(storeTask(QStringLiteral("local_undone")));
    auto plain = std::async(std::launch::async, [] { return storeTask(QStringLiteral("local_plain")); });
    EXPECT_EQ(plain.wait_for(100ms), std::future_status::timeout) << "the statement ran inside the transaction";
    EXPECT_TRUE(DBHandler::rollback());
    EXPECT_TRUE(plain.get());
    EXPECT_TRUE(hasTask(QStringLiteral("local_plain"))) << "another thread's rollback undid a plain write";
    EXPECT_FALSE(hasTask(QStringLiteral("local_undone")));
}

TEST_F(Handler, AnotherThreadCannotEndTheOpenTransaction)
{
    const QString id = login(QStringLiteral("abc"));
    ASSERT_TRUE(DBHandler::beginDeferredTransaction());
    ASSERT_TRUE(storeTask(QStringLiteral("local_pending")));

    std::thread([] {
        EXPECT_FALSE(DBHandler::commit()) << "this thread began nothing";
        EXPECT_FALSE(DBHandler::rollback()) << "this thread began nothing";
    }).join();

    EXPECT_EQ(RawFile(userFile(id)).value(QStringLiteral("select count(*) from videocreationlist")),
              QStringLiteral("0"))
        << "nothing was committed";
    EXPECT_TRUE(DBHandler::rollback()) << "the owner's transaction was still open";
    EXPECT_FALSE(hasTask(QStringLiteral("local_pending")));
    EXPECT_TRUE(DBHandler::beginDeferredTransaction()) << "released by its owner";
    EXPECT_TRUE(DBHandler::commit());
}
