// Test main for views and media: a GUI application on the display in force (Xvfb under ./check).
#include <QCoreApplication>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include "platform/runtime/leak_check.h"
#include "platform/runtime/session_bus.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    platform::neverLaunchASessionBus();
    testing::InitGoogleTest(&argc, argv);
    if (testing::GTEST_FLAG(list_tests)) {
        return RUN_ALL_TESTS(); // listing needs no display
    }
    // Views need shared GL contexts and the OpenGL scene before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    const int status = RUN_ALL_TESTS();
    platform::keepLibrariesForLeakCheck();
    return status;
}
