#pragma once
/// Connects the app to the system's notifications and the push kit: permission and channel setup at launch,
/// binding the device for the logged-in user with a short retry, unbinding at logout, reporting the bound user,
/// and routing received remote and local notifications.

#include "kits/push/notifex.h"
#include "platform/device/application.h"
#include "platform/runtime/connection.h"
#include "platform/runtime/timer.h"

#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <vector>

class AppPushHandler final : public push::NotifexDelegate {
public:
    /// Failed binds after which no retry follows until the next login or become-active check.
    static constexpr std::uint32_t MaximumBindRetries = 2;
    static constexpr auto BindRetryDelay = std::chrono::seconds(2);
    static constexpr const char* ClientName = "reelix_iphone";
    static constexpr const char* ProductName = "reelix";

    AppPushHandler();
    ~AppPushHandler() override;

    static AppPushHandler& sharedInstance();

    void setupRemoteNotification(const platform::LaunchOptions& launchOptions);
    void registerDeviceToken(const QByteArray& token);
    void clearChannelBindRetryCount();
    void bindChannel();
    void checkChannelBind();
    bool shouldBindChannel() const;
    void handleLogout();
    /// The push part of a logout the user confirmed: ids cleared to "0", unbind, deactivation report.
    void removeKorvoPushNotification();

    void handleReceiveRemoteNotification(const QVariantMap& payload,
                                         std::function<void(platform::FetchResult)> completionHandler);
    void handlePushNotificationAtStateActive(const QVariantMap& payload);
    void handlePushNotificationAtStateInactive(const QVariantMap& payload);
    void handlePushNotificationAtStateBackground(const QVariantMap& payload,
                                                 std::function<void(platform::FetchResult)> completionHandler);
    void handleLocalPushNotification(const QVariantMap& userInfo);

    void onMethod(const QString& method, const QVariantMap& response) override;

    std::uint32_t channelBindRetryCount() const { return channelBindRetryCount_; }

private:
    void setupKorvoPushNotification(const QString& channelId, const QString& userId);
    void clearPushBindChannelIDAndUid();
    /// The pushed video of a payload from this product, if it names one.
    static std::optional<QString> pushedVideoId(const QVariantMap& payload);

    std::uint32_t channelBindRetryCount_ = 0;
    platform::Timer retry_;
    std::vector<platform::Connection> callbacks_;
};
