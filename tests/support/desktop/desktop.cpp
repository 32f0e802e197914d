#include "support/desktop/desktop.h"

#include <QColor>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSet>
#include <QThread>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cstdlib>
#include <vector>

namespace journeys {

namespace {

/// Windows come and go while the journey looks at them: a request about one that has just gone fails, and that
/// failure only means "not this window" (the default handler would end the test).
int ignoreXErrors(Display*, XErrorEvent*)
{
    return 0;
}

constexpr std::chrono::milliseconds ServerStartLimit{10000};
constexpr std::chrono::milliseconds InputSettle{60}; // lets the app's event loop take each step apart
constexpr int DragSteps = 12;

std::optional<qint64> windowPid(Display* display, Window window)
{
    const Atom property = XInternAtom(display, "_NET_WM_PID", True);
    if (property == None) {
        return std::nullopt;
    }
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) != Success ||
        !data) {
        return std::nullopt;
    }
    std::optional<qint64> pid;
    if (count == 1 && format == 32) {
        pid = qint64(*reinterpret_cast<unsigned long*>(data));
    }
    XFree(data);
    return pid;
}

bool isViewable(Display* display, Window window)
{
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable &&
           attributes.width > 1 && attributes.height > 1;
}

std::vector<Window> topLevelWindows(Display* display)
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<Window> windows;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        windows.assign(children, children + count);
        XFree(children);
    }
    return windows;
}

} // namespace

void pause(std::chrono::milliseconds duration)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < duration.count()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

bool showsAScreen(const QImage& shot)
{
    if (shot.isNull()) {
        return false;
    }
    QSet<QRgb> colours;
    for (int y = 0; y < shot.height(); y += 7) {
        for (int x = 0; x < shot.width(); x += 7) {
            colours.insert(shot.pixel(x, y));
        }
    }
    return colours.size() > 8;
}

bool isAccent(QRgb colour)
{
    const QColor c = QColor::fromRgb(colour).toHsv();
    return c.hue() >= 255 && c.hue() <= 280 && c.saturation() > 70 && c.value() > 160;
}

Desktop::Desktop()
{
    server_.setProgram(QStringLiteral("Xvfb"));
    server_.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                          QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                          QStringLiteral("tcp")});
    server_.start();
    if (!server_.waitForStarted()) {
        return;
    }
    QByteArray number;
    QElapsedTimer timer;
    timer.start();
    while (!number.contains('\n') && timer.elapsed() < ServerStartLimit.count()) {
        server_.waitForReadyRead(100);
        number += server_.readAllStandardOutput();
    }
    if (!number.contains('\n')) {
        return;
    }
    name_ = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    display_ = XOpenDisplay(name_.toLatin1().constData());
    XSetErrorHandler(ignoreXErrors);
}

Desktop::~Desktop()
{
    if (display_) {
        XCloseDisplay(display_);
    }
    server_.terminate();
    server_.waitForFinished(5000);
}

std::optional<unsigned long> Desktop::waitForWindow(qint64 pid, std::chrono::milliseconds limit)
{
    QElapsedTimer timer;
    timer.start();
    while (display_ && timer.elapsed() < limit.count()) {
        for (Window window : topLevelWindows(display_)) {
            if (windowPid(display_, window) == pid && isViewable(display_, window)) {
                return window;
            }
        }
        // Finely, since the launch figure times the window's first frame from here.
        pause(std::chrono::milliseconds(2));
    }
    return std::nullopt;
}

int Desktop::disturbances(unsigned long window)
{
    constexpr long disturbing = ExposureMask | FocusChangeMask | StructureNotifyMask | VisibilityChangeMask;
    if (!display_) {
        return 0;
    }
    if (watched_.insert(window).second) {
        XSelectInput(display_, window, disturbing);
    }
    XSync(display_, False);
    int count = 0;
    XEvent event;
    while (XCheckWindowEvent(display_, window, disturbing, &event)) {
        ++count;
    }
    return count;
}

QImage Desktop::screenshot(unsigned long window)
{
    XWindowAttributes attributes;
    if (!display_ || !XGetWindowAttributes(display_, window, &attributes)) {
        return {};
    }
    XImage* image =
        XGetImage(display_, window, 0, 0, unsigned(attributes.width), unsigned(attributes.height), AllPlanes, ZPixmap);
    if (!image) {
        return {};
    }
    QImage result(attributes.width, attributes.height, QImage::Format_RGB32);
    for (int y = 0; y < attributes.height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < attributes.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            line[x] = qRgb(int((pixel >> 16) & 0xff), int((pixel >> 8) & 0xff), int(pixel & 0xff));
        }
    }
    XDestroyImage(image);
    return result;
}

QRgb Desktop::pixel(unsigned long window, QPoint point)
{
    if (!display_) {
        return qRgb(0, 0, 0);
    }
    XImage* image = XGetImage(display_, window, point.x(), point.y(), 1, 1, AllPlanes, ZPixmap);
    if (!image) {
        return qRgb(0, 0, 0);
    }
    const unsigned long value = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return qRgb(int((value >> 16) & 0xff), int((value >> 8) & 0xff), int(value & 0xff));
}

QPoint Desktop::toScreen(unsigned long window, QPoint point)
{
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display_, window, DefaultRootWindow(display_), point.x(), point.y(), &x, &y, &child);
    return {x, y};
}

void Desktop::sync()
{
    XSync(display_, False);
    pause(InputSettle);
}

void Desktop::click(unsigned long window, QPoint point)
{
    const QPoint at = toScreen(window, point);
    XTestFakeMotionEvent(display_, -1, at.x(), at.y(), CurrentTime);
    sync();
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    sync();
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    sync();
}

void Desktop::drag(unsigned long window, QPoint from, QPoint to)
{
    const QPoint start = toScreen(window, from);
    const QPoint end = toScreen(window, to);
    XTestFakeMotionEvent(display_, -1, start.x(), start.y(), CurrentTime);
    sync();
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    sync();
    for (int step = 1; step <= DragSteps; ++step) {
        const QPoint at = start + (end - start) * step / DragSteps;
        XTestFakeMotionEvent(display_, -1, at.x(), at.y(), CurrentTime);
        XSync(display_, False);
        pause(std::chrono::milliseconds(16));
    }
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    sync();
}

void Desktop::wheel(unsigned long window, QPoint point, int notches)
{
    const QPoint at = toScreen(window, point);
    XTestFakeMotionEvent(display_, -1, at.x(), at.y(), CurrentTime);
    sync();
    const unsigned button = notches > 0 ? 5 : 4; // X's wheel buttons: 4 away from the user, 5 towards
    for (int click = 0; click < std::abs(notches); ++click) {
        XTestFakeButtonEvent(display_, button, True, CurrentTime);
        XTestFakeButtonEvent(display_, button, False, CurrentTime);
    }
    sync();
}

void Desktop::type(const QString& text)
{
    for (const QChar c : text) {
        const QByteArray name = c == QLatin1Char(' ') ? QByteArray("space") : QString(c).toLatin1();
        KeySym symbol = XStringToKeysym(name.constData());
        if (symbol == NoSymbol) {
            symbol = KeySym(c.unicode()); // Latin-1 key symbols equal their code points
        }
        const KeyCode code = XKeysymToKeycode(display_, symbol);
        if (code == 0) {
            continue;
        }
        const bool shifted = XkbKeycodeToKeysym(display_, code, 0, 0) != symbol;
        const KeyCode shift = XKeysymToKeycode(display_, XK_Shift_L);
        if (shifted) {
            XTestFakeKeyEvent(display_, shift, True, CurrentTime);
        }
        XTestFakeKeyEvent(display_, code, True, CurrentTime);
        XTestFakeKeyEvent(display_, code, False, CurrentTime);
        if (shifted) {
            XTestFakeKeyEvent(display_, shift, False, CurrentTime);
        }
        sync();
    }
}

void Desktop::setMinimised(unsigned long window, bool minimised)
{
    const Atom state = XInternAtom(display_, "WM_STATE", False);
    const long value[2] = {minimised ? IconicState : NormalState, None};
    XChangeProperty(display_, window, state, state, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(value),
                    2);
    sync();
}

void Desktop::key(const char* name)
{
    const KeyCode code = XKeysymToKeycode(display_, XStringToKeysym(name));
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    sync();
}

} // namespace journeys
