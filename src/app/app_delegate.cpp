#include "app/app_delegate.h"

#include "app/app_manage.h"
#include "app/desktop_phone.h"
#include "core/creation/creation_hooks.h"
#include "core/transfer/cache_manager.h"
#include "core/transfer/image_web_cache.h"
#include "core/usage/log_manage.h"
#include "core/usage/ui_log_manager.h"
#include "screens/common/double_state_button.h"
#include "screens/common/share_manage.h"
#include "screens/common/web_preview_controller.h"
#include "screens/creation/creation_flow.h"
#include "screens/feed/feed_screens.h"
#include "screens/settings/nickname_modification_helper.h"
#include "screens/settings/setting_view_controller.h"
#include "screens/shell/app_push_handler.h"
#include "screens/shell/main_view_controller.h"
#include "screens/shell/ui_manage.h"

#include "platform/ui/navigation_controller.h"
#include "platform/ui/screen.h"
#include "platform/ui/window.h"

AppDelegate::AppDelegate(DesktopPhone& phone) : phone_(phone) {}

AppDelegate::~AppDelegate()
{
    UIManage::sharedUIManage().setRootViewController(nullptr);
}

bool AppDelegate::didFinishLaunching(const platform::LaunchOptions& options)
{
    CacheManager::installAccountHooks();
    appDidLoad();
    UIManage::sharedUIManage().handleApplicationLaunched(options);
    ImageWebCache::setUA();
    window_ = std::make_unique<ui::Window>();
    initRootViewController();
    window_->makeKeyAndVisible();
    return true;
}

void AppDelegate::appDidLoad()
{
    ShareManage::registerShareSDK();
    ShellHooks& shell = UIManage::hooks();
    shell.shareClearAllAuthorize = [] { ShareManage::clearAllAuthorize(); };
    shell.checkVideoInfo = [](const QString& videoId, bool showTips) {
        UIManage::sharedUIManage().checkVideoInfo(videoId, showTips);
    };
    shell.creationTaskWithVideoId = &UIManage::creationTaskWithVideoId;
    MainViewController::parts().makeSettings = [] { return std::make_unique<SettingViewController>(); };
    SettingHooks::shared().makeAboutScreen = []() -> std::unique_ptr<ui::ViewController> {
        return std::make_unique<AboutViewController>();
    };
    AppManage::sharedAppManage().initializeUsageStat();
    CreationHooks::shared().addMutiLogKey = [](const QString& key, int count, const QString& source) {
        LogManage::sharedLogManage().addMutiLogKey(key, count, source);
    };
    creationflow::install();
    creationflow::setNicknameEditor([this](std::function<void(bool, const QString&)> done) {
        if (!nicknameModifier_) {
            nicknameModifier_ = std::make_unique<NicknameModificationHelper>();
        }
        auto* root = UIManage::sharedUIManage().rootViewController();
        nicknameModifier_->modifyWithViewController(root ? root->topmostController() : nullptr, QString(),
                                                    std::move(done));
    });
    installFeedScreens();
    UIManage::sharedUIManage().checkAppVersion();
}

ui::NavigationController* AppDelegate::mainViewController()
{
    if (!main_) {
        main_ = std::make_unique<ui::NavigationController>(std::make_unique<MainViewController>());
    }
    return main_.get();
}

void AppDelegate::initRootViewController()
{
    auto* root = mainViewController();
    window_->setRootViewController(root);
    UIManage::sharedUIManage().setRootViewController(root);
}

bool AppDelegate::openUrl(const QUrl& url, const QString& sourceApplication)
{
    // The share kit takes the URLs with which other apps return.
    (void)sourceApplication;
    return ShareManage::handleOpenURL(url);
}

void AppDelegate::willTerminate()
{
    ShareManage::destroy();
    UILogManager::sharedUILogManager().saveLog();
}

void AppDelegate::didRegisterUserNotificationSettings(unsigned types)
{
    (void)types;
    if (auto* application = platform::Application::current()) {
        application->registerForRemoteNotifications();
    }
}

void AppDelegate::didRegisterForRemoteNotifications(const QByteArray& deviceToken)
{
    AppPushHandler::sharedInstance().registerDeviceToken(deviceToken);
}

void AppDelegate::didReceiveRemoteNotification(const QVariantMap& payload,
                                               std::function<void(platform::FetchResult)> done)
{
    AppPushHandler::sharedInstance().handleReceiveRemoteNotification(payload, std::move(done));
}

void AppDelegate::didReceiveLocalNotification(const platform::LocalNotification& notification)
{
    auto* application = platform::Application::current();
    if (!application || application->state() == platform::ApplicationState::Active) {
        return;
    }
    UIManage::sharedUIManage().handleLocalPushNotificationAtBackground(notification.userInfo);
    application->cancelLocalNotification(notification.identifier);
}
