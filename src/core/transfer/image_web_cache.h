#pragma once
/// Web images kept under a key of the caller's choosing rather than their URL: the key filter on the web image
/// cache, keyed loads into image views and buttons, the app's User-Agent on image downloads, and the questions
/// and removals by key.

#include "platform/runtime/connection.h"
#include "platform/ui/image.h"

#include <QString>
#include <QUrl>

#include <functional>

namespace ui {
class Button;
class ImageView;
} // namespace ui

class ImageWebCache {
public:
    /// The options of a load. A URL whose download failed is always tried again.
    enum Options : unsigned { RetryFailed = 1, RefreshCached = 2 };

    /// Puts the app's User-Agent on the image downloads; once at launch, before the first load.
    static void setUA();
    /// Whether the image under the key is in memory or on disk.
    static bool isCachedImageWithKey(const QString& key);
    /// Forgets the image under the key, in memory and on disk.
    static void removeImageForKey(const QString& key);

    /// Installs the key filter unless the web image cache has one already, which is then left in place.
    static void installCacheKeyFilter();
    /// The key filter: the caller's key when there is one, else the URL's text.
    static QString cacheKeyForUrl(const QUrl& url, const QString& cacheKey);

    /// A keyed load of a web image (http and https only), decoded for the box; `done` receives the image or a
    /// null one on the main thread while the connection is kept.
    [[nodiscard]] static platform::Connection loadImage(const QUrl& url, const QString& cacheKey,
                                                        const ui::Image::DecodeBox& box, unsigned options,
                                                        std::function<void(const ui::Image&)> done);
};

/// Keyed loads into views. The view shows the placeholder until the image has come; a later load into the same
/// view replaces the earlier one.
namespace JXWebCache {
void setImageWithURL(ui::ImageView& view, const QUrl& url, const QString& cacheKey, const ui::Image& placeholder = {},
                     unsigned options = ImageWebCache::RetryFailed);
/// The image of the normal state.
void setImageWithURL(ui::Button& button, const QUrl& url, const QString& cacheKey, const ui::Image& placeholder = {});
} // namespace JXWebCache
