#pragma once
/// The app-wide coordinator: launch handling, the login screen, logout and kick-out, the version check, the switch
/// to the user's videos and action sheets over the top screen.

#include "core/network/base_request.h"
#include "core/util/base_manage.h"
#include "platform/device/application.h"
#include "platform/runtime/connection.h"

#include <QSet>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace ui {
class AlertController;
class NavigationController;
class ViewController;
} // namespace ui

inline constexpr const char* ZQApplicationLaunchedNotification = "ZQApplicationLaunchedNotification";
inline constexpr const char* ZQSwitchToPersonalPageNotification = "ZQSwitchToPersonalPageNotification";
inline constexpr const char* ZQVersionCheckCompletedNotification = "ZQVersionCheckCompletedNotification";

/// What the coordinator calls in folders that other work wires: the creation flow, photo analysis, share and
/// video hints.
struct ShellHooks {
    /// Follows up a pushed video: fetches its state and, unless tips are shown, switches to the user's videos.
    std::function<void(const QString& videoId, bool showTips)> checkVideoInfo;
    /// The creation task with this video id, or an invalid value when there is none.
    std::function<QVariant(const QString& videoId)> creationTaskWithVideoId;
    std::function<void()> shareClearAllAuthorize;
    /// Shows the hint bar about a produced or failed creation task (a VideoPointer).
    std::function<void(const QVariant& task)> showVideoTip;
    std::function<void()> removeVideoTips;
    /// Managers above this folder whose observers the launch registers, in order.
    std::vector<std::function<void()>> managerHooks;
};

class UIManage : public BaseManage {
public:
    UIManage();
    ~UIManage() override;

    static UIManage& sharedUIManage();
    static ShellHooks& hooks();

    /// The window's root: the app's navigation controller.
    void setRootViewController(ui::NavigationController* root);
    ui::NavigationController* rootViewController() const;

    void handleApplicationLaunched(const platform::LaunchOptions& options);
    void addNotification() override;
    static QString channelId();

    /// Presents the login page unless a user is logged in; `closedWithoutLogin` runs when the page goes away
    /// without a login.
    void login(std::function<void()> closedWithoutLogin = {});
    void logOut();
    void switchToPersonalPage(const QVariant& video);
    void checkAppVersion();
    void showActionSheet(std::unique_ptr<ui::AlertController> sheet);
    /// Follows up a pushed video: fetches its record, stores it as the task and, without tips, switches to the
    /// user's videos; a produced video not yet cached is fetched on Wi-Fi.
    void checkVideoInfo(const QString& videoId, bool showTips);
    /// Whether the follow-up of this video is waiting for its record.
    bool isVideoChecking(const QString& videoId) const;
    /// The creation task with this video id (a VideoPointer), or an invalid value.
    static QVariant creationTaskWithVideoId(const QString& videoId);
    void handleLocalPushNotificationAtBackground(const QVariantMap& userInfo);
    /// Claims the free space of the new-user task once, when logged in and not claimed yet.
    void receiveFreeSpace();
    /// The tag of the running image-analysis status query, or `NoRequest`.
    RequestTag imageDiffStatusRequest() const { return queryImageDiffRequestID_; }
    static constexpr RequestTag NoRequest = RequestTag(-1);

    /// Where an alert of the coordinator stands in tests: the URL of an update, the exit of a forced one.
    std::function<void(const QUrl&)> openUrl;
    std::function<void(int)> exitProcess;

private:
    void handleLogIn();
    /// Asks how far the service has analysed the user's photos, unless it is known or already being asked.
    void checkImageDiffStatus();
    void handleLogout();
    void handleUserKickOut();
    void handleVersionReply(const class VersionRequestModel& reply);
    void handleVideoCreateFinished(const QVariant& object);
    void handleVideoStatusChanged(const std::shared_ptr<class VideoModel>& task);
    void checkLocalNotification(const std::shared_ptr<class VideoModel>& task);
    ui::ViewController* topController() const;

    ui::NavigationController* root_ = nullptr;
    std::weak_ptr<void> rootAlive_;
    std::vector<platform::Connection> observers_;
    std::vector<platform::Connection> callbacks_;
    QSet<QString> videoCheckDic_;
    QSet<QString> localNotificationVideoDic_;
    RequestTag queryImageDiffRequestID_ = NoRequest;
    std::shared_ptr<char> alive_ = std::make_shared<char>(0);
};
