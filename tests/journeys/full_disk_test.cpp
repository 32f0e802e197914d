// The real app on a data folder that fills up: the cloud tab says that its photo list could not be loaded (its
// error view while it holds no photo, a pull's failure once it does), the app goes on, and with room the list is
// there; a produced video's download stops with one warning, keeps its part, and goes on at the next launch.
#include "journeys/creation_steps.h"
#include "journeys/journey.h"
#include "support/small_disk.h"
#include "support/sqlite_paths_as_given.h"

#include "core/data/sqlite_database.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace {

using namespace std::chrono_literals;
using namespace journeys;

constexpr auto ScreenLimit = 30s;
const QString DiffPath = QStringLiteral("/api/image/diff");
// The photo picker's tabs: the cloud is the right half of its segmented control.
const QPoint CloudTab{268, 86};
// The cloud tab's error view: its gray words, and below them the green "重试" button.
const QRect ErrorWords{150, 390, 75, 20};
const QPoint RetryButton{187, 451};
constexpr QRgb RetryGreen = qRgb(65, 220, 101);
constexpr QRgb ErrorGray = qRgb(120, 120, 120);
// The cloud tab's list, a photo a day: its first photo, and the plain page to its right.
const QRect FirstPhoto{72, 115, 90, 90};
const QPoint BesideFirstPhoto{260, 160};
// A pull down the list, from the page beside its photos; the middle of the page, where a failure's words show.
const QPoint PullFrom{260, 200};
const QPoint PullTo{260, 520};
const QRect ToastWords{170, 280, 60, 110};

/// True when the cloud tab shows its error view: the words of a list that failed to load, with the retry below.
bool showsRetry(const QImage& shot)
{
    if (!isNear(shot.pixel(RetryButton), RetryGreen, 24)) {
        return false;
    }
    for (int y = ErrorWords.top(); y <= ErrorWords.bottom(); ++y) {
        for (int x = ErrorWords.left(); x <= ErrorWords.right(); ++x) {
            if (isNear(shot.pixel(x, y), ErrorGray, 40)) {
                return true;
            }
        }
    }
    return false;
}

/// True when the list's first photo shows: most of its place differs from the plain page beside it.
bool showsPhotos(const QImage& shot)
{
    const QRgb page = shot.pixel(BesideFirstPhoto);
    int differing = 0;
    for (int y = FirstPhoto.top(); y <= FirstPhoto.bottom(); ++y) {
        for (int x = FirstPhoto.left(); x <= FirstPhoto.right(); ++x) {
            differing += isNear(shot.pixel(x, y), page, 24) ? 0 : 1;
        }
    }
    return differing > FirstPhoto.width() * FirstPhoto.height() / 2;
}

/// True when the first photo of `shot` is another picture than that of `before`.
bool firstPhotoChanged(const QImage& before, const QImage& shot)
{
    int differing = 0;
    for (int y = FirstPhoto.top(); y <= FirstPhoto.bottom(); ++y) {
        for (int x = FirstPhoto.left(); x <= FirstPhoto.right(); ++x) {
            differing += isNear(shot.pixel(x, y), before.pixel(x, y), 24) ? 0 : 1;
        }
    }
    return differing > FirstPhoto.width() * FirstPhoto.height() / 2;
}

/// Another device of the user's adds a photo to the cloud, taken now: the oldest photo's bytes under a new name.
void addPhotoFromAnotherDevice(Journey& journey)
{
    const QString token = journey.sessionToken();
    const QJsonArray list =
        QJsonDocument::fromJson(journey.service.askAs(token, "POST", "/api/image/diff", "cursor=null"))
            .object()
            .value(QStringLiteral("list"))
            .toArray();
    ASSERT_FALSE(list.isEmpty());
    const QByteArray md5 = list.last().toObject().value(QStringLiteral("md5")).toString().toLatin1();
    const QByteArray created = journey.service.askAs(
        token, "POST", "/api/create",
        "path=%2Fapps%2Freelix%2Falbum%2Ffrom-another-device.jpg&isdir=0&block_list=%5B%22" + md5 + "%22%5D");
    ASSERT_EQ(QJsonDocument::fromJson(created).object().value(QStringLiteral("errno")).toInt(-1), 0)
        << created.toStdString();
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

/// The app's warning lines that name the file `path` as one that could not be written.
QStringList unwrittenFileWarnings(const QString& output, const QString& path)
{
    const QRegularExpression line(QStringLiteral("^.* warning \\[net\\] cannot write \\S*/%1: .*$")
                                      .arg(QRegularExpression::escape(QFileInfo(path).fileName())),
                                  QRegularExpression::MultilineOption);
    QStringList found;
    for (auto match = line.globalMatch(output); match.hasNext();) {
        found << match.next().captured();
    }
    return found;
}

/// The databases found in `folder` (and below) by the name pattern `names`, read through the disk's view: each whole.
::testing::AssertionResult databasesAreSound(const QString& folder, const QString& names)
{
    testsupport::SqlitePathsAsGiven pathsAsGiven;
    QDirIterator files(folder, {names}, QDir::Files, QDirIterator::Subdirectories);
    if (!files.hasNext()) {
        return ::testing::AssertionFailure() << "no database " << names.toStdString();
    }
    while (files.hasNext()) {
        if (auto whole = databaseIsWhole(files.next()); !whole) {
            return whole;
        }
    }
    return ::testing::AssertionSuccess();
}

/// The user's database on the disk: whole.
::testing::AssertionResult userDatabaseIsSound(const QString& dataFolder)
{
    return databasesAreSound(dataFolder + QStringLiteral("/Documents"), QStringLiteral("vaultikplay.sqlite"));
}

/// The own page shows the video as produced (its draft badge green).
bool showsAProducedVideo(const QImage& shot)
{
    return isLoginGreen(shot.pixel(DraftBadge));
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
    ASSERT_TRUE(journey.waitForStillScreen([](const QImage& s) { return !whiteIn(s, NextStepItem); }, ScreenLimit))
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

    // A photo from elsewhere while the disk is full again: a pull says that the list failed to load, and the list
    // stays as it was.
    ASSERT_TRUE(filled);
    const QImage before = journey.shot();
    addPhotoFromAnotherDevice(journey);
    ASSERT_TRUE(disk.fill());
    const int pulls = journey.service.count(DiffPath);
    journey.desktop.drag(journey.window, PullFrom, PullTo);
    ASSERT_TRUE(journey.waitForRequests(DiffPath, pulls + 1, ScreenLimit)) << "the pull asks for no list";
    const bool toast = journey.waitForScreen([](const QImage& s) { return whiteIn(s, ToastWords); }, ScreenLimit);
    journey.shot(QStringLiteral("full-disk-04-pull-failed"));
    EXPECT_TRUE(toast) << "the pull does not say that the list failed to load";
    EXPECT_EQ(storeWarnings(journey.app->output()).size(), 2);

    // Room again: the next pull brings the new photo to the top.
    disk.empty();
    ASSERT_TRUE(journey.waitForStillScreen([](const QImage& s) { return !whiteIn(s, ToastWords); }, ScreenLimit));
    journey.desktop.drag(journey.window, PullFrom, PullTo);
    const bool arrived =
        journey.waitForStillScreen([&](const QImage& s) { return firstPhotoChanged(before, s); }, ScreenLimit);
    journey.shot(QStringLiteral("full-disk-05-pull-filled"));
    EXPECT_TRUE(arrived) << "the photo from elsewhere does not show after the pull";
    EXPECT_EQ(storeWarnings(journey.app->output()).size(), 2);
    ASSERT_TRUE(journey.quit());
    EXPECT_TRUE(userDatabaseIsSound(journey.dataFolder()));
}

TEST(FullDisk, AVideoDownloadThatFillsTheDiskSaysSoOnceKeepsItsPartAndGoesOnAtTheNextLaunch)
{
    constexpr auto RenderLimit = 240s;
    // Less room than the rest of the video: its download's writes fail part-way.
    constexpr qint64 Room = 16 * 1024;
    struct Case {
        const char* name;
        int sentBeforeFull; // the bytes of the video's file that come before the disk fills up
    };
    for (const Case& item : {Case{"full before the first byte", 0}, Case{"full after the first bytes", 32768}}) {
        SCOPED_TRACE(item.name);
        Journey journey;
        testsupport::SmallDisk disk(journey.dataFolder(), 64);
        ASSERT_TRUE(disk.failure().isEmpty()) << "no small disk here: " << disk.failure().toStdString();
        journey.runAppInside(disk.entry(), disk.view());
        ASSERT_TRUE(journey.launch());
        ASSERT_TRUE(journey.logIn());
        const QString video = makeAVideo(journey, QStringLiteral("full-disk-video-"));
        ASSERT_FALSE(video.isEmpty()) << "no video was produced";
        // The produced video's file comes up to its mark and waits there; meanwhile the disk fills up.
        const QString media = QStringLiteral("/reelix/media/%1.mp4").arg(video);
        journey.service.addFault(media, QJsonObject{{QStringLiteral("stallAt"), item.sentBeforeFull}});
        const QString file = cachedVideoFile(journey, video);
        const QString part = file + QStringLiteral(".tmp");
        ASSERT_TRUE(journey.waitForRequests(media, 1, RenderLimit)) << "the download never began";
        if (item.sentBeforeFull > 0) {
            ASSERT_TRUE(journey.waitUntil([&] { return sizeOf(part) > 0; }, ScreenLimit)) << "no part was written";
        } else {
            ASSERT_FALSE(QFileInfo::exists(part));
        }
        ASSERT_TRUE(disk.fill(Room));
        journey.service.postForm("/_control/resume", R"({"count":1})");

        ASSERT_TRUE(journey.waitUntil([&] { return !unwrittenFileWarnings(journey.app->output(), part).isEmpty(); },
                                      ScreenLimit))
            << "the full disk was not logged: " << journey.app->output().right(4000).toStdString();
        EXPECT_FALSE(QFileInfo::exists(file)) << "the part was taken for the finished file";
        // The app goes on: the own page shows the video, and the app ends in good order.
        journey.tap(OwnVideosTab);
        EXPECT_TRUE(journey.waitForStillScreen(showsAProducedVideo, ScreenLimit))
            << "the own page does not show the video";
        journey.shot(QStringLiteral("full-disk-video-01-own-page"));
        ASSERT_TRUE(quitInOrder(journey));
        const QStringList warnings = unwrittenFileWarnings(journey.app->output(), part);
        ASSERT_EQ(warnings.size(), 1) << warnings.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(warnings[0].endsWith(QString::fromLocal8Bit(std::strerror(ENOSPC)))) << warnings[0].toStdString();
        EXPECT_FALSE(QFileInfo::exists(file));
        const qint64 kept = sizeOf(part);
        ASSERT_GT(kept, 0) << "no part file was kept";

        // With room again the next launch goes on from the part, and the own page plays the whole file.
        disk.empty();
        journey.service.clearFaults();
        ASSERT_TRUE(journey.launch());
        ASSERT_TRUE(journey.waitUntil([&] { return QFileInfo::exists(file); }, ScreenLimit))
            << "the download did not go on at the launch";
        EXPECT_EQ(lastHeader(journey, media, QStringLiteral("Range")), QStringLiteral("bytes=%1-").arg(kept));
        const QByteArray served = journey.service.fetch(media.toUtf8());
        ASSERT_FALSE(served.isEmpty());
        EXPECT_EQ(contentOf(file), served) << "the file is not the service's";
        EXPECT_FALSE(QFileInfo::exists(part));
        journey.tap(OwnVideosTab);
        ASSERT_TRUE(journey.waitForStillScreen(showsAProducedVideo, ScreenLimit))
            << "the own page does not show the video after the launch";
        journey.tap(DraftPlayButton);
        EXPECT_TRUE(journey.playsIn(DraftCover)) << "the downloaded video does not play";
        journey.shot(QStringLiteral("full-disk-video-02-playing"));
        EXPECT_TRUE(unwrittenFileWarnings(journey.app->output(), part).isEmpty());
        ASSERT_TRUE(quitInOrder(journey));
        EXPECT_TRUE(databasesAreSound(journey.dataFolder(), QStringLiteral("*.sqlite")));
    }
}

TEST(FullDisk, AVideoDownloadWhosePartCannotBeMadeSaysSoOnceAndIsFetchedAgainWhenTheVideoPlays)
{
    constexpr auto RenderLimit = 240s;
    Journey journey;
    testsupport::SmallDisk disk(journey.dataFolder(), 64, 4000);
    ASSERT_TRUE(disk.failure().isEmpty()) << "no small disk here: " << disk.failure().toStdString();
    journey.runAppInside(disk.entry(), disk.view());
    ASSERT_TRUE(journey.launch());
    ASSERT_TRUE(journey.logIn());
    const QString video = makeAVideo(journey, QStringLiteral("full-disk-no-part-"));
    ASSERT_FALSE(video.isEmpty()) << "no video was produced";
    // The video's file waits before its first byte while the disk is left with no room and no file to spare.
    const QString media = QStringLiteral("/reelix/media/%1.mp4").arg(video);
    journey.service.addFault(media, QJsonObject{{QStringLiteral("stallAt"), 0}});
    const QString file = cachedVideoFile(journey, video);
    const QString part = file + QStringLiteral(".tmp");
    ASSERT_TRUE(journey.waitForRequests(media, 1, RenderLimit)) << "the download never began";
    ASSERT_TRUE(disk.fill());
    ASSERT_TRUE(disk.fillFiles());
    journey.service.postForm("/_control/resume", R"({"count":1})");

    ASSERT_TRUE(
        journey.waitUntil([&] { return !unwrittenFileWarnings(journey.app->output(), part).isEmpty(); }, ScreenLimit))
        << "the full disk was not logged: " << journey.app->output().right(4000).toStdString();
    ASSERT_TRUE(quitInOrder(journey));
    const QStringList warnings = unwrittenFileWarnings(journey.app->output(), part);
    ASSERT_EQ(warnings.size(), 1) << warnings.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(warnings[0].endsWith(QString::fromLocal8Bit(std::strerror(ENOSPC)))) << warnings[0].toStdString();
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_FALSE(QFileInfo::exists(part));

    // With room again, a launch has no part to go on from; playing the video fetches it whole.
    disk.empty();
    journey.service.clearFaults();
    ASSERT_TRUE(journey.launch());
    journey.tap(OwnVideosTab);
    ASSERT_TRUE(journey.waitForStillScreen(showsAProducedVideo, ScreenLimit))
        << "the own page does not show the video after the launch";
    const int asked = journey.service.count(media);
    journey.tap(DraftPlayButton);
    EXPECT_TRUE(journey.playsIn(DraftCover)) << "the video does not play";
    EXPECT_GT(journey.service.count(media), asked) << "the play did not ask for the file";
    ASSERT_TRUE(journey.waitUntil([&] { return QFileInfo::exists(file); }, ScreenLimit))
        << "playing the video did not fetch it";
    const QByteArray served = journey.service.fetch(media.toUtf8());
    ASSERT_FALSE(served.isEmpty());
    EXPECT_EQ(contentOf(file), served) << "the file is not the service's";
    EXPECT_FALSE(QFileInfo::exists(part));
    ASSERT_TRUE(quitInOrder(journey));
    EXPECT_TRUE(databasesAreSound(journey.dataFolder(), QStringLiteral("*.sqlite")));
}
