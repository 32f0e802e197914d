// The real app started on a data folder whose files are damaged, or on a full disk: it starts, shows its screens,
// keeps the login and ends in good order, and what it keeps afterwards is sound.
#include "journeys/creation_steps.h"
#include "journeys/journey.h"
#include "support/small_disk.h"

#include "core/data/sqlite_database.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include <fcntl.h>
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
        if (auto whole = databaseIsWhole(copy); !whole) {
            return whole << " (a copy of " << path.toStdString() << ")";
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

TEST(DamagedFiles, OnAFullDiskTheAppStartsAndLosesNothing)
{
    Journey journey;
    testsupport::SmallDisk disk(journey.dataFolder(), 64);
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

// The login page's failure over the page: its background, and its text in gray below the picture.
constexpr QRgb FailViewBackground = qRgb(0x2b, 0x2b, 0x38);
constexpr QRgb FailTextGray = qRgb(0x78, 0x78, 0x78);
const QRect FailViewPlain{20, 70, 320, 120};
const QRect FailTextRow{60, 380, 260, 120};

TEST(DamagedFiles, OnADiskWithNoFileLeftALoginThatCannotBeKeptSaysSoAndTheLogSaysWhy)
{
    Journey journey;
    testsupport::SmallDisk disk(journey.dataFolder(), 64, 4000);
    ASSERT_TRUE(disk.failure().isEmpty()) << "no small file system here: " << disk.failure().toStdString();
    journey.runAppInside(disk.entry(), disk.view());
    ASSERT_TRUE(journey.launch());
    ASSERT_TRUE(journey.quit()); // the data folder as a first start leaves it, without a keychain yet
    ASSERT_TRUE(disk.fillFiles());
    ASSERT_TRUE(journey.launch());

    const int forms = journey.service.count(QStringLiteral("/passport/login"));
    journey.tap(journey.device.ownVideosTab);
    ASSERT_TRUE(
        journey.waitForScreen([&](const QImage& s) { return isLoginGreen(s.pixel(LoginButton)); }, ScreenLimit));
    journey.tap(LoginButton);
    ASSERT_TRUE(journey.waitForScreen([](const QImage& s) { return isAccent(s.pixel(SubmitButton)); }, ScreenLimit))
        << "no login page";
    journey.tap(NameField);
    journey.type(QStringLiteral("walker"));
    journey.tap(PasswordField);
    journey.type(QStringLiteral("Secret 42!"));
    journey.tap(SubmitButton);
    ASSERT_TRUE(journey.waitForRequests(QStringLiteral("/passport/login"), forms + 2, ScreenLimit));
    // The login page gives way to its failure, over the page: its dark background where the form was.
    const bool failed = journey.waitForStillScreen(
        [](const QImage& s) {
            // Plain where the page said it worked and offered to go on, with the failure's gray text lower down.
            for (int y = FailViewPlain.top(); y <= FailViewPlain.bottom(); y += 4) {
                for (int x = FailViewPlain.left(); x <= FailViewPlain.right(); x += 4) {
                    if (!isNear(s.pixel(x, y), FailViewBackground, 4)) {
                        return false;
                    }
                }
            }
            for (int y = FailTextRow.top(); y <= FailTextRow.bottom(); ++y) {
                for (int x = FailTextRow.left(); x <= FailTextRow.right(); ++x) {
                    if (isNear(s.pixel(x, y), FailTextGray, 24)) {
                        return true;
                    }
                }
            }
            return false;
        },
        ScreenLimit);
    journey.shot(QStringLiteral("login-not-kept"));
    EXPECT_TRUE(failed) << "the login page does not say that the login failed";
    const QString output = journey.app->output();
    EXPECT_TRUE(output.contains(QStringLiteral("the login could not be stored"))) << output.toStdString();
    EXPECT_TRUE(output.contains(QString::fromLocal8Bit(std::strerror(ENOSPC))))
        << "the log does not name the full disk";
    ASSERT_TRUE(journey.quit());
    EXPECT_TRUE(journey.keychainSecrets().isEmpty());
    disk.empty();
}

} // namespace
