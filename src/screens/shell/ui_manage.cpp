#include "screens/shell/ui_manage.h"

#include "core/account/account_notifications.h"
#include "core/account/jx_account_manage.h"
#include "core/account/jx_user.h"
#include "core/creation/video_create_manage.h"
#include "core/data/video_creation_file_model.h"
#include "core/feed/video_operation_manager.h"
#include "core/feed/vkp_video_player.h"
#include "core/service/account_requests.h"
#include "core/service/http_facade.h"
#include "core/service/setting_manage.h"
#include "core/service/zq_settings.h"
#include "core/transfer/cache_manager.h"
#include "core/transfer/image_file_diff_manage.h"
#include "core/transfer/trans_notifications.h"
#include "core/usage/log_manage.h"
#include "core/usage/ui_log_manager.h"
#include "core/util/localized_string.h"
#include "core/util/string_helper.h"
#include "kits/passport/toka_login_view_controller.h"
#include "screens/shell/app_push_handler.h"

#include "platform/device/other_apps.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/registry.h"
#include "platform/storage/bundle.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/navigation_controller.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QUrl>

#include <cstdlib>

namespace {

void call(const std::function<void()>& hook)
{
    if (hook) {
        hook();
    }
}

void tally(const QString& event, const QString& label)
{
    LogManage::tallyoLogEvent(event, label);
}

} // namespace

UIManage::UIManage()
{
    openUrl = [](const QUrl& url) { (void)platform::OtherApps::shared().openUrl(url); };
    exitProcess = [](int status) {
        if (auto* application = platform::Application::current()) {
            // Terminating saves the usage logs before the event loop ends.
            application->terminate();
            QCoreApplication::exit(status);
            return;
        }
        std::exit(status);
    };
}

UIManage::~UIManage() = default;

UIManage& UIManage::sharedUIManage()
{
    return platform::shared<UIManage>();
}

ShellHooks& UIManage::hooks()
{
    return platform::shared<ShellHooks>();
}

void UIManage::setRootViewController(ui::NavigationController* root)
{
    root_ = root;
    rootAlive_ = root ? root->lifetimeToken() : std::weak_ptr<void>();
}

ui::NavigationController* UIManage::rootViewController() const
{
    return rootAlive_.expired() ? nullptr : root_;
}

QString UIManage::channelId()
{
    return HTTPFacade::channelId();
}

void UIManage::handleApplicationLaunched(const platform::LaunchOptions& options)
{
    JXAccountManage::sharedJXAccountManage().handleApplicationLaunched({});
    if (auto* application = platform::Application::current()) {
        application->setBadgeNumber(0);
    }
    // Battery monitoring has no counterpart on the desktop: nothing reads the battery.
    addNotification();
    auto& push = AppPushHandler::sharedInstance();
    push.clearChannelBindRetryCount();
    push.setupRemoteNotification(options);
    if (options.remoteNotification) {
        push.handlePushNotificationAtStateInactive(*options.remoteNotification);
    }
    if (options.localNotification) {
        handleLocalPushNotificationAtBackground(options.localNotification->userInfo);
        if (auto* application = platform::Application::current()) {
            application->cancelLocalNotification(options.localNotification->identifier);
        }
    }
    QVariantMap object;
    if (options.url) {
        object.insert(QStringLiteral("url"), *options.url);
    }
    std::weak_ptr<char> alive = alive_;
    platform::mainQueue().async([alive, object] {
        if (!alive.expired()) {
            platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(ZQApplicationLaunchedNotification),
                                                               object.isEmpty() ? QVariant() : QVariant(object));
        }
    });
    tally(QStringLiteral("tallyo_unlogin_count"), QStringLiteral("unlogin"));
    if (!ZQSettings::isTallyoUnloginLoged()) {
        tally(QStringLiteral("tallyo_unlogin_device"), QStringLiteral("unlogin"));
        ZQSettings::setTallyoUnloginLoged(true);
    }
}

void UIManage::addNotification()
{
    auto& center = platform::NotificationCenter::defaultCenter();
    auto observe = [&](const char* name, void (UIManage::*handler)()) {
        observers_.push_back(center.addObserver(
            QString::fromLatin1(name), [this, handler](const platform::Notification&) { (this->*handler)(); }));
    };
    observe(ZQUserLoginOutNotification, &UIManage::handleLogout);
    observe(ZQUserLoginInNotification, &UIManage::handleLogIn);
    observe(ZQUserKickOutNotification, &UIManage::handleUserKickOut);
    observers_.push_back(center.addObserver(
        QString::fromLatin1(ZQVideoStatusChangedNotification),
        [this](const platform::Notification& notification) { handleVideoCreateFinished(notification.object); }));
    observers_.push_back(
        center.addObserver(QString::fromLatin1(platform::kApplicationDidBecomeActiveNotification),
                           [](const platform::Notification&) { AppPushHandler::sharedInstance().checkChannelBind(); }));
    JXAccountManage::sharedJXAccountManage().addNotification();
    ImageFileDiffManage::sharedImageFileDiffManage().addNotification();
    VideoCreateManage::sharedVideoCreateManage().addNotification();
    UILogManager::sharedUILogManager().addNotification();
    for (const auto& hook : hooks().managerHooks) {
        call(hook);
    }
    SettingManage::sharedSettingManage().addNotification();
}

ui::ViewController* UIManage::topController() const
{
    auto* root = rootViewController();
    if (!root) {
        return nullptr;
    }
    return root->presentedViewController() ? root->presentedViewController() : root;
}

namespace {

/// The login page's stack; it tells when it goes without a login having happened.
class LoginNavigationController final : public ui::NavigationController {
public:
    LoginNavigationController(std::unique_ptr<ui::ViewController> root, std::function<void()> closedWithoutLogin)
        : NavigationController(std::move(root)), closedWithoutLogin_(std::move(closedWithoutLogin))
    {}
    ~LoginNavigationController() override
    {
        if (closedWithoutLogin_ && !JXUser::isLogin()) {
            closedWithoutLogin_();
        }
    }

private:
    std::function<void()> closedWithoutLogin_;
};

} // namespace

void UIManage::login(std::function<void()> closedWithoutLogin)
{
    if (JXUser::isLogin()) {
        return;
    }
    auto* presenter = topController();
    if (!presenter) {
        if (closedWithoutLogin) {
            closedWithoutLogin();
        }
        return;
    }
    auto screen = std::make_unique<passport::TokaLoginViewController>();
    screen->setTitle(QStringLiteral("登录"));
    auto navigation = std::make_unique<LoginNavigationController>(std::move(screen), std::move(closedWithoutLogin));
    navigation->setNavigationBarHidden(true);
    presenter->presentViewController(std::move(navigation), true);
}

void UIManage::logOut()
{
    if (auto* root = rootViewController()) {
        root->popToRootViewController(true);
    }
    AppPushHandler::sharedInstance().removeKorvoPushNotification();
    JXAccountManage::sharedJXAccountManage().logout();
    // The tag stays until the query's done block frees it.
    if (queryImageDiffRequestID_ != NoRequest) {
        HTTPFacade::cancelRequestWithTag(queryImageDiffRequestID_);
    }
}

void UIManage::handleLogIn()
{
    if (auto* root = rootViewController(); root && root->presentedViewController()) {
        root->presentedViewController()->dismissViewController(false);
    }
    auto& push = AppPushHandler::sharedInstance();
    push.clearChannelBindRetryCount();
    push.bindChannel();
    checkImageDiffStatus();
}

void UIManage::checkImageDiffStatus()
{
    if (!JXUser::isLogin() || queryImageDiffRequestID_ != NoRequest || ZQSettings::isImageDiffStatusFinish()) {
        return;
    }
    auto callback = std::make_shared<HttpCallBack>();
    std::weak_ptr<char> alive = alive_;
    // Any result frees the slot, so a failed query is asked again at the next login.
    callback->setDoneBlock([this, alive](const RequestResult&, RequestTag) {
        if (!alive.expired()) {
            queryImageDiffRequestID_ = NoRequest;
        }
    });
    callbacks_.push_back(callback->tieToOwner());
    queryImageDiffRequestID_ =
        ImageFileDiffManage::sharedImageFileDiffManage().getImageDiffStatusWithCallback(callback);
}

void UIManage::receiveFreeSpace()
{
    if (JXUser::isLogin() && !ZQSettings::isReceiveSpaceTaskCompleted()) {
        (void)SettingManage::sharedSettingManage().receiveFreeSpaceTask(nullptr, 1);
    }
}

void UIManage::handleLogout()
{
    call(hooks().removeVideoTips);
    AppPushHandler::sharedInstance().handleLogout();
    HTTPFacade::cancelAllRequest();
    call(hooks().shareClearAllAuthorize);
    videoCheckDic_.clear();
}

void UIManage::handleUserKickOut()
{
    auto alert = std::make_unique<ui::AlertController>(QStringLiteral("提示"),
                                                       localizedString(QStringLiteral("Login_Fail_Alert_Title")));
    alert->addAction({localizedString(QStringLiteral("Login_Submit_Btn")), ui::AlertActionStyle::Cancel, {}});
    ui::AlertController::show(std::move(alert));
    if (auto* root = rootViewController()) {
        root->popToRootViewController(false);
    }
}

void UIManage::switchToPersonalPage(const QVariant& video)
{
    auto postSwitch = [video] {
        platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(ZQSwitchToPersonalPageNotification),
                                                           video);
    };
    auto* root = rootViewController();
    if (!root) {
        // During the launch the main screen does not exist yet: the switch waits for the turn after it.
        std::weak_ptr<char> alive = alive_;
        platform::mainQueue().async([alive, postSwitch] {
            if (!alive.expired()) {
                postSwitch();
            }
        });
        return;
    }
    if (root->presentedViewController()) {
        // The full-screen player goes at once, with the in-feed player paused; any other screen slides away.
        auto& player = VKPVideoPlayer::sharePlayerInstance();
        const bool fullScreen = player.isFullScreen();
        if (fullScreen) {
            player.pause();
        }
        root->dismissViewController(!fullScreen, postSwitch);
        return;
    }
    postSwitch();
}

void UIManage::checkAppVersion()
{
    auto callback = std::make_shared<HttpCallBack>();
    callback->setDoneBlock([this](const RequestResult& result, RequestTag) {
        if (auto reply = result.model<VersionRequestModel>()) {
            handleVersionReply(*reply);
        }
    });
    callbacks_.push_back(callback->tieToOwner());
    SettingManage::sharedSettingManage().getVersion(callback);
}

void UIManage::handleVersionReply(const VersionRequestModel& reply)
{
    // The update's address is handed on as a URL, never through a shell; the opener refuses local files.
    const QUrl url(reply.url().value_or(QString()));
    const QString detail = reply.detail().value_or(QString());
    if (reply.forceupdate()) {
        auto alert =
            std::make_unique<ui::AlertController>(localizedString(QStringLiteral("Update_alert_title")), detail);
        alert->addAction(
            {localizedString(QStringLiteral("Update_immediately_btn")), ui::AlertActionStyle::Default, [this, url] {
                 if (openUrl && url.isValid()) {
                     openUrl(url);
                 }
                 if (exitProcess) {
                     exitProcess(0);
                 }
             }});
        ui::AlertController::show(std::move(alert));
        return;
    }
    const QString local = platform::Bundle::main().shortVersion();
    const bool old = !StringHelper::versionCompare(local, reply.version().value_or(QString()));
    ZQSettings::setCurrentVersionIsOld(old);
    if (old) {
        auto alert =
            std::make_unique<ui::AlertController>(localizedString(QStringLiteral("Update_alert_title")), detail);
        alert->addAction({localizedString(QStringLiteral("Update_later_btn")), ui::AlertActionStyle::Cancel, {}});
        alert->addAction(
            {localizedString(QStringLiteral("Update_immediately_btn")), ui::AlertActionStyle::Default, [this, url] {
                 if (openUrl && url.isValid()) {
                     openUrl(url);
                 }
             }});
        ui::AlertController::show(std::move(alert));
    }
    platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(ZQVersionCheckCompletedNotification));
}

void UIManage::showActionSheet(std::unique_ptr<ui::AlertController> sheet)
{
    ui::AlertController::show(std::move(sheet));
}

void UIManage::handleLocalPushNotificationAtBackground(const QVariantMap& userInfo)
{
    AppPushHandler::sharedInstance().handleLocalPushNotification(userInfo);
}

void UIManage::checkVideoInfo(const QString& videoId, bool showTips)
{
    if (videoId.isEmpty() || isVideoChecking(videoId)) {
        return;
    }
    auto callback = std::make_shared<HttpCallBack>();
    std::weak_ptr<char> alive = alive_;
    callback->setDoneBlock([this, alive, videoId, showTips](const RequestResult& result, RequestTag) {
        if (alive.expired()) {
            return;
        }
        if (showTips) {
            videoCheckDic_.remove(videoId);
        }
        std::shared_ptr<VideoModel> video;
        if (auto info = result.model<VideoInfoModel>()) {
            video = info->video();
        }
        if (video) {
            // Stored while the id is still checked, so that without tips the status bar stays away.
            VideoCreateManage::sharedVideoCreateManage().updateVideo(video);
        }
        if (!showTips) {
            videoCheckDic_.remove(videoId);
            switchToPersonalPage(video ? QVariant::fromValue(VideoPointer(video)) : QVariant());
        }
        if (video && video->videoStatus == VideoStatus::Produced) {
            const auto path = CacheManager::localVideoCachePath(*video);
            if (!path || !QFileInfo::exists(*path)) {
                CacheManager::sharedCacheManager().downVideoFromModel(video, false);
            }
        }
    });
    callbacks_.push_back(callback->tieToOwner());
    VideoOperationManager::sharedVideoOperationManager().videoInfoWithVideoId(videoId, callback);
    videoCheckDic_.insert(videoId);
}

bool UIManage::isVideoChecking(const QString& videoId) const
{
    return !videoId.isEmpty() && videoCheckDic_.contains(videoId);
}

QVariant UIManage::creationTaskWithVideoId(const QString& videoId)
{
    if (auto task = VideoCreateManage::sharedVideoCreateManage().getVideoByVideoID(videoId)) {
        return QVariant::fromValue(VideoPointer(task));
    }
    return {};
}

void UIManage::handleVideoCreateFinished(const QVariant& object)
{
    if (object.typeId() != QMetaType::QVariantMap) {
        return;
    }
    const auto task = object.toMap().value(QString::fromLatin1(ZQVideoCreateModel)).value<VideoPointer>();
    handleVideoStatusChanged(task);
    if (task) {
        checkLocalNotification(task);
    }
}

void UIManage::handleVideoStatusChanged(const std::shared_ptr<VideoModel>& task)
{
    if (!task) {
        return;
    }
    const bool ended = task->videoStatus == VideoStatus::Produced || task->isCreateFailVideo();
    if (ended && !isVideoChecking(task->videoID) && hooks().showVideoTip) {
        hooks().showVideoTip(QVariant::fromValue(VideoPointer(task)));
    }
}

void UIManage::checkLocalNotification(const std::shared_ptr<VideoModel>& task)
{
    const QString videoId = task->videoID;
    if (!videoId.isEmpty() && localNotificationVideoDic_.contains(videoId)) {
        return;
    }
    const bool waiting =
        task->videoStatus == VideoStatus::Uploading &&
        (task->transReason == TransReason::WaitingForWifi || task->transReason == TransReason::WaitingForNetwork);
    if (task->videoStatus != VideoStatus::LocalFailed && !waiting) {
        return;
    }
    auto* application = platform::Application::current();
    if (!application || application->state() == platform::ApplicationState::Active) {
        return;
    }
    if (!videoId.isEmpty()) {
        localNotificationVideoDic_.insert(videoId);
    }
    application->cancelAllLocalNotifications();
    platform::LocalNotification notification;
    notification.alertBody = localizedString(QStringLiteral("VideoProduce_Fail"));
    notification.soundName = QStringLiteral("default");
    if (!videoId.isEmpty()) {
        notification.userInfo.insert(QString::fromLatin1(ZQVideoCreateModelNewVideoID), videoId);
    }
    application->presentLocalNotificationNow(std::move(notification));
}
