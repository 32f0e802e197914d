#include "journeys/journey.h"

#include <QDir>

namespace journeys {

namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds WindowLimit{30000};
constexpr std::chrono::milliseconds QuitLimit{10000};
constexpr std::chrono::milliseconds PollStep{100};

/// Keeps a journey's screenshots where REELIX_JOURNEY_SHOTS points, for a person to look at.
void keep(const QImage& shot, const QString& name)
{
    const QString folder = qEnvironmentVariable("REELIX_JOURNEY_SHOTS");
    if (!folder.isEmpty() && !name.isEmpty() && QDir().mkpath(folder)) {
        shot.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
}

} // namespace

Journey::Journey() = default;

::testing::AssertionResult Journey::launch(int photos)
{
    if (!desktop.ok()) {
        return ::testing::AssertionFailure() << "Xvfb did not start";
    }
    if (!service.ok()) {
        return ::testing::AssertionFailure() << "the local service did not start";
    }
    if (!albumMade_ && photos > 0 && !makeAlbum(album_.path(), photos)) {
        return ::testing::AssertionFailure() << "no album";
    }
    albumMade_ = true;
    app = std::make_unique<ReelixApp>(desktop.name(), service.base(), data_.path(), album_.path());
    if (!app->start()) {
        return ::testing::AssertionFailure() << "reelix did not start";
    }
    const auto found = desktop.waitForWindow(app->pid(), WindowLimit);
    if (!found) {
        return ::testing::AssertionFailure() << "no window; the app said: " << app->output().toStdString();
    }
    window = *found;
    if (!waitForScreen(showsAScreen, WindowLimit)) {
        return ::testing::AssertionFailure() << "the window stays blank";
    }
    return ::testing::AssertionSuccess();
}

bool Journey::quit()
{
    const bool inOrder = app && app->terminate(QuitLimit) == 0;
    window = 0;
    return inOrder;
}

QImage Journey::shot(const QString& keepAs)
{
    QImage image = desktop.screenshot(window);
    keep(image, keepAs);
    return image;
}

void Journey::tap(QPoint point)
{
    desktop.click(window, point);
}

bool Journey::waitForScreen(const std::function<bool(const QImage&)>& seen, std::chrono::milliseconds limit)
{
    for (auto waited = 0ms; waited < limit; waited += PollStep) {
        if (seen(desktop.screenshot(window))) {
            return true;
        }
        pause(PollStep);
    }
    return false;
}

bool Journey::waitForRequests(const QString& path, int count, std::chrono::milliseconds limit)
{
    for (auto waited = 0ms; waited < limit; waited += PollStep) {
        if (service.count(path) >= count) {
            return true;
        }
        pause(PollStep);
    }
    return false;
}

} // namespace journeys
