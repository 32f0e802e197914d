#include "kits/player/sdk/zavuvezudoda_egl_view.h"

#include "kits/player/sdk/player_notifications.h"
#include "kits/player/sdk/video_renderer.h"

#include "platform/device/application.h"
#include "platform/runtime/log.h"
#include "platform/runtime/notification_center.h"
#include "platform/ui/gl_view.h"

#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>

#include <cmath>
#include <cstring>
#include <utility>

namespace player {

namespace {
constexpr const char* LogCategory = "player.view";
constexpr int TallPictureRows = 2048;
constexpr float Pi = 3.14159f;
/// The GL view's renderer: owns the GL objects of the view's context and draws the video view's state.
class ViewDrawer final : public ui::GLRenderer {
public:
    explicit ViewDrawer(std::shared_ptr<ZavuvezudodaEGLView::DrawLink> link) : link_(std::move(link)) {}

    void initialize(QOpenGLFunctions&) override
    {
        renderer_ = std::make_unique<VideoRenderer>();
        renderer_->initialise();
    }
    void render(QOpenGLFunctions& gl, int pixelWidth, int pixelHeight) override;

private:
    std::shared_ptr<ZavuvezudodaEGLView::DrawLink> link_;
    std::unique_ptr<VideoRenderer> renderer_;
};

} // namespace

/// Lets the GL view's renderer, which may outlive the video view on the render thread, find it while it lives.
struct ZavuvezudodaEGLView::DrawLink {
    std::mutex mutex;
    ZavuvezudodaEGLView* view = nullptr;
};

void ViewDrawer::render(QOpenGLFunctions& gl, int pixelWidth, int pixelHeight)
{
    std::lock_guard lock(link_->mutex);
    if (!link_->view || !renderer_) {
        gl.glClearColor(0, 0, 0, 1);
        gl.glClear(GL_COLOR_BUFFER_BIT);
        return;
    }
    link_->view->renderInto(*renderer_, pixelWidth, pixelHeight);
}

ZavuvezudodaEGLView::ZavuvezudodaEGLView() : link_(std::make_shared<DrawLink>())
{
    link_->view = this;
    platform::logDebug(LogCategory, QStringLiteral("setup context"));
    // An app in the background draws nothing.
    auto& center = platform::NotificationCenter::defaultCenter();
    resignObserver_ = center.addObserver(QString::fromLatin1(platform::kApplicationWillResignActiveNotification),
                                         [this](const platform::Notification&) { setActive(false); });
    activeObserver_ = center.addObserver(QString::fromLatin1(platform::kApplicationDidBecomeActiveNotification),
                                         [this](const platform::Notification&) { setActive(true); });
}

ZavuvezudodaEGLView::~ZavuvezudodaEGLView()
{
    {
        std::lock_guard lock(link_->mutex); // waits for a frame being drawn
        link_->view = nullptr;
    }
    glView_.reset();
}

ui::View& ZavuvezudodaEGLView::view()
{
    if (!glView_) {
        glView_ = std::make_unique<ui::GLView>();
        glView_->setRenderer(std::make_shared<ViewDrawer>(link_));
    }
    return *glView_;
}

void ZavuvezudodaEGLView::requestFrame()
{
    if (glView_) {
        glView_->requestFrame();
    }
}

void ZavuvezudodaEGLView::renderInto(VideoRenderer& renderer, int pixelWidth, int pixelHeight)
{
    bool resized = false;
    {
        std::lock_guard lock(mutex_);
        resized = pixelWidth != viewWidth_ || pixelHeight != viewHeight_;
    }
    if (resized) {
        resize(pixelWidth, pixelHeight);
    }
    std::lock_guard lock(mutex_);
    if (!renderer.ready()) {
        renderer.initialise(); // a failure is logged once, and the view stays black
    }
    const std::array<int, 2> wanted =
        pictureWidth_ > 0 ? std::array<int, 2>{pictureWidth_, pictureHeight_} : std::array<int, 2>{0, 0};
    if (renderer.textureSize() != wanted) {
        if (wanted[0] > 0) {
            renderer.setupTextures(wanted[0], wanted[1]);
        } else {
            renderer.releaseTextures();
        }
    }
    if (cleared_ || !hasFrame_ || pictureWidth_ <= 0) {
        renderer.clear(viewWidth_, viewHeight_);
        return;
    }
    if (renderer.uploadedFrame() != frameNumber_ && current_.pixels) {
        renderer.upload(current_.pixels->data(), pictureWidth_, pictureHeight_);
        renderer.setUploadedFrame(frameNumber_);
    }
    renderer.draw(viewWidth_, viewHeight_, scale_, texelUnitFor(pictureWidth_, pictureHeight_), modelviewLocked(),
                  true);
}

std::array<int, 2> ZavuvezudodaEGLView::frameTextureSize(int width, int height)
{
    return {width, height + (height + 1) / 2};
}

std::array<float, 2> ZavuvezudodaEGLView::texelUnitFor(int width, int height)
{
    const auto size = frameTextureSize(width, height);
    if (height > TallPictureRows || width <= 0) {
        return {0.001f, 0.001f};
    }
    return {1.0f / size[0], 1.0f / size[1]};
}

std::array<float, 2> ZavuvezudodaEGLView::scaleFor(int mode, int pictureWidth, int pictureHeight, int viewWidth,
                                                   int viewHeight, int quarterTurns)
{
    if (pictureWidth <= 0 || pictureHeight <= 0 || viewWidth <= 0 || viewHeight <= 0) {
        return {1, 1};
    }
    float a = static_cast<float>(pictureHeight) / static_cast<float>(pictureWidth);
    if (quarterTurns % 2 != 0) {
        a = 1.0f / a;
    }
    const float v = static_cast<float>(viewHeight) / static_cast<float>(viewWidth);
    const auto box = [v](float r) -> std::array<float, 2> {
        return v < r ? std::array<float, 2>{v / r, 1} : std::array<float, 2>{1, r / v};
    };
    switch (mode) {
    case 0:
        return {static_cast<float>(pictureWidth) / viewWidth, static_cast<float>(pictureHeight) / viewHeight};
    case 2:
        return a > v ? std::array<float, 2>{1, a / v} : std::array<float, 2>{v / a, 1};
    case 3:
        return box(0.8f);
    case 4:
        return box(0.75f);
    case 5:
        return box(0.5625f);
    case 6:
        return {1, 1};
    case 1:
    default:
        return a > v ? std::array<float, 2>{v / a, 1} : std::array<float, 2>{1, a / v};
    }
}

void ZavuvezudodaEGLView::resize(int viewWidth, int viewHeight)
{
    platform::logDebug(LogCategory, QStringLiteral("width = %1; height = %2").arg(viewWidth).arg(viewHeight));
    {
        std::lock_guard lock(mutex_);
        viewWidth_ = viewWidth;
        viewHeight_ = viewHeight;
    }
    setDisplayMode(displayMode());
}

void ZavuvezudodaEGLView::setActive(bool active)
{
    std::lock_guard lock(mutex_);
    active_ = active;
    newFrame_ = false;
}

bool ZavuvezudodaEGLView::isActive() const
{
    std::lock_guard lock(mutex_);
    return active_;
}

void ZavuvezudodaEGLView::setupTexture(int width, int height)
{
    {
        std::lock_guard lock(mutex_);
        if (width == pictureWidth_ && height == pictureHeight_) {
            return;
        }
        pictureWidth_ = width;
        pictureHeight_ = height;
        hasFrame_ = false;
    }
    // A new picture size always returns the view to the fitting mode.
    setDisplayMode(1);
}

bool ZavuvezudodaEGLView::checkDimChange(int width, int height) const
{
    std::lock_guard lock(mutex_);
    return width != pictureWidth_ || height != pictureHeight_;
}

namespace {
size_t frameBytes(int width, int height)
{
    return size_t(width) * ((3 * size_t(height) + 1) / 2);
}
} // namespace

void ZavuvezudodaEGLView::onTextureUpdate(engine::CountedFrame frame, int width, int height)
{
    if (!frame || width <= 0 || height <= 0 || frame->size() < frameBytes(width, height)) {
        return;
    }
    HeldFrame replaced;
    std::lock_guard lock(mutex_);
    replaced = std::exchange(pending_, HeldFrame{std::move(frame), frameBytes(width, height)});
    newFrame_ = true;
}

void ZavuvezudodaEGLView::onTextureUpdate(const uint8_t* pixels, int width, int height)
{
    if (!pixels || width <= 0 || height <= 0) {
        return;
    }
    onTextureUpdate(std::make_shared<const engine::FrameBuffer>(pixels, pixels + frameBytes(width, height)), width,
                    height);
}

void ZavuvezudodaEGLView::mainRender()
{
    {
        std::lock_guard lock(mutex_);
        if (!active_) {
            return;
        }
        if (newFrame_) {
            // The frame drawn until now goes back to the engine once nothing else holds it.
            current_ = std::exchange(pending_, HeldFrame{});
            newFrame_ = false;
            hasFrame_ = true;
            ++frameNumber_;
        }
        cleared_ = false;
        ++framesDrawn_;
    }
    requestFrame();
}

void ZavuvezudodaEGLView::drawView()
{
    {
        std::lock_guard lock(mutex_);
        if (!active_) {
            return;
        }
        cleared_ = true;
    }
    requestFrame();
}

void ZavuvezudodaEGLView::clearRenderAndReleaseTexture()
{
    drawView();
    releaseTexture();
    std::lock_guard lock(mutex_);
    current_ = HeldFrame{};
    pending_ = HeldFrame{};
    newFrame_ = false;
}

void ZavuvezudodaEGLView::releaseTexture()
{
    std::lock_guard lock(mutex_);
    // The GL view's renderer drops its textures at its next frame.
    pictureWidth_ = -1;
    pictureHeight_ = -1;
    hasFrame_ = false;
}

void ZavuvezudodaEGLView::setDisplayRotation(int degrees)
{
    std::lock_guard lock(mutex_);
    quarterTurns_ = std::abs(degrees) <= 360 ? degrees / 90 : 0;
}

int ZavuvezudodaEGLView::quarterTurns() const
{
    std::lock_guard lock(mutex_);
    return quarterTurns_;
}

void ZavuvezudodaEGLView::setDisplayMode(int mode)
{
    std::lock_guard lock(mutex_);
    mode_ = mode;
    scale_ = scaleFor(mode, pictureWidth_, pictureHeight_, viewWidth_, viewHeight_, quarterTurns_);
}

int ZavuvezudodaEGLView::displayMode() const
{
    std::lock_guard lock(mutex_);
    return mode_;
}

std::array<float, 2> ZavuvezudodaEGLView::vertScale() const
{
    std::lock_guard lock(mutex_);
    return scale_;
}

std::array<float, 2> ZavuvezudodaEGLView::texelUnit() const
{
    std::lock_guard lock(mutex_);
    return texelUnitFor(pictureWidth_, pictureHeight_);
}

std::array<float, 16> ZavuvezudodaEGLView::modelview() const
{
    std::lock_guard lock(mutex_);
    return modelviewLocked();
}

std::array<float, 16> ZavuvezudodaEGLView::modelviewLocked() const
{
    const float angle = quarterTurns_ * -90.0f * Pi / 180.0f;
    const float c = std::cos(angle), s = std::sin(angle);
    return {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

int ZavuvezudodaEGLView::pictureWidth() const
{
    std::lock_guard lock(mutex_);
    return pictureWidth_;
}

int ZavuvezudodaEGLView::pictureHeight() const
{
    std::lock_guard lock(mutex_);
    return pictureHeight_;
}

std::vector<uint8_t> ZavuvezudodaEGLView::currentFrame() const
{
    std::lock_guard lock(mutex_);
    const HeldFrame& frame = newFrame_ ? pending_ : current_;
    if (!frame.pixels) {
        return {};
    }
    return std::vector<uint8_t>(frame.pixels->begin(), frame.pixels->begin() + static_cast<long>(frame.bytes));
}

int ZavuvezudodaEGLView::framesDrawn() const
{
    std::lock_guard lock(mutex_);
    return framesDrawn_;
}

bool ZavuvezudodaEGLView::cleared() const
{
    std::lock_guard lock(mutex_);
    return cleared_;
}

std::optional<QImage> ZavuvezudodaEGLView::captureToUIImage()
{
    int width = 0, height = 0;
    {
        std::lock_guard lock(mutex_);
        if (!active_ || viewWidth_ <= 0 || viewHeight_ <= 0) {
            return std::nullopt;
        }
        width = viewWidth_;
        height = viewHeight_;
    }
    // Drawn again in a context of its own, so that the capture never waits for the scene's render thread.
    QOpenGLContext* previous = QOpenGLContext::currentContext();
    QSurface* previousSurface = previous ? previous->surface() : nullptr;
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    std::optional<QImage> image;
    if (context.create() && context.makeCurrent(&surface)) {
        {
            QOpenGLFramebufferObject target(width, height);
            target.bind();
            VideoRenderer renderer;
            renderInto(renderer, width, height);
            QImage pixels(width, height, QImage::Format_RGBA8888);
            renderer.readPixels(width, height, pixels.bits());
            renderer.releaseTextures();
            target.release();
            // GL hands the bottom row first; the image reads top row first.
            image = pixels.mirrored(false, true);
        }
        context.doneCurrent();
    }
    if (previous && previousSurface) {
        previous->makeCurrent(previousSurface);
    }
    return image;
}

platform::Connection ZavuvezudodaEGLView::captureToPhotoAlbum(platform::PhotoLibrary& library,
                                                              platform::PhotoLibrary::Reply<platform::Asset> completion)
{
    // A null image makes the library answer with its invalid-data error, so every outcome comes the same way.
    return library.saveImage(captureToUIImage().value_or(QImage()), platform::ExifOrientation::Up,
                             std::move(completion));
}

} // namespace player
