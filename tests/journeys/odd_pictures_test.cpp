// An album of awkward pictures: a very large one, one stored on its side with an EXIF orientation, a tiny one and a
// cut-off one. The picker shows each upright and filling its tile, and a video made of them carries their bytes.
#include "journeys/creation_steps.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using namespace journeys;

// The picker's first rows: one photo a tile, four to a row, newest first; the round marks of the first five.
const QPoint PhotoMarks[] = {{78, 148}, {171, 148}, {264, 148}, {357, 148}, {78, 241}};
const QRect NextStepItem{318, 34, 48, 16};
const QPoint SecondTheme{187, 330};
const QPoint SecondThemeBar{250, 463};
const QPoint DraftBadge{322, 175};
// Points in the tiles: the large picture's left and right, the turned one's top and bottom, the tiny and the cut
// ones' middles.
const QPoint LargeLeft{20, 200};
const QPoint LargeRight{75, 200};
const QPoint TurnedTop{120, 150};
const QPoint TurnedBottom{141, 215};
const QPoint TinyMiddle{234, 183};
const QPoint CutTop{300, 150};

constexpr QRgb Red = qRgb(220, 30, 30);
constexpr QRgb Blue = qRgb(30, 60, 220);
constexpr QRgb Green = qRgb(40, 200, 60);
constexpr QRgb Yellow = qRgb(230, 210, 40);
constexpr auto ScreenLimit = 30s;
constexpr auto RenderLimit = 240s;

QByteArray jpegOf(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 92);
    return bytes;
}

/// The JPEG with an EXIF block that says "turn a quarter clockwise to view" (orientation 6).
QByteArray turnedOnItsSide(const QByteArray& jpeg)
{
    static const char exif[] = "\xFF\xE1\x00\x22"
                               "Exif\x00\x00"
                               "MM\x00\x2A\x00\x00\x00\x08"
                               "\x00\x01"
                               "\x01\x12\x00\x03\x00\x00\x00\x01\x00\x06\x00\x00"
                               "\x00\x00\x00\x00";
    return jpeg.left(2) + QByteArray(exif, sizeof(exif) - 1) + jpeg.mid(2);
}

/// Two colours side by side (or one above the other).
QImage halves(QSize size, QRgb first, QRgb second, Qt::Orientation split)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(first);
    QPainter painter(&image);
    const QRect secondHalf = split == Qt::Horizontal
                                 ? QRect(size.width() / 2, 0, size.width() - size.width() / 2, size.height())
                                 : QRect(0, size.height() / 2, size.width(), size.height() - size.height() / 2);
    painter.fillRect(secondHalf, QColor::fromRgb(second));
    return image;
}

QImage filled(QSize size, QRgb colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

/// Writes the album's pictures, each a minute older than the one before, so that the picker lists them in order.
bool writeAlbum(const QString& folder, const QList<QByteArray>& pictures)
{
    if (!QDir().mkpath(folder + QStringLiteral("/Odd"))) {
        return false;
    }
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < pictures.size(); ++i) {
        QFile file(folder + QStringLiteral("/Odd/IMG_%1.JPG").arg(2000 + i));
        if (!file.open(QIODevice::WriteOnly) || file.write(pictures[i]) != pictures[i].size() || !file.flush() ||
            !file.setFileTime(now.addSecs(-60 * (i + 1)), QFileDevice::FileModificationTime)) {
            return false;
        }
    }
    return true;
}

TEST(OddPictures, LargeTurnedTinyAndCutPicturesShowUprightAndMakeAVideoOfTheirOwnBytes)
{
    Journey journey;
    // The turned picture is stored as the camera held it: a quarter turn back from upright.
    const QImage upright = halves({400, 300}, Red, Blue, Qt::Vertical);
    const QByteArray cut = jpegOf(filled({400, 400}, Yellow));
    ASSERT_TRUE(
        writeAlbum(journey.albumFolder(),
                   {jpegOf(halves({6000, 4000}, Red, Blue, Qt::Horizontal)),
                    turnedOnItsSide(jpegOf(upright.transformed(QTransform().rotate(-90)))),
                    jpegOf(filled({8, 8}, Green)), cut.left(cut.size() / 2), jpegOf(filled({600, 400}, Green))}));
    ASSERT_TRUE(journey.launch(0));
    ASSERT_TRUE(journey.logIn());

    journey.tap(CreateButton);
    const auto tilesShown = [](const QImage& s) {
        return isNear(s.pixel(LargeLeft), Red, 30) && isNear(s.pixel(LargeRight), Blue, 30) &&
               isNear(s.pixel(TurnedTop), Red, 30) && isNear(s.pixel(TurnedBottom), Blue, 30) &&
               isNear(s.pixel(TinyMiddle), Green, 30) && isNear(s.pixel(CutTop), Yellow, 30);
    };
    const bool shown = journey.waitForStillScreen(tilesShown, ScreenLimit);
    journey.shot(QStringLiteral("odd-pictures-picker"));
    ASSERT_TRUE(shown) << "the tiles do not show the pictures upright and filling them";

    ASSERT_TRUE(journey.pickPhotos(PhotoMarks));
    ASSERT_TRUE(journey.chooseTheSecondTheme());
    journey.tap(RightBarItem);
    ASSERT_TRUE(journey.waitForRequests(QStringLiteral("/reelix/create"), 1, RenderLimit)) << "nothing was produced";

    // Every picture reaches the cloud as the album holds it, the cut one too.
    const QStringList ids = photoIdsOf(lastCreateRequest(journey));
    ASSERT_EQ(ids.size(), 5);
    QStringList uploaded;
    for (const QString& id : ids) {
        const QStringList files = albumFilesHolding(journey, cloudFileBytes(journey, id));
        EXPECT_EQ(files.size(), 1) << "photo " << id.toStdString() << " is not byte for byte an album picture";
        uploaded += files;
    }
    uploaded.sort();
    EXPECT_EQ(uploaded.size(), 5);
    EXPECT_EQ(uploaded.removeDuplicates(), 0);
    EXPECT_TRUE(
        journey.waitForStillScreen([](const QImage& s) { return isLoginGreen(s.pixel(DraftBadge)); }, RenderLimit))
        << "the video of the odd pictures never shows as produced";
    journey.shot(QStringLiteral("odd-pictures-produced"));
    EXPECT_TRUE(quitInOrder(journey));
}

} // namespace
