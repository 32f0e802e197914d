// Album open: the time from the album tab's asking the photo library for its list to the first frame that shows
// its first screen of tiles, each a new launch on a display of its own, with 50,000 photos against 1,000. Warm is
// the launch after one that read the album (its index in the data folder); cold is a launch whose index was removed.
#include "figures.h"
#include "support/desktop/desktop.h"
#include "support/sandbox.h"

#include "platform/device/photo_metadata.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>

namespace bench {

namespace {

constexpr int SmallAlbum = 1'000;
constexpr int LargeAlbum = 50'000;
constexpr int PhotosPerFolder = 500;
constexpr int Rounds = 5;
constexpr int ProbeLimitMs = 300'000;
constexpr QSize PhotoSize(64, 48);
const QByteArray PlaceholderDate = "2000:01:01 00:00:00";

/// The album of `count` photos, made once in a folder kept under the bench's build folder: small pictures in
/// folders of 500, one picture per folder whose photos differ only in their EXIF date, each an hour before the
/// next, written oldest first as a copy from a camera would be.
std::optional<QString> cachedAlbum(int count)
{
    const QString folder = QDir(QCoreApplication::applicationDirPath())
                               .absoluteFilePath(QStringLiteral("../bench-cache/album-%1").arg(count));
    const QString made = folder + QStringLiteral("/.made"); // hidden: the library does not list it
    if (QFileInfo::exists(made)) {
        return folder;
    }
    QDir(folder).removeRecursively();
    const QDateTime newest = QDateTime::currentDateTime().addSecs(-600);
    std::vector<QByteArray> pictures;
    for (int album = 0; album * PhotosPerFolder < count; ++album) {
        QImage picture(PhotoSize, QImage::Format_RGB32);
        picture.fill(QColor::fromHsv(album * 37 % 360, 120, 200));
        QPainter painter(&picture);
        painter.setBrush(QColor::fromHsv(album * 91 % 360, 200, 240));
        painter.drawEllipse(QPoint(album * 13 % 64, album * 7 % 48), 20, 20);
        painter.end();
        platform::PhotoMetadata metadata;
        metadata.dateTimeOriginal =
            QDateTime::fromString(QString::fromLatin1(PlaceholderDate), QStringLiteral("yyyy:MM:dd HH:mm:ss"));
        pictures.push_back(platform::encodeJpeg(picture, metadata));
        if (!pictures.back().contains(PlaceholderDate) ||
            !QDir().mkpath(folder + QStringLiteral("/Album %1").arg(album, 3, 10, QLatin1Char('0')))) {
            return std::nullopt;
        }
    }
    for (int index = count - 1; index >= 0; --index) { // 0 is the newest
        const int album = index / PhotosPerFolder;
        QByteArray bytes = pictures[std::size_t(album)];
        const QByteArray date =
            newest.addSecs(-3600 * qint64(index)).toString(QStringLiteral("yyyy:MM:dd HH:mm:ss")).toLatin1();
        for (qsizetype at = bytes.indexOf(PlaceholderDate); at >= 0; at = bytes.indexOf(PlaceholderDate, at)) {
            bytes.replace(at, date.size(), date);
        }
        QFile file(folder + QStringLiteral("/Album %1/IMG_%2.JPG")
                                .arg(album, 3, 10, QLatin1Char('0'))
                                .arg(index, 5, 10, QLatin1Char('0')));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            return std::nullopt;
        }
    }
    QFile mark(made);
    if (!mark.open(QIODevice::WriteOnly)) {
        return std::nullopt;
    }
    return folder;
}

struct OpenTimes {
    double firstScreenMs = 0;
    double listedMs = 0;
};

/// One launch of the album tab on `album` with the data folder `data`.
std::optional<OpenTimes> openOnce(const journeys::Desktop& desktop, const QString& album, const QString& data)
{
    QProcess probe;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), desktop.name());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    probe.setProcessEnvironment(environment);
    probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    probe.start(QStringLiteral(REELIX_ALBUM_OPEN_PROGRAM),
                {QStringLiteral("--photos"), album, QStringLiteral("--data"), data});
    if (!probe.waitForFinished(ProbeLimitMs) || probe.exitCode() != 0) {
        probe.kill();
        probe.waitForFinished();
        return std::nullopt;
    }
    const QList<QByteArray> times = probe.readAllStandardOutput().trimmed().split(' ');
    if (times.size() != 2) {
        return std::nullopt;
    }
    return OpenTimes{times[0].toDouble(), times[1].toDouble()};
}

/// Every launch of one album: its cold and warm first screens and the cold launch's whole listing.
struct Side {
    std::vector<double> warm, cold, coldListed;
};

} // namespace

Measurement measureAlbumOpen()
{
    Measurement m;
    m.unit = QStringLiteral("ms");
    journeys::Desktop desktop;
    const auto small = cachedAlbum(SmallAlbum);
    const auto large = cachedAlbum(LargeAlbum);
    if (!desktop.ok() || !small || !large) {
        m.missing = QStringLiteral("the display or the albums could not be made");
        return m;
    }
    testsupport::TemporaryFolder smallData, largeData;
    Side few, many;
    // The sides take turns, the small album first in every other round, so that both see the same machine.
    for (int round = 0; round < Rounds; ++round) {
        for (const bool isLarge : {round % 2 == 1, round % 2 == 0}) {
            const QString& album = isLarge ? *large : *small;
            const QString data = (isLarge ? largeData : smallData).path();
            Side& side = isLarge ? many : few;
            QDir(data + QStringLiteral("/Library/Photos")).removeRecursively(); // the index
            const auto cold = openOnce(desktop, album, data);
            const auto warm = cold ? openOnce(desktop, album, data) : std::nullopt;
            if (!warm) {
                m.missing = QStringLiteral("the album tab did not show its first screen");
                return m;
            }
            side.cold.push_back(cold->firstScreenMs);
            side.coldListed.push_back(cold->listedMs / 1000);
            side.warm.push_back(warm->firstScreenMs);
        }
    }
    m.subject = median(many.warm);
    m.baseline = median(few.warm);
    m.note = QStringLiteral("medians of %1 alternated rounds; warm: 50,000 photos %2, 1,000 photos %3 ms; cold (index "
                            "removed): 50,000 photos %4 ms (%5; the whole album listed in %6 s), 1,000 photos %7 ms "
                            "(%8)")
                 .arg(Rounds)
                 .arg(spread(many.warm), spread(few.warm))
                 .arg(median(many.cold), 0, 'g', 3)
                 .arg(spread(many.cold))
                 .arg(median(many.coldListed), 0, 'g', 3)
                 .arg(median(few.cold), 0, 'g', 3)
                 .arg(spread(few.cold));
    return m;
}

} // namespace bench
