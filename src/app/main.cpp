// The reelix program: reads the command line, sets the phone up on this desktop and runs the app.
#include "app/app_arguments.h"
#include "app/app_delegate.h"
#include "app/desktop_phone.h"
#include "platform/device/application.h"
#include "platform/net/http_client.h"
#include "platform/runtime/leak_check.h"
#include "platform/runtime/memory.h"
#include "platform/runtime/session_bus.h"
#include "platform/storage/bundle.h"
#include "platform/ui/screen.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QTimer>
#include <QUrl>

#include <cstdio>

namespace {

QStringList commandLine(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    return arguments;
}

int fail(const QString& message, int status)
{
    std::fprintf(stderr, "reelix: %s\n", message.toLocal8Bit().constData());
    return status;
}

bool hasDisplay()
{
    return qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY") ||
           qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
}

ui::Idiom screenIdiom(platform::DeviceIdiom idiom)
{
    return idiom == platform::DeviceIdiom::Pad ? ui::Idiom::Pad : ui::Idiom::Phone;
}

// What waits for the first frame, so that the way to it is short:
// - pictures and buffers of a video that was left go back to the system from then on; until then large blocks stay
//   in the heap, since on the way to the first frame the graphics driver and the fonts allocate and free many large
//   blocks for a moment each, and a mapping of their own would cost each of them page faults and an unmapping;
// - the transfer library loads then (requests made before wait for it), since while it loads every thread that the
//   launch starts waits for the dynamic loader.
// A window that is never drawn gets both after a while all the same.
void endTheLaunch()
{
    platform::keepLargeBlocksOutOfTheHeap();
    platform::HttpClient::loadLibraryNow();
}

void endTheLaunchAfterTheFirstFrame(ui::Screen& screen)
{
    constexpr int FirstFrameLimitMs = 2000;
    QObject::connect(screen.quickWindow(), &QQuickWindow::frameSwapped, screen.quickWindow(), &endTheLaunch,
                     Qt::SingleShotConnection);
    QTimer::singleShot(FirstFrameLimitMs, screen.quickWindow(), &endTheLaunch);
}

/// Whichever way `main` leaves, no network thread stays held at the library's gate.
struct LibraryLoadHeld {
    LibraryLoadHeld() { platform::HttpClient::holdLibraryLoad(); }
    ~LibraryLoadHeld() { platform::HttpClient::loadLibraryNow(); }
    LibraryLoadHeld(const LibraryLoadHeld&) = delete;
    LibraryLoadHeld& operator=(const LibraryLoadHeld&) = delete;
};

} // namespace

int main(int argc, char** argv)
{
    // Both before any thread starts.
    platform::keepLargeBlocksInTheHeapForNow();
    platform::neverLaunchASessionBus();
    const auto arguments = parseAppArguments(commandLine(argc, argv));
    if (!arguments) {
        return fail(arguments.error().message, 2);
    }
    if (arguments->showHelp) {
        std::fputs(appArgumentsHelp().toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (arguments->showVersion) {
        std::printf("reelix %s\n", REELIX_VERSION);
        return 0;
    }
    auto phone = DesktopPhone::open(*arguments);
    if (!phone) {
        return fail(phone.error().message, 1);
    }
    if (!hasDisplay()) {
        return fail(QStringLiteral("no display to open the window on (set DISPLAY, or run under xvfb-run)"), 1);
    }

    const LibraryLoadHeld libraryLoadHeld;
    ui::prepareApplication();
    QGuiApplication qtApplication(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("reelix"));
    if (auto started = phone.value()->start(*arguments); !started) {
        return fail(started.error().message, 1);
    }
    ui::Screen screen(ui::Screen::Config{.idiom = screenIdiom(arguments->device)});
    endTheLaunchAfterTheFirstFrame(screen);
    AppDelegate delegate(*phone.value());
    platform::Application application(delegate);
    application.setDisplayName(platform::Bundle::main().displayName());
    platform::LaunchOptions launch;
    if (!arguments->urls.isEmpty()) {
        launch.url = QUrl(arguments->urls.constFirst());
    }
    const int status = application.exec(launch);
    platform::keepLibrariesForLeakCheck();
    return status;
}
