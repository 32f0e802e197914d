#pragma once
/// The phone's screen: the one real window on the desktop, its windows, status bar, orientation and input.

#include "platform/ui/geometry.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

class QQuickWindow;
class QQmlComponent;

namespace ui {

class Window;
class View;
class StatusBar;

enum class Idiom : int { Phone = 0, Pad = 1 };

/// Portrait values as the phone numbers them.
enum class Orientation : int { Portrait = 1, PortraitUpsideDown = 2, LandscapeRight = 3, LandscapeLeft = 4 };

/// Posted on the default notification center after the screen turned; "old" and "new" hold the two values.
inline constexpr const char* kOrientationDidChangeNotification = "PlatformOrientationDidChange";

/// Sets what must be set before the application object exists: shared GL contexts and the OpenGL scene API.
void prepareApplication();

/// Sets the web engine's switches before it starts; the first web view calls it.
void prepareWebEngine();

/// Pixels per point on the screen in force (1 before one exists).
double displayScale();

/// Runs `task` once on the main thread: on the main queue's next turn, or just before the screen draws its next
/// frame if that comes first, so that what a worker finished while a frame was being prepared is in that frame.
/// From any thread.
void beforeNextFrame(std::function<void()> task);

class Screen {
public:
    struct Config {
        Idiom idiom = Idiom::Phone;
        Size size;        // points; empty: 375 × 667 for a phone, 768 × 1024 for a pad
        double scale = 0; // pixels per point; 0: the desktop's own
        QString title = QStringLiteral("Reelix");
        bool show = true; // false keeps the real window off the desktop (it still renders for screenshots)
    };

    explicit Screen(Config config);
    Screen() : Screen(Config{}) {}
    ~Screen();
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    /// The screen that exists, or null.
    static Screen* main();

    Idiom idiom() const;
    /// The size in points as the user holds the phone now.
    Size size() const;
    Rect bounds() const { return {{0, 0}, size()}; }
    double scale() const;

    Orientation orientation() const;
    /// Landscape turns the real window.
    void setOrientation(Orientation orientation);

    Window* keyWindow() const;
    /// Windows from bottom to top.
    std::vector<Window*> windows() const;
    StatusBar& statusBar();

    /// Goes back or cancels, as Escape does.
    void escape();

    /// The real window; for the platform's own views and for tests.
    QQuickWindow* quickWindow() const;
    /// The small QML component written in `source`, compiled by the screen's engine on first use and kept for the
    /// screen's life, so that each view that needs it only makes an object of it; one that failed is compiled again
    /// when asked for next. The engine is made on first use.
    QQmlComponent& qmlComponent(std::string_view source);
    /// Frames drawn so far.
    std::uint64_t framesDrawn() const;
    /// Renders the screen now and returns it.
    QImage screenshot();

    /// The topmost view under a point of the screen that takes touches.
    View* hitTest(Point point) const;

private:
    friend class Window;
    friend class SceneRoot;
    void addWindow(Window* window);
    void removeWindow(Window* window);
    void restack();
    void setKeyWindow(Window* window);

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace ui
