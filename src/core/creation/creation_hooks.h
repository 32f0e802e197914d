#pragma once
/// What creation asks of the per-user caches and the cloud thumbnails, installed by the folder that keeps them;
/// each answer is empty (or does nothing) until it is installed.

#include "platform/runtime/connection.h"
#include "platform/ui/image.h"

#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class CacheFileMetaModel;
class VideoModel;

struct CreationHooks {
    using ImageCompletion = std::function<void(const ui::Image&)>;

    /// The path of a video's cache file, which need not exist.
    std::function<std::optional<QString>(const VideoModel&)> localVideoCachePath;
    /// Queues the pre-download of a produced video (Wi-Fi only); `immediately` cancels the running one first.
    std::function<void(const std::shared_ptr<VideoModel>&, bool immediately)> downVideoFromModel;
    /// Cancels a video's download and deletes its cached and partial files.
    std::function<void(const VideoModel&)> deleteLocalCacheVideo;
    /// A cloud photo's thumbnail on the main queue: the file at `localPath` when it exists, else fetched into it
    /// at `size` pixels (no local path: the thumbnail cache's own). Dropping the connection cancels the answer.
    std::function<platform::Connection(const std::shared_ptr<CacheFileMetaModel>&, QSize size,
                                       const std::optional<QString>& localPath, ImageCompletion)>
        fileThumbImage;
    /// Adds `count` to a usage-log key for a source text (the usage log installs it).
    std::function<void(const QString& key, int count, const QString& source)> addMutiLogKey;

    /// The hooks of the current registry.
    static CreationHooks& shared();
};
