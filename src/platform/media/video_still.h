#pragma once
/// A still picture taken from a video at a given time, for thumbnails.

#include "platform/media/clip_source.h"
#include "platform/runtime/connection.h"
#include "platform/runtime/result.h"

#include <QImage>
#include <QSize>

#include <chrono>
#include <functional>

namespace platform {

/// The picture shown at `at`, scaled down to fit inside `maxSize` (an empty size keeps its own size).
/// Reads and decodes in the calling thread, so never call it on the main thread.
Result<QImage> videoStill(const ClipSource& source, std::chrono::microseconds at, QSize maxSize = {});

/// The same on a background queue; `done` runs on the main queue while the Connection lives.
Connection requestVideoStill(const ClipSource& source, std::chrono::microseconds at, QSize maxSize,
                             std::function<void(Result<QImage>)> done);

} // namespace platform
