#pragma once
/// The application delegate: runs the launch in its fixed order, builds the one window with the navigation stack
/// of the home screen, and hands each life-cycle call to the object responsible for it.

#include "platform/device/application.h"

#include <memory>

class DesktopPhone;
class NicknameModificationHelper;

namespace ui {
class NavigationController;
class Window;
} // namespace ui

class AppDelegate final : public platform::ApplicationDelegate {
public:
    explicit AppDelegate(DesktopPhone& phone);
    ~AppDelegate() override;

    bool didFinishLaunching(const platform::LaunchOptions& options) override;
    bool openUrl(const QUrl& url, const QString& sourceApplication) override;
    void willTerminate() override;
    void didRegisterUserNotificationSettings(unsigned types) override;
    void didRegisterForRemoteNotifications(const QByteArray& deviceToken) override;
    void didReceiveRemoteNotification(const QVariantMap& payload,
                                      std::function<void(platform::FetchResult)> done) override;
    void didReceiveLocalNotification(const platform::LocalNotification& notification) override;

    ui::NavigationController* mainViewController();
    ui::Window* window() const { return window_.get(); }

private:
    void appDidLoad();
    void initRootViewController();

    DesktopPhone& phone_;
    std::unique_ptr<ui::NavigationController> main_;
    std::unique_ptr<ui::Window> window_;
    std::unique_ptr<NicknameModificationHelper> nicknameModifier_; // the creation flow's, kept once made
};
