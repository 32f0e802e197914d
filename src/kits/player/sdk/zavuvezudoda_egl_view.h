#pragma once
/// The player's video surface: takes the engine's 4:2:0 frames, keeps the display mode, rotation and scaling, and
/// draws through a GL renderer once one is attached to a GL view.

#include "platform/runtime/connection.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QImage;

namespace player {

class VideoRenderer;

class ZavuvezudodaEGLView {
public:
    ZavuvezudodaEGLView();
    ~ZavuvezudodaEGLView();
    ZavuvezudodaEGLView(const ZavuvezudodaEGLView&) = delete;
    ZavuvezudodaEGLView& operator=(const ZavuvezudodaEGLView&) = delete;

    /// The GL side, made by the GL view that shows this one; runs on the main thread with its context current.
    void attachRenderer(std::unique_ptr<VideoRenderer> renderer);
    VideoRenderer* renderer() const;

    /// The render buffer's size in pixels; recomputes the scale.
    void resize(int viewWidth, int viewHeight);
    void setActive(bool active);
    bool isActive() const;

    void setupTexture(int width, int height);
    bool checkDimChange(int width, int height) const;
    /// From an engine thread: copies the frame, so that it may outlive the engine's picture.
    void onTextureUpdate(const uint8_t* pixels, int width, int height);
    void mainRender();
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

    /// What the view shows, top row first; none while inactive or without a renderer.
    std::optional<QImage> captureToUIImage();

    /// Frame texture size for a picture: w x (h + ceil(h / 2)).
    static std::array<int, 2> frameTextureSize(int width, int height);
    static std::array<float, 2> texelUnitFor(int width, int height);
    static std::array<float, 2> scaleFor(int mode, int pictureWidth, int pictureHeight, int viewWidth, int viewHeight,
                                         int quarterTurns);

private:
    void upload();
    std::array<float, 16> modelviewLocked() const;

    mutable std::mutex mutex_;
    std::unique_ptr<VideoRenderer> renderer_;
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
    std::vector<uint8_t> pending_;
    std::vector<uint8_t> current_;
    std::array<float, 2> scale_{1, 1};
    platform::Connection resignObserver_;
    platform::Connection activeObserver_;
};

} // namespace player
