#pragma once
/// The player's video surface: takes the engine's 4:2:0 frames, keeps the display mode, rotation and scaling, and
/// draws them into a GL view of the view layer that the app puts on screen.

#include "kits/player/engine/frame_pool.h"

#include "platform/device/photo_library.h"
#include "platform/runtime/connection.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QImage;

namespace ui {
class GLView;
class View;
} // namespace ui

namespace player {

class VideoRenderer;

class ZavuvezudodaEGLView {
public:
    ZavuvezudodaEGLView();
    ~ZavuvezudodaEGLView();
    ZavuvezudodaEGLView(const ZavuvezudodaEGLView&) = delete;
    ZavuvezudodaEGLView& operator=(const ZavuvezudodaEGLView&) = delete;

    /// The view that shows the video, for the app to borrow into its tree (a list cell, a screen); made on the
    /// first call, on the main thread. Frames are drawn when mainRender or drawView ask for them.
    ui::View& view();

    /// The render buffer's size in pixels; recomputes the scale. Drawing sets it from the GL view's buffer.
    void resize(int viewWidth, int viewHeight);
    void setActive(bool active);
    bool isActive() const;

    void setupTexture(int width, int height);
    bool checkDimChange(int width, int height) const;
    /// From an engine thread: keeps the counted frame (the engine's own pixels) until a newer one is drawn.
    void onTextureUpdate(engine::CountedFrame frame, int width, int height);
    /// The same for pixels that live only during the call: they are copied.
    void onTextureUpdate(const uint8_t* pixels, int width, int height);
    /// Main thread: takes the newest frame (when active) and asks the GL view to draw it.
    void mainRender();
    /// Main thread: asks the GL view to paint black (when active).
    void drawView();
    void clearRenderAndReleaseTexture();
    void releaseTexture();

    /// Quarter turns = degrees / 90 when |degrees| <= 360, else 0.
    void setDisplayRotation(int degrees);
    int quarterTurns() const;
    void setDisplayMode(int mode);
    int displayMode() const;

    /// What the shaders get: "vert_scale", "texel_unit" and "Modelview" (column-major 4 x 4).
    std::array<float, 2> vertScale() const;
    std::array<float, 2> texelUnit() const;
    std::array<float, 16> modelview() const;

    int pictureWidth() const;
    int pictureHeight() const;
    /// The frame drawn last (or to be drawn next), in the engine's layout.
    std::vector<uint8_t> currentFrame() const;
    int framesDrawn() const;
    bool cleared() const;

    /// Draws the present state with `renderer` into the bound frame buffer of the given size. Runs with the
    /// renderer's GL context current: the GL view's, or the capture's own.
    void renderInto(VideoRenderer& renderer, int pixelWidth, int pixelHeight);

    /// What the view shows, top row first, drawn in a context of its own; none while inactive or before the
    /// view's size is known.
    std::optional<QImage> captureToUIImage();
    /// Saves what the view shows as a new picture of the photo album. `completion` gets the saved picture, or the
    /// library's error (WriteInvalidData while there is nothing to capture), on the main queue unless the connection
    /// has been dropped.
    platform::Connection captureToPhotoAlbum(platform::PhotoLibrary& library,
                                             platform::PhotoLibrary::Reply<platform::Asset> completion);

    /// Frame texture size for a picture: w x (h + ceil(h / 2)).
    static std::array<int, 2> frameTextureSize(int width, int height);
    static std::array<float, 2> texelUnitFor(int width, int height);
    static std::array<float, 2> scaleFor(int mode, int pictureWidth, int pictureHeight, int viewWidth, int viewHeight,
                                         int quarterTurns);

    struct DrawLink;

private:
    std::array<float, 16> modelviewLocked() const;
    void requestFrame();

    mutable std::mutex mutex_;
    std::shared_ptr<DrawLink> link_; // the GL view's renderer reaches this view through it
    std::unique_ptr<ui::GLView> glView_;
    int viewWidth_ = -1;
    int viewHeight_ = -1;
    int pictureWidth_ = -1;
    int pictureHeight_ = -1;
    int quarterTurns_ = 0;
    int mode_ = 1;
    bool active_ = true;
    bool newFrame_ = false;
    bool hasFrame_ = false;
    bool cleared_ = true;
    int framesDrawn_ = 0;
    std::uint64_t frameNumber_ = 0; // counts the frames taken, so that a renderer knows when to upload
    /// A frame in the engine's layout and the bytes of it that belong to the picture.
    struct HeldFrame {
        engine::CountedFrame pixels;
        size_t bytes = 0;
    };
    HeldFrame pending_;
    HeldFrame current_;
    std::array<float, 2> scale_{1, 1};
    platform::Connection resignObserver_;
    platform::Connection activeObserver_;
};

} // namespace player
