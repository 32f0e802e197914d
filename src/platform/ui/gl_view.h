#pragma once
/// A view drawn with OpenGL (ES 2 subset) by a renderer of its owner, composed with the other views.

#include "platform/ui/view.h"

#include <memory>

class QOpenGLFunctions;

namespace ui {

class GLSurface;

/// Draws the view's content; called with the view's GL context current, on the thread that renders.
class GLRenderer {
public:
    virtual ~GLRenderer() = default;
    /// Once, before the first frame.
    virtual void initialize(QOpenGLFunctions& gl) { (void)gl; }
    /// One frame into the bound framebuffer of `pixelWidth` × `pixelHeight`.
    virtual void render(QOpenGLFunctions& gl, int pixelWidth, int pixelHeight) = 0;
};

class GLView final : public View {
public:
    explicit GLView(const Rect& frame = {});
    ~GLView() override;

    /// The view owns the renderer; a new one replaces the old.
    void setRenderer(std::shared_ptr<GLRenderer> renderer);
    /// Draws a new frame at the next turn; nothing is drawn unless asked.
    void requestFrame();
    /// Frames rendered so far.
    int framesRendered() const;

protected:
    void boundsDidChange(const Rect& old) override;

private:
    class GLSurface* surface_ = nullptr;
};

} // namespace ui
