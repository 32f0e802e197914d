#include "support/ui_driver.h"

#include "platform/runtime/clock.h"
#include "platform/runtime/dispatch.h"
#include "platform/storage/bundle.h"
#include "platform/ui/image.h"
#include "platform/ui/screen.h"
#include "platform/ui/view.h"
#include "platform/ui/window.h"
#include "support/wait.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QThread>
#include <QWheelEvent>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <iostream>
#include <string>
#include <vector>

namespace testsupport {

namespace {

/// Keeps the desktop's own input away from the window: the windows of other tests share the display, and their
/// pointer moves and focus changes would otherwise reach this one in the middle of a drag or while typing. The
/// driver's events are sent, never spontaneous, so they pass.
class DesktopInputFilter final : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (!event->spontaneous()) {
            return false;
        }
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::InputMethod:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
        case QEvent::Enter:
        case QEvent::Leave:
        case QEvent::FocusOut:           // another window taking the focus would end the editing of a field
        case QEvent::WindowDeactivate:   // and would cancel a press that is under way,
        case QEvent::FocusAboutToChange: // as would this notice before it, which takes the mouse grab away
            return true;
        default:
            return false;
        }
    }
};

/// Keeps the desktop's focus where the window has it. A window of another test taking the focus leaves this
/// application without an active window, so it turns inactive, and the quick window gives up a press under way
/// when the application does (the press is cancelled, and a pressed row loses its highlight). That comes as a
/// signal of the application, past any event filter, so the loss of focus is dropped as it arrives from the X
/// server, before the application learns of it.
class DesktopFocusFilter final : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t") {
            return false;
        }
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        return (event->response_type & ~0x80) == XCB_FOCUS_OUT; // the high bit marks a sent event
    }
};

} // namespace

UiDriver::UiDriver(bool pad, ui::Size size)
{
    desktopFocus_ = std::make_unique<DesktopFocusFilter>();
    QCoreApplication::instance()->installNativeEventFilter(desktopFocus_.get());
    ui::Image::setMissingImageHandler(
        [](const QString& name) { ADD_FAILURE() << "missing image " << name.toStdString(); });
    platform::Bundle::setStrictStrings(true);
    platform::Bundle::resetMissingStringCount();
    ui::Screen::Config config;
    config.idiom = pad ? ui::Idiom::Pad : ui::Idiom::Phone;
    config.size = size;
    screen_ = std::make_unique<ui::Screen>(config);
    window_ = std::make_unique<ui::Window>();
    window_->setBackgroundColor(ui::Color::white());
    window_->makeKeyAndVisible();
    desktopInput_ = std::make_unique<DesktopInputFilter>();
    screen_->quickWindow()->installEventFilter(desktopInput_.get());
    waitUntil([&] { return screen_->framesDrawn() > 0; }, std::chrono::seconds(10));
    screen_->quickWindow()->requestActivate();
    settle();
}

UiDriver::~UiDriver()
{
    if (screen_ && desktopInput_) {
        screen_->quickWindow()->removeEventFilter(desktopInput_.get());
    }
    QCoreApplication::instance()->removeNativeEventFilter(desktopFocus_.get());
    window_.reset();
    screen_.reset();
    ui::Image::setMissingImageHandler({});
    processEvents();
    // Each missing key was logged with its name; a test that met any fails.
    EXPECT_EQ(platform::Bundle::missingStringCount(), 0) << "missing string keys (see the log)";
    platform::Bundle::resetMissingStringCount();
    if (shots_ && testing::Test::HasFailure()) {
        shots_->setAutoRemove(false);
        std::cerr << "screenshots of the failed test: " << shots_->path().toStdString() << std::endl;
    }
}

ui::Screen& UiDriver::screen()
{
    return *screen_;
}

ui::Window& UiDriver::window()
{
    return *window_;
}

namespace {

bool isShown(const ui::View* view)
{
    for (const ui::View* v = view; v; v = v->superview()) {
        if (v->isHidden() || v->alpha() < 0.01) {
            return false;
        }
    }
    return true;
}

void collect(ui::View* view, const std::function<bool(ui::View*)>& matches, std::vector<ui::View*>& out)
{
    if (view->isHidden()) {
        return;
    }
    // Front-most first: later subviews lie above earlier ones.
    const auto& children = view->subviews();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        collect(*it, matches, out);
    }
    if (matches(view) && isShown(view)) {
        out.push_back(view);
    }
}

} // namespace

std::vector<ui::View*> UiDriver::findAll(const std::function<bool(ui::View*)>& matches) const
{
    std::vector<ui::View*> found;
    auto windows = screen_->windows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        collect(*it, matches, found);
    }
    return found;
}

ui::View* UiDriver::findByText(const QString& text) const
{
    auto found = findAll([&](ui::View* v) { return v->text() == text; });
    return found.empty() ? nullptr : found.front();
}

ui::Point UiDriver::centerOf(const ui::View* view) const
{
    const ui::Rect b = view->bounds();
    return view->convertPoint(b.center(), nullptr);
}

void UiDriver::sendMouse(int type, ui::Point at)
{
    QQuickWindow* window = screen_->quickWindow();
    const QPointF local(at.x, at.y);
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(QEvent::Type(type), local, local, window->mapToGlobal(local), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &event);
    settle();
}

void UiDriver::press(ui::Point at)
{
    sendMouse(QEvent::MouseButtonPress, at);
}

void UiDriver::move(ui::Point to)
{
    sendMouse(QEvent::MouseMove, to);
}

void UiDriver::release(ui::Point at)
{
    sendMouse(QEvent::MouseButtonRelease, at);
}

void UiDriver::tap(ui::Point at)
{
    press(at);
    release(at);
}

void UiDriver::tap(const ui::View* view)
{
    ASSERT_NE(view, nullptr) << "nothing to tap";
    tap(centerOf(view));
}

void UiDriver::drag(ui::Point from, ui::Point to, int steps, std::chrono::milliseconds duration,
                    std::chrono::milliseconds hold)
{
    press(from);
    for (int i = 1; i <= steps; ++i) {
        advance(duration / steps);
        const double k = double(i) / steps;
        move({from.x + (to.x - from.x) * k, from.y + (to.y - from.y) * k});
    }
    if (hold.count() > 0) {
        advance(hold);
    }
    release(to);
}

void UiDriver::wheel(ui::Point at, double notches, bool control, bool horizontal)
{
    QQuickWindow* window = screen_->quickWindow();
    const QPointF local(at.x, at.y);
    const int angle = int(-notches * 120); // towards the user is a negative angle
    const QPoint delta = horizontal ? QPoint(angle, 0) : QPoint(0, angle);
    QWheelEvent event(local, window->mapToGlobal(local), QPoint(), delta, Qt::NoButton,
                      control ? Qt::ControlModifier : Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(window, &event);
    settle();
}

void UiDriver::takeKeyFocus()
{
    // Keys go to the window's focus item, which it keeps only while it has the desktop's focus; the windows of
    // other tests on the same display may take that at any time, even before the window was first activated.
    QQuickWindow* window = screen_->quickWindow();
    if (window->activeFocusItem() == nullptr) {
        QFocusEvent focusIn(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
        QCoreApplication::sendEvent(window, &focusIn);
    }
}

void UiDriver::key(int qtKey, const QString& text, Qt::KeyboardModifiers modifiers)
{
    takeKeyFocus();
    QQuickWindow* window = screen_->quickWindow();
    QKeyEvent press(QEvent::KeyPress, qtKey, modifiers, text);
    QCoreApplication::sendEvent(window, &press);
    QKeyEvent release(QEvent::KeyRelease, qtKey, modifiers, text);
    QCoreApplication::sendEvent(window, &release);
    settle();
}

void UiDriver::type(const QString& text)
{
    for (const QChar c : text) {
        key(0, QString(c));
    }
}

void UiDriver::compose(const QString& preedit, const QString& commit)
{
    takeKeyFocus();
    QObject* focus = screen_->quickWindow()->focusObject();
    ASSERT_NE(focus, nullptr) << "no text field has the focus";
    QInputMethodEvent marked(preedit, {});
    QCoreApplication::sendEvent(focus, &marked);
    settle();
    QInputMethodEvent committed;
    committed.setCommitString(commit);
    QCoreApplication::sendEvent(focus, &committed);
    settle();
}

void UiDriver::settle()
{
    for (int i = 0; i < 3; ++i) {
        processEvents();
        for (ui::Window* w : screen_->windows()) {
            w->layoutIfNeeded();
        }
    }
}

void UiDriver::advance(std::chrono::milliseconds time)
{
    if (clock_) {
        clock_->advance(time);
        settle();
        return;
    }
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < time.count()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        platform::drainMainQueue();
    }
    settle();
}

namespace {

/// Counts what the desktop does to the window.
class DesktopEvents final : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Expose:
        case QEvent::FocusIn:
        case QEvent::FocusOut:
        case QEvent::WindowActivate:
        case QEvent::WindowDeactivate:
        case QEvent::Resize:
        case QEvent::Move:
            ++count;
            break;
        default:
            break;
        }
        return false;
    }
    int count = 0;
};

} // namespace

std::optional<std::uint64_t> UiDriver::framesDrawnWhileQuiet()
{
    DesktopEvents desktop;
    screen_->quickWindow()->installEventFilter(&desktop);
    std::optional<std::uint64_t> drawn;
    for (int attempt = 0; attempt < 20 && !drawn; ++attempt) {
        const int before = desktop.count;
        advance(std::chrono::milliseconds(300));
        const auto frames = screen_->framesDrawn();
        advance(std::chrono::milliseconds(500));
        if (desktop.count == before) {
            drawn = screen_->framesDrawn() - frames;
        }
    }
    screen_->quickWindow()->removeEventFilter(&desktop);
    return drawn;
}

QImage UiDriver::screenshot(const QString& name)
{
    settle();
    QImage image = screen_->screenshot();
    if (!name.isEmpty()) {
        if (!shots_) {
            shots_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/reelix-shots-XXXXXX"));
        }
        image.save(shots_->filePath(name + QStringLiteral(".png")));
    }
    return image;
}

} // namespace testsupport
