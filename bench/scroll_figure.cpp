// Scroll: the real app on a display of its own, signed in to a local service in this process whose cloud holds
// many photos; the cloud tab of the photo picker is dragged through while the app writes the main thread's time
// for every frame it shows. The same with a small cloud library is the baseline; the two take turns for a few
// rounds, and each side's figure is the median of its rounds.
#include "figures.h"
#include "support/desktop/desktop.h"
#include "support/desktop/programs.h"
#include "support/sandbox.h"

#include "devservice/cloud/cloud.h"
#include "devservice/core/service.h"
#include "devservice/endpoints.h"

#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace bench {

namespace {

using namespace std::chrono_literals;

constexpr int ManyPhotos = 100'000;
constexpr int FewPhotos = 1'000;
constexpr int Drags = 30;
/// Rounds of each side: the 99th percentile of one drag-through is a few of its slowest frames, and varies by half
/// from one run to the next.
constexpr int ScrollRounds = 3;
constexpr auto ScreenLimit = 30s;
constexpr auto MirrorLimit = 300s;

// Where the phone screen shows what the figure taps, in points (the window is 375 × 667 at scale 1).
constexpr QPoint OwnVideosTab{237, 42};
constexpr QPoint LoginButton{187, 434};
constexpr QPoint NameField{187, 151};
constexpr QPoint PasswordField{187, 208};
constexpr QPoint SubmitButton{187, 265};
constexpr QPoint CreateButton{187, 621};
constexpr QPoint CloudTab{275, 86};
constexpr QPoint FirstCloudPhoto{48, 180}; // a photo of the album tab, a dark placeholder of the cloud tab

/// The login page's button and the picker's photos are far from the dark background.
bool isBright(QRgb colour)
{
    return qRed(colour) + qGreen(colour) + qBlue(colour) > 3 * 80;
}

bool waitForPixel(journeys::Desktop& desktop, unsigned long window, QPoint point, bool bright,
                  std::chrono::milliseconds limit)
{
    QElapsedTimer waited;
    waited.start();
    for (QImage shot = desktop.screenshot(window); shot.isNull() || isBright(shot.pixel(point)) != bright;
         shot = desktop.screenshot(window)) {
        if (waited.elapsed() > limit.count()) {
            return false;
        }
        journeys::pause(200ms);
    }
    return true;
}

/// The local service in this process, without starter content, and the app signed in to it as `name`.
struct CloudWorld {
    testsupport::TemporaryFolder serviceData;
    testsupport::TemporaryFolder appData;
    testsupport::TemporaryFolder album;
    testsupport::TemporaryFolder frames;
    std::unique_ptr<devservice::Service> service;
    QString failure;

    CloudWorld()
    {
        devservice::Options options;
        options.dataDir = serviceData.path().toStdString();
        service = std::make_unique<devservice::Service>(options);
        devservice::installEndpoints(*service);
        if (const std::string failed = service->start(); !failed.empty()) {
            failure = QStringLiteral("the local service did not start: %1").arg(QString::fromStdString(failed));
        }
    }

    ~CloudWorld()
    {
        if (service) {
            service->stop();
        }
    }

    QString framesFile() const { return frames.file(QStringLiteral("frames.txt")); }
};

bool logIn(journeys::Desktop& desktop, unsigned long window, const QString& name)
{
    desktop.click(window, OwnVideosTab);
    if (!waitForPixel(desktop, window, LoginButton, true, ScreenLimit)) {
        return false;
    }
    desktop.click(window, LoginButton);
    journeys::pause(3s); // the login page loads in the web view
    desktop.click(window, NameField);
    desktop.type(name);
    desktop.click(window, PasswordField);
    desktop.type(QStringLiteral("Secret 42!"));
    desktop.click(window, SubmitButton);
    return true;
}

/// The main thread's time of each frame written so far, in milliseconds.
std::vector<double> frameTimes(const QString& file)
{
    std::vector<double> times;
    QFile frames(file);
    if (frames.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : frames.readAll().split('\n')) {
            if (!line.isEmpty()) {
                times.push_back(line.toDouble() / 1000);
            }
        }
    }
    return times;
}

double percentile99(std::vector<double> values)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, values.size() * 99 / 100)];
}

/// The 99th percentile of the main thread's time per frame while the cloud tab of `photos` photos is dragged
/// through; empty with `why` set when the app did not get there.
std::optional<double> scrollThrough(journeys::Desktop& desktop, int photos, QString& why)
{
    CloudWorld world;
    if (!world.failure.isEmpty()) {
        why = world.failure;
        return std::nullopt;
    }
    const QString name = QStringLiteral("scroller%1").arg(photos);
    setenv("REELIX_FRAME_TIMES", world.framesFile().toLocal8Bit().constData(), 1);
    journeys::ReelixApp app(desktop.name(), QString::fromStdString(world.service->baseUrl()), world.appData.path(),
                            world.album.path());
    const bool started = app.start();
    unsetenv("REELIX_FRAME_TIMES");
    const unsigned long window = started ? desktop.waitForWindow(app.pid(), ScreenLimit).value_or(0) : 0;
    journeys::pause(2s);
    if (window == 0 || !app.started() || !logIn(desktop, window, name)) {
        why = QStringLiteral("the app offered no login: %1").arg(app.output().right(2000));
        return std::nullopt;
    }
    QElapsedTimer waited;
    waited.start();
    std::string uid;
    while ((uid = devservice::cloud::uidOfUser(*world.service, name.toStdString())).empty()) {
        if (waited.elapsed() > std::chrono::milliseconds(ScreenLimit).count()) {
            why = QStringLiteral("the login did not reach the service");
            return std::nullopt;
        }
        journeys::pause(200ms);
    }
    devservice::cloud::addPhotoEntries(*world.service, uid, photos);
    journeys::pause(3s); // the login page gives way to the own videos tab
    desktop.click(window, CreateButton);
    journeys::pause(3s);
    desktop.click(window, CloudTab);
    if (!waitForPixel(desktop, window, FirstCloudPhoto, false, MirrorLimit)) {
        why = QStringLiteral("the cloud tab shows no photo");
        return std::nullopt;
    }
    journeys::pause(5s); // the first screenful settles
    const std::size_t before = frameTimes(world.framesFile()).size();
    for (int drag = 0; drag < Drags; ++drag) {
        desktop.drag(window, {187, 600}, {187, 160});
    }
    journeys::pause(2s);
    std::vector<double> times = frameTimes(world.framesFile());
    app.terminate(10s);
    if (times.size() <= before + Drags) {
        why = QStringLiteral("the app wrote no frame times while scrolling");
        return std::nullopt;
    }
    times.erase(times.begin(), times.begin() + static_cast<std::ptrdiff_t>(before));
    return percentile99(times);
}

} // namespace

Measurement measureScroll()
{
    Measurement m;
    m.unit = QStringLiteral("ms");
    journeys::Desktop desktop;
    if (!desktop.ok()) {
        m.missing = QStringLiteral("no display");
        return m;
    }
    // The sides take turns, the small library first in every other round, so that both see the same machine.
    std::vector<double> many, few;
    for (int round = 0; round < ScrollRounds; ++round) {
        for (const bool large : {round % 2 == 1, round % 2 == 0}) {
            QString why;
            const auto time = scrollThrough(desktop, large ? ManyPhotos : FewPhotos, why);
            if (!time) {
                m.missing = why;
                return m;
            }
            (large ? many : few).push_back(*time);
        }
    }
    m.subject = median(many);
    m.baseline = median(few);
    m.note = QStringLiteral("medians of %1 alternated rounds; 100,000 photos %2, 1,000 photos %3 ms")
                 .arg(ScrollRounds)
                 .arg(spread(many), spread(few));
    return m;
}

} // namespace bench
