#include "platform/ui/image_view.h"

#include "platform/ui/web_image_loader.h"

#include <QPainter>
#include <QUrl>

#include <algorithm>

namespace ui {

ImageView::ImageView() : ImageView(Rect{}) {}

ImageView::ImageView(const Rect& frame) : View(frame)
{
    contentDidChange();
}

ImageView::ImageView(const Image& image) : ImageView(Rect{{0, 0}, image.size()})
{
    setImage(image);
}

void ImageView::setImageUrl(const QUrl& url, const Image& placeholder, const QString& cacheKey)
{
    setImage(placeholder);
    if (!url.isValid() || url.isEmpty()) {
        return;
    }
    awaited_ = AwaitedImage{url, cacheKey, {}};
    if (!bounds().size.isEmpty()) {
        startAwaitedLoad();
    }
    // Without a size yet (a cell being filled before it is placed) the load waits for one.
}

void ImageView::boundsDidChange(const Rect& old)
{
    View::boundsDidChange(old);
    if (awaited_ && !bounds().size.isEmpty() && bounds().size != awaited_->loadedFor) {
        startAwaitedLoad(); // the earlier decode would be for a size this view no longer has
    }
}

void ImageView::startAwaitedLoad()
{
    awaited_->loadedFor = bounds().size;
    // The fill modes crop or stretch: the image must cover the view, so its shorter side decides.
    const ContentMode mode = contentMode();
    const bool cover = mode == ContentMode::ScaleAspectFill || mode == ContentMode::ScaleToFill;
    const double longer = std::max(bounds().width(), bounds().height());
    const Image::DecodeBox box =
        cover ? Image::DecodeBox{bounds().size, true} : Image::DecodeBox{{longer, longer}, false};
    load_ = WebImageLoader::shared().load(awaited_->url, awaited_->cacheKey, box, [this](const Image& image) {
        awaited_.reset();
        if (!image.isNull()) {
            image_ = image;
            setNeedsDisplay();
        }
    });
}

void ImageView::setImage(const Image& image)
{
    load_.disconnect();
    awaited_.reset();
    image_ = image;
    if (!image.frames().empty()) {
        setAnimationImages(image.frames(), image.animationDuration());
        startAnimating();
    }
    setNeedsDisplay();
}

void ImageView::setHighlightedImage(const Image& image)
{
    highlightedImage_ = image;
    setNeedsDisplay();
}

void ImageView::setHighlighted(bool highlighted)
{
    highlighted_ = highlighted;
    setNeedsDisplay();
}

void ImageView::setAnimationImages(std::vector<Image> frames, std::chrono::milliseconds cycle)
{
    frames_ = std::move(frames);
    cycle_ = cycle;
    frame_ = 0;
    if (animating_) {
        stopAnimating();
        startAnimating();
    }
}

void ImageView::startAnimating()
{
    if (frames_.empty()) {
        return;
    }
    animating_ = true;
    runFrames();
}

void ImageView::runFrames()
{
    // Frames off screen cost nothing: the timer runs only while the view is in a window.
    if (!animating_ || !window()) {
        frameTimer_.cancel();
        return;
    }
    if (frameTimer_.isActive()) {
        return;
    }
    const auto step = std::max<std::chrono::milliseconds>(std::chrono::milliseconds(1), cycle_ / int(frames_.size()));
    frameTimer_ = platform::Timer::every(step, [this] {
        frame_ = (frame_ + 1) % frames_.size();
        setNeedsDisplay();
    });
    setNeedsDisplay();
}

void ImageView::stopAnimating()
{
    animating_ = false;
    frameTimer_.cancel();
    frame_ = 0;
    setNeedsDisplay();
}

void ImageView::didMoveToWindow()
{
    runFrames();
}

const Image& ImageView::shown() const
{
    if (animating_ && !frames_.empty()) {
        return frames_[frame_ % frames_.size()];
    }
    if (highlighted_ && !highlightedImage_.isNull()) {
        return highlightedImage_;
    }
    return image_;
}

Rect ImageView::imageRect() const
{
    const Rect b = bounds();
    const Size s = shown().size();
    if (s.isEmpty()) {
        return {};
    }
    switch (contentMode()) {
    case ContentMode::ScaleToFill:
        return b;
    case ContentMode::ScaleAspectFit:
    case ContentMode::ScaleAspectFill: {
        const double fx = b.width() / s.width, fy = b.height() / s.height;
        const double f = contentMode() == ContentMode::ScaleAspectFit ? std::min(fx, fy) : std::max(fx, fy);
        const Size d{s.width * f, s.height * f};
        return {b.midX() - d.width / 2, b.midY() - d.height / 2, d.width, d.height};
    }
    case ContentMode::Center:
        return {b.midX() - s.width / 2, b.midY() - s.height / 2, s.width, s.height};
    case ContentMode::Top:
        return {b.midX() - s.width / 2, b.y(), s.width, s.height};
    case ContentMode::Bottom:
        return {b.midX() - s.width / 2, b.maxY() - s.height, s.width, s.height};
    case ContentMode::Left:
        return {b.x(), b.midY() - s.height / 2, s.width, s.height};
    case ContentMode::Right:
        return {b.maxX() - s.width, b.midY() - s.height / 2, s.width, s.height};
    case ContentMode::TopLeft:
        return {b.x(), b.y(), s.width, s.height};
    case ContentMode::TopRight:
        return {b.maxX() - s.width, b.y(), s.width, s.height};
    case ContentMode::BottomLeft:
        return {b.x(), b.maxY() - s.height, s.width, s.height};
    case ContentMode::BottomRight:
        return {b.maxX() - s.width, b.maxY() - s.height, s.width, s.height};
    }
    return b;
}

void ImageView::draw(QPainter& painter, const Rect& rect)
{
    const Image& image = shown();
    if (image.isNull()) {
        return;
    }
    painter.save();
    if (clipsToBounds()) {
        painter.setClipRect(QRectF(rect.x(), rect.y(), rect.width(), rect.height()));
    }
    image.draw(painter, image.isResizable() && contentMode() == ContentMode::ScaleToFill ? rect : imageRect());
    painter.restore();
}

} // namespace ui
