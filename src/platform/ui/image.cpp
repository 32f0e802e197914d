#include "platform/ui/image.h"

#include "platform/runtime/log.h"
#include "platform/ui/color.h"
#include "platform/ui/resources.h"
#include "platform/ui/screen.h"

#include <QBuffer>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QImageIOHandler>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>
#include <mutex>

namespace ui {

namespace {

constexpr int NamedCacheLimit = 256; // named artwork is small and reused everywhere

struct NamedCache {
    std::mutex mutex;
    QHash<QString, Image> images;
    std::function<void(const QString&)> missing;
};

NamedCache& namedCache()
{
    static NamedCache cache;
    return cache;
}

QString baseName(QString name)
{
    for (const char* suffix : {".png", ".jpg", ".svg"}) {
        if (name.endsWith(QLatin1String(suffix))) {
            name.chop(4);
        }
    }
    if (name.endsWith(QLatin1String("@2x"))) {
        name.chop(3);
    }
    return name;
}

bool isSafeName(const QString& name)
{
    return !name.isEmpty() && !name.contains(u'/') && !name.contains(u'\\') && !name.startsWith(u'.');
}

Image loadNamed(const QString& base, double scale)
{
    const QString folder = resourcePath(QStringLiteral("images/"));
    const QString svg = folder + base + QStringLiteral(".svg");
    if (QFileInfo::exists(svg)) {
        QSvgRenderer renderer(svg);
        if (!renderer.isValid()) {
            return {};
        }
        const QSizeF points = renderer.defaultSize();
        QImage pixels(QSize(int(std::ceil(points.width() * scale)), int(std::ceil(points.height() * scale))),
                      QImage::Format_ARGB32_Premultiplied);
        pixels.fill(Qt::transparent);
        QPainter painter(&pixels);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
        painter.end();
        return Image(pixels, scale);
    }
    for (const auto& [suffix, pixelScale] : {std::pair{"@2x.png", 2.0}, std::pair{".png", 1.0}}) {
        const QString path = folder + base + QLatin1String(suffix);
        if (QFileInfo::exists(path)) {
            return Image::fromFile(path, pixelScale);
        }
    }
    return {};
}

QImage decodeFrom(QIODevice& device, double scale, const Image::DecodeBox& box)
{
    QImageReader reader(&device); // the format is read from the content
    reader.setAutoTransform(true);
    const QSize full = reader.size(); // as stored, before the orientation is applied
    if (box.points.width > 0 && box.points.height > 0 && full.isValid() && !full.isEmpty()) {
        const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
        const QSize shown = turned ? full.transposed() : full;
        const double across = box.points.width * scale / shown.width();
        const double down = box.points.height * scale / shown.height();
        const double factor = box.cover ? std::max(across, down) : std::min(across, down);
        if (factor < 1) {
            reader.setScaledSize(QSize(std::max(1, int(std::lround(full.width() * factor))),
                                       std::max(1, int(std::lround(full.height() * factor)))));
        }
    }
    QImage image = reader.read();
    if (!image.isNull() && image.format() != QImage::Format_ARGB32_Premultiplied) {
        image = std::move(image).convertToFormat(QImage::Format_ARGB32_Premultiplied); // in place where it can
    }
    return image;
}

} // namespace

Image::Image(const QImage& pixels, double scale, ImageOrientation orientation)
    : pixels_(pixels.isNull() ? nullptr : std::make_shared<const QImage>(pixels)), scale_(scale > 0 ? scale : 1.0),
      orientation_(orientation)
{}

Image Image::named(const QString& name)
{
    auto& cache = namedCache();
    const QString base = baseName(name);
    {
        std::lock_guard lock(cache.mutex);
        if (auto found = cache.images.constFind(base); found != cache.images.constEnd()) {
            return *found;
        }
    }
    Image image = isSafeName(base) ? loadNamed(base, displayScale()) : Image();
    std::function<void(const QString&)> missing;
    {
        std::lock_guard lock(cache.mutex);
        if (image.isNull()) {
            missing = cache.missing;
        } else {
            if (cache.images.size() >= NamedCacheLimit) {
                cache.images.clear();
            }
            cache.images.insert(base, image);
        }
    }
    if (image.isNull()) {
        platform::logWarning("ui", QStringLiteral("no image named \"%1\"").arg(name));
        if (missing) {
            missing(name);
        }
    }
    return image;
}

void Image::setMissingImageHandler(std::function<void(const QString&)> handler)
{
    auto& cache = namedCache();
    std::lock_guard lock(cache.mutex);
    cache.missing = std::move(handler);
}

Image Image::decode(const QByteArray& bytes, double scale, double maxPointSize)
{
    return decode(bytes, scale, DecodeBox{Size{maxPointSize, maxPointSize}, false});
}

Image Image::decode(const QByteArray& bytes, double scale, const DecodeBox& box)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return Image(decodeFrom(buffer, scale, box), scale);
}

Image Image::fromFile(const QString& path, double scale, double maxPointSize)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return Image(decodeFrom(file, scale, DecodeBox{Size{maxPointSize, maxPointSize}, false}), scale);
}

Image Image::filled(Size size, const Color& color)
{
    const double scale = displayScale();
    QImage pixels(
        QSize(std::max(1, int(std::ceil(size.width * scale))), std::max(1, int(std::ceil(size.height * scale)))),
        QImage::Format_ARGB32_Premultiplied);
    pixels.fill(color.toQColor());
    return Image(pixels, scale);
}

Image Image::animated(std::vector<Image> frames, std::chrono::milliseconds duration)
{
    Image image = frames.empty() ? Image() : frames.front();
    image.frames_ = std::make_shared<const std::vector<Image>>(std::move(frames));
    image.duration_ = duration;
    return image;
}

bool Image::isNull() const
{
    return !pixels_ || pixels_->isNull();
}

Size Image::size() const
{
    if (isNull()) {
        return {};
    }
    const Size stored{pixels_->width() / scale_, pixels_->height() / scale_};
    const bool turned = orientation_ == ImageOrientation::Left || orientation_ == ImageOrientation::Right;
    return turned ? Size{stored.height, stored.width} : stored;
}

QImage Image::pixels() const
{
    return pixels_ ? *pixels_ : QImage();
}

Image Image::resizable(const EdgeInsets& capInsets) const
{
    Image copy = *this;
    copy.capInsets_ = capInsets;
    copy.resizable_ = true;
    return copy;
}

const std::vector<Image>& Image::frames() const
{
    static const std::vector<Image> none;
    return frames_ ? *frames_ : none;
}

void Image::draw(QPainter& painter, const Rect& target) const
{
    if (isNull() || target.isEmpty()) {
        return;
    }
    const QImage& source = *pixels_;
    const QRectF to(target.x(), target.y(), target.width(), target.height());
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (orientation_ != ImageOrientation::Up) {
        painter.translate(to.center());
        painter.rotate(orientation_ == ImageOrientation::Down   ? 180
                       : orientation_ == ImageOrientation::Left ? -90
                                                                : 90);
        const bool turned = orientation_ != ImageOrientation::Down;
        const QSizeF s = turned ? QSizeF(to.height(), to.width()) : to.size();
        painter.drawImage(QRectF(QPointF(-s.width() / 2, -s.height() / 2), s), source);
        painter.restore();
        return;
    }
    if (!resizable_) {
        painter.drawImage(to, source);
        painter.restore();
        return;
    }
    // Nine pieces: corners keep their size, edges stretch one way, the middle both ways.
    const EdgeInsets& c = capInsets_;
    const double s = scale_;
    const double sx[4] = {0, c.left * s, source.width() - c.right * s, double(source.width())};
    const double sy[4] = {0, c.top * s, source.height() - c.bottom * s, double(source.height())};
    const double tx[4] = {to.left(), to.left() + c.left, to.right() - c.right, to.right()};
    const double ty[4] = {to.top(), to.top() + c.top, to.bottom() - c.bottom, to.bottom()};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            const QRectF from(sx[col], sy[row], sx[col + 1] - sx[col], sy[row + 1] - sy[row]);
            const QRectF into(tx[col], ty[row], tx[col + 1] - tx[col], ty[row + 1] - ty[row]);
            if (from.width() > 0 && from.height() > 0 && into.width() > 0 && into.height() > 0) {
                painter.drawImage(into, source, from);
            }
        }
    }
    painter.restore();
}

} // namespace ui
