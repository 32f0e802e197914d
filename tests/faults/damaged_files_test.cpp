// The real app started on a data folder whose files are damaged, or on a full disk: it starts, shows its screens,
// keeps the login and ends in good order, and what it keeps afterwards is sound.
#include "journeys/journey.h"

#include "core/data/sqlite_database.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <functional>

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

bool isSqlite(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(16) == QByteArray("SQLite format 3\0", 16);
}

/// Every database of the data folder passes SQLite's integrity check.
::testing::AssertionResult databasesAreSound(const QString& dataFolder)
{
    const QStringList databases = filesBelow(dataFolder, isSqlite);
    if (databases.isEmpty()) {
        return ::testing::AssertionFailure() << "no database at all";
    }
    for (const QString& path : databases) {
        auto database = sql::Database::open(path);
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
         overwriteStarts},
        {"the defaults",
         [](const QString& p) { return isSqlite(p) && p.contains(QLatin1String("/Library/Preferences/")); },
         overwriteStarts},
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

/// A small memory file system mounted over a folder while it lives (the test runs as root), or nothing.
class SmallDisk {
public:
    SmallDisk(const QString& folder, int megabytes) : folder_(folder)
    {
        mounted_ = QProcess::execute(QStringLiteral("mount"),
                                     {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                      QStringLiteral("size=%1m").arg(megabytes), QStringLiteral("tmpfs"), folder}) == 0;
    }
    ~SmallDisk()
    {
        if (mounted_) {
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), folder_});
        }
    }
    bool mounted() const { return mounted_; }

    /// Fills what is left with one file; true once a write stops short.
    bool fill()
    {
        QFile filler(folder_ + QStringLiteral("/filler"));
        if (!filler.open(QIODevice::WriteOnly)) {
            return false;
        }
        const QByteArray block(1 << 16, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        return true;
    }
    void empty() { QFile::remove(folder_ + QStringLiteral("/filler")); }

private:
    QString folder_;
    bool mounted_ = false;
};

TEST(DamagedFiles, OnAFullDiskTheAppStartsAndLosesNothing)
{
    Journey journey;
    SmallDisk disk(journey.dataFolder(), 64);
    if (!disk.mounted()) {
        GTEST_SKIP() << "no small file system can be mounted here (needs root)";
    }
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
