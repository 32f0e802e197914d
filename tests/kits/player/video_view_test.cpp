// The video view: scaling, rotation and texture sizes, and real drawing into an offscreen GL frame buffer.
#include <gtest/gtest.h>

#include "kits/player/sdk/player_notifications.h"
#include "kits/player/sdk/video_renderer.h"

#include "kits/player/sdk/zavuvezudoda_egl_view.h"
#include "platform/device/application.h"
#include "platform/device/photo_library.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/registry.h"
#include "platform/ui/gl_view.h"
#include "platform/ui/screen.h"
#include "platform/ui/window.h"
#include "support/ui_driver.h"
#include "support/wait.h"

#include <QGuiApplication>
#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QTemporaryDir>

#include <memory>

using player::VideoRenderer;
using player::ZavuvezudodaEGLView;

namespace {

/// One picture in the engine's layout: luma rows, then rows of V (left half) and U (right half).
std::vector<uint8_t> solidFrame(int width, int height, int y, int u, int v)
{
    std::vector<uint8_t> frame(size_t(width) * (height + (height + 1) / 2));
    std::fill_n(frame.begin(), size_t(width) * height, static_cast<uint8_t>(y));
    for (int row = 0; row < (height + 1) / 2; ++row) {
        uint8_t* line = frame.data() + size_t(width) * (height + row);
        std::fill_n(line, width / 2, static_cast<uint8_t>(v));
        std::fill_n(line + width / 2, width / 2, static_cast<uint8_t>(u));
    }
    return frame;
}

void expectScale(const std::array<float, 2>& scale, float x, float y)
{
    EXPECT_NEAR(scale[0], x, 1e-4);
    EXPECT_NEAR(scale[1], y, 1e-4);
}

TEST(VideoView, ScalesByModeAndRotation)
{
    expectScale(ZavuvezudodaEGLView::scaleFor(1, 1280, 720, 640, 960, 0), 1, 0.375f);
    expectScale(ZavuvezudodaEGLView::scaleFor(2, 1280, 720, 640, 960, 0), 2.6667f, 1);
    expectScale(ZavuvezudodaEGLView::scaleFor(1, 1280, 720, 640, 960, 1), 0.84375f, 1);
    expectScale(ZavuvezudodaEGLView::scaleFor(0, 1280, 720, 640, 960, 0), 2, 0.75f);
    expectScale(ZavuvezudodaEGLView::scaleFor(5, 1280, 720, 640, 960, 0), 1, 0.375f);
    expectScale(ZavuvezudodaEGLView::scaleFor(6, 1280, 720, 640, 960, 0), 1, 1);
    expectScale(ZavuvezudodaEGLView::scaleFor(9, 1280, 720, 640, 960, 0), 1, 0.375f);
    EXPECT_EQ(ZavuvezudodaEGLView::frameTextureSize(1280, 720), (std::array<int, 2>{1280, 1080}));
    expectScale(ZavuvezudodaEGLView::texelUnitFor(1280, 720), 1.0f / 1280, 1.0f / 1080);
    expectScale(ZavuvezudodaEGLView::texelUnitFor(3840, 2160), 0.001f, 0.001f);

    ZavuvezudodaEGLView view;
    view.setDisplayRotation(450);
    EXPECT_EQ(view.quarterTurns(), 0);
    view.setDisplayRotation(-90);
    EXPECT_EQ(view.quarterTurns(), -1);
    view.setDisplayRotation(0);
    view.resize(640, 960);
    view.setupTexture(1280, 720);
    view.setDisplayMode(2);
    expectScale(view.vertScale(), 2.6667f, 1);
    view.setupTexture(640, 480); // a new picture size goes back to fitting
    EXPECT_EQ(view.displayMode(), 1);
}

TEST(VideoView, KeepsItsOwnCopyOfAFrameAndDrawsNothingWhileInactive)
{
    platform::Registry registry;
    ZavuvezudodaEGLView view;
    view.setupTexture(4, 2);
    auto frame = solidFrame(4, 2, 100, 50, 60);
    view.onTextureUpdate(frame.data(), 4, 2);
    frame.assign(frame.size(), 0); // the engine reuses its picture
    view.mainRender();
    EXPECT_EQ(view.currentFrame().at(0), 100);
    EXPECT_EQ(view.framesDrawn(), 1);
    platform::NotificationCenter::defaultCenter().post(
        QString::fromLatin1(platform::kApplicationWillResignActiveNotification));
    view.onTextureUpdate(frame.data(), 4, 2);
    view.mainRender();
    EXPECT_EQ(view.framesDrawn(), 1);
    platform::NotificationCenter::defaultCenter().post(
        QString::fromLatin1(platform::kApplicationDidBecomeActiveNotification));
    view.onTextureUpdate(frame.data(), 4, 2);
    view.mainRender();
    EXPECT_EQ(view.framesDrawn(), 2);
    EXPECT_EQ(view.currentFrame().at(0), 0);
}

TEST(VideoView, HoldsTheEnginesCountedFrameUntilANewerOneIsDrawn)
{
    platform::Registry registry;
    ZavuvezudodaEGLView view;
    view.setupTexture(4, 2);
    const auto first = std::make_shared<const player::engine::FrameBuffer>(solidFrame(4, 2, 100, 50, 60));
    view.onTextureUpdate(first, 4, 2);
    view.mainRender();
    EXPECT_EQ(first.use_count(), 2); // held, not copied
    EXPECT_EQ(view.currentFrame(), *first);
    const auto second = std::make_shared<const player::engine::FrameBuffer>(solidFrame(4, 2, 20, 50, 60));
    view.onTextureUpdate(second, 4, 2);
    EXPECT_EQ(first.use_count(), 2); // still drawn until the newer one is taken
    view.mainRender();
    EXPECT_EQ(first.use_count(), 1);
    EXPECT_EQ(view.currentFrame().at(0), 20);
    view.clearRenderAndReleaseTexture();
    EXPECT_EQ(second.use_count(), 1);
    // A frame too small for its picture is refused.
    view.onTextureUpdate(std::make_shared<const player::engine::FrameBuffer>(4), 4, 2);
    EXPECT_TRUE(view.currentFrame().empty());
}

class GlView : public ::testing::Test {
protected:
    void SetUp() override
    {
        surface.create();
        // Under the virtual X server the software GL driver always gives a context; a missing one is a fault of
        // the set-up, not a reason to draw nothing.
        ASSERT_TRUE(context.create() && context.makeCurrent(&surface))
            << "no GL context on " << qPrintable(QGuiApplication::platformName());
        target = std::make_unique<QOpenGLFramebufferObject>(640, 960);
        target->bind();
    }
    void TearDown() override
    {
        view.reset();
        target.reset();
        context.doneCurrent();
    }

    /// Draws a red 1280 x 720 picture with the given rotation and gives what the view shows, top row first.
    QImage drawRed(int rotation)
    {
        view = std::make_unique<ZavuvezudodaEGLView>();
        view->resize(640, 960);
        view->setDisplayRotation(rotation);
        view->setupTexture(1280, 720);
        // Pure red in studio-range YUV.
        const auto frame = solidFrame(1280, 720, 81, 90, 240);
        view->onTextureUpdate(frame.data(), 1280, 720);
        view->mainRender();
        auto image = view->captureToUIImage();
        return image ? *image : QImage();
    }

    static QRect coloured(const QImage& image)
    {
        QRect box;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (qRed(image.pixel(x, y)) > 100) {
                    box |= QRect(x, y, 1, 1);
                }
            }
        }
        return box;
    }

    QOffscreenSurface surface;
    QOpenGLContext context;
    std::unique_ptr<QOpenGLFramebufferObject> target;
    std::unique_ptr<ZavuvezudodaEGLView> view;
};

TEST_F(GlView, DrawsAFittedRedBandInTheShadersColours)
{
    const QImage image = drawRed(0);
    ASSERT_FALSE(image.isNull());
    const QRect band = coloured(image);
    EXPECT_NEAR(band.width(), 640, 2);
    EXPECT_NEAR(band.height(), 360, 2);
    EXPECT_NEAR(band.center().y(), 480, 2);
    const QRgb middle = image.pixel(320, 480);
    EXPECT_NEAR(qRed(middle), 220, 4);
    EXPECT_NEAR(qGreen(middle), 41, 4);
    EXPECT_NEAR(qBlue(middle), 0, 4);
    EXPECT_EQ(qRed(image.pixel(320, 100)), 0) << "outside the picture stays black";
}

TEST_F(GlView, ARotatedPictureStandsUpright)
{
    const QRect band = coloured(drawRed(90));
    EXPECT_NEAR(band.width(), 540, 2);
    EXPECT_NEAR(band.height(), 960, 2);
}

TEST_F(GlView, ShadersThatFailLeaveTheViewBlack)
{
    view = std::make_unique<ZavuvezudodaEGLView>();
    VideoRenderer renderer("not a shader", "nor this");
    EXPECT_FALSE(renderer.initialise());
    view->setupTexture(1280, 720);
    const auto frame = solidFrame(1280, 720, 81, 90, 240);
    view->onTextureUpdate(frame.data(), 1280, 720);
    view->mainRender();
    view->renderInto(renderer, 640, 960);
    QImage pixels(640, 960, QImage::Format_RGBA8888);
    renderer.readPixels(640, 960, pixels.bits());
    EXPECT_TRUE(coloured(pixels).isEmpty());
}

TEST_F(GlView, CaptureSavesWhatTheViewShowsIntoThePhotoAlbum)
{
    platform::Registry registry;
    QTemporaryDir folder;
    platform::PhotoLibrary library(folder.path());
    drawRed(0);
    std::optional<platform::Result<platform::Asset>> saved;
    const auto record = [&saved](platform::Result<platform::Asset> result) { saved = std::move(result); };
    auto capture = view->captureToPhotoAlbum(library, record);
    WAIT_UNTIL(saved.has_value());
    ASSERT_TRUE(saved->ok()) << saved->error().message.toStdString();
    const QImage picture(saved->value().path);
    ASSERT_EQ(picture.size(), QSize(640, 960));
    EXPECT_NEAR(qRed(picture.pixel(320, 480)), 220, 8);
    EXPECT_LT(qRed(picture.pixel(320, 100)), 20) << "outside the picture stays black";

    // An inactive view shows nothing: the album says so and keeps no picture.
    view->setActive(false);
    saved.reset();
    auto refused = view->captureToPhotoAlbum(library, record);
    WAIT_UNTIL(saved.has_value());
    ASSERT_FALSE(saved->ok());
    EXPECT_EQ(saved->error().code, int(platform::PhotoLibraryError::WriteInvalidData));
    EXPECT_EQ(QDir(folder.path() + "/" + platform::PhotoLibrary::kSavedAlbumName).entryList(QDir::Files).size(), 1);
}

/// A red band in a real window: the view is borrowed into the window's tree and drawn by the view layer. The view
/// is 320 x 480 points (640 x 960 pixels on a doubled screen): the picture fits its width.
TEST(VideoViewOnScreen, DrawsTheRedBandInsideAWindow)
{
    platform::Registry registry;
    testsupport::UiDriver driver;
    const double scale = driver.screen().scale();
    ZavuvezudodaEGLView video;
    auto* gl = dynamic_cast<ui::GLView*>(&video.view());
    ASSERT_NE(gl, nullptr);
    gl->setFrame(ui::Rect{0, 0, 320, 480});
    driver.window().addSubview(video.view());
    video.setupTexture(1280, 720);
    const auto frame = solidFrame(1280, 720, 81, 90, 240);
    video.onTextureUpdate(frame.data(), 1280, 720);
    video.mainRender();
    WAIT_UNTIL(gl->framesRendered() > 0);
    driver.settle();
    const int width = int(320 * scale), height = int(480 * scale);
    QImage shot = driver.screenshot(QStringLiteral("player-red-band")).copy(0, 0, width, height);
    QRect band;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            if (qRed(shot.pixel(x, y)) > 100 && qGreen(shot.pixel(x, y)) < 100) {
                band |= QRect(x, y, 1, 1);
            }
        }
    }
    EXPECT_EQ(video.vertScale()[1], 0.375f) << "fitted into the render buffer's real size";
    EXPECT_NEAR(band.width(), width, 3);
    EXPECT_NEAR(band.height(), width * 720 / 1280, 3);
    EXPECT_NEAR(band.center().y(), height / 2, 3);
    const QRgb middle = shot.pixel(width / 2, height / 2);
    EXPECT_NEAR(qRed(middle), 220, 4);
    EXPECT_NEAR(qGreen(middle), 41, 4);
    EXPECT_NEAR(qBlue(middle), 0, 4);
    EXPECT_EQ(qRed(shot.pixel(width / 2, height / 10)), 0) << "outside the picture the view is black";

    // Stopping paints it black again.
    const int frames = gl->framesRendered();
    video.clearRenderAndReleaseTexture();
    WAIT_UNTIL(gl->framesRendered() > frames);
    driver.settle();
    shot = driver.screenshot();
    EXPECT_EQ(qRed(shot.pixel(width / 2, height / 2)), 0);
}

} // namespace
