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
#include <sqlite3.h>

#include <map>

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

    QString indexFile() const { return data.file(QStringLiteral("Photos/index.sqlite")); }

    /// Every step of a listing of the whole library.
    std::vector<PhotoListing> listing(PhotoLibrary& library)
    {
        std::vector<PhotoListing> steps;
        EXPECT_TRUE(library.listPictures(3, [&](const PhotoListing& step) { steps.push_back(step); }));
        return steps;
    }

    Registry registry;
    testsupport::TemporaryFolder folder;
    testsupport::TemporaryFolder data;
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

TEST_F(PhotoLibraryTest, AnUnreadablePictureIsReadOnceAndStaysSkippedAcrossLaunches)
{
    addPhoto(QStringLiteral("good.jpg"), QSize(60, 40));
    writeFile(QStringLiteral("Broken/fake.jpg"), "this is no picture at all");
    writeFile(QStringLiteral("notes.txt"), "shopping list");
    QStringList logged;
    setLogSink([&logged](LogLevel, const char*, const QString& message) { logged << message; });
    for (int launch = 0; launch < 2; ++launch) {
        PhotoLibrary library(folder.path(), indexFile());
        auto all = library.findAssets(savedPhotos(library));
        ASSERT_TRUE(all);
        ASSERT_EQ(all->size(), 1u) << launch;
        EXPECT_EQ(all->front().fileName, QStringLiteral("good.jpg"));
    }
    setLogSink({});
    EXPECT_EQ(logged.filter(QStringLiteral("skipped Broken/fake.jpg")).size(), 1) << "read once, then known";
}

TEST_F(PhotoLibraryTest, DatesAndOrientationComeFromExifElseFromTheFile)
{
    addPhoto(QStringLiteral("turned.jpg"), QSize(60, 40), kTaken, ExifOrientation::Right);
    addPhoto(QStringLiteral("undated.jpg"), QSize(60, 40), std::nullopt);
    {
        PhotoLibrary reading(folder.path(), indexFile());
        ASSERT_TRUE(reading.findGroups(AssetGroupType::All));
    }
    // What the index kept reads back as the files themselves do.
    PhotoLibrary library(folder.path(), indexFile());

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

TEST_F(PhotoLibraryTest, ALaunchReadsAgainOnlyTheFilesWhoseSizeOrModificationTimeChanged)
{
    // Two pictures of one byte size that differ in what they hold: the date and the turn in their EXIF.
    const QImage pixels = uprightPicture(QSize(60, 40));
    const QDateTime later = kTaken.addYears(1);
    const QByteArray before = encodeJpeg(pixels, PhotoMetadata{kTaken, ExifOrientation::Up});
    const QByteArray after = encodeJpeg(pixels, PhotoMetadata{later, ExifOrientation::Right});
    ASSERT_EQ(before.size(), after.size());
    const QString changed = writeFile(QStringLiteral("changed.jpg"), before);
    const QString kept = writeFile(QStringLiteral("Album/kept.jpg"), before);
    const QString removed = writeFile(QStringLiteral("removed.jpg"), before);
    {
        PhotoLibrary first(folder.path(), indexFile());
        ASSERT_EQ(first.findAssets(savedPhotos(first))->size(), 3u);
    }
    const QDateTime written = QFileInfo(kept).lastModified();
    for (const QString& path : {changed, kept}) {
        writeFile(QDir(folder.path()).relativeFilePath(path), after);
    }
    auto setTime = [](const QString& path, const QDateTime& time) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite) && file.setFileTime(time, QFileDevice::FileModificationTime));
    };
    setTime(changed, written.addSecs(5)); // changed under the same name and size
    setTime(kept, written);               // name, size and time as indexed: the index is believed, not the file
    QFile::remove(removed);
    writeFile(QStringLiteral("added.jpg"), after);

    PhotoLibrary second(folder.path(), indexFile());
    auto all = second.findAssets(savedPhotos(second));
    ASSERT_TRUE(all);
    std::map<QString, Asset> byName;
    for (const Asset& asset : all.value()) {
        byName[asset.fileName] = asset;
    }
    EXPECT_EQ(byName.size(), 3u);
    EXPECT_FALSE(byName.count(QStringLiteral("removed.jpg")));
    for (const char* read : {"changed.jpg", "added.jpg"}) {
        ASSERT_TRUE(byName.count(QString::fromLatin1(read))) << read;
        EXPECT_EQ(byName[QString::fromLatin1(read)].date, later) << read;
        EXPECT_EQ(byName[QString::fromLatin1(read)].orientation, ExifOrientation::Right) << read;
    }
    EXPECT_EQ(byName[QStringLiteral("kept.jpg")].date, kTaken);
    EXPECT_EQ(byName[QStringLiteral("kept.jpg")].orientation, ExifOrientation::Up);

    // A lookup by URL checks its file the same way.
    auto found = second.findAsset(byName[QStringLiteral("changed.jpg")].url);
    ASSERT_TRUE(found && found->has_value());
    EXPECT_EQ((*found)->orientation, ExifOrientation::Right);
}

TEST_F(PhotoLibraryTest, TheFirstStepIsTheNewestOfTheIndexThatStillMatchTheirFiles)
{
    for (int i = 0; i < 5; ++i) {
        addPhoto(QStringLiteral("p%1.jpg").arg(i), QSize(20, 20), kTaken.addDays(i));
    }
    auto names = [](const PhotoListing& step) {
        QStringList list;
        for (const Asset& asset : step.assets) {
            list << asset.fileName;
        }
        return list.join(QLatin1Char(' '));
    };
    {
        PhotoLibrary first(folder.path(), indexFile());
        const auto steps = listing(first);
        ASSERT_EQ(steps.size(), 2u) << "nothing indexed yet, then all: five files make no long read";
        EXPECT_TRUE(steps.front().assets.empty());
        EXPECT_FALSE(steps.front().complete);
        EXPECT_TRUE(steps.back().complete);
        EXPECT_EQ(names(steps.back()), QStringLiteral("p4.jpg p3.jpg p2.jpg p1.jpg p0.jpg"));
    }
    addPhoto(QStringLiteral("p4.jpg"), QSize(24, 24), kTaken.addDays(10));
    QFile file(folder.file(QStringLiteral("p4.jpg")));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite) &&
                file.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
    QFile::remove(folder.file(QStringLiteral("p3.jpg")));

    PhotoLibrary second(folder.path(), indexFile());
    const auto steps = listing(second);
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(names(steps.front()), QStringLiteral("p2.jpg")) << "the newest three indexed, less the changed and gone";
    EXPECT_EQ(names(steps.back()), QStringLiteral("p4.jpg p2.jpg p1.jpg p0.jpg"));
    EXPECT_EQ(steps.back().assets.front().pixelSize, QSize(24, 24));
}

TEST_F(PhotoLibraryTest, AFirstReadOfManyFilesTellsWhatItKnowsOnTheWay)
{
    constexpr int count = 600;
    for (int i = 0; i < count; ++i) {
        addPhoto(QStringLiteral("Many/%1.jpg").arg(i), QSize(8, 8), kTaken.addSecs(i));
    }
    PhotoLibrary library(folder.path(), indexFile());
    const auto steps = listing(library);
    ASSERT_GE(steps.size(), 4u);
    EXPECT_TRUE(steps.front().assets.empty() && steps.front().reading)
        << "an empty index: a first read, from its start";
    std::size_t known = 0;
    for (std::size_t i = 1; i + 1 < steps.size(); ++i) {
        EXPECT_TRUE(steps[i].reading && !steps[i].complete) << i;
        EXPECT_GE(steps[i].assets.size(), known) << i;
        known = steps[i].assets.size();
    }
    EXPECT_LT(known, std::size_t(count));
    EXPECT_TRUE(steps.back().complete && !steps.back().reading);
    EXPECT_EQ(steps.back().assets.size(), std::size_t(count));

    // Known now: the next launch has nothing long to read.
    PhotoLibrary again(folder.path(), indexFile());
    const auto warm = listing(again);
    ASSERT_EQ(warm.size(), 2u);
    EXPECT_EQ(warm.front().assets.size(), 3u);
    EXPECT_FALSE(warm.front().reading);
}

TEST_F(PhotoLibraryTest, ALongReadShowsAChangedFileOnlyOnceItIsReadAgain)
{
    // One byte size, another orientation: only a new read of the file tells them apart.
    const QImage pixels = uprightPicture(QSize(60, 40));
    const QByteArray before = encodeJpeg(pixels, PhotoMetadata{kTaken, ExifOrientation::Up});
    const QByteArray after = encodeJpeg(pixels, PhotoMetadata{kTaken, ExifOrientation::Right});
    ASSERT_EQ(before.size(), after.size());
    const QString changed = writeFile(QStringLiteral("changed.jpg"), before);
    {
        PhotoLibrary first(folder.path(), indexFile());
        ASSERT_EQ(listing(first).back().assets.size(), 1u);
    }
    writeFile(QStringLiteral("changed.jpg"), after);
    {
        QFile file(changed);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite) &&
                    file.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
    }
    for (int i = 0; i < 300; ++i) {
        addPhoto(QStringLiteral("New/%1.jpg").arg(i), QSize(8, 8), kTaken.addSecs(i));
    }

    PhotoLibrary second(folder.path(), indexFile());
    const auto steps = listing(second);
    ASSERT_GE(steps.size(), 3u) << "a long read";
    for (std::size_t i = 0; i < steps.size(); ++i) {
        for (const Asset& asset : steps[i].assets) {
            if (asset.fileName == QStringLiteral("changed.jpg")) {
                EXPECT_EQ(asset.orientation, ExifOrientation::Right) << "step " << i;
            }
        }
    }
    EXPECT_EQ(steps.back().assets.size(), 301u);
}

TEST_F(PhotoLibraryTest, AUrlOfOneLaunchResolvesInTheNextThroughTheIndex)
{
    addPhoto(QStringLiteral("Album/a.jpg"), QSize(60, 40), kTaken, ExifOrientation::Right);
    QString url;
    {
        PhotoLibrary first(folder.path(), indexFile());
        ASSERT_EQ(listing(first).back().assets.size(), 1u);
        url = only(first, QStringLiteral("Album/a.jpg")).url;
    }
    PhotoLibrary second(folder.path(), indexFile());
    auto check = [&](const char* when) {
        auto found = second.findAsset(url);
        ASSERT_TRUE(found && found->has_value()) << when;
        EXPECT_EQ((*found)->url, url) << when;
        EXPECT_EQ((*found)->relativePath, QStringLiteral("Album/a.jpg")) << when;
        EXPECT_EQ((*found)->orientation, ExifOrientation::Right) << when;
        auto bytes = second.readBytes(**found, 0, 2);
        ASSERT_TRUE(bytes) << when;
        EXPECT_EQ(bytes.value(), QByteArray("\xff\xd8")) << when;
    };
    check("before the index is loaded");
    ASSERT_EQ(listing(second).back().assets.size(), 1u);
    check("after");
}

TEST_F(PhotoLibraryTest, ADamagedIndexIsReadAgainFromTheFolderAndNeverTrusted)
{
    addPhoto(QStringLiteral("a.jpg"), QSize(60, 40), kTaken, ExifOrientation::Right);
    addPhoto(QStringLiteral("Album/b.jpg"), QSize(60, 40), kTaken.addDays(1));
    auto build = [&] {
        PhotoLibrary first(folder.path(), indexFile());
        ASSERT_EQ(first.findAssets(savedPhotos(first))->size(), 2u);
    };
    auto rewriteIndex = [&](const std::function<void(QByteArray&)>& change) {
        QFile file(indexFile());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        change(bytes);
        file.seek(0);
        file.write(bytes);
        file.resize(bytes.size());
    };
    auto runSql = [&](const char* sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(indexFile()).constData(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
        sqlite3_close(db);
    };
    struct Damage {
        const char* what;
        std::function<void()> apply;
    };
    const Damage damages[] = {
        {"pages scrambled",
         [&] { rewriteIndex([](QByteArray& b) { b.replace(100, b.size() - 100, QByteArray(b.size() - 100, 'Z')); }); }},
        {"no database at all", [&] { rewriteIndex([](QByteArray& b) { b = "shopping list"; }); }},
        {"rows that do not hold together",
         [&] {
             runSql("UPDATE files SET orientation = 42 WHERE path = 'a.jpg'; "
                    "UPDATE files SET path = '../b.jpg' WHERE path = 'Album/b.jpg'");
         }},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.what);
        build();
        damage.apply();
        {
            PhotoLibrary library(folder.path(), indexFile());
            const auto steps = listing(library);
            for (const Asset& asset : steps.front().assets) {
                EXPECT_TRUE(asset.relativePath == QStringLiteral("a.jpg")
                                ? asset.orientation == ExifOrientation::Right
                                : asset.relativePath == QStringLiteral("Album/b.jpg"));
            }
            ASSERT_EQ(steps.back().assets.size(), 2u);
            EXPECT_EQ(steps.back().assets.front().relativePath, QStringLiteral("Album/b.jpg"));
            EXPECT_EQ(steps.back().assets.back().orientation, ExifOrientation::Right);
        }
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(indexFile()).constData(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(
                      db, "SELECT path FROM files WHERE path NOT IN ('a.jpg', 'Album/b.jpg')",
                      [](void*, int, char** row, char**) {
                          ADD_FAILURE() << "a record left that does not hold together: " << row[0];
                          return 0;
                      },
                      nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
        PhotoLibrary rebuilt(folder.path(), indexFile());
        EXPECT_EQ(listing(rebuilt).front().assets.size(), 2u) << "the index is whole again";
        QFile::remove(indexFile());
    }
}
