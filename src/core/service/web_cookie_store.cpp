#include "core/service/web_cookie_store.h"

#include "core/service/default_configuration.h"
#include "core/util/string_helper.h"

#include "platform/runtime/log.h"
#include "platform/runtime/registry.h"
#include "platform/storage/json.h"
#include "platform/storage/keychain.h"

#include <mutex>

namespace {

platform::KeychainItem cookieItem()
{
    return {DefaultConfiguration::vaultikCookieVltStorageKey(), QStringLiteral("reelix"), {}};
}

/// What the keychain item holds, read once for the registry's life: every read and write of the item goes
/// through here, so each request and each reply no longer goes to the keychain.
struct CookieCache {
    std::mutex mutex;
    std::optional<QVariantMap> cookies; // none until read, and after a read or write that failed
};

CookieCache& cookieCache()
{
    return platform::shared<CookieCache>();
}

/// Under the cache's lock.
QVariantMap readCookies(CookieCache& cache)
{
    if (cache.cookies) {
        return *cache.cookies;
    }
    auto stored = platform::Keychain::shared().password(cookieItem());
    if (!stored) {
        return {}; // an unreadable store is asked again next time
    }
    QVariantMap cookies;
    if (stored.value()) {
        if (auto parsed = platform::parseJson(*stored.value())) {
            cookies = parsed.value().toMap();
        }
    }
    cache.cookies = cookies;
    return cookies;
}

} // namespace

namespace webcookies {

QVariantMap storedCookies()
{
    CookieCache& cache = cookieCache();
    std::lock_guard lock(cache.mutex);
    return readCookies(cache);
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
    CookieCache& cache = cookieCache();
    std::lock_guard lock(cache.mutex);
    QVariantMap cookies = readCookies(cache);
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
        cache.cookies.reset(); // what the store holds now is read again
        platform::logError("service",
                           QStringLiteral("the cloud web cookie could not be stored: %1").arg(stored.error().message));
        return;
    }
    cache.cookies = std::move(cookies);
}

} // namespace webcookies
