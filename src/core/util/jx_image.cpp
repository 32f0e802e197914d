#include "core/util/jx_image.h"

#include "core/util/string_helper.h"

#include "platform/media/clip_source.h"
#include "platform/media/video_still.h"
#include "platform/net/http_client.h"
#include "platform/net/http_reply.h"
#include "platform/net/http_request.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/log.h"
#include "platform/runtime/registry.h"
#include "platform/storage/sandbox.h"
#include "platform/ui/image_view.h"
#include "platform/ui/resources.h"
#include "platform/ui/screen.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QTransform>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>

namespace {

constexpr double NavCap = 7;

/// The fetch queue and the cache folder of the current app.
struct ImageFetching {
    platform::SerialQueue queue{QStringLiteral("JXImage")};
};

QString cacheFolder()
{
    const QString folder = platform::Sandbox::current().caches() + QStringLiteral("/ImageCache");
    QDir().mkpath(folder);
    return folder;
}

double screenScale()
{
    return ui::displayScale();
}

/// Draws the upright pixels of `image` into a new image of `points` at `scale`.
ui::Image redraw(const ui::Image& image, ui::Size points, double scale, const QRectF& target)
{
    const QSize pixels(std::max(1, int(std::round(points.width * scale))),
                       std::max(1, int(std::round(points.height * scale))));
    QImage canvas(pixels, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.scale(scale, scale);
    image.draw(painter, ui::Rect(target.x(), target.y(), target.width(), target.height()));
    painter.end();
    return ui::Image(canvas, scale);
}

/// Downloads the bytes of a URL on the calling thread; none for a failure or a reply that is no success. Stored
/// cookies stay at home: an image host gets no login cookie.
std::optional<QByteArray> download(const QUrl& url)
{
    platform::HttpRequest request(url.toString());
    request.useCookieStore = false;
    auto reply = platform::HttpClient::shared().run(std::move(request));
    if (!reply.ok() || reply.value().status < 200 || reply.value().status >= 300 || reply.value().body.isEmpty()) {
        return std::nullopt;
    }
    return reply.value().body;
}

/// Hands a result to the main queue while the link lives.
void deliver(const std::shared_ptr<platform::detail::Link>& link, std::function<void(const ui::Image&)> completion,
             const ui::Image& image)
{
    platform::mainQueue().async(
        [link, completion = std::move(completion), image] { link->invoke([&] { completion(image); }); });
}

double roundHalfEven(double v)
{
    return std::nearbyint(v);
} // the default rounding mode: ties to even

} // namespace

ui::Image JXImage::getImage(const QString& name)
{
    return ui::Image::named(name);
}

ui::Image JXImage::getSafeImage(const QString& name)
{
    return getImage(name);
}

ui::Image JXImage::getNavImage(const QString& name)
{
    const ui::Image image = getImage(name);
    const ui::Size s = image.size();
    return image.resizable({NavCap, NavCap, std::max(0.0, s.height - NavCap - 1), std::max(0.0, s.width - NavCap - 1)});
}

ui::Image JXImage::getImage(const QString& name, const ui::EdgeInsets& capInsets)
{
    return getImage(name).resizable(capInsets);
}

ui::Image JXImage::getImageOnce(const QString& name)
{
    const QString folder = ui::resourceFolder() + QStringLiteral("/images/");
    QString base = name;
    if (base.endsWith(QLatin1String(".png"))) {
        base.chop(4);
    }
    for (const QString& candidate : QStringList{folder + name, folder + base + QStringLiteral(".svg")}) {
        if (QFileInfo(candidate).isFile() &&
            QFileInfo(candidate).canonicalFilePath().startsWith(QFileInfo(folder).canonicalFilePath())) {
            return ui::Image::fromFile(candidate, screenScale());
        }
    }
    return {};
}

ui::Image JXImage::thumbImageForVideoAtURL(const QUrl& url, std::int64_t time, std::int32_t timeScale, ui::Size size)
{
    if (timeScale <= 0) {
        return {};
    }
    const auto at = std::chrono::microseconds(time * 1000000 / timeScale);
    const double scale = screenScale();
    const QSize limit(int(size.width * scale), int(size.height * scale));
    auto still = platform::videoStill(platform::ClipSource{url, {}}, at, limit);
    if (!still.ok()) {
        return {};
    }
    return ui::Image(still.value(), scale);
}

ui::Image JXImage::imageWithImage(const ui::Image& image, ui::Size size)
{
    const double screen = screenScale();
    return imageWithImage(image, size, screen > 2 ? image.scale() : screen);
}

namespace {

/// A null or empty image, or an empty target, gives nothing: the factors would divide by zero.
bool scalable(const ui::Image& image, ui::Size size)
{
    return !image.isNull() && !image.size().isEmpty() && !size.isEmpty();
}

} // namespace

ui::Image JXImage::imageWithImage(const ui::Image& image, ui::Size size, double scale)
{
    if (!scalable(image, size)) {
        return {};
    }
    const ui::Size s = image.size();
    if (s.width < size.width && s.height < size.height) {
        return image;
    }
    const double factor = std::min(size.width / s.width, size.height / s.height);
    const ui::Size scaled{s.width * factor, s.height * factor};
    return redraw(image, scaled, scale, QRectF(0, 0, scaled.width, scaled.height));
}

ui::Image JXImage::imageByProportionallyScaleImage(const ui::Image& image, ui::Size size, bool fillSize)
{
    if (!scalable(image, size)) {
        return {};
    }
    const ui::Size s = image.size();
    if (s == size) {
        return image;
    }
    const double wr = size.width / s.width;
    const double hr = size.height / s.height;
    const double factor = fillSize ? std::max(wr, hr) : std::min(wr, hr);
    const ui::Size scaled{s.width * factor, s.height * factor};
    return redraw(image, scaled, screenScale(), QRectF(0, 0, scaled.width, scaled.height));
}

ui::Image JXImage::imageWithImageSameAspectRatio(const ui::Image& image, ui::Size size)
{
    if (!scalable(image, size)) {
        return {};
    }
    const ui::Size s = image.size(); // after orientation: the reader has turned it upright
    QRectF target(0, 0, size.width, size.height);
    if (s != size) {
        const double factor = std::max(size.width / s.width, size.height / s.height);
        const double w = s.width * factor;
        const double h = s.height * factor;
        target = QRectF((size.width - w) / 2, (size.height - h) / 2, w, h);
    }
    return redraw(image, size, 1.0, target);
}

QString JXImage::cachePath(const QString& url)
{
    // An empty text has no MD5: it names no file, never the folder itself.
    const auto name = StringHelper::MD5(url);
    return name ? cacheFolder() + QLatin1Char('/') + *name : QString();
}

std::optional<QByteArray> JXImage::getDataForCache(const QString& url)
{
    const QString path = cachePath(url);
    if (path.isEmpty()) {
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return file.readAll();
}

void JXImage::setDataForCache(const QByteArray& data, const QString& url)
{
    const QString path = cachePath(url);
    if (data.isEmpty() || path.isEmpty()) {
        return;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        platform::logError("JXImage", QStringLiteral("an image could not be kept in the cache"));
    }
}

platform::Connection JXImage::getImageWithUrl(const QString& url, std::function<void(const ui::Image&)> completion)
{
    auto link = std::make_shared<platform::detail::Link>();
    const double scale = screenScale();
    platform::shared<ImageFetching>().queue.async([url, completion = std::move(completion), link, scale]() mutable {
        if (!link->alive()) {
            return;
        }
        std::optional<QByteArray> bytes = getDataForCache(url);
        ui::Image image;
        if (bytes) {
            image = ui::Image::decode(*bytes, scale);
        }
        // A kept file that is no image (left by an earlier version, or cut short) is fetched again.
        if (image.isNull() && (bytes = download(QUrl(url)))) {
            image = ui::Image::decode(*bytes, scale);
            // Only bytes that are an image are kept: an error page would stand in for the picture for good.
            if (!image.isNull()) {
                setDataForCache(*bytes, url);
            }
        }
        deliver(link, std::move(completion), image);
    });
    return platform::Connection(link);
}

void JXImage::getImageWithUrl(const QString& url, ui::ImageView* imageView)
{
    ui::Weak<ui::ImageView> view(imageView);
    // Tied to the view through its weak reference, not to a caller's handle.
    getImageWithUrl(url, [view](const ui::Image& image) {
        if (auto* target = view.get()) {
            target->setImage(image);
        }
    }).detach();
}

platform::Connection JXImage::getImageWithNSUrl(const QUrl& url, std::function<void(const ui::Image&)> completion)
{
    auto link = std::make_shared<platform::detail::Link>();
    const double scale = screenScale();
    platform::shared<ImageFetching>().queue.async([url, completion = std::move(completion), link, scale]() mutable {
        if (!link->alive()) {
            return;
        }
        const auto bytes = download(url);
        deliver(link, std::move(completion), bytes ? ui::Image::decode(*bytes, scale) : ui::Image());
    });
    return platform::Connection(link);
}

ui::Rect JXImage::squareRectWithCenterRect(ui::Size imageSize, const ui::Rect& centerRect)
{
    const double w = imageSize.width;
    const double h = imageSize.height;
    if (w == h) {
        return {0, 0, w, h};
    }
    const double side = std::min(w, h);
    const bool tall = w <= h;
    if (centerRect.width() == 0 && centerRect.height() == 0) {
        const double offset = roundHalfEven(((tall ? h : w) - side) / 2);
        return tall ? ui::Rect(0, offset, side, side) : ui::Rect(offset, 0, side, side);
    }
    const double half = side / 2;
    if (tall) {
        const double p = centerRect.y();
        double y = 0;
        if (p <= h - p) {
            y = half > p ? 0 : roundHalfEven(p - half);
        } else {
            y = half > h - p ? h - side : h - roundHalfEven((h - p) - half) - side;
        }
        return {0, y, side, side};
    }
    const double p = centerRect.x();
    double x = 0;
    if (p > w - p) {
        x = half > w - p ? w - side : w - roundHalfEven((w - p) - half) - side;
    } else {
        x = half > p ? 0 : roundHalfEven(p - half);
    }
    return {x, 0, side, side};
}

ui::Image JXImage::squareImageWithCenterRect(const ui::Image& image, const ui::Rect& centerRect)
{
    if (image.isNull()) {
        return {};
    }
    const ui::Size s = image.size();
    const ui::Rect crop = squareRectWithCenterRect(s, centerRect);
    // Draw upright at one pixel per point, then cut the square out.
    const ui::Image upright = redraw(image, s, 1.0, QRectF(0, 0, s.width, s.height));
    const QImage pixels =
        upright.pixels().copy(QRect(int(crop.x()), int(crop.y()), int(crop.width()), int(crop.height())));
    return ui::Image(pixels, 1.0);
}

namespace {

std::mutex detectorLock;
JXImage::FaceDetector& detector()
{
    static JXImage::FaceDetector found = [](const QImage&) { return std::vector<QRectF>{}; };
    return found;
}

} // namespace

void JXImage::setFaceDetector(FaceDetector faceDetector)
{
    std::lock_guard lock(detectorLock);
    detector() = faceDetector ? std::move(faceDetector) : [](const QImage&) { return std::vector<QRectF>{}; };
}

ui::Rect JXImage::rectWithFaces(const ui::Image& image)
{
    const ui::Size s = image.size();
    std::vector<QRectF> faces;
    if (!image.isNull()) {
        const ui::Image upright = redraw(image, s, 1.0, QRectF(0, 0, s.width, s.height));
        FaceDetector find;
        {
            std::lock_guard lock(detectorLock);
            find = detector();
        }
        faces = find(upright.pixels());
    }
    if (faces.empty()) {
        return {s.width / 2, s.height / 2, 0, 0};
    }
    QRectF all = faces.front();
    for (const QRectF& face : faces) {
        all = all.united(face);
    }
    return {all.x(), all.y(), all.width(), all.height()};
}

ui::Rect JXImage::faceRect(const ui::Image& image)
{
    const ui::Rect faces = rectWithFaces(image);
    if (faces.width() == 0 && faces.height() == 0) {
        return {};
    }
    return {faces.x(), image.size().height - faces.y() - faces.height(), faces.width(), faces.height()};
}

ui::Image JXImage::squareImageWithCenterFace(const ui::Image& image)
{
    return squareImageWithCenterRect(image, faceRect(image));
}
