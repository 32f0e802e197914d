#include "core/service/web_cookie_store.h"

#include "core/service/default_configuration.h"
#include "core/util/string_helper.h"

#include "platform/runtime/log.h"
#include "platform/storage/json.h"
#include "platform/storage/keychain.h"

#include <mutex>

namespace {

std::mutex cookiesMutex;

platform::KeychainItem cookieItem()
{
    return {DefaultConfiguration::vaultikCookieVltStorageKey(), QStringLiteral("reelix"), {}};
}

QVariantMap readCookies()
{
    auto stored = platform::Keychain::shared().password(cookieItem());
    if (!stored || !stored.value()) {
        return {};
    }
    auto parsed = platform::parseJson(*stored.value());
    return parsed ? parsed.value().toMap() : QVariantMap{};
}

} // namespace

namespace webcookies {

QVariantMap storedCookies()
{
    std::lock_guard lock(cookiesMutex);
    return readCookies();
}

std::optional<QString> cookieForToken(const QString& token)
{
    const auto key = StringHelper::MD5(token);
    if (!key) {
        return std::nullopt;
    }
    const QVariant value = storedCookies().value(*key);
    if (value.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    return value.toString();
}

void storeCookie(const QString& token, const QString& value)
{
    const auto key = StringHelper::MD5(token);
    if (!key) {
        return;
    }
    std::lock_guard lock(cookiesMutex);
    QVariantMap cookies = readCookies();
    if (cookies.value(*key) == value) {
        return; // most replies repeat the cookie: the store is left alone
    }
    cookies.insert(*key, value);
    auto text = platform::writeJson(cookies);
    if (!text) {
        platform::logError("service", QStringLiteral("the cloud web cookies have no JSON form"));
        return;
    }
    if (auto stored = platform::Keychain::shared().setPassword(cookieItem(), text.value()); !stored) {
        platform::logError("service",
                           QStringLiteral("the cloud web cookie could not be stored: %1").arg(stored.error().message));
    }
}

} // namespace webcookies
