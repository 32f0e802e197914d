#pragma once
// The world of a settings test: the local service, a fresh registry over a temporary sandbox, the window with
// the app's navigation stack, and a login through the service's real login page.

#include "support/sandbox.h"
#include "support/service_fixture.h"
#include "support/ui_driver.h"

#include "platform/runtime/connection.h"
#include "platform/runtime/registry.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace platform {
class Sandbox;
}
namespace ui {
class NavigationController;
class ViewController;
} // namespace ui

class SettingsWorld {
public:
    SettingsWorld(std::shared_ptr<platform::Sandbox> sandbox, testsupport::ServiceFixture& service);

private:
    platform::Registry registry_;
};

class SettingsTest : public ::testing::Test {
protected:
    SettingsTest();
    ~SettingsTest() override;

    /// Shows `root` as the navigation stack's first screen.
    void show(std::unique_ptr<ui::ViewController> root);
    void logIn(const QString& name = QStringLiteral("erin"));
    /// Chooses the button of that title in the visible alert or sheet.
    bool choose(const QString& title);
    /// Counts of the key "ZQLog_Video_Setting", by source, as the usage log holds them.
    QStringList countedSettingSources();
    /// Lets queued work and real time pass.
    void pause();

    testsupport::ServiceFixture service;
    testsupport::TemporaryFolder data;
    std::shared_ptr<platform::Sandbox> sandbox;
    std::unique_ptr<SettingsWorld> world;
    testsupport::UiDriver driver;
    std::unique_ptr<ui::NavigationController> navigation;
};
