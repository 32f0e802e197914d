#include "platform/device/photo_library.h"

#include "platform/runtime/clock.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/log.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/registry.h"

#include "support/sandbox.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTransform>

#include <gtest/gtest.h>

using namespace platform;
using namespace std::chrono_literals;

namespace {

const QColor kTop(220, 30, 30);
const QColor kBottom(30, 30, 220);

/// An upright picture, red above and blue below, so that a wrong turn shows.
QImage uprightPicture(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(kBottom);
    for (int y = 0; y < size.height() / 2; ++y) {
        for (int x = 0; x < size.width(); ++x) {
            image.setPixelColor(x, y, kTop);
        }
    }
    return image;
}

/// The pixels a camera held that way stores, so that the orientation turns them upright.
QImage stored(const QImage& upright, ExifOrientation orientation)
{
    switch (orientation) {
    case ExifOrientation::Right:
        return upright.transformed(QTransform().rotate(-90));
    case ExifOrientation::Left:
        return upright.transformed(QTransform().rotate(90));
    case ExifOrientation::Down:
        return upright.transformed(QTransform().rotate(180));
    default:
        return upright;
    }
}

bool near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 &&
           std::abs(a.blue() - b.blue()) < 40;
}

const QDateTime kTaken(QDate(2014, 5, 3), QTime(10, 20, 30));

class PhotoLibraryTest : public ::testing::Test {
protected:
    QString writeFile(const QString& relative, const QByteArray& bytes)
    {
        const QString path = folder.file(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    QString addPhoto(const QString& relative, QSize uprightSize, std::optional<QDateTime> date = kTaken,
                     ExifOrientation orientation = ExifOrientation::Up)
    {
        return writeFile(
            relative, encodeJpeg(stored(uprightPicture(uprightSize), orientation), PhotoMetadata{date, orientation}));
    }

    Asset only(PhotoLibrary& library, const QString& relative)
    {
        auto all = library.findAssets(savedPhotos(library));
        EXPECT_TRUE(all);
        for (const Asset& asset : all.value()) {
            if (asset.relativePath == relative) {
                return asset;
            }
        }
        ADD_FAILURE() << "no asset " << relative.toStdString();
        return {};
    }

    AssetGroup savedPhotos(PhotoLibrary& library)
    {
        auto groups = library.findGroups(AssetGroupType::SavedPhotos);
        EXPECT_TRUE(groups && groups->size() == 1);
        return groups->front();
    }

    Registry registry;
    testsupport::TemporaryFolder folder;
};

} // namespace

TEST_F(PhotoLibraryTest, SubFoldersAreAlbumsAndOnlyPicturesAreAssets)
{
    addPhoto(QStringLiteral("root.jpg"), QSize(40, 30));
    addPhoto(QStringLiteral("Holidays/beach.jpg"), QSize(40, 30));
    addPhoto(QStringLiteral("Holidays/2014/deep.jpg"), QSize(40, 30));
    addPhoto(QStringLiteral("Family/no-extension"), QSize(40, 30));
    QImage png = uprightPicture(QSize(20, 20));
    png.save(folder.file(QStringLiteral("Family/drawing.png")));
    writeFile(QStringLiteral("notes.txt"), "shopping list");
    writeFile(QStringLiteral("Family/fake.jpg"), "this is no picture at all");
    writeFile(QStringLiteral("Family/header-only.jpg"), QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(20, 'x'));
    writeFile(QStringLiteral("empty.jpg"), QByteArray());
    addPhoto(QStringLiteral(".hidden/secret.jpg"), QSize(40, 30));

    PhotoLibrary library(folder.path());
    auto groups = library.findGroups(AssetGroupType::All);
    ASSERT_TRUE(groups);
    ASSERT_EQ(groups->size(), 3u);
    EXPECT_EQ((*groups)[0].type, AssetGroupType::SavedPhotos);
    EXPECT_EQ((*groups)[0].count, 5);
    EXPECT_EQ((*groups)[1].name, QStringLiteral("Family"));
    EXPECT_EQ((*groups)[1].count, 2);
    EXPECT_EQ((*groups)[2].name, QStringLiteral("Holidays"));
    EXPECT_EQ((*groups)[2].count, 2);

    auto family = library.findAssets((*groups)[1]);
    ASSERT_TRUE(family);
    QStringList names;
    for (const Asset& asset : family.value()) {
        names << asset.fileName + QLatin1Char(':') + asset.extension + QLatin1Char(':') + asset.typeIdentifier;
    }
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("drawing.png:PNG:public.png"),
                                  QStringLiteral("no-extension:JPG:public.jpeg")}));

    auto albumsOnly = library.findGroups(AssetGroupType::Album);
    ASSERT_TRUE(albumsOnly);
    EXPECT_EQ(albumsOnly->size(), 2u);
}

TEST_F(PhotoLibraryTest, EveryListedFormatShowsAndAnUnreadablePictureIsSkippedWithOneLine)
{
    for (const char* format : {"png", "bmp", "webp", "tiff"}) {
        const QString name = QStringLiteral("Formats/picture.") + QString::fromLatin1(format);
        QDir().mkpath(folder.file(QStringLiteral("Formats")));
        ASSERT_TRUE(uprightPicture(QSize(24, 16)).save(folder.file(name), format)) << format;
    }
    addPhoto(QStringLiteral("Formats/picture.jpg"), QSize(24, 16));
    // Qt writes no GIF; this is the smallest one there is, one pixel.
    writeFile(QStringLiteral("Formats/picture.gif"),
              QByteArray("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00!\xf9\x04\x01\x00\x00\x00"
                         "\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;",
                         42));
    writeFile(QStringLiteral("Broken/fake.webp"), "this is no picture at all");
    writeFile(QStringLiteral("Broken/header-only.jpg"), QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(20, 'x'));
    writeFile(QStringLiteral("Broken/notes.txt"), "shopping list");

    QStringList logged;
    setLogSink([&logged](LogLevel, const char*, const QString& message) { logged << message; });
    PhotoLibrary library(folder.path());
    auto groups = library.findGroups(AssetGroupType::Album);
    auto again = library.findGroups(AssetGroupType::Album);
    setLogSink({});
    ASSERT_TRUE(groups);
    ASSERT_EQ(groups->size(), 1u);
    EXPECT_EQ(groups->front().name, QStringLiteral("Formats"));
    auto formats = library.findAssets(groups->front());
    ASSERT_TRUE(formats);
    QStringList kinds;
    for (const Asset& asset : formats.value()) {
        kinds << asset.typeIdentifier;
    }
    kinds.sort();
    EXPECT_EQ(kinds, (QStringList{"com.compuserve.gif", "com.microsoft.bmp", "org.webmproject.webp", "public.jpeg",
                                  "public.png", "public.tiff"}));

    const QStringList skipped = logged.filter(QStringLiteral("skipped"));
    ASSERT_EQ(skipped.size(), 2) << logged.join('\n').toStdString();
    EXPECT_TRUE(skipped.filter(QStringLiteral("Broken/fake.webp")).size() == 1);
    EXPECT_TRUE(skipped.filter(QStringLiteral("Broken/header-only.jpg")).size() == 1);
}

TEST_F(PhotoLibraryTest, DatesAndOrientationComeFromExifElseFromTheFile)
{
    addPhoto(QStringLiteral("turned.jpg"), QSize(60, 40), kTaken, ExifOrientation::Right);
    addPhoto(QStringLiteral("undated.jpg"), QSize(60, 40), std::nullopt);
    PhotoLibrary library(folder.path());

    const Asset turned = only(library, QStringLiteral("turned.jpg"));
    EXPECT_EQ(turned.date, kTaken);
    EXPECT_EQ(turned.orientation, ExifOrientation::Right);
    EXPECT_EQ(turned.pixelSize, QSize(40, 60));
    EXPECT_EQ(turned.uprightSize(), QSize(60, 40));

    const Asset undated = only(library, QStringLiteral("undated.jpg"));
    EXPECT_EQ(undated.orientation, ExifOrientation::Up);
    EXPECT_EQ(undated.date, QFileInfo(undated.path).lastModified());

    auto ordered = library.findAssets(savedPhotos(library));
    ASSERT_TRUE(ordered);
    ASSERT_EQ(ordered->size(), 2u);
    EXPECT_EQ(ordered->front().fileName, QStringLiteral("turned.jpg")) << "oldest first";
}

TEST_F(PhotoLibraryTest, ThumbnailsAreSquareAndFullScreenImagesUpright)
{
    struct Case {
        const char* name;
        QSize upright;
        ExifOrientation orientation;
        QSize bounds;
        QSize expectedFullScreen;
    };
    const Case cases[] = {
        {"large.jpg", QSize(4000, 3000), ExifOrientation::Up, QSize(750, 1334), QSize(750, 563)},
        {"right.jpg", QSize(300, 200), ExifOrientation::Right, QSize(750, 1334), QSize(300, 200)},
        {"left.jpg", QSize(900, 1600), ExifOrientation::Left, QSize(750, 1334), QSize(750, 1333)},
        {"down.jpg", QSize(200, 100), ExifOrientation::Down, QSize(100, 100), QSize(100, 50)},
        {"tiny.jpg", QSize(8, 6), ExifOrientation::Up, QSize(750, 1334), QSize(8, 6)},
    };
    for (const Case& c : cases) {
        addPhoto(QString::fromLatin1(c.name), c.upright, kTaken, c.orientation);
    }
    PhotoLibrary library(folder.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Asset asset = only(library, QString::fromLatin1(c.name));
        auto thumbnail = library.makeThumbnail(asset);
        ASSERT_TRUE(thumbnail);
        EXPECT_EQ(thumbnail->size(), QSize(PhotoLibrary::kThumbnailSide, PhotoLibrary::kThumbnailSide));
        EXPECT_TRUE(near(thumbnail->pixelColor(thumbnail->width() / 2, 2), kTop));

        auto full = library.makeFullScreenImage(asset, c.bounds);
        ASSERT_TRUE(full);
        EXPECT_NEAR(full->width(), c.expectedFullScreen.width(), 1);
        EXPECT_NEAR(full->height(), c.expectedFullScreen.height(), 1);
        EXPECT_TRUE(near(full->pixelColor(full->width() / 2, 1), kTop)) << "upright";
        EXPECT_TRUE(near(full->pixelColor(full->width() / 2, full->height() - 2), kBottom));
    }
}

TEST_F(PhotoLibraryTest, BrokenPicturesFailCleanly)
{
    const QString path = addPhoto(QStringLiteral("broken.jpg"), QSize(400, 300));
    PhotoLibrary library(folder.path());
    const Asset asset = only(library, QStringLiteral("broken.jpg"));

    // Keep the headers, scramble everything after them.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    for (qsizetype i = bytes.size() / 3; i < bytes.size(); ++i) {
        bytes[i] = char(0xFF);
    }
    file.seek(0);
    file.write(bytes);
    file.close();

    auto thumbnail = library.makeThumbnail(asset);
    if (thumbnail) {
        EXPECT_EQ(thumbnail->size(), QSize(PhotoLibrary::kThumbnailSide, PhotoLibrary::kThumbnailSide));
    } else {
        EXPECT_EQ(thumbnail.error().code, static_cast<int>(PhotoLibraryError::DataUnavailable));
    }

    QFile::remove(path);
    auto gone = library.makeFullScreenImage(asset, QSize(100, 100));
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().domain, QString::fromLatin1(kPhotoLibraryErrorDomain));
    EXPECT_FALSE(library.readBytes(asset, 0, 10));
}

TEST_F(PhotoLibraryTest, RangedReadsReturnTheOriginalBytes)
{
    const QString path = addPhoto(QStringLiteral("photo.jpg"), QSize(300, 200));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray original = file.readAll();
    PhotoLibrary library(folder.path());
    const Asset asset = only(library, QStringLiteral("photo.jpg"));
    EXPECT_EQ(asset.byteSize, original.size());

    struct Case {
        qint64 offset;
        qint64 length;
        QByteArray expected;
    };
    const qint64 size = original.size();
    const Case cases[] = {
        {0, size, original},      {10, 100, original.mid(10, 100)}, {size - 5, 100, original.right(5)},
        {size, 10, QByteArray()}, {size + 100, 10, QByteArray()},
    };
    for (const Case& c : cases) {
        auto bytes = library.readBytes(asset, c.offset, c.length);
        ASSERT_TRUE(bytes) << c.offset;
        EXPECT_EQ(bytes.value(), c.expected) << c.offset;
        QByteArray buffer(static_cast<qsizetype>(c.length), '\xee');
        auto count = library.readBytes(asset, c.offset, c.length, buffer.data());
        ASSERT_TRUE(count) << c.offset;
        EXPECT_EQ(buffer.left(count.value()), c.expected) << c.offset;
    }
    EXPECT_FALSE(library.readBytes(asset, -1, 10));
    char spare[10];
    EXPECT_FALSE(library.readBytes(asset, -1, 10, spare));
}

TEST_F(PhotoLibraryTest, UrlsAreStableAcrossLibrariesAndMissingAssetsAreNothing)
{
    addPhoto(QStringLiteral("Holidays/beach.jpg"), QSize(40, 30));
    QString url;
    {
        PhotoLibrary first(folder.path());
        url = only(first, QStringLiteral("Holidays/beach.jpg")).url;
    }
    EXPECT_TRUE(url.startsWith(QStringLiteral("assets-library://asset/asset.JPG?id="))) << url.toStdString();
    EXPECT_TRUE(url.endsWith(QStringLiteral("&ext=JPG")));

    PhotoLibrary second(folder.path());
    auto found = second.findAsset(url);
    ASSERT_TRUE(found);
    ASSERT_TRUE(found->has_value());
    EXPECT_EQ((*found)->relativePath, QStringLiteral("Holidays/beach.jpg"));

    for (const QString& missing : {url.replace(url.indexOf(QStringLiteral("id=")) + 3, 4, QStringLiteral("0000")),
                                   QStringLiteral("assets-library://asset/asset.JPG?id=../../etc/passwd&ext=JPG"),
                                   QStringLiteral("garbage"), QString()}) {
        auto none = second.findAsset(missing);
        ASSERT_TRUE(none) << missing.toStdString();
        EXPECT_FALSE(none->has_value()) << missing.toStdString();
    }
}

TEST_F(PhotoLibraryTest, RefusedAccessAnswersWithTheLibrarysErrors)
{
    addPhoto(QStringLiteral("a.jpg"), QSize(40, 30));
    PhotoLibrary library(folder.path());
    const Asset asset = only(library, QStringLiteral("a.jpg"));

    struct Case {
        PhotoAuthorization status;
        int code;
    };
    for (const Case& c : {Case{PhotoAuthorization::Denied, -3311}, Case{PhotoAuthorization::Restricted, -3312}}) {
        library.setAuthorization(c.status);
        EXPECT_EQ(library.findGroups(AssetGroupType::All).error().code, c.code);
        EXPECT_EQ(library.findAsset(asset.url).error().code, c.code);
        EXPECT_EQ(library.makeThumbnail(asset).error().code, c.code);
        EXPECT_EQ(library.readBytes(asset, 0, 1).error().code, c.code);
        EXPECT_EQ(library.writeImage(uprightPicture(QSize(4, 4)), ExifOrientation::Up).error().code, c.code);

        std::optional<Error> asyncError;
        auto pending = library.groups(AssetGroupType::All, [&](auto result) { asyncError = result.error(); });
        WAIT_UNTIL(asyncError.has_value());
        EXPECT_EQ(asyncError->code, c.code);
        EXPECT_EQ(asyncError->domain, QString::fromLatin1(kPhotoLibraryErrorDomain));
    }
    library.setAuthorization(PhotoAuthorization::Authorized);
    EXPECT_TRUE(library.findGroups(AssetGroupType::All));
}

TEST_F(PhotoLibraryTest, SavingAddsToTheAppsAlbumAndNeverOverwrites)
{
    ManualClock manual(std::chrono::system_clock::from_time_t(1420070400)); // a fixed moment names the file
    PhotoLibrary library(folder.path());
    auto first = library.writeImage(uprightPicture(QSize(30, 20)), ExifOrientation::Right);
    ASSERT_TRUE(first) << first.error().message.toStdString();
    EXPECT_EQ(QFileInfo(first->path).dir().dirName(), QString::fromLatin1(PhotoLibrary::kSavedAlbumName));
    EXPECT_EQ(first->orientation, ExifOrientation::Right);
    EXPECT_EQ(first->pixelSize, QSize(30, 20));

    // A picture of the same name that is already there stays as it was.
    QFile existing(first->path);
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    const QByteArray before = existing.readAll();
    existing.close();
    auto second = library.writeImage(uprightPicture(QSize(50, 50)), ExifOrientation::Up);
    ASSERT_TRUE(second);
    EXPECT_NE(second->path, first->path);
    EXPECT_NE(second->url, first->url);
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), before);

    auto found = library.findAsset(second->url);
    ASSERT_TRUE(found && found->has_value());
    EXPECT_EQ((*found)->pixelSize, QSize(50, 50));
    const QStringList files = QDir(QFileInfo(first->path).absolutePath()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(files.size(), 2) << "no temporary file is left behind";

    EXPECT_EQ(library.writeImage(QImage(), ExifOrientation::Up).error().code,
              static_cast<int>(PhotoLibraryError::WriteInvalidData));
}

TEST_F(PhotoLibraryTest, ChangesAreAnnouncedOnceForABurst)
{
    PhotoLibrary library(folder.path());
    int changes = 0;
    auto observer = NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(kPhotoLibraryChangedNotification), [&](const Notification& n) {
            EXPECT_TRUE(isMainThread());
            EXPECT_EQ(n.sender, &library);
            ++changes;
        });
    for (int i = 0; i < 5; ++i) {
        addPhoto(QStringLiteral("new-%1.jpg").arg(i), QSize(20, 20));
    }
    WAIT_UNTIL(changes >= 1);
    EXPECT_FALSE(testsupport::waitUntil([&] { return changes > 1; }, 600ms));
    auto all = library.findAssets(savedPhotos(library));
    ASSERT_TRUE(all);
    EXPECT_EQ(all->size(), 5u);

    // A new album folder is watched too.
    addPhoto(QStringLiteral("Later/one.jpg"), QSize(20, 20));
    WAIT_UNTIL(changes >= 2);
    addPhoto(QStringLiteral("Later/two.jpg"), QSize(20, 20));
    WAIT_UNTIL(changes >= 3);
}

TEST_F(PhotoLibraryTest, AsynchronousRepliesComeOnTheMainQueueUnlessDropped)
{
    addPhoto(QStringLiteral("a.jpg"), QSize(400, 300));
    PhotoLibrary library(folder.path());
    const Asset asset = only(library, QStringLiteral("a.jpg"));

    std::optional<QImage> thumbnail;
    std::optional<std::optional<Asset>> found;
    bool onMain = false;
    auto thumbnailRequest = library.thumbnail(asset, [&](Result<QImage> r) {
        onMain = isMainThread();
        thumbnail = r.value();
    });
    auto lookup = library.assetForUrl(asset.url, [&](auto r) { found = r.value(); });
    bool droppedCalled = false;
    library.fullScreenImage(asset, QSize(100, 100), [&](auto) { droppedCalled = true; }).disconnect();

    WAIT_UNTIL(thumbnail.has_value() && found.has_value());
    EXPECT_TRUE(onMain);
    EXPECT_EQ(thumbnail->width(), PhotoLibrary::kThumbnailSide);
    ASSERT_TRUE(found->has_value());
    EXPECT_EQ((*found)->url, asset.url);

    std::optional<Asset> saved;
    auto save =
        library.saveImage(uprightPicture(QSize(10, 10)), ExifOrientation::Up, [&](auto r) { saved = r.value(); });
    WAIT_UNTIL(saved.has_value());
    EXPECT_TRUE(QFileInfo::exists(saved->path));
    testsupport::processEvents();
    EXPECT_FALSE(droppedCalled);
}
