// A launch carries on what the last run left, with no tap: a creation whose upload the app's end cut off (in good
// order, and killed) goes on from the photos and blocks the service still lacks and makes one video; a produced
// video's download cut mid-file goes on from where it stopped.
#include "journeys/creation_steps.h"
#include "journeys/journey.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using namespace journeys;

constexpr auto ScreenLimit = 30s;
constexpr auto RenderLimit = 240s;
// Long enough that the app has ended before the held request is answered.
constexpr int HeldMs = 60000;
const QString Precreate = QStringLiteral("/api/precreate");
const QString BlockUpload = QStringLiteral("/rest/2.0/qbs/file");
const QString CreateVideo = QStringLiteral("/reelix/create");
const QString VideoInfo = QStringLiteral("/reelix/info");
constexpr int ServiceProduced = 2;

enum class End { InOrder, Killed };

const char* nameOf(End end)
{
    return end == End::InOrder ? "ended in good order" : "killed";
}

bool endTheApp(Journey& journey, End end)
{
    return end == End::InOrder ? journey.quit() : journey.kill();
}

/// The requests the service saw from entry `from` on.
QJsonArray requestsSince(Journey& journey, qsizetype from)
{
    const QJsonArray all = journey.service.journal();
    QJsonArray since;
    for (qsizetype i = from; i < all.size(); ++i) {
        since.append(all[i]);
    }
    return since;
}

int countOf(const QJsonArray& requests, const QString& path)
{
    int seen = 0;
    for (const auto& entry : requests) {
        seen += entry.toObject().value(QStringLiteral("path")).toString() == path ? 1 : 0;
    }
    return seen;
}

/// The blocks sent to the storage (its other calls on that path ask for the upload servers).
int blockUploads(const QJsonArray& requests)
{
    int blocks = 0;
    for (const auto& entry : requests) {
        const QJsonObject request = entry.toObject();
        blocks += request.value(QStringLiteral("path")).toString() == BlockUpload &&
                          QUrlQuery(request.value(QStringLiteral("query")).toString())
                                  .queryItemValue(QStringLiteral("method")) == QLatin1String("upload")
                      ? 1
                      : 0;
    }
    return blocks;
}

/// How many blocks the service's answers to these precreates said it still lacks.
int blocksAskedFor(const QJsonArray& requests)
{
    int blocks = 0;
    for (const auto& entry : requests) {
        const QJsonObject request = entry.toObject();
        if (request.value(QStringLiteral("path")).toString() == Precreate) {
            const auto reply = QJsonDocument::fromJson(request.value(QStringLiteral("reply")).toString().toUtf8());
            blocks += int(reply.object().value(QStringLiteral("block_list")).toArray().size());
        }
    }
    return blocks;
}

/// The own page shows the video as produced (its draft badge green).
bool showsAProducedVideo(const QImage& shot)
{
    return isLoginGreen(shot.pixel(DraftBadge));
}

TEST(Relaunch, AnUploadCutByTheAppsEndGoesOnAtTheNextLaunchAndMakesOneVideoOfTheAlbumsPhotos)
{
    for (const End end : {End::InOrder, End::Killed}) {
        SCOPED_TRACE(nameOf(end));
        Journey journey;
        ASSERT_TRUE(journey.launch());
        ASSERT_TRUE(journey.logIn());
        ASSERT_TRUE(journey.pickFivePhotosAndATheme());
        // The storage's first two requests go through (the upload servers, the first block); the next block is held,
        // and refused once the app is gone.
        journey.service.addFault(BlockUpload, QJsonObject{{QStringLiteral("times"), 2}});
        journey.service.addFault(BlockUpload,
                                 QJsonObject{{QStringLiteral("delayMs"), HeldMs}, {QStringLiteral("status"), 503}});
        journey.tap(RightBarItem);
        ASSERT_TRUE(journey.waitForRequests(BlockUpload, 3, ScreenLimit)) << "the upload did not begin";
        ASSERT_TRUE(endTheApp(journey, end));
        journey.service.clearFaults();
        ASSERT_EQ(journey.service.count(CreateVideo), 0);

        const qsizetype before = journey.service.journal().size();
        ASSERT_TRUE(journey.launch());
        ASSERT_TRUE(journey.waitForRequests(CreateVideo, 1, RenderLimit)) << "the upload did not go on";
        const QJsonArray relaunched = requestsSince(journey, before);
        // Photos that reached the cloud before the end are not sent again, and of the others only the blocks the
        // service lacks go up.
        EXPECT_LT(countOf(relaunched, Precreate), 5) << "every photo was uploaded again";
        EXPECT_EQ(blockUploads(relaunched), blocksAskedFor(relaunched));

        journey.tap(OwnVideosTab);
        ASSERT_TRUE(journey.waitForScreen(showsAProducedVideo, RenderLimit))
            << "the video never shows as produced on the own page";
        journey.shot(QStringLiteral("relaunch-upload-") + (end == End::InOrder ? "terminated" : "killed"));
        EXPECT_EQ(journey.service.count(CreateVideo), 1);
        EXPECT_EQ(ownVideosOnTheService(journey).size(), 1);
        const QStringList ids = photoIdsOf(lastCreateRequest(journey));
        ASSERT_EQ(ids.size(), 5);
        QStringList uploaded;
        for (const QString& id : ids) {
            const QStringList files = albumFilesHolding(journey, cloudFileBytes(journey, id));
            EXPECT_EQ(files.size(), 1) << "photo " << id.toStdString() << " is not byte for byte an album photo";
            uploaded += files;
        }
        EXPECT_EQ(uploaded.removeDuplicates(), 0);
        EXPECT_TRUE(quitInOrder(journey));
    }
}

TEST(Relaunch, ADownloadCutMidFileGoesOnFromWhereItStoppedAtTheNextLaunch)
{
    Journey journey;
    ASSERT_TRUE(journey.launch());
    ASSERT_TRUE(journey.logIn());
    const QString video = makeAVideo(journey);
    ASSERT_FALSE(video.isEmpty()) << "no video was produced";
    // The app asks for the produced video once its poll sees it done, some 20 s on: its file stops coming after
    // its first bytes, and the app is killed with part of it on disk.
    const QString media = QStringLiteral("/reelix/media/%1.mp4").arg(video);
    journey.service.addFault(media, QJsonObject{{QStringLiteral("stallAt"), 32768}});
    const QString file = cachedVideoFile(journey, video);
    const QString part = file + QStringLiteral(".tmp");
    ASSERT_TRUE(journey.waitUntil([&] { return sizeOf(part) > 0; }, RenderLimit)) << "the download never began";
    ASSERT_TRUE(journey.kill());
    journey.service.clearFaults();
    const qint64 kept = sizeOf(part);
    ASSERT_GT(kept, 0);
    ASSERT_FALSE(QFileInfo::exists(file));

    ASSERT_TRUE(journey.launch());
    ASSERT_TRUE(journey.waitUntil([&] { return QFileInfo::exists(file); }, ScreenLimit))
        << "the cut download did not go on";
    EXPECT_EQ(lastHeader(journey, media, QStringLiteral("Range")), QStringLiteral("bytes=%1-").arg(kept));
    const QByteArray served = journey.service.fetch(media.toUtf8());
    ASSERT_FALSE(served.isEmpty());
    EXPECT_EQ(contentOf(file), served) << "the file is not the service's";
    EXPECT_FALSE(QFileInfo::exists(part));
    EXPECT_TRUE(quitInOrder(journey));
}

TEST(Relaunch, AVideoProducedWhileTheAppWasDownShowsAsProducedAndIsDownloadedAtTheNextLaunch)
{
    Journey journey;
    ASSERT_TRUE(journey.launch());
    ASSERT_TRUE(journey.logIn());
    ASSERT_TRUE(journey.pickFivePhotosAndATheme());
    // Every status query of this run fails, so the app knows the task only as being produced when it is killed.
    journey.service.addFault(VideoInfo, QJsonObject{{QStringLiteral("times"), -1}, {QStringLiteral("status"), 503}});
    journey.tap(RightBarItem);
    ASSERT_TRUE(journey.waitForRequests(VideoInfo, 1, RenderLimit)) << "the app never asked about its task";
    ASSERT_TRUE(journey.kill());
    journey.service.clearFaults();
    QString video;
    ASSERT_TRUE(journey.waitUntil(
        [&] {
            const QJsonArray own = ownVideosOnTheService(journey);
            const QJsonObject first = own.isEmpty() ? QJsonObject() : own.first().toObject();
            video = first.value(QStringLiteral("video_id")).toString();
            return first.value(QStringLiteral("status")).toInt() == ServiceProduced;
        },
        RenderLimit))
        << "the service did not produce the video";
    const QString file = cachedVideoFile(journey, video);
    ASSERT_FALSE(QFileInfo::exists(file));

    ASSERT_TRUE(journey.launch());
    journey.tap(OwnVideosTab);
    ASSERT_TRUE(journey.waitForScreen(showsAProducedVideo, RenderLimit))
        << "the video never shows as produced on the own page";
    ASSERT_TRUE(journey.waitUntil([&] { return QFileInfo::exists(file); }, RenderLimit))
        << "the produced video was not downloaded";
    const QByteArray served = journey.service.fetch(QStringLiteral("/reelix/media/%1.mp4").arg(video).toUtf8());
    ASSERT_FALSE(served.isEmpty());
    EXPECT_EQ(contentOf(file), served) << "the file is not the service's";
    EXPECT_TRUE(quitInOrder(journey));
}

} // namespace
