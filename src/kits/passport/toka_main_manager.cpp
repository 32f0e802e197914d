#include "kits/passport/toka_main_manager.h"

#include "kits/passport/toka_login_service.h"

#include "platform/runtime/dispatch.h"
#include "platform/runtime/log.h"
#include "platform/runtime/registry.h"
#include "platform/storage/json.h"
#include "platform/storage/keychain.h"

namespace passport {

namespace {

// Tokens live in the keychain only, never in the user defaults or a log.
const QString KeychainService = QStringLiteral("toka");
const QString CurrentAccount = QStringLiteral("current");
const QString ReloginPrefix = QStringLiteral("relogin.");

std::optional<QVariantMap> readItem(const QString& account)
{
    auto stored = platform::Keychain::shared().password({KeychainService, account, {}});
    if (!stored || !stored.value()) {
        return std::nullopt;
    }
    auto parsed = platform::parseJson(*stored.value());
    if (!parsed || parsed.value().typeId() != QMetaType::QVariantMap) {
        return std::nullopt;
    }
    return parsed.value().toMap();
}

platform::Status writeItem(const QString& account, const QVariantMap& dictionary)
{
    auto bytes = platform::writeJson(dictionary);
    if (!bytes) {
        return bytes.error();
    }
    auto stored = platform::Keychain::shared().setPassword({KeychainService, account, {}}, bytes.value());
    if (!stored) {
        platform::logError("passport", QStringLiteral("the login could not be stored: ") + stored.error().message);
    }
    return stored;
}

void removeItem(const QString& account)
{
    (void)platform::Keychain::shared().remove({KeychainService, account, {}});
}

QVariantMap reloginFields(const TokaLoginModel& login)
{
    return {{QStringLiteral("uid"), login.uid},
            {QStringLiteral("stoken"), login.stoken},
            {QStringLiteral("ptoken"), login.ptoken}};
}

} // namespace

const QStringList& TokaMainManager::loginOptionTable()
{
    static const QStringList table{
        QStringLiteral("tsina"),      QStringLiteral("tsina_sso"),    QStringLiteral("tqq"),
        QStringLiteral("qzone"),      QStringLiteral("qr_app_login"), QStringLiteral("device_login"),
        QStringLiteral("renren"),     QStringLiteral("weixin"),       QStringLiteral("sms_login"),
        QStringLiteral("face_login"),
    };
    return table;
}

TokaMainManager::TokaMainManager() : service_(std::make_unique<TokaLoginService>(*this))
{
    loadStoredLogin();
}

TokaMainManager::~TokaMainManager() = default;

TokaMainManager& TokaMainManager::sharedManager()
{
    return platform::shared<TokaMainManager>();
}

void TokaMainManager::setDelegate(TokaMainManagerDelegate* delegate)
{
    delegate_ = delegate;
    delegateToken_ = delegate ? delegate->delegateToken() : std::weak_ptr<void>();
}

TokaMainManagerDelegate* TokaMainManager::delegate() const
{
    return delegateToken_.expired() ? nullptr : delegate_;
}

void TokaMainManager::addLoginOption(int index)
{
    const auto& table = loginOptionTable();
    if (index >= 0 && index < table.size()) {
        loginOptions_.append(table.at(index));
    }
}

void TokaMainManager::syncCacheOnCompletion(std::function<void()> completion,
                                            std::function<void(const QVariantMap&)> failure)
{
    (void)failure;
    if (completion) {
        platform::mainQueue().async(std::move(completion));
    }
}

std::optional<TokaLoginModel> TokaMainManager::currentLoginModel() const
{
    std::lock_guard lock(mutex_);
    return current_;
}

TokaLoginService& TokaMainManager::loginService()
{
    return *service_;
}

void TokaMainManager::loadStoredLogin()
{
    if (auto stored = readItem(CurrentAccount)) {
        auto login = TokaLoginModel::fromDictionary(*stored);
        if (login.isComplete()) {
            current_ = std::move(login);
        }
    }
}

platform::Status TokaMainManager::storeLogin(const TokaLoginModel& login)
{
    // The re-login data first: the current login alone would come back at the next start unable to renew itself.
    const QString relogin = ReloginPrefix + login.uid;
    const auto earlier = readItem(relogin);
    auto stored = writeItem(relogin, reloginFields(login));
    if (stored) {
        stored = writeItem(CurrentAccount, login.toDictionary());
        if (!stored) {
            // A refused login leaves none of its tokens behind; what an earlier login stored stays as it was.
            if (!earlier || !writeItem(relogin, *earlier)) {
                removeItem(relogin);
            }
        }
    }
    if (stored) {
        setCurrent(login);
    }
    return stored;
}

void TokaMainManager::setCurrent(const TokaLoginModel& login)
{
    std::lock_guard lock(mutex_);
    current_ = login;
    ++generation_;
}

bool TokaMainManager::renewLogin(const TokaLoginModel& login)
{
    {
        std::lock_guard lock(mutex_);
        if (!current_ || current_->uid != login.uid) {
            return false;
        }
    }
    // A renewal that cannot be stored still serves this run; the next start renews again.
    (void)writeItem(ReloginPrefix + login.uid, reloginFields(login));
    (void)writeItem(CurrentAccount, login.toDictionary());
    setCurrent(login);
    return true;
}

void TokaMainManager::removeLogin()
{
    std::optional<TokaLoginModel> removed;
    {
        std::lock_guard lock(mutex_);
        removed = std::exchange(current_, std::nullopt);
        ++generation_;
    }
    removeItem(CurrentAccount);
    if (removed) {
        removeItem(ReloginPrefix + removed->uid);
    }
    if (auto* listener = delegate()) {
        listener->tokaManagerDidLogOut(*this, removed.value_or(TokaLoginModel{}));
    }
}

std::optional<TokaLoginModel> TokaMainManager::reloginData(const QString& uid) const
{
    if (uid.isEmpty()) {
        return std::nullopt;
    }
    auto stored = readItem(ReloginPrefix + uid);
    if (!stored) {
        return std::nullopt;
    }
    auto login = TokaLoginModel::fromDictionary(*stored);
    if (login.uid != uid || login.stoken.isEmpty()) {
        return std::nullopt;
    }
    return login;
}

quint64 TokaMainManager::loginGeneration() const
{
    std::lock_guard lock(mutex_);
    return generation_;
}

void TokaMainManager::notifyLoginFailure(const TokaLoginModel& login)
{
    if (auto* listener = delegate()) {
        listener->tokaManagerDidLoginFail(*this, login);
    }
}

void TokaMainManager::notifyLogin(const TokaLoginModel& login, bool oauth)
{
    auto* listener = delegate();
    if (!listener) {
        return;
    }
    if (oauth) {
        listener->tokaManagerDidOauthLoginSucceed(*this, login);
    } else {
        listener->tokaManagerDidLoginSucceed(*this, login);
    }
}

} // namespace passport
