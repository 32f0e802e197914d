// A bare Qt Quick window of the phone's size with a few shapes and a line of text: what the app's launch and
// memory are measured against.
#include "platform/runtime/session_bus.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace {

const char* const Scene = R"(
import QtQuick
import QtQuick.Window

Window {
    width: 375; height: 667; visible: true; title: "bare"; color: "#2b2b38"
    Repeater {
        model: 12
        Rectangle { x: 20 + (index % 4) * 85; y: 120 + Math.floor(index / 4) * 120; width: 70; height: 100
                    radius: 8; color: Qt.hsla(index / 12, 0.6, 0.6, 1) }
    }
    Text { x: 20; y: 40; text: "Reelix"; color: "#ac83ed"; font.pixelSize: 28 }
}
)";

} // namespace

int main(int argc, char** argv)
{
    platform::neverLaunchASessionBus(); // as the app does
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication application(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData(Scene);
    return engine.rootObjects().isEmpty() ? 1 : application.exec();
}
