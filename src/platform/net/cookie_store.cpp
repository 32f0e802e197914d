#include "platform/net/cookie_store.h"

#include "platform/runtime/notification_center.h"
#include "platform/runtime/registry.h"

#include <QDateTime>
#include <QUrl>

#include <algorithm>

namespace platform {

namespace {

bool domainMatches(const QString& host, const QString& domain)
{
    return host == domain || (host.endsWith(QLatin1Char('.') + domain) && !domain.isEmpty());
}

bool pathMatches(const QString& requestPath, const QString& cookiePath)
{
    if (requestPath == cookiePath) {
        return true;
    }
    return requestPath.startsWith(cookiePath) &&
           (cookiePath.endsWith(QLatin1Char('/')) || requestPath.at(cookiePath.size()) == QLatin1Char('/'));
}

/// The path of the reply's URL up to its last "/", as a cookie without Path gets it.
QString defaultPath(const QUrl& url)
{
    const QString path = url.path();
    const auto slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

bool sameKey(const Cookie& a, const Cookie& b)
{
    return a.name == b.name && a.domain == b.domain && a.path == b.path;
}

} // namespace

bool Cookie::matches(const QUrl& url) const
{
    const QString host = url.host().toLower();
    const bool hostFits = hostOnly ? host == domain : domainMatches(host, domain);
    const QString path = url.path().isEmpty() ? QStringLiteral("/") : url.path();
    return hostFits && pathMatches(path, this->path) && (!secure || url.scheme() == QLatin1String("https"));
}

CookieStore& CookieStore::shared()
{
    return platform::shared<CookieStore>();
}

void CookieStore::setCookie(const Cookie& cookie)
{
    {
        std::lock_guard lock(mutex_);
        std::erase_if(cookies_, [&](const Cookie& held) { return sameKey(held, cookie); });
        if (!cookie.isExpired(clock().wallNow())) {
            cookies_.push_back(cookie);
        }
    }
    changed();
}

void CookieStore::deleteCookie(const QString& name, const QString& domain, const QString& path)
{
    {
        std::lock_guard lock(mutex_);
        std::erase_if(cookies_, [&](const Cookie& held) {
            return held.name == name && held.domain == domain.toLower() && held.path == path;
        });
    }
    changed();
}

void CookieStore::clear()
{
    {
        std::lock_guard lock(mutex_);
        cookies_.clear();
    }
    changed();
}

std::vector<Cookie> CookieStore::cookies() const
{
    const auto now = clock().wallNow();
    std::lock_guard lock(mutex_);
    std::vector<Cookie> living;
    std::copy_if(cookies_.begin(), cookies_.end(), std::back_inserter(living),
                 [&](const Cookie& cookie) { return !cookie.isExpired(now); });
    return living;
}

std::vector<Cookie> CookieStore::cookiesForUrl(const QUrl& url) const
{
    auto found = cookies();
    std::erase_if(found, [&](const Cookie& cookie) { return !cookie.matches(url); });
    std::stable_sort(found.begin(), found.end(),
                     [](const Cookie& a, const Cookie& b) { return a.path.size() > b.path.size(); });
    return found;
}

QString CookieStore::cookieHeader(const QUrl& url) const
{
    QStringList pairs;
    for (const auto& cookie : cookiesForUrl(url)) {
        pairs.append(cookie.name + QLatin1Char('=') + cookie.value);
    }
    return pairs.join(QStringLiteral("; "));
}

void CookieStore::storeSetCookie(const QString& headerValue, const QUrl& url)
{
    const QStringList parts = headerValue.split(QLatin1Char(';'));
    const QString pair = parts.value(0);
    const auto equals = pair.indexOf(QLatin1Char('='));
    if (equals <= 0) {
        return;
    }
    Cookie cookie;
    cookie.name = pair.left(equals).trimmed();
    cookie.value = pair.mid(equals + 1).trimmed();
    cookie.domain = url.host().toLower();
    cookie.path = defaultPath(url);
    std::optional<Clock::WallTime> maxAgeExpiry;
    for (int i = 1; i < parts.size(); ++i) {
        const QString attribute = parts.at(i).trimmed();
        const auto mark = attribute.indexOf(QLatin1Char('='));
        const QString key = (mark < 0 ? attribute : attribute.left(mark)).trimmed().toLower();
        const QString value = mark < 0 ? QString() : attribute.mid(mark + 1).trimmed();
        if (key == QLatin1String("domain") && !value.isEmpty()) {
            QString domain = value.toLower();
            if (domain.startsWith(QLatin1Char('.'))) {
                domain.remove(0, 1);
            }
            if (!domainMatches(cookie.domain, domain)) {
                return; // a host may not set cookies for another domain
            }
            cookie.domain = domain;
            cookie.hostOnly = false;
        } else if (key == QLatin1String("path") && value.startsWith(QLatin1Char('/'))) {
            cookie.path = value;
        } else if (key == QLatin1String("secure")) {
            cookie.secure = true;
        } else if (key == QLatin1String("httponly")) {
            cookie.httpOnly = true;
        } else if (key == QLatin1String("max-age")) {
            bool ok = false;
            const qint64 seconds = value.toLongLong(&ok);
            if (ok) {
                maxAgeExpiry = clock().wallNow() + std::chrono::seconds(std::max<qint64>(seconds, 0));
            }
        } else if (key == QLatin1String("expires")) {
            const QDateTime date = QDateTime::fromString(value, Qt::RFC2822Date);
            if (date.isValid()) {
                cookie.expires = Clock::WallTime(std::chrono::milliseconds(date.toMSecsSinceEpoch()));
            }
        }
    }
    if (maxAgeExpiry) {
        cookie.expires = maxAgeExpiry; // Max-Age wins over Expires
    }
    setCookie(cookie);
}

void CookieStore::changed()
{
    NotificationCenter::defaultCenter().post(QString::fromLatin1(CookieStoreChangedNotification), {}, {}, this);
}

} // namespace platform
