#include "screens/shell/app_push_handler.h"

#include "core/account/jx_user.h"
#include "core/network/network_state.h"
#include "core/service/service_identity.h"
#include "core/service/setting_manage.h"
#include "core/service/zq_settings.h"
#include "screens/shell/ui_manage.h"

#include "platform/runtime/registry.h"

namespace {

constexpr const char* ClearedId = "0";
constexpr const char* VideoIdKey = "ZQVideoCreateModelNewVideoID";

std::optional<QString> nonEmptyText(const QVariant& value)
{
    if (value.typeId() != QMetaType::QString || value.toString().isEmpty()) {
        return std::nullopt;
    }
    return value.toString();
}

bool isZero(const QVariant& code)
{
    bool ok = false;
    const int number = code.toString().trimmed().toInt(&ok);
    return ok && number == 0;
}

} // namespace

AppPushHandler::AppPushHandler()
{
    // The user report names the channel and user of the push kit's last bind.
    auto& identity = ServiceIdentity::shared();
    identity.pushChannelId = [] { return push::Notifex::getChannelId(); };
    identity.pushUserId = [] { return push::Notifex::getUserId(); };
}

AppPushHandler::~AppPushHandler()
{
    push::Notifex::setDelegate(nullptr);
}

AppPushHandler& AppPushHandler::sharedInstance()
{
    return platform::shared<AppPushHandler>();
}

void AppPushHandler::setupRemoteNotification(const platform::LaunchOptions& launchOptions)
{
    if (auto* application = platform::Application::current()) {
        application->registerUserNotificationSettings(platform::NotificationBadge | platform::NotificationSound |
                                                      platform::NotificationAlert);
        application->registerForRemoteNotifications();
        // A push is about the video its click follows up: a newer one about that video replaces its bubble.
        application->setRemoteNotificationSubject(&AppPushHandler::pushedVideoId);
    }
    push::Notifex::setupChannel(launchOptions);
    push::Notifex::setDelegate(this);
}

void AppPushHandler::registerDeviceToken(const QByteArray& token)
{
    push::Notifex::registerDeviceToken(token);
}

void AppPushHandler::clearChannelBindRetryCount()
{
    channelBindRetryCount_ = 0;
}

void AppPushHandler::bindChannel()
{
    push::Notifex::bindChannel();
}

void AppPushHandler::checkChannelBind()
{
    if (JXUser::isLogin() && shouldBindChannel()) {
        bindChannel();
    }
}

bool AppPushHandler::shouldBindChannel() const
{
    const auto channel = push::Notifex::getChannelId();
    return !channel || channel->isEmpty() || ZQSettings::pushChannelID() == QLatin1String(ClearedId);
}

void AppPushHandler::handleLogout()
{
    // A retry due after the logout would bind the device again for nobody.
    retry_.cancel();
    push::Notifex::unbindChannel();
}

void AppPushHandler::removeKorvoPushNotification()
{
    clearPushBindChannelIDAndUid();
    push::Notifex::unbindChannel();
    SettingManage::sharedSettingManage().reportUserDeActiveWithReason(std::nullopt, nullptr);
}

void AppPushHandler::clearPushBindChannelIDAndUid()
{
    ZQSettings::setPushChannelID(QString::fromLatin1(ClearedId));
    ZQSettings::setPushBindUid(QString::fromLatin1(ClearedId));
}

void AppPushHandler::onMethod(const QString& method, const QVariantMap& response)
{
    if (method != QLatin1String("bind")) {
        return;
    }
    const auto channelId = nonEmptyText(response.value(QStringLiteral("channel_id")));
    const auto userId = nonEmptyText(response.value(QStringLiteral("user_id")));
    if (isZero(response.value(QStringLiteral("error_code"))) && channelId && userId) {
        channelBindRetryCount_ = 0;
        // A bind answered after a logout belongs to nobody: nothing is stored or reported.
        if (JXUser::isLogin()) {
            setupKorvoPushNotification(*channelId, *userId);
        }
        return;
    }
    ++channelBindRetryCount_;
    if (channelBindRetryCount_ <= MaximumBindRetries && NetWorkUtility::isNetWorkEnable() && JXUser::isLogin()) {
        retry_ = platform::Timer::after(BindRetryDelay, [] {
            if (JXUser::isLogin()) {
                push::Notifex::bindChannel();
            }
        });
    }
}

void AppPushHandler::setupKorvoPushNotification(const QString& channelId, const QString& userId)
{
    ZQSettings::setPushChannelID(channelId);
    ZQSettings::setPushBindUid(userId);
    SettingManage::sharedSettingManage().reportUserActiveWithReason(QString::fromLatin1(ClientName), nullptr);
}

std::optional<QString> AppPushHandler::pushedVideoId(const QVariantMap& payload)
{
    const auto from = nonEmptyText(payload.value(QStringLiteral("from")));
    if (!from || *from != QLatin1String(ProductName)) {
        return std::nullopt;
    }
    return nonEmptyText(payload.value(QStringLiteral("video_id")));
}

void AppPushHandler::handleReceiveRemoteNotification(const QVariantMap& payload,
                                                     std::function<void(platform::FetchResult)> completionHandler)
{
    push::Notifex::handleNotification(payload);
    const auto* application = platform::Application::current();
    const auto state = application ? application->state() : platform::ApplicationState::Active;
    switch (state) {
    case platform::ApplicationState::Active:
        handlePushNotificationAtStateActive(payload);
        break;
    case platform::ApplicationState::Inactive:
        handlePushNotificationAtStateInactive(payload);
        break;
    case platform::ApplicationState::Background:
        handlePushNotificationAtStateBackground(payload, std::move(completionHandler));
        return;
    }
    if (completionHandler) {
        completionHandler(platform::FetchResult::NoData);
    }
}

void AppPushHandler::handlePushNotificationAtStateActive(const QVariantMap& payload)
{
    if (auto videoId = pushedVideoId(payload); videoId && UIManage::hooks().checkVideoInfo) {
        UIManage::hooks().checkVideoInfo(*videoId, true);
    }
}

void AppPushHandler::handlePushNotificationAtStateInactive(const QVariantMap& payload)
{
    if (auto videoId = pushedVideoId(payload); videoId && UIManage::hooks().checkVideoInfo) {
        UIManage::hooks().checkVideoInfo(*videoId, false);
    }
}

void AppPushHandler::handlePushNotificationAtStateBackground(
    const QVariantMap& payload, std::function<void(platform::FetchResult)> completionHandler)
{
    const auto videoId = pushedVideoId(payload);
    if (videoId && UIManage::hooks().checkVideoInfo) {
        UIManage::hooks().checkVideoInfo(*videoId, false);
    }
    // The follow-up's reply arrives later; the system is told at once whether there was anything to fetch.
    if (completionHandler) {
        completionHandler(videoId ? platform::FetchResult::NewData : platform::FetchResult::NoData);
    }
}

void AppPushHandler::handleLocalPushNotification(const QVariantMap& userInfo)
{
    const QVariant videoId = userInfo.value(QString::fromLatin1(VideoIdKey));
    if (videoId.typeId() != QMetaType::QString || !UIManage::hooks().creationTaskWithVideoId) {
        return;
    }
    const QVariant task = UIManage::hooks().creationTaskWithVideoId(videoId.toString());
    if (task.isValid()) {
        UIManage::sharedUIManage().switchToPersonalPage(task);
    }
}
