// The real app started on a data folder whose files are damaged, or on a full disk: it starts, shows its screens,
// keeps the login and ends in good order, and what it keeps afterwards is sound.
#include "journeys/journey.h"

#include "core/data/sqlite_database.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using namespace journeys;

constexpr auto ScreenLimit = 30s;
const QPoint FirstHotVideo{90, 330};
const QPoint DetailsPlayButton{187, 295}; // on the video's details page
const QPoint DetailsRetryButton{187, 277};
constexpr int FirstVideoId = 100001; // the service numbers its videos from here
constexpr int KeptVideos = 40;       // fewer than the cache keeps

QStringList filesBelow(const QString& folder, const std::function<bool(const QString&)>& wanted)
{
    QStringList found;
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        if (wanted(path)) {
            found.append(path);
        }
    }
    return found;
}

bool startsWith(const QString& path, const QByteArray& start)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(start.size()) == start;
}

/// A database file: it begins as one, or its write-ahead log does, which holds its newest pages (the first one
/// too) until the log is written back.
bool isSqlite(const QString& path)
{
    return startsWith(path, QByteArray("SQLite format 3\0", 16)) ||
           startsWith(path + QStringLiteral("-wal"), QByteArray("\x37\x7f\x06\x82", 4)) ||
           startsWith(path + QStringLiteral("-wal"), QByteArray("\x37\x7f\x06\x83", 4));
}

/// Every database of the data folder passes SQLite's integrity check. Each is checked on a copy with its journal:
/// SQLite resolves the links in a path, and a folder seen through another process's root lies behind one.
::testing::AssertionResult databasesAreSound(const QString& dataFolder)
{
    const QStringList databases = filesBelow(dataFolder, isSqlite);
    if (databases.isEmpty()) {
        return ::testing::AssertionFailure() << "no database at all";
    }
    testsupport::TemporaryFolder copies;
    int copied = 0;
    for (const QString& path : databases) {
        const QString copy = copies.file(QStringLiteral("%1.db").arg(++copied));
        for (const char* suffix : {"", "-wal", "-journal"}) {
            QFile::copy(path + QLatin1String(suffix), copy + QLatin1String(suffix));
        }
        auto database = sql::Database::open(copy);
        QString verdict;
        if (database) {
            database->query(QStringLiteral("PRAGMA integrity_check"), {}, [&](const sql::Row& row) {
                verdict += row.firstValue().toString();
                return true;
            });
        }
        if (verdict != QLatin1String("ok")) {
            return ::testing::AssertionFailure() << path.toStdString() << ": " << verdict.toStdString();
        }
    }
    return ::testing::AssertionSuccess();
}

/// Writes garbage over the start of each file (the header of a database, the root of an archive).
void overwriteStarts(const QStringList& files)
{
    for (const QString& path : files) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite)) << path.toStdString();
        file.write(QByteArray("\x13garbage\xff\x00 ", 11).repeated(16));
    }
}

/// Writes garbage over the start of each database and of its write-ahead log, where its newest first page lies.
void overwriteDatabaseStarts(const QStringList& files)
{
    QStringList withLogs;
    for (const QString& path : files) {
        withLogs.append(path);
        if (QFileInfo::exists(path + QStringLiteral("-wal"))) {
            withLogs.append(path + QStringLiteral("-wal"));
        }
    }
    overwriteStarts(withLogs);
}

/// Cuts each file to a third of its length, as a copy that stopped short leaves it.
void truncateToAThird(const QStringList& files)
{
    for (const QString& path : files) {
        QFile file(path);
        ASSERT_TRUE(file.resize(file.size() / 3)) << path.toStdString();
    }
}

/// Puts files where the video cache keeps the service's first videos, as if the feed had been
/// watched: each begins as an MP4 file does and holds no playable video.
void keepVideosOfTheFeed(const QString& dataFolder)
{
    const QString folder = dataFolder + QStringLiteral("/Library/Caches/video");
    QDir().mkpath(folder);
    for (int id = FirstVideoId; id < FirstVideoId + KeptVideos; ++id) {
        const QByteArray name = QCryptographicHash::hash(QByteArray::number(id), QCryptographicHash::Md5).toHex();
        QFile file(folder + QLatin1Char('/') + QString::fromLatin1(name) + QStringLiteral(".mp4"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("\0\0\0\x18"
                              "ftypisom\0\0\x02\0isomiso2",
                              24));
        file.write(QByteArray("\0\0\x10\0moov", 8) + QByteArray(4096 - 8, '\x5a'));
    }
}

/// True when the own videos tab shows the user's page, not the logged-out page with its login button.
::testing::AssertionResult showsTheOwnPageLoggedIn(Journey& journey)
{
    journey.tap(OwnVideosTab);
    if (!journey.waitForScreen([](const QImage& s) { return accentNear(s, OwnVideosTab); }, ScreenLimit)) {
        return ::testing::AssertionFailure() << "the own videos tab does not open";
    }
    pause(2s);
    if (isLoginGreen(journey.shot().pixel(LoginButton))) {
        return ::testing::AssertionFailure() << "the login is lost";
    }
    return ::testing::AssertionSuccess();
}

/// Starts the app again, looks at both tabs and ends it: it must neither fail to start nor end badly.
::testing::AssertionResult startsAndEndsInOrder(Journey& journey, const QString& shotName)
{
    if (auto launched = journey.launch(); !launched) {
        return launched;
    }
    if (auto own = showsTheOwnPageLoggedIn(journey); !own) {
        return own << "; the app said: " << journey.app->output().toStdString();
    }
    journey.tap(HotTab);
    pause(3s); // the hot feed loads
    journey.tap(FirstHotVideo);
    pause(2s);
    journey.tap(DetailsPlayButton);
    pause(3s); // the cached copy, if any, is played first
    journey.shot(shotName);
    journey.tap(DetailsRetryButton); // when it failed
    pause(3s);
    journey.shot(shotName + QStringLiteral("-again"));
    if (!journey.app->started()) {
        return ::testing::AssertionFailure()
               << "the app ended by itself; it said: " << journey.app->output().toStdString();
    }
    const QString said = journey.app->output();
    if (!journey.quit()) {
        return ::testing::AssertionFailure() << "the app did not end in good order; it said: " << said.toStdString();
    }
    return ::testing::AssertionSuccess();
}

TEST(DamagedFiles, TheAppStartsOnEachDamagedFileAndKeepsTheRest)
{
    Journey journey;
    ASSERT_TRUE(journey.launch());
    ASSERT_TRUE(journey.logIn());
    journey.tap(HotTab);
    pause(5s); // the feed is fetched and kept
    ASSERT_TRUE(journey.quit());
    const QString data = journey.dataFolder();
    const QStringList secrets = journey.keychainSecrets();
    ASSERT_FALSE(secrets.isEmpty());
    keepVideosOfTheFeed(data);

    struct Damage {
        const char* what;
        std::function<bool(const QString&)> files;
        void (*apply)(const QStringList&);
    };
    const Damage damages[] = {
        {"the databases", [](const QString& p) { return isSqlite(p) && p.contains(QLatin1String("/Documents/")); },
         overwriteDatabaseStarts},
        {"the defaults",
         [](const QString& p) { return isSqlite(p) && p.contains(QLatin1String("/Library/Preferences/")); },
         overwriteDatabaseStarts},
        {"the archives", [](const QString& p) { return p.endsWith(QLatin1String(".archiver")); }, overwriteStarts},
        {"the cached videos", [](const QString& p) { return p.contains(QLatin1String("/Caches/video/")); },
         truncateToAThird},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(std::string("damaged: ") + damage.what);
        const QStringList files = filesBelow(data, damage.files);
        EXPECT_FALSE(files.isEmpty()) << "nothing to damage";
        damage.apply(files);
        EXPECT_TRUE(startsAndEndsInOrder(journey, QStringLiteral("damaged-%1").arg(&damage - damages)));
        EXPECT_TRUE(databasesAreSound(data));
        EXPECT_EQ(journey.keychainSecrets(), secrets) << "the login was not kept";
    }
    const auto isCachedVideo = [](const QString& p) { return p.contains(QLatin1String("/Caches/video/")); };
    EXPECT_LT(filesBelow(data, isCachedVideo).size(), KeptVideos) << "a cached video that does not play is kept";
}

/// A small memory file system over a folder while it lives, needing no root: it is mounted in a user and mount
/// namespace of its own that a waiting process holds. The app enters that namespace before its program starts,
/// and this process reaches the folder through the holder's root. Where the machine allows no user namespace,
/// there is no disk and failure() says why.
class SmallDisk {
public:
    SmallDisk(const QString& folder, int megabytes) : folder_(folder)
    {
        // Made before the fork: the child may not allocate.
        const std::string uidMap = std::to_string(::getuid()) + ' ' + std::to_string(::getuid()) + " 1";
        const std::string gidMap = std::to_string(::getgid()) + ' ' + std::to_string(::getgid()) + " 1";
        const std::string target = QFile::encodeName(folder).toStdString();
        const std::string options = "size=" + std::to_string(megabytes) + "m,mode=0700";
        holder_.setChildProcessModifier([uidMap, gidMap, target, options] {
            if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
                ::_exit(NoNamespace);
            }
            if (!writeBeforeExec("/proc/self/setgroups", "deny") ||
                !writeBeforeExec("/proc/self/uid_map", uidMap.c_str()) ||
                !writeBeforeExec("/proc/self/gid_map", gidMap.c_str())) {
                ::_exit(NoIdentity);
            }
            // Nothing mounted here reaches the namespace outside.
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
            if (::mount("tmpfs", target.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
                ::_exit(NoMount);
            }
        });
        // It waits for the end of its input, which comes at the latest when this process ends.
        holder_.start(QStringLiteral("cat"), {});
        if (!holder_.waitForStarted()) {
            failure_ = QStringLiteral("the holding process does not start");
        } else if (!isOtherFileSystem()) {
            failure_ = holder_.waitForFinished(int(HolderLimit.count()))
                           ? reasonFor(holder_.exitCode())
                           : QStringLiteral("the folder cannot be reached through the holding process's root");
        }
    }
    ~SmallDisk()
    {
        holder_.closeWriteChannel();
        if (!holder_.waitForFinished(int(HolderLimit.count()))) {
            holder_.kill();
            holder_.waitForFinished(int(HolderLimit.count()));
        }
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    /// Why there is no disk; empty when there is one.
    const QString& failure() const { return failure_; }
    /// The folder as this process reads and writes it.
    QString view() const { return QStringLiteral("/proc/%1/root%2").arg(holder_.processId()).arg(folder_); }
    /// What a child process runs before its program to see the disk at the folder.
    std::function<void()> entry() const
    {
        const std::string prefix = "/proc/" + std::to_string(holder_.processId()) + "/ns/";
        const std::string users = prefix + "user";
        const std::string mounts = prefix + "mnt";
        const std::string workingFolder = QFile::encodeName(QDir::currentPath()).toStdString();
        return [users, mounts, workingFolder] {
            const int userSpace = ::open(users.c_str(), O_RDONLY | O_CLOEXEC);
            const int mountSpace = ::open(mounts.c_str(), O_RDONLY | O_CLOEXEC);
            // Entering the mounts moves to their root; the program starts where it would have.
            if (userSpace < 0 || mountSpace < 0 || ::setns(userSpace, CLONE_NEWUSER) != 0 ||
                ::setns(mountSpace, CLONE_NEWNS) != 0 || ::chdir(workingFolder.c_str()) != 0) {
                ::_exit(NoNamespace);
            }
            ::close(userSpace);
            ::close(mountSpace);
        };
    }

    /// Fills what is left with one file; true once a write stops short.
    bool fill()
    {
        QFile filler(view() + QStringLiteral("/filler"));
        if (!filler.open(QIODevice::WriteOnly)) {
            return false;
        }
        const QByteArray block(1 << 16, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        return true;
    }
    void empty() { QFile::remove(view() + QStringLiteral("/filler")); }

private:
    enum Exit { NoNamespace = 3, NoIdentity = 4, NoMount = 5 };
    static constexpr std::chrono::seconds HolderLimit{5};

    /// True when the holder sees another file system at the folder than this process does.
    bool isOtherFileSystem() const
    {
        struct stat inside {};
        struct stat outside {};
        return ::stat(QFile::encodeName(view()).constData(), &inside) == 0 &&
               ::stat(QFile::encodeName(folder_).constData(), &outside) == 0 && inside.st_dev != outside.st_dev;
    }
    static QString reasonFor(int exitCode)
    {
        switch (exitCode) {
        case NoNamespace:
            return QStringLiteral("this machine gives this process no user namespace");
        case NoIdentity:
            return QStringLiteral("the user namespace takes no mapping of this user");
        case NoMount:
            return QStringLiteral("a memory file system cannot be mounted in a user namespace here");
        default:
            return QStringLiteral("the holding process ended with status %1").arg(exitCode);
        }
    }

    QString folder_;
    QProcess holder_;
    QString failure_;
};

TEST(DamagedFiles, OnAFullDiskTheAppStartsAndLosesNothing)
{
    Journey journey;
    SmallDisk disk(journey.dataFolder(), 64);
    // Without the small file system the full disk cannot be made, and the check is not done: that is a failure.
    ASSERT_TRUE(disk.failure().isEmpty()) << "no small file system here: " << disk.failure().toStdString();
    journey.runAppInside(disk.entry(), disk.view());
    ASSERT_TRUE(journey.launch());
    ASSERT_TRUE(journey.logIn());
    journey.tap(HotTab);
    pause(5s);
    ASSERT_TRUE(journey.quit());
    const QStringList secrets = journey.keychainSecrets();
    ASSERT_FALSE(secrets.isEmpty());

    ASSERT_TRUE(disk.fill());
    EXPECT_TRUE(startsAndEndsInOrder(journey, QStringLiteral("full-disk")));
    disk.empty();
    EXPECT_TRUE(databasesAreSound(journey.dataFolder()));
    EXPECT_EQ(journey.keychainSecrets(), secrets) << "the login was not kept";
    // With room again, the app goes on where it was.
    EXPECT_TRUE(startsAndEndsInOrder(journey, QStringLiteral("full-disk-after")));
}

} // namespace
