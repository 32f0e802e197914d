#include "core/account/jx_account_manage.h"

#include "core/account/account_notifications.h"
#include "core/data/db_handler.h"
#include "core/network/network_state.h"
#include "core/service/account_requests.h"
#include "core/service/default_configuration.h"
#include "core/service/http_facade.h"
#include "core/service/service_identity.h"
#include "core/service/zq_settings.h"
#include "core/util/string_helper.h"
#include "kits/passport/toka_login_service.h"
#include "kits/passport/toka_uid_manager.h"

#include "platform/device/application.h"
#include "platform/net/http_client.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/log.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/registry.h"
#include "platform/storage/atomic_file.h"
#include "platform/storage/deployment.h"
#include "platform/storage/sandbox.h"

#include <QDir>
#include <QFile>
#include <QUrl>

using passport::TokaLoginModel;
using passport::TokaMainManager;

namespace {

constexpr int ErrorTokenInvalid = 400021;
constexpr int ErrorReloginRefused = 400022;
constexpr int NotLoggedInError = 502;

void post(const char* name)
{
    platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(name));
}

void postLater(const char* name)
{
    const QString notification = QString::fromLatin1(name);
    platform::mainQueue().async([notification] { platform::NotificationCenter::defaultCenter().post(notification); });
}

bool inBackground()
{
    const auto* application = platform::Application::current();
    return application && application->state() == platform::ApplicationState::Background;
}

std::optional<QString> nonEmpty(const QString& text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

bool isErrno(const QVariant& value, int code)
{
    bool ok = false;
    const int number = value.toString().trimmed().toInt(&ok);
    return ok && number == code;
}

QString defaultAvatarFolder()
{
    const auto userId = JXAccountManage::sharedJXAccountManage().currentUserIdentify();
    return platform::Sandbox::current().caches() + QLatin1Char('/') + userId.value_or(QString()) +
           QStringLiteral("/avatar");
}

} // namespace

JXAccountManage::JXAccountManage()
{
    configurePassport();
    auto& center = platform::NotificationCenter::defaultCenter();
    observers_.push_back(center.addObserver(QString::fromLatin1(platform::kApplicationDidBecomeActiveNotification),
                                            [this](const platform::Notification&) {
                                                if (isLogin()) {
                                                    checkPassportUserInfo();
                                                }
                                            }));
    observers_.push_back(center.addObserver(QString::fromLatin1(ZQUserDOVEZTokenExpiredNotification),
                                            [this](const platform::Notification&) { autoLogin(); }));

    auto& identity = ServiceIdentity::shared();
    identity.userId = [] { return JXAccountManage::sharedJXAccountManage().currentUserIdentify(); };
    identity.userName = [] {
        auto model = JXAccountManage::sharedJXAccountManage().currentLoginModel();
        return model ? model->userName() : std::nullopt;
    };
    identity.isLogin = [] { return JXAccountManage::sharedJXAccountManage().isLogin(); };
}

JXAccountManage::~JXAccountManage() = default;

JXAccountManage& JXAccountManage::sharedJXAccountManage()
{
    return platform::shared<JXAccountManage>();
}

AccountHooks& JXAccountManage::hooks()
{
    return platform::shared<AccountHooks>();
}

void JXAccountManage::configurePassport()
{
    auto& manager = TokaMainManager::sharedManager();
    manager.syncCacheOnCompletion([] {}, [](const QVariantMap&) {});
    const auto& configuration = DefaultConfiguration::sharedDefaultConfiguration();
    manager.setEnvironmentType(1);
    manager.setAppid(configuration.passportAppId);
    manager.setTpl(configuration.passportTpl);
    manager.setImei(passport::TokaUIDManager::readUIDValue());
    manager.setAppkey(configuration.passportKey);
    manager.setAppName(configuration.passportAppName);
    manager.setIsOauthForceLogin(true);
    manager.setShowIPlayout(true);
    manager.setQuickUserLogin(false);
    manager.setDeviceIdLoginForceReg(true);
    manager.setOldDeviceTokenEnabled(true);
    manager.setShareBindMode(1);
    manager.setLoginShareMode(2);
    manager.setDelegate(this);
    manager.clearLoginOptions();
    for (int option : {0, 3, 6}) {
        manager.addLoginOption(option);
    }
    configCurrenLogintModel();
}

void JXAccountManage::configCurrenLogintModel()
{
    const auto login = TokaMainManager::sharedManager().currentLoginModel();
    if (!login) {
        return;
    }
    std::lock_guard lock(mutex_);
    if (!model_) {
        model_.emplace();
    }
    model_->copyLogin(*login);
}

bool JXAccountManage::isLogin() const
{
    std::lock_guard lock(mutex_);
    return model_ && model_->isComplete();
}

std::optional<QString> JXAccountManage::currentUserIdentify() const
{
    std::lock_guard lock(mutex_);
    if (!model_ || !model_->isComplete()) {
        return std::nullopt;
    }
    return StringHelper::MD5(model_->uid);
}

std::optional<JXUserModel> JXAccountManage::currentLoginModel() const
{
    std::lock_guard lock(mutex_);
    return model_;
}

bool JXAccountManage::isUserInfoComplete() const
{
    std::lock_guard lock(mutex_);
    return isUserInfoComplete_;
}

void JXAccountManage::handleApplicationLaunched(const QVariantMap& launchOptions)
{
    (void)launchOptions;
    syncLoginStatus();
    if (isLogin()) {
        handleRefreshSelfInfo({});
    }
}

void JXAccountManage::syncLoginStatus()
{
    configCurrenLogintModel();
    if (!isLogin()) {
        return;
    }
    // The settings ask for the user id, so they are read before the record is locked.
    const ui::Image avatar = currentUserAvatarImage();
    const QString nickName = ZQSettings::currentUserNickName().value_or(QString());
    const QString reelixName = ZQSettings::currentReelixName().value_or(QString());
    const bool nickNameLimit = ZQSettings::currentUserNickNameLimit();
    const QString userUK = ZQSettings::currentUserUK().value_or(QString());
    const QString avatarUrl = ZQSettings::currentAvatarUrl().value_or(QString());
    edit([&](JXUserModel& model) {
        model.userNickName = nickName;
        model.reelixName = reelixName;
        model.isNickNameLimit = nickNameLimit;
        model.userUK = userUK;
        model.userAvatarUrl = avatarUrl;
        model.avatarImage = avatar;
    });
    {
        std::lock_guard lock(mutex_);
        if (!model_->userUK.isEmpty()) {
            isUserInfoComplete_ = true;
        }
    }
    DBHandler::setUserId(currentUserIdentify().value_or(QString()));
    if (hooks().createUserCacheFolders) {
        hooks().createUserCacheFolders();
    } else {
        QDir().mkpath(defaultAvatarFolder());
    }
    HTTPFacade::sharedHttpFacade().setUserDOvez(currentLoginModel()->dovez);
    if (!inBackground()) {
        getPortraitImage({}, true);
    }
}

QString JXAccountManage::avatarFilePath() const
{
    const QString folder = hooks().avatarCachePath ? hooks().avatarCachePath() : defaultAvatarFolder();
    return folder + QLatin1Char('/') + QString::fromLatin1(AvatarFileName);
}

ui::Image JXAccountManage::currentUserAvatarImage() const
{
    if (!isLogin()) {
        return {};
    }
    auto bytes = platform::readFile(avatarFilePath());
    return bytes ? ui::Image::decode(bytes.value()) : ui::Image();
}

void JXAccountManage::saveImage(const QByteArray& data)
{
    if (data.isEmpty()) {
        return;
    }
    const QString path = avatarFilePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile::remove(path);
    if (auto written = platform::writeFileAtomically(path, data, 0600); !written) {
        platform::logWarning("account",
                             QStringLiteral("the avatar could not be stored: %1").arg(written.error().message));
    }
}

void JXAccountManage::handleLogin()
{
    syncLoginStatus();
    sendLoginLog();
    if (isUserInfoComplete()) {
        post(ZQUserLoginInNotification);
        handleRefreshSelfInfo({});
        return;
    }
    handleRefreshSelfInfo([this] {
        if (!isLogin()) {
            return;
        }
        {
            std::lock_guard lock(mutex_);
            isUserInfoComplete_ = true;
        }
        post(ZQUserLoginInNotification);
    });
}

void JXAccountManage::sendLoginLog()
{
    const auto model = currentLoginModel();
    if (!model || !model->isComplete()) {
        return;
    }
    const QString type = model->oauthType.toLower();
    QString source;
    if (type.isEmpty()) {
        source = QStringLiteral("Login_Account_Passport");
    } else if (type == QLatin1String("1")) {
        source = QStringLiteral("Login_Account_Renren");
    } else if (type == QLatin1String("2")) {
        source = QStringLiteral("Login_Account_Sina");
    } else if (type == QLatin1String("15")) {
        source = QStringLiteral("Login_Account_QQ");
    } else {
        return;
    }
    if (hooks().countLoginSource) {
        hooks().countLoginSource(source);
    }
}

void JXAccountManage::refreshMySelfInfo(std::function<void()> completion)
{
    if (!isLogin()) {
        if (completion) {
            completion();
        }
        return;
    }
    const auto userId = currentUserIdentify();
    auto callback = std::make_shared<HttpCallBack>();
    callback->setDoneBlock([this, userId, completion](const RequestResult& result, RequestTag) {
        auto info = result.model<UserRequestModel>();
        if (info && currentUserIdentify() == userId && !info->userUK().value_or(QString()).isEmpty()) {
            edit([&](JXUserModel& model) {
                model.userNickName = info->userNickName().value_or(QString());
                model.reelixName = info->reelixName().value_or(QString());
                model.userAvatarUrl = info->userAvatarUrl().toString();
                model.userUK = info->userUK().value_or(QString());
                model.isNickNameLimit = info->isNickNameLimit();
            });
            ZQSettings::setCurrentNickName(info->userNickName());
            ZQSettings::setCurrentReelixName(info->reelixName());
            ZQSettings::setCurrentUserUK(info->userUK());
            ZQSettings::setCurrentAvatarUrl(nonEmpty(info->userAvatarUrl().toString()));
            ZQSettings::setCurrentUserNickNameLimit(info->isNickNameLimit());
        }
        if (completion) {
            completion();
        }
    });
    callbacks_.push_back(callback->tieToOwner());
    HTTPFacade::getUserInfoWithQueryUKArray({}, true, callback);
}

void JXAccountManage::handleRefreshSelfInfo(std::function<void()> completion)
{
    refreshMySelfInfo([completion] {
        if (completion) {
            completion();
        }
    });
}

void JXAccountManage::logout()
{
    post(ZQUserWillLogoutNotification);
    const auto login = TokaMainManager::sharedManager().currentLoginModel();
    if (TokaMainManager::sharedManager().loginService().logout(login ? &*login : nullptr)) {
        return;
    }
    // The kit held no login, yet the app may still think it is logged in: follow a logout all the same.
    if (isLogin()) {
        tokaManagerDidLogOut(TokaMainManager::sharedManager(), TokaLoginModel{});
    }
}

void JXAccountManage::tokaManagerDidLogOut(TokaMainManager& manager, const TokaLoginModel& login)
{
    (void)manager;
    (void)login;
    if (!isLogin()) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        model_.reset();
        isUserInfoComplete_ = false;
    }
    handleLogout();
    post(ZQUserLoginOutNotification);
}

void JXAccountManage::handleLogout()
{
    DBHandler::resetDB();
    HTTPFacade::sharedHttpFacade().setUserDOvez(std::nullopt);
    autoCount_ = 0;
    autoLogining_ = false;
}

void JXAccountManage::autoLogin()
{
    if (autoLogining_ || !isLogin()) {
        return;
    }
    if (autoCount_ >= MaxAutoLogins) {
        kickOutCurrentUser();
        return;
    }
    if (!NetWorkUtility::isNetWorkEnable()) {
        return;
    }
    autoLogining_ = true;
    std::weak_ptr<char> alive = alive_;
    const QString uid = currentLoginModel()->uid;
    const bool started = TokaMainManager::sharedManager().loginService().reloginWithUid(
        uid,
        [this, alive](const QVariantMap&) {
            if (alive.expired()) {
                return;
            }
            autoLogining_ = false;
            autoCount_ = 0;
            // Every later request must carry the renewed token.
            configCurrenLogintModel();
            if (auto model = currentLoginModel()) {
                HTTPFacade::sharedHttpFacade().setUserDOvez(model->dovez);
            }
        },
        [this, alive](const QVariantMap&) {
            if (alive.expired()) {
                return;
            }
            autoLogining_ = false;
            platform::mainQueue().async([this, alive] {
                if (!alive.expired()) {
                    autoLogin();
                }
            });
        });
    if (started) {
        ++autoCount_;
        return;
    }
    autoLogining_ = false;
    kickOutCurrentUser();
}

void JXAccountManage::kickOutCurrentUser()
{
    logout();
    autoLogining_ = false;
    post(ZQUserKickOutNotification);
}

void JXAccountManage::checkPassportUserInfo()
{
    const auto model = currentLoginModel();
    if (!model) {
        return;
    }
    std::weak_ptr<char> alive = alive_;
    TokaMainManager::sharedManager().loginService().getUserInfo(model->dovez, {}, [this, alive](const QVariantMap& e) {
        if (!alive.expired()) {
            handlePassportUserErroInfo(e);
        }
    });
}

void JXAccountManage::handlePassportUserErroInfo(const QVariantMap& error)
{
    const QVariant code = error.value(QStringLiteral("errno"));
    if ((isErrno(code, ErrorTokenInvalid) || isErrno(code, ErrorReloginRefused)) && !inBackground()) {
        autoLogin();
    }
}

void JXAccountManage::updateNickName(const QString& nickname, std::shared_ptr<HttpCallBack> callback)
{
    if (!isLogin() || nickname.isEmpty()) {
        if (callback && callback->doneBlock()) {
            callback->call(callback->doneBlock(), RequestResult(), static_cast<RequestTag>(-1));
        }
        return;
    }
    const auto userId = currentUserIdentify();
    auto internal = std::make_shared<HttpCallBack>();
    internal->setDoneBlock([this, userId, nickname, callback](const RequestResult& result, RequestTag tag) {
        RequestResult passed = result;
        if (auto model = result.model()) {
            if (model->errorno() != 0) {
                passed = RequestResult(ZQError(model->errorno(), QString()));
            } else if (currentUserIdentify() == userId) {
                edit([&](JXUserModel& user) { user.userNickName = nickname; });
                ZQSettings::setCurrentNickName(nickname);
                post(ZQUserNameRefreshNotification);
            }
        }
        if (callback && callback->doneBlock()) {
            callback->call(callback->doneBlock(), passed, tag);
        }
    });
    callbacks_.push_back(internal->tieToOwner());
    HTTPFacade::modifyWithNick(nickname, QString(), internal);
}

bool JXAccountManage::uploadPortrait(const QByteArray& imageData, PortraitCompletion onCompletion,
                                     PortraitCompletion onError)
{
    if (!isLogin()) {
        if (onError) {
            onError({{QStringLiteral("err"), NotLoggedInError}});
        }
        return false;
    }
    const auto login = TokaMainManager::sharedManager().currentLoginModel();
    const auto userId = currentUserIdentify();
    std::weak_ptr<char> alive = alive_;
    // JPEG bytes go up under the type the service has always been sent.
    TokaMainManager::sharedManager().loginService().uploadPortrait(
        imageData, QStringLiteral("png"), login.value_or(TokaLoginModel{}),
        [this, alive, userId, imageData, onCompletion](const QVariantMap& reply) {
            if (alive.expired()) {
                return;
            }
            if (currentUserIdentify() == userId) {
                const ui::Image image = ui::Image::decode(imageData);
                if (!image.isNull()) {
                    saveImage(imageData);
                    edit([&](JXUserModel& model) { model.avatarImage = image; });
                    postLater(ZQUserAvatarRefreshNotification);
                }
            }
            if (onCompletion) {
                onCompletion(reply);
            }
        },
        [onError](const QVariantMap& error) {
            if (onError) {
                onError(error);
            }
        });
    return true;
}

void JXAccountManage::getPortraitImage(std::function<void(const ui::Image&)> completion, bool forceUpdate)
{
    const auto model = currentLoginModel();
    if (model && !model->avatarImage.isNull() && !forceUpdate) {
        if (completion) {
            const ui::Image image = model->avatarImage;
            platform::mainQueue().async([completion, image] { completion(image); });
        }
        return;
    }
    const auto login = TokaMainManager::sharedManager().currentLoginModel();
    if (!login) {
        return;
    }
    const auto userId = currentUserIdentify();
    std::weak_ptr<char> alive = alive_;
    TokaMainManager::sharedManager().loginService().getPortraitInfo(
        *login,
        [this, alive, userId, completion](const QVariantMap& reply) {
            if (alive.expired()) {
                return;
            }
            const QVariant portrait = reply.value(QStringLiteral("portrait"));
            if (portrait.typeId() != QMetaType::QString || portrait.toString().isEmpty()) {
                return;
            }
            downloadPortrait(portrait.toString(), userId.value_or(QString()), completion);
        },
        [this, alive](const QVariantMap& error) {
            if (!alive.expired()) {
                handlePassportUserErroInfo(error);
            }
        });
}

void JXAccountManage::downloadPortrait(const QString& portrait, const QString& userId,
                                       std::function<void(const ui::Image&)> completion)
{
    // The portrait id is outside text: it goes into the path as one encoded segment.
    const QString segment = QString::fromLatin1(QUrl::toPercentEncoding(portrait));
    platform::HttpRequest request(platform::Deployment::shared().host(QStringLiteral("cloud.portrait")) +
                                  QStringLiteral("/sys/portrait/item/") + segment + QStringLiteral(".jpg"));
    request.useCookieStore = false;
    std::weak_ptr<char> alive = alive_;
    downloads_.emplace_back();
    auto slot = std::prev(downloads_.end());
    auto finish = [this, alive, userId, completion, slot](const QByteArray& bytes) {
        // The ended task goes on a later turn, after the report that ends it has returned.
        auto ended = std::make_shared<platform::HttpTask>(std::move(*slot));
        downloads_.erase(slot);
        platform::globalQueue().async([this, alive, userId, completion, ended, bytes] {
            const ui::Image image = ui::Image::decode(bytes);
            platform::mainQueue().async([this, alive, userId, completion, ended, bytes, image] {
                if (alive.expired() || currentUserIdentify() != userId || userId.isEmpty()) {
                    return;
                }
                // Bytes that are no image leave the old file and picture alone.
                if (!image.isNull()) {
                    saveImage(bytes);
                    edit([&](JXUserModel& model) { model.avatarImage = image; });
                }
                postLater(ZQUserAvatarRefreshNotification);
                if (completion) {
                    completion(currentLoginModel() ? currentLoginModel()->avatarImage : ui::Image());
                }
            });
        });
    };
    platform::HttpReports reports;
    reports.finished = [finish](const platform::HttpReply& reply) {
        finish(reply.status == 200 ? reply.body : QByteArray());
    };
    reports.failed = [finish](const platform::Error&, const platform::HttpReply&) { finish({}); };
    *slot = platform::HttpClient::shared().start(std::move(request), std::move(reports));
}

void JXAccountManage::tokaManagerDidLoginSucceed(TokaMainManager&, const TokaLoginModel&)
{
    handleLogin();
}

void JXAccountManage::tokaManagerDidLoginFail(TokaMainManager&, const TokaLoginModel&) {}

void JXAccountManage::tokaManagerDidFillUnameSucceed(TokaMainManager&, const TokaLoginModel&) {}

void JXAccountManage::tokaManagerDidRegistVerified(TokaMainManager&, const TokaLoginModel&)
{
    handleLogin();
}

void JXAccountManage::tokaManagerDidOauthLoginSucceed(TokaMainManager&, const TokaLoginModel&)
{
    handleLogin();
}
