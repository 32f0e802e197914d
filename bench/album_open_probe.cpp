// reelix-bench-album-open --photos DIR --data DIR: opens the photo picker's album tab on the album, as a launch of
// the app does (the library's index in the data folder's Library), and prints two times in milliseconds, from the
// moment the tab asks the library for its list: the first frame that shows every tile of its first screen with its
// picture, and the moment the whole album is listed. It ends once the album is listed, so that the index is whole.
#include "screens/creation/grid_asset_cell.h"
#include "screens/creation/local_photo_view_controller.h"

#include "core/data/video_creation_file_model.h"
#include "core/transfer/assets_library_manage.h"

#include "platform/device/photo_library.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/session_bus.h"
#include "platform/storage/sandbox.h"
#include "platform/ui/image_view.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/screen.h"
#include "platform/ui/window.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTimer>

#include <cstdio>

namespace {

constexpr int TimeLimitMs = 300'000;
/// Fewer tiles than this on screen is no first screen yet (the phone shows about seven rows of four).
constexpr int FirstScreenTiles = 16;

/// Whether every tile the album tab shows has its picture.
bool firstScreenDrawn(const LocalPhotoViewController& tab)
{
    const ui::TableView* table = tab.tableView();
    if (!table) {
        return false;
    }
    int tiles = 0;
    for (ui::View* cell : table->visibleCells()) {
        const auto* row = dynamic_cast<GridAssetCell*>(cell);
        if (!row) {
            continue;
        }
        for (GridAssetView* tile : row->containViews()) {
            if (tile->imageView().image().isNull()) {
                return false;
            }
            ++tiles;
        }
    }
    return tiles >= FirstScreenTiles;
}

} // namespace

int main(int argc, char** argv)
{
    platform::neverLaunchASessionBus(); // as the app does
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication application(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("photos"), QStringLiteral("The album."), QStringLiteral("DIR")});
    parser.addOption({QStringLiteral("data"), QStringLiteral("The data folder."), QStringLiteral("DIR")});
    parser.process(application);

    platform::Registry registry;
    auto sandbox = platform::Sandbox::open(parser.value(QStringLiteral("data")));
    if (!sandbox) {
        std::fprintf(stderr, "%s\n", qPrintable(sandbox.error().message));
        return 1;
    }
    platform::Sandbox::setCurrent(sandbox.value());
    ui::Screen screen;
    ui::Window window;
    window.makeKeyAndVisible();
    auto library = std::make_shared<platform::PhotoLibrary>(parser.value(QStringLiteral("photos")),
                                                            platform::PhotoLibrary::defaultIndexFile());
    ALAssetsLibraryManage::useLibrary(library);

    QElapsedTimer asked;
    std::optional<qint64> firstScreen;
    std::optional<qint64> listed;
    bool drawnBeforeFrame = false;
    auto tab = std::make_unique<LocalPhotoViewController>(std::make_shared<VideoModel>());
    auto* album = tab.get();
    album->onLoaded = [&](bool complete) {
        if (!complete) {
            return;
        }
        listed = asked.elapsed();
        if (firstScreen) {
            application.quit();
        }
    };
    // The state as the scene takes it for a frame, and that frame once it is on screen.
    QObject::connect(screen.quickWindow(), &QQuickWindow::afterAnimating, &application,
                     [&] { drawnBeforeFrame = !firstScreen && firstScreenDrawn(*album); });
    QObject::connect(screen.quickWindow(), &QQuickWindow::frameSwapped, &application, [&] {
        if (drawnBeforeFrame && !firstScreen) {
            firstScreen = asked.elapsed();
            if (listed) {
                application.quit();
            }
        }
    });
    QTimer::singleShot(TimeLimitMs, &application, [&] { application.exit(2); });

    asked.start(); // the tab asks the library as its view loads
    ui::NavigationController navigation(std::move(tab));
    window.setRootViewController(&navigation);
    const int status = application.exec();
    window.setRootViewController(nullptr);
    if (status != 0 || !firstScreen || !listed) {
        std::fprintf(stderr, "the album tab did not show its first screen and its list in time\n");
        return 1;
    }
    std::printf("%lld %lld\n", static_cast<long long>(*firstScreen), static_cast<long long>(*listed));
    return 0;
}
