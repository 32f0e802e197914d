#include "kits/player/sdk/video_renderer.h"

#include "kits/player/sdk/zavuvezudoda_egl_view.h"

#include "platform/runtime/log.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <mutex>

namespace player {

namespace {

constexpr const char* LogCategory = "player.view";
constexpr int ShaderLogLimit = 256;
constexpr int DefaultAlignment = 4;

// Rotates and scales the quad, and finds the luma and chroma texels of the packed 4:2:0 frame.
constexpr const char* VertexShader = R"(attribute vec4 vPosition;
attribute vec2 vTexcoord;
uniform mediump mat4 Modelview;
uniform mediump vec2 vert_scale;
uniform mediump vec2 texel_unit;
varying mediump vec2 lumaCoord;
varying mediump vec2 crCoord;
varying mediump vec2 cbCoord;

void main()
{
    vec4 position = Modelview * vec4(vPosition.xyz, 1.0);
    position.xy *= vert_scale;
    gl_Position = position;
    vec2 centred = vTexcoord - 0.5;
    lumaCoord = vTexcoord * vec2(1.0, 2.0 / 3.0) - centred * texel_unit;
    crCoord = vec2(0.0, 2.0 / 3.0) + 0.5 * lumaCoord - 1.5 * centred * texel_unit;
    cbCoord = crCoord + vec2(0.5, 0.0);
}
)";

// BT.601 studio-range YUV to RGB.
constexpr const char* FragmentShader = R"(uniform sampler2D sampler;
varying mediump vec2 lumaCoord;
varying mediump vec2 crCoord;
varying mediump vec2 cbCoord;

void main()
{
    lowp vec3 yuv;
    yuv.x = texture2D(sampler, lumaCoord).r - 0.0625;
    yuv.y = texture2D(sampler, cbCoord).r - 0.5;
    yuv.z = texture2D(sampler, crCoord).r - 0.5;
    gl_FragColor = vec4(1.1643 * yuv.x + 1.2802 * yuv.z,
                        1.1643 * yuv.x - 0.214821 * yuv.y - 0.380589 * yuv.z,
                        1.1643 * yuv.x + 2.127982 * yuv.y,
                        1.0);
}
)";

// Four vertices of (x, y, z, u, v), drawn as a triangle strip.
constexpr float Quad[] = {-1, -1, 0, 0, 1, 1, -1, 0, 1, 1, -1, 1, 0, 0, 0, 1, 1, 0, 1, 0};

QOpenGLFunctions* gl()
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    return context ? context->functions() : nullptr;
}

} // namespace

struct VideoRenderer::State {
    std::string vertexSource;
    std::string fragmentSource;
    GLuint program = 0;
    GLuint vertexBuffer = 0;
    GLuint textures[3] = {0, 0, 0};
    GLuint front = 0;
    GLuint back = 0;
    int turn = 0;
    int textureWidth = 0, textureHeight = 0;
    std::uint64_t uploadedFrame = 0;
    bool ready = false;
    bool failed = false;
    GLint position = -1, texcoord = -1, sampler = -1, texelUnit = -1, vertScale = -1, modelview = -1;
    std::mutex mutex; // front and back change only under it
};

VideoRenderer::VideoRenderer(std::string vertexSource, std::string fragmentSource) : state_(std::make_unique<State>())
{
    state_->vertexSource = vertexSource.empty() ? VertexShader : std::move(vertexSource);
    state_->fragmentSource = fragmentSource.empty() ? FragmentShader : std::move(fragmentSource);
}

VideoRenderer::~VideoRenderer()
{
    if (QOpenGLFunctions* f = gl()) {
        releaseTextures();
        if (state_->vertexBuffer) {
            f->glDeleteBuffers(1, &state_->vertexBuffer);
        }
        if (state_->program) {
            f->glDeleteProgram(state_->program);
        }
    }
}

bool VideoRenderer::ready() const
{
    return state_->ready;
}

bool VideoRenderer::initialise()
{
    QOpenGLFunctions* f = gl();
    State& s = *state_;
    if (!f || s.ready || s.failed) {
        return s.ready;
    }
    const auto compile = [&](const std::string& body, GLenum type) -> GLuint {
        // GLSL ES 1.00 on desktop GL as well.
        const std::string source = "#version 100\nprecision mediump float;\n" + body;
        GLuint shader = f->glCreateShader(type);
        const char* text = source.c_str();
        f->glShaderSource(shader, 1, &text, nullptr);
        f->glCompileShader(shader);
        GLint ok = 0;
        f->glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            char message[ShaderLogLimit] = {};
            f->glGetShaderInfoLog(shader, ShaderLogLimit, nullptr, message);
            platform::logError(LogCategory, QStringLiteral("shader compile failed: %1").arg(message));
            f->glDeleteShader(shader);
            return 0;
        }
        return shader;
    };
    if (s.vertexSource.empty() || s.fragmentSource.empty()) {
        platform::logError(LogCategory, QStringLiteral("shader sources are missing"));
        s.failed = true;
        return false;
    }
    const GLuint vertex = compile(s.vertexSource, GL_VERTEX_SHADER);
    const GLuint fragment = compile(s.fragmentSource, GL_FRAGMENT_SHADER);
    if (!vertex || !fragment) {
        s.failed = true;
        return false;
    }
    s.program = f->glCreateProgram();
    f->glAttachShader(s.program, vertex);
    f->glAttachShader(s.program, fragment);
    f->glBindAttribLocation(s.program, 0, "vPosition");
    f->glBindAttribLocation(s.program, 1, "vTexcoord");
    f->glLinkProgram(s.program);
    f->glDeleteShader(vertex);
    f->glDeleteShader(fragment);
    GLint linked = 0;
    f->glGetProgramiv(s.program, GL_LINK_STATUS, &linked);
    if (!linked) {
        char message[ShaderLogLimit] = {};
        f->glGetProgramInfoLog(s.program, ShaderLogLimit, nullptr, message);
        platform::logError(LogCategory, QStringLiteral("shader link failed: %1").arg(message));
        f->glDeleteProgram(s.program);
        s.program = 0;
        s.failed = true;
        return false;
    }
    s.position = f->glGetAttribLocation(s.program, "vPosition");
    s.texcoord = f->glGetAttribLocation(s.program, "vTexcoord");
    s.sampler = f->glGetUniformLocation(s.program, "sampler");
    s.texelUnit = f->glGetUniformLocation(s.program, "texel_unit");
    s.vertScale = f->glGetUniformLocation(s.program, "vert_scale");
    s.modelview = f->glGetUniformLocation(s.program, "Modelview");
    f->glGenBuffers(1, &s.vertexBuffer);
    f->glBindBuffer(GL_ARRAY_BUFFER, s.vertexBuffer);
    f->glBufferData(GL_ARRAY_BUFFER, sizeof Quad, Quad, GL_STATIC_DRAW);
    f->glBindBuffer(GL_ARRAY_BUFFER, 0);
    s.ready = true;
    return true;
}

void VideoRenderer::setupTextures(int width, int height)
{
    QOpenGLFunctions* f = gl();
    if (!f || width <= 0 || height <= 0) {
        return;
    }
    releaseTextures();
    State& s = *state_;
    const auto size = ZavuvezudodaEGLView::frameTextureSize(width, height);
    f->glGenTextures(3, s.textures);
    for (int i = 0; i < 3; ++i) {
        f->glBindTexture(GL_TEXTURE_2D, s.textures[i]);
        f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        if (i < 2) {
            f->glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, size[0], size[1], 0, GL_LUMINANCE, GL_UNSIGNED_BYTE,
                            nullptr);
        } else {
            f->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, size[0] / 2, size[1] / 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        }
    }
    f->glBindTexture(GL_TEXTURE_2D, 0);
    s.textureWidth = width;
    s.textureHeight = height;
    s.uploadedFrame = 0;
    std::lock_guard lock(s.mutex);
    s.front = s.textures[0];
    s.turn = 1;
    s.back = s.textures[1];
}

void VideoRenderer::releaseTextures()
{
    QOpenGLFunctions* f = gl();
    State& s = *state_;
    if (!f || !s.textures[0]) {
        return;
    }
    f->glBindTexture(GL_TEXTURE_2D, 0);
    f->glDeleteTextures(3, s.textures);
    s.textures[0] = s.textures[1] = s.textures[2] = 0;
    s.textureWidth = s.textureHeight = 0;
    s.uploadedFrame = 0;
    std::lock_guard lock(s.mutex);
    s.front = s.back = 0;
}

std::array<int, 2> VideoRenderer::textureSize() const
{
    return {state_->textureWidth, state_->textureHeight};
}

std::uint64_t VideoRenderer::uploadedFrame() const
{
    return state_->uploadedFrame;
}

void VideoRenderer::setUploadedFrame(std::uint64_t number)
{
    state_->uploadedFrame = number;
}

void VideoRenderer::upload(const uint8_t* pixels, int width, int height)
{
    QOpenGLFunctions* f = gl();
    State& s = *state_;
    if (!f || !s.back || !pixels) {
        return;
    }
    // Rows of an odd multiple of two (854 wide) must not be padded to four bytes.
    f->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    f->glBindTexture(GL_TEXTURE_2D, s.back);
    f->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, (3 * height + 1) / 2, GL_LUMINANCE, GL_UNSIGNED_BYTE, pixels);
    f->glPixelStorei(GL_UNPACK_ALIGNMENT, DefaultAlignment); // the scene's own uploads expect the default
    f->glBindTexture(GL_TEXTURE_2D, 0);
    f->glFlush();
    std::lock_guard lock(s.mutex);
    s.front = s.back;
    s.turn ^= 1;
    s.back = s.textures[s.turn];
}

void VideoRenderer::clear(int viewWidth, int viewHeight)
{
    QOpenGLFunctions* f = gl();
    if (!f) {
        return;
    }
    if (viewWidth > 0 && viewHeight > 0) {
        f->glViewport(0, 0, viewWidth, viewHeight);
    }
    f->glClearColor(0, 0, 0, 1);
    f->glClear(GL_COLOR_BUFFER_BIT);
}

void VideoRenderer::draw(int viewWidth, int viewHeight, const std::array<float, 2>& scale,
                         const std::array<float, 2>& texel, const std::array<float, 16>& modelview, bool withFrame)
{
    QOpenGLFunctions* f = gl();
    State& s = *state_;
    clear(viewWidth, viewHeight);
    if (!f || !s.ready || !withFrame) {
        return; // a shader that failed leaves the view black
    }
    GLuint front;
    {
        std::lock_guard lock(s.mutex);
        front = s.front;
    }
    if (!front) {
        return;
    }
    f->glUseProgram(s.program);
    f->glUniform2f(s.vertScale, scale[0], scale[1]);
    f->glUniform2f(s.texelUnit, texel[0], texel[1]);
    f->glUniformMatrix4fv(s.modelview, 1, GL_FALSE, modelview.data());
    f->glBindBuffer(GL_ARRAY_BUFFER, s.vertexBuffer);
    f->glEnableVertexAttribArray(static_cast<GLuint>(s.position));
    f->glVertexAttribPointer(static_cast<GLuint>(s.position), 3, GL_FLOAT, GL_FALSE, 20, nullptr);
    f->glEnableVertexAttribArray(static_cast<GLuint>(s.texcoord));
    f->glVertexAttribPointer(static_cast<GLuint>(s.texcoord), 2, GL_FLOAT, GL_FALSE, 20,
                             reinterpret_cast<const void*>(12));
    f->glActiveTexture(GL_TEXTURE0);
    f->glBindTexture(GL_TEXTURE_2D, front);
    f->glUniform1i(s.sampler, 0);
    f->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    f->glDisableVertexAttribArray(static_cast<GLuint>(s.position));
    f->glDisableVertexAttribArray(static_cast<GLuint>(s.texcoord));
    f->glBindBuffer(GL_ARRAY_BUFFER, 0);
    f->glBindTexture(GL_TEXTURE_2D, 0);
    f->glUseProgram(0);
}

void VideoRenderer::readPixels(int width, int height, uint8_t* out)
{
    if (QOpenGLFunctions* f = gl()) {
        f->glPixelStorei(GL_PACK_ALIGNMENT, 1);
        f->glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, out);
        f->glPixelStorei(GL_PACK_ALIGNMENT, DefaultAlignment);
    }
}

} // namespace player
