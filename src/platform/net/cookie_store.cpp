#include "platform/net/cookie_store.h"

#include "platform/runtime/notification_center.h"
#include "platform/runtime/registry.h"

#include <QDateTime>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <limits>
#include <optional>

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

/// How far ahead an expiry may lie: any later date means the same, and the clock's range is never left.
constexpr std::chrono::milliseconds FurthestExpiry = std::chrono::hours(24 * 365 * 100);

/// The expiry at `msSinceEpoch`, held within the range from the epoch to the furthest expiry.
Clock::WallTime expiryAt(qint64 msSinceEpoch, Clock::WallTime now)
{
    const auto nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    const qint64 latest = nowMs + FurthestExpiry.count();
    return Clock::WallTime(std::chrono::milliseconds(std::clamp<qint64>(msSinceEpoch, 0, latest)));
}

/// The expiry `seconds` after `now`; a negative count means at once.
Clock::WallTime expiryAfter(qint64 seconds, Clock::WallTime now)
{
    const qint64 limit = std::chrono::duration_cast<std::chrono::seconds>(FurthestExpiry).count();
    return now + std::chrono::seconds(std::clamp<qint64>(seconds, 0, limit));
}

bool isDateDelimiter(QChar c)
{
    const ushort u = c.unicode();
    return u == 0x09 || (u >= 0x20 && u <= 0x2F) || (u >= 0x3B && u <= 0x40) || (u >= 0x5B && u <= 0x60) ||
           (u >= 0x7B && u <= 0x7E);
}

/// The leading digits of `token` when there are between `least` and `most` of them, else -1.
int leadingNumber(const QString& token, int least, int most)
{
    int count = 0;
    while (count < token.size() && token.at(count).isDigit()) {
        ++count;
    }
    return count < least || count > most ? -1 : token.left(count).toInt();
}

/// A cookie date in any of the forms servers send ("Wed, 21 Oct 2026 07:28:00 GMT", "Wednesday, 21-Oct-26
/// 07:28:00 GMT", "Wed Oct 21 07:28:00 2026"): time, day, month and year are picked out of its tokens.
std::optional<QDateTime> parseCookieDate(const QString& text)
{
    static const QStringList months{"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
    std::optional<QTime> time;
    int day = -1;
    int month = -1;
    int year = -1;
    QStringList tokens;
    QString token;
    for (const QChar c : QString(text + QLatin1Char(' '))) {
        if (isDateDelimiter(c)) {
            if (!token.isEmpty()) {
                tokens.append(std::exchange(token, QString()));
            }
        } else {
            token += c;
        }
    }
    for (const QString& part : tokens) {
        const QStringList clock = part.split(QLatin1Char(':'));
        if (!time && clock.size() == 3) {
            const int h = leadingNumber(clock[0], 1, 2);
            const int m = leadingNumber(clock[1], 1, 2);
            const int s = leadingNumber(clock[2], 1, 2);
            if (h >= 0 && m >= 0 && s >= 0 && clock[0].size() <= 2 && clock[1].size() <= 2) {
                time = QTime(h, m, s);
                if (!time->isValid()) {
                    return std::nullopt;
                }
                continue;
            }
        }
        if (day < 0 && (day = leadingNumber(part, 1, 2)) >= 0) {
            continue;
        }
        if (month < 0 && part.size() >= 3 && months.contains(part.left(3).toLower())) {
            month = static_cast<int>(months.indexOf(part.left(3).toLower())) + 1;
            continue;
        }
        if (year < 0 && (year = leadingNumber(part, 2, 4)) >= 0) {
            continue;
        }
    }
    if (year >= 70 && year <= 99) {
        year += 1900;
    } else if (year >= 0 && year <= 69) {
        year += 2000;
    }
    const QDate date(year, month, day);
    if (!time || year < 1601 || !date.isValid()) {
        return std::nullopt;
    }
    return QDateTime(date, *time, Qt::UTC);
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
            qint64 seconds = value.toLongLong(&ok);
            if (!ok && !value.isEmpty() &&
                std::all_of(value.begin(), value.end(), [](QChar c) { return c.isDigit(); })) {
                seconds = std::numeric_limits<qint64>::max(); // too many digits for a number: as far off as can be
                ok = true;
            }
            if (ok) {
                maxAgeExpiry = expiryAfter(seconds, clock().wallNow());
            }
        } else if (key == QLatin1String("expires")) {
            if (const auto date = parseCookieDate(value)) {
                cookie.expires = expiryAt(date->toMSecsSinceEpoch(), clock().wallNow());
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
