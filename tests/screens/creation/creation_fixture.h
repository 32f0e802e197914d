#pragma once
/// The world of a creation-screen test: the local service, a fresh registry and sandbox, a phone album of
/// generated photos on disk, and a window to show the screens in.

#include "support/app_world.h"
#include "support/sandbox.h"
#include "support/ui_driver.h"

#include <QDateTime>
#include <QString>

#include <memory>

namespace platform {
class PhotoLibrary;
}

namespace ui {
class NavigationController;
class ViewController;
} // namespace ui

class CreationFixture {
public:
    CreationFixture();
    ~CreationFixture();

    /// Writes a photo taken at `taken` into the album and returns its file path.
    QString addPhoto(const QString& name, const QDateTime& taken);
    /// Shows a stack with the screen as its root.
    ui::NavigationController& show(std::unique_ptr<ui::ViewController> screen);
    /// Closes every alert, choosing its first button.
    void closeAlerts();
    /// The message of the one alert on screen ("" without one).
    QString alertMessage() const;
    /// Logs a user of the local service in as the login page does; the user's key.
    QString logIn(const QString& name = QStringLiteral("maker"));

    testsupport::AppWorld world;
    testsupport::TemporaryFolder album;
    std::shared_ptr<platform::PhotoLibrary> library;
    testsupport::UiDriver driver;
    std::unique_ptr<ui::ViewController> root;
};
