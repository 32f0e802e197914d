#pragma once
/// Drives the views of a test through the real window: find a view by its text, tap, drag, wheel, type, screenshot.

#include "platform/ui/geometry.h"

#include <QImage>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAbstractNativeEventFilter;
class QObject;
class QTemporaryDir;

namespace platform {
class ManualClock;
}

namespace ui {
class Screen;
class View;
class Window;
} // namespace ui

namespace testsupport {

class UiDriver {
public:
    /// Opens a phone screen (or a pad one); a missing image name fails the test. An empty size is the idiom's own.
    explicit UiDriver(bool pad = false, ui::Size size = {});
    ~UiDriver();
    UiDriver(const UiDriver&) = delete;
    UiDriver& operator=(const UiDriver&) = delete;

    ui::Screen& screen();
    /// A normal-level window, key and visible, that the test fills.
    ui::Window& window();

    /// The front-most visible view whose text() is `text`, or null.
    ui::View* findByText(const QString& text) const;
    std::vector<ui::View*> findAll(const std::function<bool(ui::View*)>& matches) const;
    /// The centre of a view in screen points.
    ui::Point centerOf(const ui::View* view) const;

    /// With a manual clock, drags and waits move it instead of real time.
    void useClock(platform::ManualClock* clock) { clock_ = clock; }

    void press(ui::Point at);
    void move(ui::Point to);
    void release(ui::Point at);
    void tap(ui::Point at);
    void tap(const ui::View* view);
    /// Presses at `from`, moves in `steps` over `duration`, holds `hold`, releases at `to`.
    void drag(ui::Point from, ui::Point to, int steps = 10,
              std::chrono::milliseconds duration = std::chrono::milliseconds(200),
              std::chrono::milliseconds hold = std::chrono::milliseconds(0));
    /// A wheel turn at a point; `notches` of 15 degrees, positive towards the user (scrolling down).
    void wheel(ui::Point at, double notches, bool control = false, bool horizontal = false);
    void key(int qtKey, const QString& text = {}, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void type(const QString& text);
    /// Input-method text: first shown as marked (pre-edit) text, then committed.
    void compose(const QString& preedit, const QString& commit);

    /// Runs the event loop and pending layout.
    void settle();
    /// Moves the manual clock (or lets real time pass) while the loop runs.
    void advance(std::chrono::milliseconds time);
    /// Renders the screen; with a name, also saves <name>.png for looking at, in a folder of this driver's own
    /// that is kept, and named in the output, only when the test fails.
    QImage screenshot(const QString& name = {});
    /// The frames the window draws in half a second in which the desktop left it alone (other windows on the display
    /// cover and uncover it, and it then draws), counted from before the settling time: a frame that the desktop
    /// asked for may come a little after its event. None when the desktop never left it alone.
    std::optional<std::uint64_t> framesDrawnWhileQuiet();

private:
    void sendMouse(int type, ui::Point at);
    /// Gives the window back its own focus item when the desktop took the focus away.
    void takeKeyFocus();

    std::unique_ptr<ui::Screen> screen_;
    std::unique_ptr<ui::Window> window_;
    platform::ManualClock* clock_ = nullptr;
    std::unique_ptr<QObject> desktopInput_;
    std::unique_ptr<QAbstractNativeEventFilter> desktopFocus_;
    std::unique_ptr<QTemporaryDir> shots_; // made with the first named screenshot
};

} // namespace testsupport
