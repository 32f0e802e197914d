#include "platform/ui/gl_view.h"

#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QQuickFramebufferObject>

#include <atomic>
#include <mutex>

namespace ui {

/// The scene item that hands a framebuffer to the renderer.
class GLSurface final : public QQuickFramebufferObject {
public:
    Renderer* createRenderer() const override;

    std::mutex mutex;
    std::shared_ptr<GLRenderer> renderer;
    std::atomic_int frames{0};
};

namespace {

class FrameRenderer final : public QQuickFramebufferObject::Renderer, protected QOpenGLFunctions {
public:
    explicit FrameRenderer(const QQuickFramebufferObject* item) : item_(item) {}

    void synchronize(QQuickFramebufferObject* item) override
    {
        // Runs while the main thread waits: the one safe moment to take the renderer over.
        auto* surface = static_cast<GLSurface*>(item);
        std::lock_guard lock(surface->mutex);
        if (surface->renderer != renderer_) {
            renderer_ = surface->renderer;
            initialized_ = false;
        }
        frames_ = &surface->frames;
    }

    void render() override
    {
        if (!functionsReady_) {
            initializeOpenGLFunctions();
            functionsReady_ = true;
        }
        QOpenGLFramebufferObject* target = framebufferObject();
        if (!renderer_) {
            glClearColor(0, 0, 0, 0);
            glClear(GL_COLOR_BUFFER_BIT);
            return;
        }
        if (!initialized_) {
            renderer_->initialize(*this);
            initialized_ = true;
        }
        glViewport(0, 0, target->width(), target->height());
        renderer_->render(*this, target->width(), target->height());
        if (frames_) {
            ++*frames_;
        }
    }

private:
    const QQuickFramebufferObject* item_;
    std::shared_ptr<GLRenderer> renderer_;
    std::atomic_int* frames_ = nullptr;
    bool initialized_ = false;
    bool functionsReady_ = false;
};

} // namespace

QQuickFramebufferObject::Renderer* GLSurface::createRenderer() const
{
    return new FrameRenderer(this);
}

GLView::GLView(const Rect& frame) : View(frame), surface_(new GLSurface)
{
    surface_->setParentItem(contentItem());
    surface_->setZ(-1);
    surface_->setMirrorVertically(true); // GL counts rows from the bottom
    surface_->setSize(QSizeF(frame.width(), frame.height()));
}

GLView::~GLView()
{
    surface_->setParentItem(nullptr);
    delete surface_;
}

void GLView::setRenderer(std::shared_ptr<GLRenderer> renderer)
{
    {
        std::lock_guard lock(surface_->mutex);
        surface_->renderer = std::move(renderer);
    }
    requestFrame();
}

void GLView::requestFrame()
{
    surface_->update();
}

int GLView::framesRendered() const
{
    return surface_->frames.load();
}

void GLView::boundsDidChange(const Rect& old)
{
    View::boundsDidChange(old);
    const Rect b = bounds();
    surface_->setPosition(QPointF(b.x(), b.y()));
    surface_->setSize(QSizeF(b.width(), b.height()));
}

} // namespace ui
