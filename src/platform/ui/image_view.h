#pragma once
/// Shows an image by its content mode, or a sequence of images in turn.

#include "platform/runtime/connection.h"
#include "platform/runtime/timer.h"
#include "platform/ui/image.h"
#include "platform/ui/view.h"

#include <QUrl>

#include <optional>

namespace ui {

class ImageView : public View {
public:
    ImageView();
    explicit ImageView(const Rect& frame);
    /// Sized to the image.
    explicit ImageView(const Image& image);

    Image image() const { return image_; }
    void setImage(const Image& image);
    void setHighlightedImage(const Image& image);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);

    /// Frames of an animated image, or set apart; they run while animating, on the platform clock.
    void setAnimationImages(std::vector<Image> frames, std::chrono::milliseconds cycle);
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }

    /// Shows `placeholder`, then the image at `url` once loaded, decoded for the size this view has when the
    /// image comes: a view without a size loads once it gets one, and a resize before the image comes loads
    /// it again for the new size. A later call, or setImage, drops the earlier load: a reused cell never shows
    /// its previous image.
    void setImageUrl(const QUrl& url, const Image& placeholder = {}, const QString& cacheKey = {});

    Size sizeThatFits(Size limit) const override { return (void)limit, image_.size(); }
    /// Where the image is drawn by the content mode.
    Rect imageRect() const;

protected:
    bool hasCustomDrawing() const override { return true; }
    void draw(QPainter& painter, const Rect& rect) override;
    void didMoveToWindow() override;
    void boundsDidChange(const Rect& old) override;

private:
    /// A load asked for by URL whose image has not come yet.
    struct AwaitedImage {
        QUrl url;
        QString cacheKey;
        Size loadedFor; // the size its decode is for; empty while it waits for a size
    };

    void startAwaitedLoad();
    const Image& shown() const;
    void runFrames();

    Image image_;
    Image highlightedImage_;
    bool highlighted_ = false;
    std::vector<Image> frames_;
    std::chrono::milliseconds cycle_{0};
    std::size_t frame_ = 0;
    bool animating_ = false;
    platform::Timer frameTimer_;
    platform::Connection load_;
    std::optional<AwaitedImage> awaited_;
};

} // namespace ui
