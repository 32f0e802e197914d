#pragma once
/// Mirrors the passport kit's login into the app: the current user's record, the per-user folders and the login
/// cookie, user info, silent re-login with kick-out, nickname and portrait.

#include "core/account/jx_user_model.h"
#include "core/network/base_request.h"
#include "core/util/base_manage.h"
#include "kits/passport/toka_main_manager.h"
#include "platform/net/http_client.h"
#include "platform/runtime/connection.h"

#include <QByteArray>
#include <QVariantMap>

#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

/// What the account needs from folders above it; the usage log and the app install them, defaults serve tests.
struct AccountHooks {
    /// The current user's avatar cache folder (the cache store's); default Library/Caches/<user id>/avatar.
    std::function<QString()> avatarCachePath;
    /// Makes the current user's cache folders.
    std::function<void()> createUserCacheFolders;
    /// Counts a login source in the usage log.
    std::function<void(const QString& source)> countLoginSource;
};

class JXAccountManage final : public BaseManage, public passport::TokaMainManagerDelegate {
public:
    static constexpr int MaxAutoLogins = 4;
    static constexpr const char* AvatarFileName = "portraitID";

    JXAccountManage();
    ~JXAccountManage() override;

    static JXAccountManage& sharedJXAccountManage();
    static AccountHooks& hooks();

    void handleApplicationLaunched(const QVariantMap& launchOptions);
    bool isLogin() const;
    std::optional<QString> currentUserIdentify() const;
    /// A copy of the current record; none after a logout.
    std::optional<JXUserModel> currentLoginModel() const;
    bool isUserInfoComplete() const;
    int autoCount() const { return autoCount_; }
    bool autoLogining() const { return autoLogining_; }

    void logout();
    void updateNickName(const QString& nickname, std::shared_ptr<HttpCallBack> callback);
    using PortraitCompletion = std::function<void(const QVariantMap&)>;
    bool uploadPortrait(const QByteArray& imageData, PortraitCompletion onCompletion, PortraitCompletion onError);
    void getPortraitImage(std::function<void(const ui::Image&)> completion, bool forceUpdate);
    void refreshMySelfInfo(std::function<void()> completion);
    void handleRefreshSelfInfo(std::function<void()> completion);
    void autoLogin();
    void kickOutCurrentUser();
    void checkPassportUserInfo();
    void handlePassportUserErroInfo(const QVariantMap& error);

    void configCurrenLogintModel();
    void syncLoginStatus();
    ui::Image currentUserAvatarImage() const;
    QString avatarFilePath() const;

    // The passport kit's delegate.
    void tokaManagerDidLoginSucceed(passport::TokaMainManager& manager, const passport::TokaLoginModel& login) override;
    void tokaManagerDidLoginFail(passport::TokaMainManager& manager, const passport::TokaLoginModel& login) override;
    void tokaManagerDidFillUnameSucceed(passport::TokaMainManager& manager,
                                        const passport::TokaLoginModel& login) override;
    void tokaManagerDidRegistVerified(passport::TokaMainManager& manager,
                                      const passport::TokaLoginModel& login) override;
    void tokaManagerDidOauthLoginSucceed(passport::TokaMainManager& manager,
                                         const passport::TokaLoginModel& login) override;
    void tokaManagerDidLogOut(passport::TokaMainManager& manager, const passport::TokaLoginModel& login) override;

private:
    void configurePassport();
    void handleLogin();
    void handleLogout();
    void sendLoginLog();
    void saveImage(const QByteArray& data);
    void downloadPortrait(const QString& portrait, const QString& userId,
                          std::function<void(const ui::Image&)> completion);
    template <class F> void edit(F&& change)
    {
        std::lock_guard lock(mutex_);
        if (model_) {
            change(*model_);
        }
    }

    mutable std::mutex mutex_; // the record is read from other threads
    std::optional<JXUserModel> model_;
    bool isUserInfoComplete_ = false;
    int autoCount_ = 0;
    bool autoLogining_ = false;
    std::vector<platform::Connection> observers_;
    std::vector<platform::Connection> callbacks_;
    std::list<platform::HttpTask> downloads_;
    std::shared_ptr<char> alive_ = std::make_shared<char>(0);
};
