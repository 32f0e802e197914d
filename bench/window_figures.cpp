// Launch and memory: the real app and a bare Qt Quick window, each started on a display of its own several times.
// Soak: the real app opening, playing and leaving a video of the hot feed, round after round.
#include "figures.h"
#include "support/desktop/desktop.h"
#include "support/desktop/programs.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <chrono>
#include <thread>

namespace bench {

namespace {

using namespace std::chrono_literals;

// Rounds of each side. A start's time varies most on a busy machine, where the scheduler sets much of it, and the
// launch figure is a ratio of two such medians: it takes more rounds to say as much as the steady memory figure.
constexpr int LaunchRounds = 15;
constexpr int MemoryRounds = 7;
constexpr auto FirstFrameLimit = 30s;
constexpr auto FeedSettle = 5s;   // lets the first launch, once its feed shows a video, cache it
constexpr auto MemorySettle = 3s; // lets the screen load what it shows before resident memory is read
constexpr int AlbumPhotos = 30;

// Where the phone screen shows what a soak round taps, in points (the window is 375 × 667 at scale 1).
constexpr QPoint FirstFeedVideo{95, 360};
constexpr QPoint DetailsPlayButton{187, 296};
constexpr QPoint BackButton{25, 42};
constexpr int SoakWarmRounds = 20;
constexpr int SoakRounds = 200;
constexpr auto FeedLimit = 120s;

struct Sample {
    double secondsToFirstFrame = 0;
    double residentMiB = 0;
};

// A pixel of the bare window's first shape, which lies on its dark background.
constexpr QPoint BareWindowShape{55, 170};
// How often a window is looked at while its first frame is awaited.
constexpr auto FramePoll = 1ms;

/// True for a colour brighter than the dark backgrounds both windows start with.
bool isLit(QRgb colour)
{
    return qRed(colour) + qGreen(colour) + qBlue(colour) > 3 * 80;
}

/// True when the hot feed's first cell shows a cover (the empty feed is the dark background).
bool showsFeedVideo(const QImage& shot)
{
    return isLit(shot.pixel(FirstFeedVideo));
}

/// True when the app's window shows the hot feed with its first video: the cached feed's first frame. This is
/// the strict reading: the list drawn from the cache with its first cover, not only its cells. Covers come from
/// the disk cache decoded off the main thread, so they land a frame or two after the list's first frame.
bool showsCachedFeed(const QImage& shot)
{
    return journeys::showsAScreen(shot) && showsFeedVideo(shot);
}

/// What shows a window's first frame: one pixel that is lit once the frame is on screen, and the whole
/// screenshot that must then pass `shown`.
struct FirstFrame {
    QPoint probe;
    bool (*shown)(const QImage&);
};

/// Waits from `started` until the window of `pid` shows its first frame; then, if asked, reads its memory.
/// Until the probe is lit the window is looked at one pixel at a time, so that it can be looked at every
/// millisecond without a megabyte from the display server each time.
std::optional<Sample> watch(journeys::Desktop& desktop, qint64 pid, const QElapsedTimer& started, bool memory,
                            const FirstFrame& frame)
{
    const auto window = desktop.waitForWindow(pid, FirstFrameLimit);
    if (!window) {
        return std::nullopt;
    }
    while (!isLit(desktop.pixel(*window, frame.probe)) || !frame.shown(desktop.screenshot(*window))) {
        if (started.elapsed() > std::chrono::milliseconds(FirstFrameLimit).count()) {
            return std::nullopt;
        }
        QCoreApplication::processEvents(); // the app's output is read meanwhile, as it would be by pause()
        std::this_thread::sleep_for(FramePoll);
    }
    Sample sample;
    sample.secondsToFirstFrame = double(started.nsecsElapsed()) / 1e9;
    if (memory) {
        journeys::pause(MemorySettle);
        sample.residentMiB = residentMiB(pid);
    }
    return sample;
}

std::optional<Sample> bareWindowOnce(journeys::Desktop& desktop, bool memory)
{
    QProcess bare;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), desktop.name());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    bare.setProcessEnvironment(environment);
    QElapsedTimer started;
    started.start();
    bare.start(QStringLiteral(REELIX_BARE_WINDOW_PROGRAM), {});
    if (!bare.waitForStarted()) {
        return std::nullopt;
    }
    auto sample = watch(desktop, bare.processId(), started, memory, {BareWindowShape, journeys::showsAScreen});
    bare.terminate();
    bare.waitForFinished(10000);
    return sample;
}

bool waitForFeedVideo(journeys::Desktop& desktop, unsigned long window);

/// The app and the local service, with an album and a data folder whose feed the first launch has cached.
struct AppWorld {
    journeys::Desktop& desktop;
    journeys::LocalService service;
    testsupport::TemporaryFolder data;
    testsupport::TemporaryFolder album;

    explicit AppWorld(journeys::Desktop& d) : desktop(d) {}

    bool prime()
    {
        if (!service.ok() || !journeys::makeAlbum(album.path(), AlbumPhotos)) {
            return false;
        }
        journeys::ReelixApp app(desktop.name(), service.base(), data.path(), album.path());
        if (!app.start()) {
            return false;
        }
        const unsigned long window = desktop.waitForWindow(app.pid(), FirstFrameLimit).value_or(0);
        if (window == 0 || !waitForFeedVideo(desktop, window)) {
            return false;
        }
        journeys::pause(FeedSettle);
        return app.terminate(10s) == 0;
    }

    std::optional<Sample> once(bool memory)
    {
        journeys::ReelixApp app(desktop.name(), service.base(), data.path(), album.path());
        QElapsedTimer started;
        started.start();
        if (!app.start()) {
            return std::nullopt;
        }
        auto sample = watch(desktop, app.pid(), started, memory, {FirstFeedVideo, showsCachedFeed});
        app.terminate(10s);
        return sample;
    }
};

/// Alternates app and bare window, each first in every other round, so that both see the same machine and
/// neither always starts while the other is still ending. Both have been started once before: the app to fill
/// its cache, the bare window so that its files are read from memory as the app's are. Each side's figure is
/// the median of its rounds.
Measurement compare(bool memory)
{
    Measurement m;
    journeys::Desktop desktop;
    AppWorld world(desktop);
    if (!desktop.ok() || !world.prime() || !bareWindowOnce(desktop, false)) {
        m.missing = QStringLiteral("the app, the bare window or their display did not start");
        return m;
    }
    const int rounds = memory ? MemoryRounds : LaunchRounds;
    std::vector<double> app, bare;
    for (int round = 0; round < rounds; ++round) {
        std::optional<Sample> a, b;
        if (round % 2 == 0) {
            a = world.once(memory);
            b = bareWindowOnce(desktop, memory);
        } else {
            b = bareWindowOnce(desktop, memory);
            a = world.once(memory);
        }
        if (!a || !b) {
            m.missing = QStringLiteral("a window did not show its first frame");
            return m;
        }
        app.push_back(memory ? a->residentMiB : a->secondsToFirstFrame);
        bare.push_back(memory ? b->residentMiB : b->secondsToFirstFrame);
    }
    m.subject = median(app);
    m.baseline = median(bare);
    m.unit = memory ? QStringLiteral("MiB") : QStringLiteral("s");
    m.note = QStringLiteral("medians of %1 alternated starts; app %2, bare window %3 %4")
                 .arg(rounds)
                 .arg(spread(app), spread(bare), m.unit);
    return m;
}

/// Waits until the hot feed lists a video, pulling it down to refresh now and then: the local service renders
/// its starter videos in the background when it first starts.
bool waitForFeedVideo(journeys::Desktop& desktop, unsigned long window)
{
    QElapsedTimer waited;
    waited.start();
    while (!showsFeedVideo(desktop.screenshot(window))) {
        if (waited.elapsed() > std::chrono::milliseconds(FeedLimit).count()) {
            return false;
        }
        journeys::pause(5s);
        desktop.drag(window, {187, 300}, {187, 560});
    }
    return true;
}

/// One round: the first video of the hot feed opens its details page, plays for a while, and the page is left.
void soakRound(journeys::Desktop& desktop, unsigned long window)
{
    desktop.click(window, FirstFeedVideo);
    journeys::pause(1000ms);
    desktop.click(window, DetailsPlayButton);
    journeys::pause(1500ms);
    desktop.click(window, BackButton);
    journeys::pause(800ms);
}

} // namespace

Measurement measureSoak()
{
    Measurement m;
    m.unit = QStringLiteral("MiB");
    journeys::Desktop desktop;
    AppWorld world(desktop);
    if (!desktop.ok() || !world.prime()) {
        m.missing = QStringLiteral("the app or its display did not start");
        return m;
    }
    journeys::ReelixApp app(desktop.name(), world.service.base(), world.data.path(), world.album.path());
    if (!app.start()) {
        m.missing = QStringLiteral("the app did not start");
        return m;
    }
    const unsigned long window = desktop.waitForWindow(app.pid(), FirstFrameLimit).value_or(0);
    if (window == 0 || !waitForFeedVideo(desktop, window)) {
        m.missing = QStringLiteral("the hot feed showed no video");
        return m;
    }
    for (int round = 1; round <= SoakRounds; ++round) {
        soakRound(desktop, window);
        if (!app.started()) {
            m.missing = QStringLiteral("the app ended in round %1").arg(round);
            return m;
        }
        if (round == SoakWarmRounds) {
            m.baseline = residentMiB(app.pid());
        }
    }
    m.subject = residentMiB(app.pid());
    app.terminate(10s);
    return m;
}

double residentMiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
        }
    }
    return 0;
}

Measurement measureLaunch()
{
    return compare(false);
}

Measurement measureMemory()
{
    return compare(true);
}

} // namespace bench
