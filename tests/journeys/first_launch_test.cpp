// A first launch of the real app against the real local service, seen and ended as a user would.
#include "journeys/desktop.h"
#include "journeys/programs.h"

#include <QColor>
#include <QDir>
#include <QSet>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

/// Enough distinct colours that the window shows a screen, not a blank or a single fill.
bool showsAScreen(const QImage& shot)
{
    if (shot.isNull()) {
        return false;
    }
    QSet<QRgb> colours;
    for (int y = 0; y < shot.height(); y += 7) {
        for (int x = 0; x < shot.width(); x += 7) {
            colours.insert(shot.pixel(x, y));
        }
    }
    return colours.size() > 8;
}

/// Keeps a journey's screenshots where REELIX_JOURNEY_SHOTS points, for a person to look at.
void keep(const QImage& shot, const QString& name)
{
    const QString folder = qEnvironmentVariable("REELIX_JOURNEY_SHOTS");
    if (!folder.isEmpty() && QDir().mkpath(folder)) {
        shot.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
}

TEST(FirstLaunch, ShowsTheMainScreenTalksToTheServiceAndEndsInGoodOrder)
{
    journeys::Desktop desktop;
    ASSERT_TRUE(desktop.ok()) << "Xvfb did not start";
    journeys::LocalService service;
    ASSERT_TRUE(service.ok()) << "the local service did not start";
    journeys::ReelixApp app(desktop.name(), service.base());
    ASSERT_TRUE(journeys::makeAlbum(app.albumFolder(), 12));
    ASSERT_TRUE(app.start());

    const auto window = desktop.waitForWindow(app.pid(), 30s);
    ASSERT_TRUE(window) << app.output().toStdString();
    QImage shot;
    for (int attempt = 0; attempt < 100 && !showsAScreen(shot); ++attempt) {
        journeys::pause(100ms);
        shot = desktop.screenshot(*window);
    }
    keep(shot, QStringLiteral("first-launch"));
    EXPECT_TRUE(showsAScreen(shot));
    EXPECT_EQ(shot.width(), 375);
    EXPECT_EQ(shot.height(), 667);
    for (int attempt = 0; attempt < 100 && service.journal().isEmpty(); ++attempt) {
        journeys::pause(100ms);
    }
    EXPECT_FALSE(service.journal().isEmpty()) << "the app asked the service nothing";

    EXPECT_EQ(app.terminate(10s), 0);
    EXPECT_FALSE(app.output().contains(QStringLiteral("warning"), Qt::CaseInsensitive)) << app.output().toStdString();
}

} // namespace
