#pragma once
/// Draws the player's frames with GL: the two shaders, the packed 4:2:0 luminance textures and the scaled,
/// rotated quad. Every call runs on the thread whose GL context is current.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace player {

class VideoRenderer {
public:
    /// Shader sources; empty texts take the program's own two shaders.
    explicit VideoRenderer(std::string vertexSource = {}, std::string fragmentSource = {});
    ~VideoRenderer();
    VideoRenderer(const VideoRenderer&) = delete;
    VideoRenderer& operator=(const VideoRenderer&) = delete;

    /// Compiles and links; false (with the driver's message logged) when the shaders fail, and then draws black.
    bool initialise();
    bool ready() const;
    void setupTextures(int width, int height);
    void releaseTextures();
    /// The picture size the textures were made for; 0 x 0 without textures.
    std::array<int, 2> textureSize() const;
    /// The number of the frame uploaded last (the view's count), 0 for none.
    std::uint64_t uploadedFrame() const;
    void setUploadedFrame(std::uint64_t number);
    /// Uploads one frame into the back texture and makes it the front one.
    void upload(const uint8_t* pixels, int width, int height);
    /// Clears to black and draws the front texture (if any) into the bound frame buffer.
    void draw(int viewWidth, int viewHeight, const std::array<float, 2>& scale, const std::array<float, 2>& texel,
              const std::array<float, 16>& modelview, bool withFrame);
    void clear(int viewWidth, int viewHeight);
    /// RGBA pixels of the bound frame buffer, bottom row first.
    void readPixels(int width, int height, uint8_t* out);

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace player
