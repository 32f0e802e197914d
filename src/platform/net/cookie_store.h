#pragma once
/// The cookies of the app and its web views, per domain and path, dropped when they expire.

#include "platform/runtime/clock.h"

#include <QString>

#include <mutex>
#include <optional>
#include <vector>

class QUrl;

namespace platform {

/// Posted (on the changing thread) after the store changed.
inline constexpr const char* CookieStoreChangedNotification = "CookieStoreChanged";

struct Cookie {
    QString name;
    QString value;
    QString domain; // lower-case, without a leading dot
    QString path = QStringLiteral("/");
    bool hostOnly = true; // sent to `domain` alone, not to its sub-domains
    bool secure = false;  // sent over https only
    bool httpOnly = false;
    std::optional<Clock::WallTime> expires; // none: lives as long as the store

    bool isExpired(Clock::WallTime now) const { return expires && *expires <= now; }
    bool matches(const QUrl& url) const;
};

class CookieStore {
public:
    static CookieStore& shared();

    /// Adds or replaces the cookie of the same name, domain and path; an expired one removes it.
    void setCookie(const Cookie& cookie);
    void deleteCookie(const QString& name, const QString& domain, const QString& path = QStringLiteral("/"));
    void clear();

    /// Every cookie that has not expired.
    std::vector<Cookie> cookies() const;
    /// The cookies to send to `url`, longest path first.
    std::vector<Cookie> cookiesForUrl(const QUrl& url) const;
    /// "a=1; b=2" for `url`; empty when none applies.
    QString cookieHeader(const QUrl& url) const;

    /// Keeps what one Set-Cookie header gives, for a reply from `url`; a cookie for a domain that `url`
    /// does not belong to is ignored.
    void storeSetCookie(const QString& headerValue, const QUrl& url);

private:
    void changed();

    mutable std::mutex mutex_;
    std::vector<Cookie> cookies_;
};

} // namespace platform
