#pragma once
/// An image in points: pixels with a scale, an orientation and optional stretch insets, loaded by name or decoded.

#include "platform/ui/geometry.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class QImage;
class QPainter;

namespace ui {

enum class ImageOrientation : int { Up = 0, Down = 1, Left = 2, Right = 3 };

class Image {
public:
    Image() = default;
    /// Wraps decoded pixels; `scale` pixels make one point.
    explicit Image(const QImage& pixels, double scale = 1.0, ImageOrientation orientation = ImageOrientation::Up);

    /// The named artwork of resources/images ("back_icon.png" and "back_icon" are the same), drawn sharp for the
    /// screen's scale. Missing names give a null image and are reported (see setMissingImageHandler).
    static Image named(const QString& name);
    /// Decodes bytes by their content, not by any name; thread-safe. A positive `maxPointSize` decodes no larger
    /// than needed for that size in points at `scale`. Null when the bytes are no image.
    static Image decode(const QByteArray& bytes, double scale = 1.0, double maxPointSize = 0);
    /// The box in points an image is decoded for: fitted inside it, or, with `cover`, filling it (the fill
    /// modes of an image view, which crop or stretch, need the shorter side sharp).
    struct DecodeBox {
        Size points;
        bool cover = false;
    };
    static Image decode(const QByteArray& bytes, double scale, const DecodeBox& box);
    static Image fromFile(const QString& path, double scale = 1.0, double maxPointSize = 0);
    /// A solid image, as screens use for button backgrounds.
    static Image filled(Size size, const struct Color& color);
    /// Frames shown in turn by an image view, `duration` for one cycle.
    static Image animated(std::vector<Image> frames, std::chrono::milliseconds duration);

    /// Called with each name that named() cannot find; tests turn it into a failure.
    static void setMissingImageHandler(std::function<void(const QString&)> handler);

    bool isNull() const;
    Size size() const; // in points, after orientation
    double scale() const { return scale_; }
    ImageOrientation orientation() const { return orientation_; }
    QImage pixels() const; // as stored, before orientation

    /// The same image stretched only between the insets when drawn larger.
    Image resizable(const EdgeInsets& capInsets) const;
    EdgeInsets capInsets() const { return capInsets_; }
    bool isResizable() const { return resizable_; }

    const std::vector<Image>& frames() const;
    std::chrono::milliseconds animationDuration() const { return duration_; }

    /// Draws into `target` (points), honouring orientation and cap insets.
    void draw(QPainter& painter, const Rect& target) const;

    friend bool operator==(const Image& a, const Image& b) { return a.pixels_ == b.pixels_ && a.frames_ == b.frames_; }

private:
    std::shared_ptr<const QImage> pixels_;
    double scale_ = 1.0;
    ImageOrientation orientation_ = ImageOrientation::Up;
    EdgeInsets capInsets_;
    bool resizable_ = false;
    std::shared_ptr<const std::vector<Image>> frames_;
    std::chrono::milliseconds duration_{0};
};

} // namespace ui
