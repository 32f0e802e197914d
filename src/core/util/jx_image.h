#pragma once
/// The app's image toolbox: named artwork, scaled copies, a still of a video, and a small disk cache of images
/// fetched by URL.

#include "platform/runtime/connection.h"
#include "platform/ui/geometry.h"
#include "platform/ui/image.h"

#include <QByteArray>
#include <QRectF>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QImage;

namespace ui {
class ImageView;
}

class JXImage {
public:
    JXImage() = delete;

    /// The named artwork of the bundle, through the cached lookup; null when there is none.
    static ui::Image getImage(const QString& name);
    /// As getImage; an absent image is an empty image.
    static ui::Image getSafeImage(const QString& name);
    /// Stretchable with left and top caps of 7 points.
    static ui::Image getNavImage(const QString& name);
    static ui::Image getImage(const QString& name, const ui::EdgeInsets& capInsets);
    /// Read from the bundle file itself, past the cache.
    static ui::Image getImageOnce(const QString& name);

    /// A still of the video at `time` counted in `timeScale` units a second, no larger than `size`; null when
    /// none can be made. Blocks while it decodes: not for the main thread.
    static ui::Image thumbImageForVideoAtURL(const QUrl& url, std::int64_t time, std::int32_t timeScale, ui::Size size);

    /// Unchanged when smaller than `size` on both sides, else fitted into it at the screen's scale (the image's
    /// own above scale 2); null for a null image.
    static ui::Image imageWithImage(const ui::Image& image, ui::Size size);
    static ui::Image imageWithImage(const ui::Image& image, ui::Size size, double scale);
    /// Scaled by the larger ratio when filling, the smaller when not; unchanged when the size is already it.
    static ui::Image imageByProportionallyScaleImage(const ui::Image& image, ui::Size size, bool fillSize);
    /// Fills `size` keeping the aspect ratio, centred and cropped, drawn upright.
    static ui::Image imageWithImageSameAspectRatio(const ui::Image& image, ui::Size size);

    /// The cached bytes of a URL text, if any.
    static std::optional<QByteArray> getDataForCache(const QString& url);
    /// Stores bytes for a URL text, replacing the file atomically; empty bytes store nothing.
    static void setDataForCache(const QByteArray& data, const QString& url);
    /// Where the cache keeps the bytes of a URL text: Caches/ImageCache/<lower-case MD5 of the text>.
    static QString cachePath(const QString& url);

    /// Fetches through the cache, one fetch at a time on the queue "JXImage", and sets the image (null when none
    /// came) on the view on the main queue, unless the view is gone by then.
    static void getImageWithUrl(const QString& url, ui::ImageView* imageView);
    /// The same, handing the image (or null) to `completion` on the main queue while the connection lives.
    static platform::Connection getImageWithUrl(const QString& url, std::function<void(const ui::Image&)> completion);
    /// Always downloads, never stores.
    static platform::Connection getImageWithNSUrl(const QUrl& url, std::function<void(const ui::Image&)> completion);

    /// The square crop of an image w × h around the origin of `centerRect` (centred when it is empty), kept inside.
    static ui::Rect squareRectWithCenterRect(ui::Size imageSize, const ui::Rect& centerRect);
    /// The image cropped to that square, upright at scale 1.
    static ui::Image squareImageWithCenterRect(const ui::Image& image, const ui::Rect& centerRect);

    /// Finds the faces in upright pixels, as rectangles with the origin at the bottom left. The platform has no
    /// face detector: by default none is found.
    using FaceDetector = std::function<std::vector<QRectF>(const QImage& pixels)>;
    static void setFaceDetector(FaceDetector detector);
    /// The union of the faces found; with none, a rectangle of no size at the image's centre.
    static ui::Rect rectWithFaces(const ui::Image& image);
    /// That union with the origin at the top left; the zero rectangle when no face was found.
    static ui::Rect faceRect(const ui::Image& image);
    static ui::Image squareImageWithCenterFace(const ui::Image& image);
};
