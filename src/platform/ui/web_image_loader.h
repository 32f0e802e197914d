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
/// Answers other than 2xx, and bodies over 20 MiB, are failures.
std::shared_ptr<ImageFetcher> makeDefaultImageFetcher();

class WebImageLoader {
public:
    static constexpr qint64 DefaultMemoryLimit = 32 * 1024 * 1024; // bytes of decoded pixels
    static constexpr qint64 DefaultDiskLimit = 100 * 1024 * 1024;  // bytes of fetched files

    WebImageLoader();
    ~WebImageLoader();

    static WebImageLoader& shared();

    void setFetcher(std::shared_ptr<ImageFetcher> fetcher);
    /// Where fetched bytes are kept, one file per URL named by the lower-case hex MD5 of the URL text; empty keeps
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
    /// The decoded image in memory, if any.
    Image cached(const QString& key, double maxPointSize) const;

    void clearMemory();
    void clearDisk();
    qint64 memoryBytes() const;
    qint64 diskBytes() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace ui
