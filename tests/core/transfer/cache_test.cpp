// The per-user cache store: archives under names from outside, cloud-file images with one request per
// image, video pre-downloads and the cache size.
#include "transfer_world.h"

#include "core/transfer/cache_manager.h"
#include "core/transfer/image_thumb_operation.h"
#include "core/transfer/jx_image_manager.h"
#include "core/transfer/video_down_operation.h"

#include "core/data/hot_resource_model.h"
#include "core/data/image_file_model.h"
#include "core/network/network_state.h"

#include "platform/runtime/log.h"
#include "platform/storage/atomic_file.h"
#include "platform/storage/sandbox.h"
#include "platform/ui/web_image_loader.h"
#include "support/sandbox.h"
#include "support/small_disk.h"

#include "devservice/core/reply.h"
#include "devservice/core/router.h"

#include <httplib.h>

#include <QFileInfo>
#include <QUrlQuery>

#include <cerrno>
#include <cstring>
#include <functional>
#include <mutex>

namespace {

std::shared_ptr<VideoModel> video(const QString& id, const QString& desc = {})
{
    auto model = std::make_shared<VideoModel>();
    model->videoID = id;
    model->desc = desc;
    return model;
}

QStringList ids(const CacheManager::VideoList& list)
{
    QStringList out;
    for (const auto& item : list) {
        out.append(item->videoID);
    }
    return out;
}

void writeBytes(const QString& path, qint64 size)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(size, 'v'));
}

QString queryValue(const devservice::JournalEntry& entry, const char* name)
{
    return QUrlQuery(QString::fromStdString(entry.query)).queryItemValue(QLatin1String(name), QUrl::FullyDecoded);
}

constexpr const char* ThumbnailPath = "/rest/2.0/qbs/thumbnail";

} // namespace

class CacheTest : public TransferTest {
protected:
    CacheManager& cache() { return CacheManager::sharedCacheManager(); }
    QString storage() { return CacheManager::publicStoragePath(); }

    /// A photo stored in the user's cloud space, as the photo list knows it.
    std::shared_ptr<ImageFileModel> cloudPhoto(const QString& name, QColor colour, QSize size = {64, 48})
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", 90);
        const std::string md5 = cloud()->putBlock(bytes.toStdString());
        const auto uk = cloud()->userForUid("uid-tester", "uid-tester");
        const auto record =
            cloud()->commitFile(uk, "/photos/" + name.toStdString(), devservice::cloud::json::array({md5}), true);
        auto photo = std::make_shared<ImageFileModel>();
        photo->fid = static_cast<quint64>(record.fsId);
        photo->serverFullPath = QString::fromStdString(record.path);
        photo->fileMd5 = QString::fromStdString(md5);
        return photo;
    }

    std::size_t thumbnailRequests() { return world.service.journal().count(ThumbnailPath); }
};

TEST_F(CacheTest, ListsAndRecordsComeBackFromTheirArchives)
{
    EXPECT_FALSE(CacheManager::getHotList().has_value());
    CacheManager::saveHotListWith({video("1", "first"), video("2")});
    CacheManager::saveListInfoOfTag(QStringLiteral("风景"), {video("3")});
    CacheManager::savePublishVideoWith({video("4"), video("5"), video("4")}, QStringLiteral("77"));
    auto resource = std::make_shared<HotResourceModel>();
    resource->ID = QStringLiteral("r1");
    resource->type = 5;
    CacheManager::saveHotResourceWith({resource});
    CacheManager::saveVideoInfoWith(*video("9", "record"));

    ASSERT_TRUE(CacheManager::getHotList().has_value());
    EXPECT_EQ(ids(*CacheManager::getHotList()), (QStringList{"1", "2"}));
    EXPECT_EQ(CacheManager::getHotList()->front()->desc, "first");
    EXPECT_EQ(ids(CacheManager::getListInfoOfTagWith(QStringLiteral("风景")).value()), QStringList{"3"});
    EXPECT_FALSE(CacheManager::getListInfoOfTagWith(QStringLiteral("other")).has_value());
    ASSERT_EQ(CacheManager::getHotResource().value().size(), 1u);
    EXPECT_EQ(*CacheManager::getHotResource()->front(), *resource);
    EXPECT_EQ(CacheManager::getVideoInfoWithVideoId("9")->desc, "record");
    EXPECT_EQ(CacheManager::getVideoInfoWithVideoId("8"), nullptr);

    // Only the first entry of the id goes; a user without a list gets an empty one.
    CacheManager::deletePublishVideoWith("4", "77");
    EXPECT_EQ(ids(CacheManager::getPublishVideoWith("77").value()), (QStringList{"5", "4"}));
    CacheManager::deletePublishVideoWith("4", "88");
    ASSERT_TRUE(CacheManager::getPublishVideoWith("88").has_value());
    EXPECT_TRUE(CacheManager::getPublishVideoWith("88")->empty());
    EXPECT_TRUE(QFileInfo::exists(QDir(storage()).filePath("publishVideo_88.archiver")));
}

TEST_F(CacheTest, TheReportedListStartsWhenNoneIsStoredAndBelongsToTheUser)
{
    EXPECT_FALSE(CacheManager::isAccuseVideoWith("v1"));
    CacheManager::addAccuseVideoIdWith("v1");
    CacheManager::addAccuseVideoIdWith("v1");
    EXPECT_EQ(CacheManager::getAccuseVideoIdList().value(), (QStringList{"v1", "v1"}));
    EXPECT_TRUE(CacheManager::isAccuseVideoWith("v1"));
    EXPECT_FALSE(CacheManager::isAccuseVideoWith(""));
    EXPECT_TRUE(QFileInfo::exists(*CacheManager::userDateStoragePath() + "/accuseList.archiver"));

    logIn("uid-other");
    EXPECT_FALSE(CacheManager::isAccuseVideoWith("v1"));
}

TEST_F(CacheTest, NamesFromTheServiceStayInsideTheStorageFolderAndApart)
{
    CacheManager::saveHotListWith({video("1")});
    CacheManager::saveListInfoOfTag("a", {video("2")});
    // A record named like another archive, or like a path, writes a file of its own.
    for (const QString id : {"hotList", "tag_a", "publishVideo_7", "../x", "a/b", "..", ""}) {
        CacheManager::saveVideoInfoWith(*video(id, "record " + id));
    }
    CacheManager::saveListInfoOfTag("../../escape", {video("3")});
    CacheManager::savePublishVideoWith({video("4")}, "../7");

    EXPECT_EQ(ids(CacheManager::getHotList().value()), QStringList{"1"});
    EXPECT_EQ(ids(CacheManager::getListInfoOfTagWith("a").value()), QStringList{"2"});
    for (const QString id : {"hotList", "tag_a", "publishVideo_7", "../x", "a/b", ".."}) {
        ASSERT_NE(CacheManager::getVideoInfoWithVideoId(id), nullptr) << id.toStdString();
        EXPECT_EQ(CacheManager::getVideoInfoWithVideoId(id)->desc, "record " + id);
    }
    EXPECT_EQ(ids(CacheManager::getListInfoOfTagWith("../../escape").value()), QStringList{"3"});
    EXPECT_FALSE(CacheManager::getPublishVideoWith("7").has_value());

    const QString documents = platform::Sandbox::current().documents();
    EXPECT_EQ(QDir(documents).entryList(QDir::Files), QStringList{});
    EXPECT_FALSE(QFileInfo::exists(documents + "/x.archiver"));
    for (const QString& name : QDir(storage()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        EXPECT_TRUE(QFileInfo(QDir(storage()).filePath(name)).isFile()) << name.toStdString();
    }
}

TEST_F(CacheTest, DamagedOrForeignArchivesReadAsAbsent)
{
    const QString hotList = QDir(storage()).filePath("hotList.archiver");
    writeBytes(hotList, 0);
    EXPECT_FALSE(CacheManager::getHotList().has_value());
    QFile(hotList).remove();
    QFile damaged(hotList);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("{\"root\": ");
    damaged.close();
    EXPECT_FALSE(CacheManager::getHotList().has_value());

    // An archive that names a class other than the models is not decoded.
    CacheManager::saveToArchiver(CacheManager::Objects{video("1")}, hotList, "videolist");
    QFile file(hotList);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    file.close();
    ASSERT_TRUE(bytes.contains("VideoModel"));
    bytes.replace("VideoModel", "VideoCreationFileModel");
    ASSERT_TRUE(platform::writeFileAtomically(hotList, bytes).ok());
    EXPECT_FALSE(CacheManager::getHotList().has_value());
    EXPECT_FALSE(CacheManager::readFromArchiver(hotList, "videolist").has_value());
}

TEST_F(CacheTest, RequestsForOneImageShareOneDownload)
{
    const auto photo = cloudPhoto("a.jpg", Qt::red);
    const auto sameFile = std::make_shared<ImageFileModel>(*photo);
    const QString path = photo->localThumbPath();
    std::vector<std::pair<int, QSize>> answers;
    auto answer = [&](int who) {
        return [&answers, who](const ui::Image& image) { answers.push_back({who, image.pixels().size()}); };
    };
    cache().getFileThumbImageWithFileMeta(photo, 100.7f, 80.2f, path, false, answer(1));
    cache().getFileThumbImageWithFileMeta(photo, 100.7f, 80.2f, path, false, answer(2)); // same object: no waiter
    cache().getFileThumbImageWithFileMeta(sameFile, 100.7f, 80.2f, path, false, answer(3));
    EXPECT_EQ(cache().pendingImageRequestCount(), 1u);
    WAIT_UNTIL(answers.size() == 2);
    EXPECT_EQ(answers[0].first, 1);
    EXPECT_EQ(answers[1].first, 3);
    EXPECT_EQ(answers[0].second, QSize(100, 80));
    EXPECT_EQ(answers[1].second, QSize(100, 80));
    EXPECT_EQ(cache().pendingImageRequestCount(), 0u);

    ASSERT_EQ(thumbnailRequests(), 1u);
    const auto sent = world.service.journal().entries(ThumbnailPath).front();
    EXPECT_EQ(queryValue(sent, "size"), "c100_u80");
    EXPECT_EQ(queryValue(sent, "quality"), "70");
    EXPECT_EQ(queryValue(sent, "path"), photo->serverFullPath);
    EXPECT_FALSE(queryValue(sent, "use") == "1");
    EXPECT_TRUE(QFileInfo::exists(path));

    // The file is there now: answered without the network.
    answers.clear();
    cache().getFileThumbImageWithFileMeta(photo, 100, 80, path, false, answer(4));
    WAIT_UNTIL(answers.size() == 1);
    EXPECT_EQ(answers[0].second, QSize(100, 80));
    EXPECT_EQ(thumbnailRequests(), 1u);
}

TEST_F(CacheTest, ACorruptCachedImageIsDeletedAndFetchedAgain)
{
    const auto photo = cloudPhoto("b.jpg", Qt::green);
    const QString path = photo->localThumbPath();
    writeBytes(path, 100);
    std::optional<ui::Image> first;
    cache().getFileThumbImageWithFileMeta(photo, 50, 50, path, false, [&](const ui::Image& image) { first = image; });
    WAIT_UNTIL(first.has_value());
    EXPECT_TRUE(first->isNull());
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(thumbnailRequests(), 0u);

    std::optional<ui::Image> second;
    cache().getFileThumbImageWithFileMeta(photo, 50, 50, path, false, [&](const ui::Image& image) { second = image; });
    WAIT_UNTIL(second.has_value());
    EXPECT_FALSE(second->isNull());
    EXPECT_EQ(thumbnailRequests(), 1u);
}

TEST_F(CacheTest, AFailedOrCancelledRequestAnswersNullAndThePhotoLoadsLater)
{
    CacheManager::createCacheFolder();
    const auto photo = cloudPhoto("c.jpg", Qt::blue);
    const QString full = *photo->localFullScreenPath();

    world.service.faults().add({.path = ThumbnailPath, .status = 500});
    std::optional<ui::Image> failed;
    cache().getFileFullScreenWithFileMeta(photo, [&](const ui::Image& image) { failed = image; });
    WAIT_UNTIL(failed.has_value());
    EXPECT_TRUE(failed->isNull());

    // A cancel reaches every waiter and frees the path for the next request.
    world.service.faults().add({.path = ThumbnailPath, .stallAt = 0});
    std::vector<bool> cancelled;
    cache().getFileFullScreenWithFileMeta(photo, [&](const ui::Image& image) { cancelled.push_back(image.isNull()); });
    cache().getFileFullScreenWithFileMeta(std::make_shared<ImageFileModel>(*photo),
                                          [&](const ui::Image& image) { cancelled.push_back(image.isNull()); });
    WAIT_UNTIL(world.service.faults().stalledCount() == 1);
    cache().cancelFullScreenRequest(*photo);
    WAIT_UNTIL(cancelled.size() == 2);
    EXPECT_EQ(cancelled, (std::vector<bool>{true, true}));
    EXPECT_EQ(cache().pendingImageRequestCount(), 0u);
    world.service.faults().resumeStalled();

    std::optional<ui::Image> later;
    cache().getFileFullScreenWithFileMeta(photo, [&](const ui::Image& image) { later = image; });
    WAIT_UNTIL(later.has_value());
    EXPECT_FALSE(later->isNull());
    EXPECT_TRUE(QFileInfo::exists(full));
    const auto sent = world.service.journal().entries(ThumbnailPath).back();
    EXPECT_EQ(queryValue(sent, "use"), "1");
    const int side = ImageThumbOperation::fullScreenSidePixels();
    EXPECT_EQ(queryValue(sent, "size"), QStringLiteral("c%1_u%1").arg(std::min(side, 1600)));
}

TEST_F(CacheTest, CancellingFullScreenRequestsLeavesThumbnails)
{
    CacheManager::createCacheFolder();
    const auto photo = cloudPhoto("d.jpg", Qt::yellow);
    world.service.faults().add({.path = ThumbnailPath, .times = 2, .stallAt = 0});
    std::optional<ui::Image> thumb;
    std::optional<ui::Image> full;
    cache().getFileThumbImageWithFileMeta(photo, 40, 40, photo->localThumbPath(), false,
                                          [&](const ui::Image& image) { thumb = image; });
    cache().getFileFullScreenWithFileMeta(photo, [&](const ui::Image& image) { full = image; });
    WAIT_UNTIL(world.service.faults().stalledCount() == 2);
    cache().cancelFullScreenRequest(*photo);
    cache().cancelFullScreenRequest();
    WAIT_UNTIL(full.has_value());
    EXPECT_TRUE(full->isNull());
    EXPECT_FALSE(thumb.has_value());
    world.service.faults().resumeStalled();
    WAIT_UNTIL(thumb.has_value());
    EXPECT_FALSE(thumb->isNull());
}

TEST_F(CacheTest, AFullScreenImageOfACachedFileIsScaledOnTheDevice)
{
    const int side = ImageThumbOperation::fullScreenSidePixels();
    EXPECT_EQ(side, 1334); // a phone of 375 × 667 points at scale 2
    struct Case {
        QSize source;
        QSize fitted;
    };
    for (const Case& c :
         {Case{{800, 600}, {800, 600}}, Case{{3264, 2448}, {1334, 1001}}, Case{{1000, 4000}, {334, 1334}}}) {
        EXPECT_EQ(ImageThumbOperation::fitImage(QImage(c.source, QImage::Format_RGB32), side, side).size(), c.fitted);
    }

    CacheManager::createCacheFolder();
    auto photo = std::make_shared<ImageFileModel>();
    photo->fid = 5;
    photo->serverFullPath = "/photos/big.jpg";
    photo->fileMd5 = "0123456789abcdef0123456789abcdef";
    QImage big(3264, 2448, QImage::Format_RGB32);
    big.fill(Qt::magenta);
    ASSERT_TRUE(big.save(*photo->localFullPath(), "JPEG"));
    ASSERT_TRUE(photo->downloaded());
    std::optional<ui::Image> full;
    cache().getFileFullScreenWithFileMeta(photo, [&](const ui::Image& image) { full = image; });
    WAIT_UNTIL(full.has_value());
    EXPECT_EQ(full->pixels().size(), QSize(1334, 1001));
    EXPECT_EQ(QImage(*photo->localFullScreenPath()).size(), QSize(1334, 1001));
    EXPECT_EQ(thumbnailRequests(), 0u);
}

TEST_F(CacheTest, FilesThatCannotBeStoredOnAFullDiskSaySoOnceAndAFullScreenImageStillShows)
{
    // Each case puts its store's folder on the disk and gives the store's own operation, which is run once the
    // disk is full and gives the file that it could not write.
    using Prepared = std::function<QString()>;
    const auto fullScreenImage = [this](const QString& disk) {
        // The user's cache folder, with the cached photo in it, is on the disk.
        const QString folder = *CacheFileMetaModel::cachePath();
        QDir(folder).removeRecursively();
        EXPECT_TRUE(QFile::link(disk, folder));
        auto photo = std::make_shared<ImageFileModel>();
        photo->fid = 6;
        photo->serverFullPath = "/photos/wide.jpg";
        photo->fileMd5 = "00112233445566778899aabbccddeeff";
        QImage wide(2000, 1000, QImage::Format_RGB32);
        wide.fill(Qt::cyan);
        EXPECT_TRUE(wide.save(*photo->localFullPath(), "JPEG"));
        EXPECT_TRUE(photo->downloaded());
        return Prepared([this, photo] {
            std::optional<ui::Image> full;
            cache().getFileFullScreenWithFileMeta(photo, [&](const ui::Image& image) { full = image; });
            EXPECT_TRUE(testsupport::waitUntil([&] { return full.has_value(); })) << "no full-screen image";
            EXPECT_EQ(full.value_or(ui::Image()).pixels().size(), QSize(1334, 667))
                << "the image shows though it was not stored";
            EXPECT_EQ(thumbnailRequests(), 0u);
            return *photo->localFullScreenPath();
        });
    };
    const auto tableFormat = [](const QString& disk) {
        return Prepared([disk]() -> QString {
            ThumbnailTableCache table(disk + QStringLiteral("/ThumbnailTable"));
            ThumbnailTableFormat format;
            format.name = QStringLiteral("small");
            format.family = QStringLiteral("thumbs");
            table.setFormats({format});
            return disk + QStringLiteral("/ThumbnailTable/small.format");
        });
    };
    const auto hotList = [](const QString& disk) {
        // The feeds' stored lists are on the disk.
        const QString folder = CacheManager::publicStoragePath();
        QDir(folder).removeRecursively();
        EXPECT_TRUE(QFile::link(disk, folder));
        return Prepared([folder]() -> QString {
            CacheManager::saveHotListWith({video(QStringLiteral("1"))});
            return folder + QStringLiteral("/hotList.archiver");
        });
    };
    const std::vector<std::pair<const char*, std::function<Prepared(const QString&)>>> cases{
        {"a cached photo's full-screen image", fullScreenImage},
        {"a thumbnail table's format", tableFormat},
        {"the hot feed's stored list", hotList},
    };
    for (const auto& [name, prepare] : cases) {
        SCOPED_TRACE(name);
        testsupport::TemporaryFolder mountPoint;
        testsupport::SmallDisk disk(mountPoint.path(), 4);
        ASSERT_TRUE(disk.failure().isEmpty()) << "no small disk here: " << disk.failure().toStdString();
        CacheManager::createCacheFolder();
        const Prepared run = prepare(disk.view());
        ASSERT_TRUE(disk.fill());
        std::mutex mutex; // the full-screen image is made on the store's queue
        QStringList warnings;
        platform::setLogSink([&](platform::LogLevel level, const char*, const QString& message) {
            if (level >= platform::LogLevel::Warning) {
                std::lock_guard lock(mutex);
                warnings.append(message);
            }
        });
        const QString file = run();
        platform::setLogSink({});
        std::lock_guard lock(mutex);
        EXPECT_FALSE(QFileInfo::exists(file));
        ASSERT_EQ(warnings.size(), 1) << warnings.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(warnings[0].contains(QStringLiteral("could not be stored: cannot write %1: ").arg(file)))
            << warnings[0].toStdString();
        EXPECT_TRUE(warnings[0].endsWith(QString::fromLocal8Bit(std::strerror(ENOSPC)))) << warnings[0].toStdString();
        // The links to the disk, where a case made one.
        QFile::remove(*CacheFileMetaModel::cachePath());
        QFile::remove(CacheManager::publicStoragePath());
    }
}

TEST_F(CacheTest, TheVideoCacheKeepsItsFiftyNewestFiles)
{
    const QString folder = *VideoDownOperation::localVideoRootPath();
    for (int count : {50, 53}) {
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        const QDateTime base = QDateTime::currentDateTime().addDays(-1);
        for (int i = 0; i < count; ++i) {
            const QString path = QDir(folder).filePath(QStringLiteral("v%1.mp4").arg(i));
            writeBytes(path, 10);
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.setFileTime(base.addSecs(i), QFileDevice::FileModificationTime));
        }
        CacheManager::checkLocalVideo();
        const QStringList left = CacheManager::filesByModifiedDate(folder);
        ASSERT_EQ(left.size(), 50);
        EXPECT_EQ(left.front(), QStringLiteral("v%1.mp4").arg(count - 50));
    }
    EXPECT_TRUE(CacheManager::filesByModifiedDate(folder + "/missing").isEmpty());
}

TEST_F(CacheTest, PreDownloadsRunOnWifiOnly)
{
    world.service.faults().add({.path = "/theme/slow.mp4", .times = devservice::Fault::Always, .stallAt = 0});
    const std::string clip = clipBytes().toStdString();
    world.service.router().add(devservice::ServiceGroup::Storage, "GET", "/theme/(slow|quick).mp4",
                               [clip](const httplib::Request& request, httplib::Response& response) {
                                   devservice::replyBytes(request, response, clip, "video/mp4");
                               });
    const QString slow = world.service.url("/theme/slow.mp4");
    const QString quick = world.service.url("/theme/quick.mp4");

    cache().downVideoFromModel(video("v1"), false);
    cache().downVideoFromModel(video("v1"), false); // queued already
    EXPECT_EQ(cache().queuedDownloadCount(), 1u);
    cache().downVideoFromUrl(slow);
    EXPECT_EQ(cache().queuedDownloadCount(), 1u);
    WAIT_UNTIL(world.service.faults().stalledCount() == 1);

    // Leaving Wi-Fi cancels what is queued; off Wi-Fi nothing is queued.
    platform::Reachability::shared().setOverride(platform::NetworkStatus::ViaCellular);
    platform::NotificationCenter::defaultCenter().post(ZQNetworkWifiSwitch);
    EXPECT_EQ(cache().queuedDownloadCount(), 0u);
    cache().downVideoFromUrl(quick);
    cache().downVideoFromModel(video("v2"), true);
    EXPECT_EQ(cache().queuedDownloadCount(), 0u);

    platform::Reachability::shared().setOverride(platform::NetworkStatus::ViaWiFi);
    cache().downVideoFromUrl(quick);
    const QString done = *CacheManager::localUrlCachePath(quick);
    WAIT_UNTIL(QFileInfo(done).size() == static_cast<qint64>(clip.size()));
    WAIT_UNTIL(cache().queuedDownloadCount() == 0);
    world.service.faults().clear();
    world.service.faults().resumeStalled();
}

TEST_F(CacheTest, TheCacheSizeCountsVideosAndWebImagesAndClearingKeepsTheRest)
{
    cache().clearLocalCache();
    EXPECT_EQ(cache().localCacheSize(), 0.0f);
    const auto kept = video("v9");
    writeBytes(*CacheManager::localVideoCachePath(*kept), 2 * 1024 * 1024);
    writeBytes(*VideoDownOperation::localVideoRootPath() + "/other.mp4", 1024 * 1024);
    writeBytes(platform::Sandbox::current().caches() + "/ImageCache/abc", 1024 * 1024);
    const QString theme = *CacheManager::localUrlCachePath("http://127.0.0.1/t.mp4");
    writeBytes(theme, 100);
    CacheManager::saveHotListWith({kept});
    EXPECT_FLOAT_EQ(cache().localCacheSize(), 4.0f);

    cache().deleteLocalCacheVideo(*kept);
    EXPECT_FALSE(QFileInfo::exists(*CacheManager::localVideoCachePath(*kept)));
    EXPECT_FLOAT_EQ(cache().localCacheSize(), 2.0f);

    // Clearing may come from a background queue.
    platform::globalQueue().sync([&] { cache().clearLocalCache(); });
    EXPECT_EQ(cache().localCacheSize(), 0.0f);
    EXPECT_TRUE(QFileInfo::exists(theme));
    EXPECT_TRUE(CacheManager::getHotList().has_value());
}

TEST_F(CacheTest, TheAccountMakesTheUsersFoldersThroughTheStore)
{
    CacheManager::installAccountHooks();
    JXAccountManage::hooks().createUserCacheFolders();
    EXPECT_TRUE(QFileInfo(*CacheFileMetaModel::cachePath()).isDir());
    EXPECT_EQ(JXAccountManage::hooks().avatarCachePath(), *CacheManager::userDateStoragePath() + "/AvatarCache");
    EXPECT_TRUE(QFileInfo(JXAccountManage::hooks().avatarCachePath()).isDir());
    JXAccountManage::hooks() = {};
}
