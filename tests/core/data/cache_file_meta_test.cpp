#include "data_fixture.h"

#include "core/data/cache_file_meta_model.h"
#include "core/data/image_file_model.h"
#include "core/data/share_cache_file_meta_model.h"
#include "core/data/trans_file_model.h"

#include "platform/device/device_profile.h"
#include "platform/runtime/clock.h"
#include "platform/storage/bundle.h"

#include <QFile>
#include <QRegularExpression>

using namespace datatest;
using namespace std::chrono_literals;

namespace {

class CachePaths : public DataTest {
protected:
    static CacheFileMetaModel record(const QString& hash, const QString& name)
    {
        CacheFileMetaModel model;
        model.setBlockListMd5(hash);
        model.setFileName(name);
        model.serverFullPath = QStringLiteral("/apps/") + name;
        return model;
    }

    QString cache() const { return documents() + QLatin1Char('/') + userIdOf(QStringLiteral("U")) + "/Cache"; }

    static void touch(const QString& path)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
};

} // namespace

TEST_F(CachePaths, NamesFollowTheHashInTheUserAndThumbnailFolders)
{
    login(QStringLiteral("U"));
    const CacheFileMetaModel model = record(QStringLiteral("abc"), QStringLiteral("x.JPG"));
    EXPECT_EQ(model.localFullPath(), cache() + "/abc.JPG");
    EXPECT_EQ(model.localFullScreenPath(), cache() + "/abc_th2");
    EXPECT_EQ(model.localThumbPath(), documents() + "/ThumbCache/abc_th1");
    EXPECT_EQ(model.relativelyFullPath(), QStringLiteral("abc.JPG"));
    EXPECT_EQ(record(QStringLiteral("abc"), QStringLiteral("x")).relativelyFullPath(), QStringLiteral("abc."));
    EXPECT_EQ(TransFileModel::transFileCacheRootPath(), cache());
    EXPECT_EQ(CacheFileMetaModel::thumbnailFullPath(QString()), std::nullopt);

    EXPECT_FALSE(model.downloaded());
    touch(cache() + "/abc.JPG");
    EXPECT_TRUE(model.downloaded());

    DBHandler::resetDB();
    EXPECT_EQ(model.localFullPath(), std::nullopt);
    EXPECT_EQ(model.previewPath(), std::nullopt);
    EXPECT_EQ(model.localFullScreenPath(), std::nullopt);
    EXPECT_EQ(model.localZipRootFolderPath(), std::nullopt);
    EXPECT_FALSE(model.downloaded());
    EXPECT_EQ(model.localThumbPath(), documents() + "/ThumbCache/abc_th1");
}

TEST_F(CachePaths, UnusableHashesNameNoPathOutsideTheCacheFolders)
{
    login(QStringLiteral("U"));
    platform::ManualClock clock;
    const QRegularExpression throwAway(QRegularExpression::escape(platform::Sandbox::current().temporary()) +
                                       "/\\d{17}$");
    for (const QString& hash :
         QStringList{QString(), QStringLiteral("../../x"), QStringLiteral(".."), QStringLiteral("."),
                     QStringLiteral("a/b"), QString(QStringLiteral("a") + QChar(0))}) {
        SCOPED_TRACE(hash.toStdString());
        const CacheFileMetaModel model = record(hash, QStringLiteral("x.jpg"));
        EXPECT_TRUE(throwAway.match(*model.localFullPath()).hasMatch()) << model.localFullPath()->toStdString();
        EXPECT_TRUE(throwAway.match(model.localThumbPath()).hasMatch());
        EXPECT_TRUE(throwAway.match(*model.localFullScreenPath()).hasMatch());
        EXPECT_TRUE(throwAway.match(model.relativelyFullPath()).hasMatch());
        EXPECT_EQ(model.previewPath(), std::nullopt);
        EXPECT_EQ(model.localZipRootFolderPath(), std::nullopt);
        EXPECT_EQ(CacheFileMetaModel::thumbnailFullPath(hash), std::nullopt);
        EXPECT_FALSE(model.downloaded());
        EXPECT_TRUE(model.transcodeBlockListMd5().endsWith(QStringLiteral("_ts")));
    }
    const QString before = record({}, {}).localThumbPath();
    clock.setWallTime(clock.wallNow() + 1ms);
    EXPECT_NE(record({}, {}).localThumbPath(), before);

    // An extension that climbs counts as none; the name stays in the cache folder.
    EXPECT_EQ(record(QStringLiteral("abc"), QStringLiteral("a.b/../../x")).localFullPath(), cache() + "/abc.");
}

TEST_F(CachePaths, TranscodedCopies)
{
    login(QStringLiteral("U"));
    CacheFileMetaModel video = record(QStringLiteral("abc_ts"), QStringLiteral("v.mp4"));
    EXPECT_EQ(video.transcodeBlockListMd5(), QStringLiteral("abc_ts"));
    EXPECT_EQ(video.nonTranscodeBlockListMd5(), QStringLiteral("abc"));
    EXPECT_TRUE(video.isTranscodeBlockListMd5());
    video.setBlockListMd5(QStringLiteral("abc"));
    EXPECT_EQ(video.transcodeBlockListMd5(), QStringLiteral("abc_ts"));
    EXPECT_EQ(video.nonTranscodeBlockListMd5(), QStringLiteral("abc"));
    EXPECT_FALSE(video.isTranscodeBlockListMd5());

    touch(cache() + "/abc_ts/abc_ts.m3u8");
    video.fileCategory = 3;
    EXPECT_FALSE(video.isTranscodeFileExist()) << "only a video has a transcoded copy";
    video.fileCategory = 1;
    EXPECT_TRUE(video.isTranscodeFileExist());
    EXPECT_TRUE(video.isDownloadFileExist());
    EXPECT_EQ(video.localTranscodeFilePath(), cache() + "/abc_ts/abc_ts.m3u8");
    EXPECT_FALSE(video.isFileAsyncTranscode());
    touch(cache() + "/abc_ts/segments/0.ts");
    EXPECT_TRUE(video.isFileAsyncTranscode());
}

TEST_F(CachePaths, PathKindsIgnoreCaseOnBothSides)
{
    const auto text = [](const char* key) { return platform::Bundle::main().localizedString(QLatin1String(key)); };
    CacheFileMetaModel model;
    model.serverFullPath = text("AutoBackup_xFromIphone");
    ASSERT_FALSE(model.serverFullPath.isEmpty());
    EXPECT_TRUE(model.isFromIPhone());
    EXPECT_TRUE(model.isFromPath());
    EXPECT_FALSE(model.isFromIPad());
    platform::DeviceProfile::setCurrent(platform::DeviceProfile::transient(platform::DeviceIdiom::Pad));
    EXPECT_FALSE(model.isFromPath());
    model.serverFullPath = text("Folder_From_PC").toUpper();
    EXPECT_TRUE(model.isFromPC());
    model.serverFullPath = text("My_Photo_Path") + QStringLiteral("/x");
    EXPECT_FALSE(model.isPhotoPath());

    model.serverFullPath = QStringLiteral("/APPS");
    EXPECT_TRUE(model.isAppsPath());
    EXPECT_FALSE(model.isAppsFile());
    model.serverFullPath = QStringLiteral("/Apps/x");
    EXPECT_TRUE(model.isAppsFile());
    EXPECT_FALSE(model.isAppsPath());

    for (const auto& [category, folder, description] : std::vector<std::tuple<int, bool, const char*>>{
             {0, true, "Other"}, {900, true, "Other"}, {1, false, "Video"}, {3, false, "Image"}, {6, false, "Other"}}) {
        model.fileCategory = category;
        EXPECT_EQ(model.shouldShowAsFolderFile(), folder) << category;
        EXPECT_EQ(model.fileCategoryDescription(), QLatin1String(description)) << category;
    }
}

TEST(CacheRecords, CopiesGoThroughAccessorsAndKeepTheirOwnExtras)
{
    ImageFileModel photo;
    photo.serverFullPath = QStringLiteral("/apps/album/p.jpg");
    photo.fileMd5 = QStringLiteral("abc");
    photo.fid = 4398046511104ULL;

    DownloadableCacheModel downloadable;
    downloadable.downloadLink = QStringLiteral("kept");
    downloadable.constructWithCacheMeta(photo);
    EXPECT_EQ(downloadable.blockListMd5(), QStringLiteral("abc"));
    EXPECT_EQ(downloadable.fileName(), QStringLiteral("p.jpg"));
    EXPECT_EQ(downloadable.fid, photo.fid);
    EXPECT_EQ(downloadable.downloadLink, QStringLiteral("kept"));

    DownloadableCacheModel other;
    other.constructWithCacheMeta(downloadable);
    EXPECT_EQ(other.downloadLink, QStringLiteral("kept"));
}

TEST(ShareRecords, SourcePathsByKind)
{
    const auto link = ShareCacheFileMetaModel::initWithURL(
        QStringLiteral("http://127.0.0.1/s?shareid=12&uk=34&fsid=56&privateKey=k&path=%2Fa%20b"));
    EXPECT_EQ(link->getSharePath(), QStringLiteral("/shareid=12&uk=34&fid=56&privateKey=k"));
    EXPECT_EQ(link->downloadSourceUrl, QStringLiteral("/shareid=12&uk=34&fid=56&privateKey=k"));
    EXPECT_EQ(link->serverFullPath, QStringLiteral("/a b"));
    EXPECT_TRUE(link->isOnlineShareLinkTransType());
    EXPECT_EQ(link->shareModelType(), ShareCacheFileMetaModel::ShareType::Link);
    EXPECT_TRUE(link->isDownloadTransType());

    const auto bare = ShareCacheFileMetaModel::initWithURL(QStringLiteral("http://127.0.0.1/s?shareid=12&path=%2F"));
    EXPECT_EQ(bare->getSharePath(), QStringLiteral("/shareid=12&uk=")) << "an absent uk is empty, not \"(null)\"";
    EXPECT_TRUE(bare->serverFullPath.isEmpty());
    for (const auto& [query, path] : std::vector<std::pair<const char*, const char*>>{
             {"path=/a%+1", "/a% 1"}, {"path=/a% f", "/a% f"}, {"path=%2Fa+b%C3%A9", "/a bé"}}) {
        EXPECT_EQ(ShareCacheFileMetaModel::initWithURL(QStringLiteral("http://127.0.0.1/s?") + QLatin1String(query))
                      ->serverFullPath,
                  QString::fromUtf8(path))
            << query << ": only two hex digits make an escape";
    }

    ShareCacheFileMetaModel message;
    message.msg_id = QStringLiteral("m");
    message.shareUK = QStringLiteral("u");
    message.toUK = QStringLiteral("t");
    message.fid = 7;
    EXPECT_EQ(message.getSharePath(), QStringLiteral("/msgid=m&uk=u&to_uk=t"));
    EXPECT_EQ(message.shareKey(), QVariant(QStringLiteral("m7")));
    message.gid = QStringLiteral("g");
    EXPECT_EQ(message.getSharePath(), QStringLiteral("/msgid=m&uk=u&groupid=g"));

    ShareDescriptionFileModel session;
    session.constructWithCacheMeta(message);
    EXPECT_EQ(session.msg_id, QStringLiteral("m"));
    session.sessionID = QStringLiteral("s");
    session.objectID = QStringLiteral("o");
    session.isReceiveFile = 1;
    EXPECT_EQ(session.getSharePath(), QStringLiteral("/sessionid=s&objectid=o&uk=u&fid=7&isreceive=1"));

    ShareCacheFileMetaModel none;
    none.fid = 9;
    EXPECT_EQ(none.getSharePath(), std::nullopt);
    EXPECT_FALSE(none.isDownloadTransType());
    EXPECT_EQ(none.shareKey().toULongLong(), 9u);
}
