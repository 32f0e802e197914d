// reelix-demo-album DIR [COUNT]: paints COUNT (default 30) photos into albums below DIR, as JPEG with EXIF dates
// spread over several days and months, a few turned by their EXIF orientation, a few large and a few tiny.
// Files that exist already are left alone.

#include "platform/device/photo_metadata.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QTransform>

#include <algorithm>
#include <cstdio>

using platform::ExifOrientation;

namespace {

constexpr int kDefaultCount = 30;
constexpr int kMaxCount = 1000;
const char* const kAlbums[] = {"Holidays", "Family", "City Walks"};
constexpr QSize kRegularSize(1600, 1200);
constexpr QSize kLargeSize(4000, 3000);
constexpr QSize kTinySize(48, 36);
const int kDayOffsets[] = {0, 1, 3, 8, 12, 20, 33, 47, 61, 90};
constexpr int kDaysPerRound = 100;
constexpr int kSecondsBetweenShots = 2400;
constexpr int kShotsPerDay = 3;
constexpr int kMinutesBeforeNow = 5;

struct Palette {
    QColor sky, horizon, ground, accent;
};

const Palette kPalettes[] = {
    {QColor(40, 90, 170), QColor(250, 180, 120), QColor(40, 110, 60), QColor(255, 230, 120)},
    {QColor(20, 30, 80), QColor(200, 90, 140), QColor(30, 40, 60), QColor(255, 250, 220)},
    {QColor(120, 190, 240), QColor(230, 240, 250), QColor(210, 180, 120), QColor(250, 120, 60)},
    {QColor(60, 20, 90), QColor(240, 120, 60), QColor(20, 60, 90), QColor(250, 200, 80)},
    {QColor(150, 200, 230), QColor(250, 250, 240), QColor(80, 140, 90), QColor(230, 80, 80)},
};

/// A scene with sky, sun, hills and a few shapes: no text, pleasant enough to make videos from.
QImage paintScene(QSize size, int seed)
{
    QRandomGenerator random(static_cast<quint32>(seed * 7919 + 17));
    const Palette& palette = kPalettes[seed % std::size(kPalettes)];
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = size.width();
    const double h = size.height();

    QLinearGradient sky(0, 0, 0, h * 0.65);
    sky.setColorAt(0, palette.sky);
    sky.setColorAt(1, palette.horizon);
    painter.fillRect(image.rect(), sky);

    QRadialGradient sun(w * (0.2 + 0.6 * random.generateDouble()), h * (0.15 + 0.3 * random.generateDouble()),
                        std::min(w, h) * 0.12);
    sun.setColorAt(0, palette.accent);
    sun.setColorAt(0.7, palette.accent.lighter(110));
    sun.setColorAt(1, Qt::transparent);
    painter.setPen(Qt::NoPen);
    painter.setBrush(sun);
    painter.drawEllipse(sun.center(), sun.radius(), sun.radius());

    for (int layer = 0; layer < 3; ++layer) {
        QPainterPath hills;
        const double base = h * (0.55 + 0.12 * layer);
        hills.moveTo(0, h);
        hills.lineTo(0, base);
        const int bumps = 3 + random.bounded(4);
        for (int i = 1; i <= bumps; ++i) {
            const double x = w * i / bumps;
            const double peak = base - h * (0.05 + 0.12 * random.generateDouble());
            hills.quadTo(x - w / bumps / 2, peak, x, base);
        }
        hills.lineTo(w, h);
        hills.closeSubpath();
        QColor ground = palette.ground.darker(100 + 25 * layer);
        ground.setAlpha(230);
        painter.setBrush(ground);
        painter.drawPath(hills);
    }

    for (int i = 0; i < 6; ++i) {
        QColor colour = QColor::fromHsv(random.bounded(360), 120 + random.bounded(100), 200 + random.bounded(55), 150);
        painter.setBrush(colour);
        const double r = std::min(w, h) * (0.02 + 0.05 * random.generateDouble());
        painter.drawEllipse(QPointF(w * random.generateDouble(), h * (0.7 + 0.3 * random.generateDouble())), r, r);
    }
    return image;
}

/// The pixels as a camera held that way would store them, so that `orientation` turns them upright again.
QImage storedFor(const QImage& upright, ExifOrientation orientation)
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

int usage()
{
    std::fprintf(stderr, "usage: reelix-demo-album DIR [COUNT]   (COUNT from 1 to %d, default %d)\n", kMaxCount,
                 kDefaultCount);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    // Painting needs no display: the offscreen platform keeps this usable from scripts and over SSH.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2 || args.size() > 3 || args[1].startsWith(QLatin1Char('-'))) {
        return usage();
    }
    int count = kDefaultCount;
    if (args.size() == 3) {
        bool ok = false;
        count = args[2].toInt(&ok);
        if (!ok || count < 1 || count > kMaxCount) {
            return usage();
        }
    }
    const QDir root(args[1]);

    // Three photos a day, on days going back from today over about three months, so that the album shows
    // today, yesterday, recent weeks and older months.
    // A day's shots stay on their day, also in the first hours after midnight: they are then closer together.
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime midnight = now.date().startOfDay();
    const QDateTime start = std::max(now.addSecs(-kMinutesBeforeNow * 60), midnight.addSecs(kShotsPerDay));
    const qint64 spacing = std::min<qint64>(kSecondsBetweenShots, midnight.secsTo(start) / kShotsPerDay);
    int written = 0;
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        const QString album = QString::fromLatin1(kAlbums[i % std::size(kAlbums)]);
        if (!root.mkpath(album)) {
            std::fprintf(stderr, "reelix-demo-album: cannot create %s\n", qPrintable(root.filePath(album)));
            return 1;
        }
        const QString path = root.filePath(QStringLiteral("%1/IMG_%2.JPG").arg(album).arg(1000 + i));
        if (QFile::exists(path)) {
            ++kept;
            continue;
        }
        QSize size = kRegularSize;
        if (i % 10 == 3) {
            size = kLargeSize;
        } else if (i % 10 == 7) {
            size = kTinySize;
        } else if (i % 4 == 1) {
            size = kRegularSize.transposed(); // portrait
        }
        ExifOrientation orientation = ExifOrientation::Up;
        if (i % 6 == 2) {
            orientation = ExifOrientation::Right;
        } else if (i % 9 == 5) {
            orientation = ExifOrientation::Left;
        } else if (i % 13 == 11) {
            orientation = ExifOrientation::Down;
        }
        const int day = kDayOffsets[(i / kShotsPerDay) % std::size(kDayOffsets)] + (i / 30) * kDaysPerRound;
        const QDateTime taken = start.addDays(-day).addSecs(-(i % kShotsPerDay) * spacing);
        const QByteArray jpeg = platform::encodeJpeg(storedFor(paintScene(size, i), orientation),
                                                     platform::PhotoMetadata{taken, orientation});
        QFile file(path);
        // NewOnly: a file that appeared meanwhile is never overwritten.
        if (jpeg.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
            file.write(jpeg) != jpeg.size()) {
            std::fprintf(stderr, "reelix-demo-album: cannot write %s\n", qPrintable(path));
            return 1;
        }
        ++written;
    }
    std::printf("reelix-demo-album: %d photos written, %d already there, in %s\n", written, kept,
                qPrintable(root.absolutePath()));
    return 0;
}
