#pragma once
/// Loads images by URL for image views: fetched off the main thread, decoded at the size shown, kept in bounded
/// memory and disk caches.

#include "platform/runtime/connection.h"
#include "platform/runtime/result.h"
#include "platform/ui/image.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace ui {

/// Fetches the bytes behind a URL; the HTTP client supplies the app's own. The callback may come on any thread.
class ImageFetcher {
public:
    virtual ~ImageFetcher() = default;
    /// The returned connection cancels the fetch when dropped.
    virtual platform::Connection fetch(const QUrl& url, std::function<void(platform::Result<QByteArray>)> done) = 0;
};

/// A fetcher on the shared HTTP client (peers verified, the client's extra CA file trusted); used until one is set.
/// Answers other than 2xx, and bodies over 20 MiB, are failures. An empty User-Agent is the client's own.
std::shared_ptr<ImageFetcher> makeDefaultImageFetcher(const QString& userAgent = {});

class WebImageLoader {
public:
    static constexpr qint64 DefaultMemoryLimit = 32 * 1024 * 1024; // bytes of decoded pixels
    static constexpr qint64 DefaultDiskLimit = 100 * 1024 * 1024;  // bytes of fetched files

    WebImageLoader();
    ~WebImageLoader();

    static WebImageLoader& shared();

    /// Load options; a failed URL is always tried again, so RetryFailed changes nothing.
    enum Option : unsigned { RetryFailed = 1, RefreshCached = 2 };
    /// Turns a URL and the key its caller gave (may be empty) into the key its image is kept under, in memory
    /// and on disk. Without a filter that is the given key, else the URL's text.
    using CacheKeyFilter = std::function<QString(const QUrl& url, const QString& requestedKey)>;
    void setCacheKeyFilter(CacheKeyFilter filter);
    bool hasCacheKeyFilter() const;
    QString cacheKeyFor(const QUrl& url, const QString& requestedKey) const;

    void setFetcher(std::shared_ptr<ImageFetcher> fetcher);
    /// Where fetched bytes are kept, one file per key named by the lower-case hex MD5 of the key text; empty keeps
    /// nothing on disk. Starts as "ImageCache" in the caches of the current sandbox, when there is one.
    void setDiskFolder(const QString& folder);
    void setLimits(qint64 memoryBytes, qint64 diskBytes);

    /// Loads the image at `url`, kept in memory under `cacheKey` (the URL when empty), decoded for `maxPointSize`;
    /// only bytes that decode as an image are kept on disk.
    /// `done` runs on the main thread with the image, or a null one on failure. Dropping the connection drops
    /// the callback.
    [[nodiscard]] platform::Connection load(const QUrl& url, const QString& cacheKey, double maxPointSize,
                                            std::function<void(const Image&)> done);
    /// The same, decoded for a box (see Image::DecodeBox).
    [[nodiscard]] platform::Connection load(const QUrl& url, const QString& cacheKey, const Image::DecodeBox& box,
                                            std::function<void(const Image&)> done);
    /// The same with options: RefreshCached fetches anew and replaces what is kept.
    [[nodiscard]] platform::Connection load(const QUrl& url, const QString& cacheKey, const Image::DecodeBox& box,
                                            unsigned options, std::function<void(const Image&)> done);
    /// The decoded image in memory, if any.
    Image cached(const QString& key, double maxPointSize) const;

    /// Whether an image is kept under the key, in memory at any size or on disk.
    bool isCached(const QString& key) const;
    /// Forgets the image under the key, in memory and on disk.
    void removeImage(const QString& key);

    void clearMemory();
    void clearDisk();
    qint64 memoryBytes() const;
    qint64 diskBytes() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace ui
