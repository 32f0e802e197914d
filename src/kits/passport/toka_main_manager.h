#pragma once
/// The passport kit's shared manager: its configuration, the stored current login, the login options of other
/// account services, and the delegate that hears of logins and logouts.

#include "kits/passport/toka_login_model.h"

#include "platform/runtime/result.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace passport {

class TokaLoginService;
class TokaMainManager;

/// Hears of logins and logouts on the main thread, after the kit has stored (or removed) the login.
class TokaMainManagerDelegate {
public:
    virtual ~TokaMainManagerDelegate() = default;
    virtual void tokaManagerDidLoginSucceed(TokaMainManager& manager, const TokaLoginModel& login) = 0;
    virtual void tokaManagerDidLoginFail(TokaMainManager& manager, const TokaLoginModel& login) = 0;
    virtual void tokaManagerDidFillUnameSucceed(TokaMainManager& manager, const TokaLoginModel& login) = 0;
    virtual void tokaManagerDidRegistVerified(TokaMainManager& manager, const TokaLoginModel& login) = 0;
    virtual void tokaManagerDidOauthLoginSucceed(TokaMainManager& manager, const TokaLoginModel& login) = 0;
    virtual void tokaManagerDidLogOut(TokaMainManager& manager, const TokaLoginModel& login) = 0;

    /// Expires with the delegate, so that the manager never calls a dead one.
    std::weak_ptr<void> delegateToken() const { return token_; }

private:
    std::shared_ptr<char> token_ = std::make_shared<char>(0);
};

class TokaMainManager {
public:
    /// The fixed table that login options index.
    static const QStringList& loginOptionTable();

    TokaMainManager();
    ~TokaMainManager();
    TokaMainManager(const TokaMainManager&) = delete;
    TokaMainManager& operator=(const TokaMainManager&) = delete;

    static TokaMainManager& sharedManager();

    // Configuration: the setters only store.
    void setEnvironmentType(int type) { environmentType_ = type; }
    void setAppid(const QString& appId) { appId_ = appId; }
    void setTpl(const QString& tpl) { tpl_ = tpl; }
    void setImei(const QString& imei) { imei_ = imei; }
    void setAppkey(const QString& key) { appKey_ = key; }
    void setAppName(const QString& name) { appName_ = name; }
    void setIsOauthForceLogin(bool on) { oauthForceLogin_ = on; }
    void setShowIPlayout(bool on) { showIPlayout_ = on; }
    void setQuickUserLogin(bool on) { quickUserLogin_ = on; }
    void setDeviceIdLoginForceReg(bool on) { deviceIdLoginForceReg_ = on; }
    void setOldDeviceTokenEnabled(bool on) { oldDeviceTokenEnabled_ = on; }
    void setShareBindMode(int mode) { shareBindMode_ = mode; }
    void setLoginShareMode(int mode) { loginShareMode_ = mode; }
    /// Held weakly: a delegate that has gone is not called.
    void setDelegate(TokaMainManagerDelegate* delegate);

    int environmentType() const { return environmentType_; }
    QString appid() const { return appId_; }
    QString tpl() const { return tpl_; }
    QString imei() const { return imei_; }
    QString appkey() const { return appKey_; }
    QString appName() const { return appName_; }
    int shareBindMode() const { return shareBindMode_; }
    int loginShareMode() const { return loginShareMode_; }
    TokaMainManagerDelegate* delegate() const;

    void clearLoginOptions() { loginOptions_.clear(); }
    /// Appends the table's entry at `index`; an index outside the table is ignored.
    void addLoginOption(int index);
    QStringList loginOptions() const { return loginOptions_; }

    /// The kit keeps no page-module cache, so there is nothing to synchronise: the completion runs later.
    void syncCacheOnCompletion(std::function<void()> completion, std::function<void(const QVariantMap&)> failure);

    /// The stored current login, kept across restarts; none after a logout.
    std::optional<TokaLoginModel> currentLoginModel() const;
    TokaLoginService& loginService();

    // The kit's own bookkeeping, used by its login screen and service.
    /// Stores the login as the current one, and what a silent re-login of its uid needs; a login that cannot be
    /// stored does not become the current one, and the error says why.
    platform::Status storeLogin(const TokaLoginModel& login);
    /// Replaces the current login's tokens after a re-login, when it is still that uid's.
    bool renewLogin(const TokaLoginModel& login);
    /// Removes the current login and the re-login data, then tells the delegate.
    void removeLogin();
    /// What a silent re-login of the uid sends; none when nothing is stored for it.
    std::optional<TokaLoginModel> reloginData(const QString& uid) const;
    /// Each stored login or logout raises it, so that a reply can tell it came too late.
    quint64 loginGeneration() const;

    void notifyLogin(const TokaLoginModel& login, bool oauth);
    void notifyLoginFailure(const TokaLoginModel& login);

private:
    void loadStoredLogin();
    void setCurrent(const TokaLoginModel& login);

    int environmentType_ = 0;
    QString appId_;
    QString tpl_;
    QString imei_;
    QString appKey_;
    QString appName_;
    bool oauthForceLogin_ = false;
    bool showIPlayout_ = false;
    bool quickUserLogin_ = false;
    bool deviceIdLoginForceReg_ = false;
    bool oldDeviceTokenEnabled_ = false;
    int shareBindMode_ = 0;
    int loginShareMode_ = 0;
    QStringList loginOptions_;

    TokaMainManagerDelegate* delegate_ = nullptr;
    std::weak_ptr<void> delegateToken_;

    mutable std::mutex mutex_;
    std::optional<TokaLoginModel> current_;
    quint64 generation_ = 0;
    std::unique_ptr<TokaLoginService> service_;
};

} // namespace passport
