// The real app on a data folder that fills up: the cloud tab says that its photo list could not be loaded, the
// app goes on, and once there is room the list is there.
#include "journeys/journey.h"
#include "support/small_disk.h"
#include "support/sqlite_paths_as_given.h"

#include "core/data/sqlite_database.h"

#include <QDirIterator>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using namespace journeys;

constexpr auto ScreenLimit = 30s;
const QString DiffPath = QStringLiteral("/api/image/diff");
// The photo picker's tabs: the cloud is the right half of its segmented control.
const QPoint CloudTab{268, 86};
// The cloud tab's error view: the purple frame of its "重试" button, and the button's middle.
const QRect RetryFrame{137, 380, 100, 40};
const QPoint RetryButton{187, 400};
constexpr QRgb RetryPurple = qRgb(0xac, 0x83, 0xed);
// Where the cloud tab's photo grid shows its first row of photos.
const QRect FirstPhotoRow{20, 150, 340, 70};

bool showsRetry(const QImage& shot)
{
    for (int y = RetryFrame.top(); y <= RetryFrame.bottom(); ++y) {
        for (int x = RetryFrame.left(); x <= RetryFrame.right(); ++x) {
            if (isNear(shot.pixel(x, y), RetryPurple, 24)) {
                return true;
            }
        }
    }
    return false;
}

/// True when the first row of the grid holds pictures: many colours, not the page's plain background.
bool showsPhotos(const QImage& shot)
{
    const QRgb background = shot.pixel(FirstPhotoRow.topLeft() - QPoint(10, 10));
    int differing = 0;
    for (int y = FirstPhotoRow.top(); y <= FirstPhotoRow.bottom(); y += 2) {
        for (int x = FirstPhotoRow.left(); x <= FirstPhotoRow.right(); x += 2) {
            differing += isNear(shot.pixel(x, y), background, 24) ? 0 : 1;
        }
    }
    return differing > FirstPhotoRow.width() * FirstPhotoRow.height() / 8;
}

/// The app's warning lines that name photo rows it could not store.
QStringList storeWarnings(const QString& output)
{
    static const QRegularExpression line(QStringLiteral("^.* warning \\[photodiff\\] .*could not be stored.*$"),
                                         QRegularExpression::MultilineOption);
    QStringList found;
    for (auto match = line.globalMatch(output); match.hasNext();) {
        found << match.next().captured();
    }
    return found;
}

/// The user's database on the disk, read through its view: whole.
::testing::AssertionResult userDatabaseIsSound(const QString& dataFolder)
{
    testsupport::SqlitePathsAsGiven pathsAsGiven;
    QDirIterator files(dataFolder + QStringLiteral("/Documents"), {QStringLiteral("vaultikplay.sqlite")}, QDir::Files,
                       QDirIterator::Subdirectories);
    if (!files.hasNext()) {
        return ::testing::AssertionFailure() << "no user database";
    }
    auto database = sql::Database::open(files.next());
    if (!database) {
        return ::testing::AssertionFailure() << "the user database does not open";
    }
    QString verdict;
    database->query(QStringLiteral("PRAGMA integrity_check"), {}, [&](const sql::Row& row) {
        verdict += row.firstValue().toString();
        return true;
    });
    return verdict == QLatin1String("ok") ? ::testing::AssertionSuccess()
                                          : ::testing::AssertionFailure() << verdict.toStdString();
}

} // namespace

TEST(FullDisk, TheCloudTabSaysItsListFailedToLoadAndShowsThePhotosOnceThereIsRoom)
{
    Journey journey;
    testsupport::SmallDisk disk(journey.dataFolder(), 64);
    // Without the small disk the full disk cannot be made, and the check is not done: that is a failure.
    ASSERT_TRUE(disk.failure().isEmpty()) << "no small disk here: " << disk.failure().toStdString();
    journey.runAppInside(disk.entry(), disk.view());
    // The list's first sync, at the login, meets a service that fails: the cloud photos are not mirrored yet.
    journey.service.addFault(DiffPath, {{QStringLiteral("times"), 1}, {QStringLiteral("errno"), 31}});
    ASSERT_TRUE(journey.launch());
    ASSERT_TRUE(journey.logIn());
    ASSERT_TRUE(journey.waitForRequests(DiffPath, 1, ScreenLimit));

    ASSERT_TRUE(disk.fill());
    const int syncs = journey.service.count(DiffPath);
    journey.tap(CreateButton);
    ASSERT_TRUE(journey.waitForStillScreen(
        [](const QImage& s) {
            return !whiteIn(s, {318, 34, 48, 16});
        },
        ScreenLimit))
        << "no photo picker";
    journey.shot(QStringLiteral("full-disk-01-picker"));
    journey.tap(CloudTab);
    ASSERT_TRUE(journey.waitForRequests(DiffPath, syncs + 1, ScreenLimit)) << "the cloud tab asks for no list";
    const bool failed = journey.waitForStillScreen(showsRetry, ScreenLimit);
    journey.shot(QStringLiteral("full-disk-02-cloud-failed"));
    ASSERT_TRUE(failed) << "the cloud tab does not say that its list failed to load";
    const QStringList warnings = storeWarnings(journey.app->output());
    ASSERT_EQ(warnings.size(), 1) << journey.app->output().right(4000).toStdString();
    EXPECT_TRUE(warnings[0].endsWith(QStringLiteral("database or disk is full"))) << warnings[0].toStdString();

    // Room again: the retry loads the list.
    disk.empty();
    journey.tap(RetryButton);
    const bool filled = journey.waitForStillScreen(showsPhotos, ScreenLimit);
    journey.shot(QStringLiteral("full-disk-03-cloud-photos"));
    EXPECT_TRUE(filled) << "the cloud photos do not show once there is room";
    EXPECT_EQ(storeWarnings(journey.app->output()).size(), 1);
    ASSERT_TRUE(journey.quit());
    EXPECT_TRUE(userDatabaseIsSound(journey.dataFolder()));
}
