#pragma once
/// The rule for links that the service hands the feeds (download links, covers, avatars, banners): only web links
/// are followed, so that a link can never open a local file or another protocol.

#include <QString>
#include <QUrl>

class FeedUrl {
public:
    /// An absolute http or https link with a host.
    static bool isWebUrl(const QString& text);
    /// The link as a URL when it is a web link; otherwise an empty URL, so that an image view keeps its placeholder.
    static QUrl webUrl(const QString& text);
};
