#pragma once
/// A virtual X display of its own for one journey, and the real pointer and keyboard of that display.

#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QString>

#include <chrono>
#include <optional>
#include <set>

struct _XDisplay;

namespace journeys {

class Desktop {
public:
    /// Starts Xvfb on a free display; `ok()` says whether it runs.
    Desktop();
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    bool ok() const { return display_ != nullptr; }
    /// The DISPLAY value that programs started for this journey use.
    QString name() const { return name_; }

    /// The top-level window that the process `pid` shows, once it is mapped.
    std::optional<unsigned long> waitForWindow(qint64 pid, std::chrono::milliseconds limit);
    /// The window's contents as the user sees them.
    QImage screenshot(unsigned long window);
    /// One pixel of the window as the user sees it (black when it cannot be read): a look far cheaper for the
    /// display than a whole screenshot.
    QRgb pixel(unsigned long window, QPoint point);

    /// A press and release at `point`, in the window's pixels.
    void click(unsigned long window, QPoint point);
    /// A press at `from`, moved in steps to `to`, released there.
    void drag(unsigned long window, QPoint from, QPoint to);
    /// Turns the wheel at `point` by `notches` clicks, towards the user (scrolling down) when positive.
    void wheel(unsigned long window, QPoint point, int notches);
    /// Types text made of what the keyboard map has (letters, digits, punctuation, space).
    void type(const QString& text);
    /// One key by its X name ("Escape", "Return", "BackSpace").
    void key(const char* name);
    /// Iconifies the window or shows it again, as a window manager does when the user minimises or restores it
    /// (the display has no window manager: its state property is what the app follows).
    void setMinimised(unsigned long window, bool minimised);

    /// What the display has done to the window since the last call (the first one starts counting): exposes,
    /// focus changes, moves, resizes and changes of visibility, after each of which a window draws though nothing in
    /// it changed.
    int disturbances(unsigned long window);

private:
    QPoint toScreen(unsigned long window, QPoint point);
    void sync();

    QProcess server_;
    QString name_;
    ::_XDisplay* display_ = nullptr;
    std::set<unsigned long> watched_; // windows whose disturbances are counted
};

/// Runs the event loop of this process for `duration` (the programs under test run on their own).
void pause(std::chrono::milliseconds duration);

/// Enough distinct colours that the window shows a screen, not a blank or a single fill.
bool showsAScreen(const QImage& shot);
/// The app's accent violet (buttons, the selected tab), give or take anti-aliasing.
bool isAccent(QRgb colour);

} // namespace journeys
