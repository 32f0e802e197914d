// Album: the real app's resident memory once the photo picker's album tab has been scrolled from the first
// photo to the last, with 10,000 photos in the album against 1,000. The thumbnails that scrolled away must go,
// so the figure stays near 1 however large the album is.
#include "figures.h"
#include "support/desktop/desktop.h"
#include "support/desktop/programs.h"
#include "support/sandbox.h"

#include "platform/device/photo_metadata.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>

namespace bench {

namespace {

using namespace std::chrono_literals;

constexpr int SmallAlbum = 1000;
constexpr int LargeAlbum = 10000;
constexpr int Rounds = 3;
constexpr QSize PhotoSize(640, 480);
constexpr int PhotosPerDay = 7;
constexpr auto ScreenLimit = 60s;
constexpr auto Settle = 3s;
// The album tab: four photos to a row of about 90 points, and about 40 points per wheel notch.
constexpr QPoint CreateButton{187, 621};
constexpr QPoint CreateButtonRim{187, 649}; // the violet ring under the button
constexpr QPoint AlbumMiddle{187, 380};
constexpr QRect FirstPhotoMark{68, 138, 20, 20};
constexpr int NotchesPerBurst = 20;
constexpr auto BurstPause = 30ms;

/// `count` photos, newest first a few hours apart, each day with its own picture; the bytes of one day's
/// photos differ only in their date.
bool fillAlbum(const QString& folder, int count)
{
    const QDateTime newest = QDateTime::currentDateTime().addSecs(-600);
    QImage picture(PhotoSize, QImage::Format_RGB32);
    for (int index = 0; index < count; ++index) {
        const int day = index / PhotosPerDay;
        if (index % PhotosPerDay == 0) {
            picture.fill(QColor::fromHsv(day * 37 % 360, 120, 200));
            QPainter painter(&picture);
            painter.setBrush(QColor::fromHsv(day * 91 % 360, 200, 240));
            painter.drawEllipse(QPoint(160 + day * 13 % 320, 120 + day * 7 % 240), 90, 90);
        }
        platform::PhotoMetadata metadata;
        metadata.dateTimeOriginal = newest.addSecs(-qint64(index) * 86400 / PhotosPerDay);
        QFile file(QDir(folder).filePath(QStringLiteral("IMG_%1.jpg").arg(index, 5, 10, QLatin1Char('0'))));
        if (!file.open(QIODevice::WriteOnly) || file.write(platform::encodeJpeg(picture, metadata)) <= 0) {
            return false;
        }
    }
    return true;
}

bool whiteIn(const QImage& shot, QRect area)
{
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb c = shot.pixel(std::min(x, shot.width() - 1), std::min(y, shot.height() - 1));
            if (qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) > 200) {
                return true;
            }
        }
    }
    return false;
}

bool waitFor(journeys::Desktop& desktop, unsigned long window, const std::function<bool(const QImage&)>& seen)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < std::chrono::milliseconds(ScreenLimit).count()) {
        if (seen(desktop.screenshot(window))) {
            return true;
        }
        journeys::pause(100ms);
    }
    return false;
}

/// Taps the create button until the picker shows its first photo (the first launch may still be busy, or
/// show a guide that takes the first tap); never taps once the picker is in front.
bool openPicker(journeys::Desktop& desktop, unsigned long window)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < std::chrono::milliseconds(ScreenLimit).count()) {
        const QImage shot = desktop.screenshot(window);
        if (whiteIn(shot, FirstPhotoMark)) {
            return true;
        }
        if (journeys::isAccent(shot.pixel(CreateButtonRim))) { // the home screen is still in front
            desktop.click(window, CreateButton);
        }
        journeys::pause(500ms);
    }
    if (const QString keep = qEnvironmentVariable("REELIX_BENCH_SHOTS"); !keep.isEmpty()) {
        desktop.screenshot(window).save(keep + QStringLiteral("/album-picker.png"));
    }
    return false;
}

/// One launch with an album of `count` photos: open the picker, scroll its album to the end, read the memory.
std::optional<double> scrolledAlbumMiB(journeys::Desktop& desktop, journeys::LocalService& service,
                                       const QString& album)
{
    testsupport::TemporaryFolder data;
    journeys::ReelixApp app(desktop.name(), service.base(), data.path(), album);
    if (!app.start()) {
        return std::nullopt;
    }
    const auto window = desktop.waitForWindow(app.pid(), ScreenLimit);
    if (!window || !waitFor(desktop, *window, journeys::showsAScreen)) {
        return std::nullopt;
    }
    if (!openPicker(desktop, *window)) {
        return std::nullopt;
    }
    const int count = int(QDir(album).entryList(QDir::Files).size());
    // Rows of 4 photos with a day header every day: about 60 points of list per photo, generously.
    const int notches = count * 60 / 40 / NotchesPerBurst * NotchesPerBurst + NotchesPerBurst;
    for (int turned = 0; turned < notches; turned += NotchesPerBurst) {
        desktop.wheel(*window, AlbumMiddle, NotchesPerBurst);
        journeys::pause(BurstPause);
    }
    journeys::pause(Settle);
    const double mib = residentMiB(app.pid());
    app.terminate(10s);
    return mib > 0 ? std::optional<double>(mib) : std::nullopt;
}

} // namespace

Measurement measureAlbum()
{
    Measurement m;
    journeys::Desktop desktop;
    journeys::LocalService service;
    testsupport::TemporaryFolder small;
    testsupport::TemporaryFolder large;
    if (!desktop.ok() || !service.ok() || !fillAlbum(small.path(), SmallAlbum) ||
        !fillAlbum(large.path(), LargeAlbum)) {
        m.missing = QStringLiteral("the display, the local service or the albums could not be made");
        return m;
    }
    std::vector<double> subject, baseline;
    for (int round = 0; round < Rounds; ++round) {
        const auto big = scrolledAlbumMiB(desktop, service, large.path());
        const auto few = scrolledAlbumMiB(desktop, service, small.path());
        if (!big || !few) {
            m.missing = QStringLiteral("the picker did not show the album");
            return m;
        }
        subject.push_back(*big);
        baseline.push_back(*few);
    }
    m.subject = median(subject);
    m.baseline = median(baseline);
    m.unit = QStringLiteral("MiB");
    return m;
}

} // namespace bench
