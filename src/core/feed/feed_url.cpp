#include "core/feed/feed_url.h"

bool FeedUrl::isWebUrl(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

QUrl FeedUrl::webUrl(const QString& text)
{
    return isWebUrl(text) ? QUrl(text, QUrl::StrictMode) : QUrl();
}
