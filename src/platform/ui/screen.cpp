#include "platform/ui/screen.h"

#include "platform/runtime/clock.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/notification_center.h"
#include "platform/ui/animator.h"
#include "platform/ui/control.h"
#include "platform/ui/frame_time_log.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/status_bar.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/view_item.h"
#include "platform/ui/window.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <unistd.h>
#include <utility>

namespace ui {

namespace {

Screen* mainScreen = nullptr;

// What waits for the next frame or the main queue's next turn, whichever comes first.
std::mutex frameTasksMutex;
std::vector<std::shared_ptr<std::function<void()>>> frameTasks;

void runFrameTasks()
{
    std::vector<std::shared_ptr<std::function<void()>>> due;
    {
        std::lock_guard lock(frameTasksMutex);
        due.swap(frameTasks);
    }
    for (const auto& task : due) {
        if (auto run = std::exchange(*task, nullptr)) {
            run();
        }
    }
}

constexpr Size PhoneSize{375, 667};
constexpr Size PadSize{768, 1024};
constexpr double DoubleTapInterval = 0.35;           // seconds between the taps of a double tap
constexpr double DoubleTapDistance = 10;             // points
constexpr double WheelPointsPerDegree = 40.0 / 15.0; // one notch (15°) scrolls 40 points

} // namespace

void prepareApplication()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    prepareWebEngine();
}

void prepareWebEngine()
{
    // The web engine reads these when it starts, with the first web view.
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    for (const char* flag : {"--disable-background-networking", "--disable-component-update"}) {
        if (!flags.contains(flag)) {
            flags += QByteArray(flags.isEmpty() ? "" : " ") + flag;
        }
    }
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    // Its start-up report of GL settings and switches is no news to the user; its warnings still show, and
    // QT_LOGGING_RULES can bring the report back.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
    if (::geteuid() == 0) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1"); // its sandbox cannot run as root
    }
}

void beforeNextFrame(std::function<void()> task)
{
    // Both ways share the task; whichever comes first runs it and lets go of what it holds.
    auto shared = std::make_shared<std::function<void()>>(std::move(task));
    {
        std::lock_guard lock(frameTasksMutex);
        frameTasks.push_back(shared);
    }
    platform::mainQueue().async([shared] {
        if (auto run = std::exchange(*shared, nullptr)) {
            run();
        }
        std::lock_guard lock(frameTasksMutex); // no frame may come for a while: the entry goes now
        std::erase(frameTasks, shared);
    });
}

double displayScale()
{
    return mainScreen ? mainScreen->scale() : 1.0;
}

/// The real window; it announces its closing before it goes.
class PhoneWindow final : public QQuickWindow {
protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::Close) {
            platform::NotificationCenter::defaultCenter().post(QStringLiteral("PlatformWindowWillClose"));
        }
        return QQuickWindow::event(event);
    }
};

// ---- Input --------------------------------------------------------------------------------------------------------

/// Takes every press, drag, wheel and key of the real window and hands them to the views.
class SceneRoot final : public QQuickItem {
public:
    explicit SceneRoot(Screen::Impl& screen);

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseUngrabEvent() override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool childMouseEventFilter(QQuickItem* item, QEvent* event) override;

private:
    Point toScreen(QPointF scenePosition) const;
    Screen::Impl& screen_;
    bool nativePress_ = false;
};

struct Screen::Impl {
    Screen& self;
    Config config;
    Orientation orientation = Orientation::Portrait;
    std::unique_ptr<QQuickWindow> window;
    SceneRoot* root = nullptr;
    std::vector<Window*> windows;
    Window* key = nullptr;
    std::uint64_t nextOrder = 0;
    std::unique_ptr<StatusBar> statusBar;
    std::unique_ptr<Window> statusWindow;
    std::unique_ptr<QQmlEngine> engine;
    std::map<std::string, std::unique_ptr<QQmlComponent>, std::less<>> components; // by their text
    std::uint64_t frames = 0;
    std::unique_ptr<FrameTimeLog> frameTimes;
    bool minimized = false;
    platform::Connection toFront; // the application asks for the window, as a tap on its notification does

    struct Recognizer {
        Weak<View> owner;
        GestureRecognizer* recognizer;
        GestureRecognizer* get() const
        {
            View* view = owner.get();
            if (!view) {
                return nullptr;
            }
            for (const auto& r : view->gestureRecognizers()) {
                if (r.get() == recognizer) {
                    return recognizer;
                }
            }
            return nullptr;
        }
    };
    struct ActiveTouch {
        Touch touch;
        Weak<View> view;
        std::vector<Recognizer> recognizers;
        bool viewCancelled = false;
        bool active = false;
    } current;
    double lastTapTime = -1;
    Point lastTapPoint;
    int lastTapCount = 0;

    Impl(Screen& screen, Config c) : self(screen), config(std::move(c)) {}

    Size size() const
    {
        Size s = config.size;
        const bool landscape = orientation == Orientation::LandscapeLeft || orientation == Orientation::LandscapeRight;
        return landscape ? Size{s.height, s.width} : s;
    }

    /// The view a touch or a wheel turn at `p` goes to, with the animations brought to now.
    View* touchTarget(Point p)
    {
        Animator::shared().catchUp();
        return self.hitTest(p);
    }

    void press(Point p)
    {
        const double now = Animator::now();
        View* hit = touchTarget(p);
        current = ActiveTouch{};
        if (!hit) {
            return;
        }
        const bool repeat = now - lastTapTime < DoubleTapInterval &&
                            std::hypot(p.x - lastTapPoint.x, p.y - lastTapPoint.y) < DoubleTapDistance;
        lastTapCount = repeat ? lastTapCount + 1 : 1;
        current.touch = Touch{TouchPhase::Began, p, p, lastTapCount, now, hit, hit->window()};
        current.view = hit;
        current.active = true;
        // As on the phone, a tap on a control is the control's: taps and presses above it do not take it.
        const bool onControl = dynamic_cast<Control*>(hit) != nullptr;
        for (View* v = hit; v; v = v->superview()) {
            for (const auto& r : v->gestureRecognizers()) {
                const bool discrete =
                    dynamic_cast<TapGestureRecognizer*>(r.get()) || dynamic_cast<LongPressGestureRecognizer*>(r.get());
                if (onControl && v != hit && discrete) {
                    continue;
                }
                if (r->isEnabled()) {
                    current.recognizers.push_back(Recognizer{v, r.get()});
                }
            }
        }
        for (auto& entry : current.recognizers) {
            if (auto* r = entry.get()) {
                r->reset();
                r->touchBegan(current.touch);
            }
        }
        if (View* view = current.view.get()) {
            view->touchesBegan(current.touch);
        }
    }

    void settleRecognizers()
    {
        // The first recognizer that recognises wins: the others fail, and the view may lose its touch.
        GestureRecognizer* winner = nullptr;
        for (auto& entry : current.recognizers) {
            if (auto* r = entry.get(); r && r->hasRecognized()) {
                winner = r;
                break;
            }
        }
        if (!winner) {
            return;
        }
        for (auto& entry : current.recognizers) {
            if (auto* r = entry.get(); r && r != winner && r->state() == GestureState::Possible) {
                r->reset();
                entry.owner = Weak<View>();
            }
        }
        if (winner->cancelsTouchesInView() && !current.viewCancelled) {
            current.viewCancelled = true;
            Touch cancelled = current.touch;
            cancelled.phase = TouchPhase::Cancelled;
            if (View* view = current.view.get()) {
                view->touchesCancelled(cancelled);
            }
        }
    }

    void move(Point p)
    {
        if (!current.active) {
            return;
        }
        settleRecognizers();
        current.touch.previousScreenLocation = current.touch.screenLocation;
        current.touch.screenLocation = p;
        current.touch.phase = TouchPhase::Moved;
        current.touch.timestamp = Animator::now();
        for (auto& entry : current.recognizers) {
            if (auto* r = entry.get(); r && r->state() != GestureState::Failed) {
                r->touchMoved(current.touch);
            }
        }
        settleRecognizers();
        if (!current.viewCancelled) {
            if (View* view = current.view.get()) {
                view->touchesMoved(current.touch);
            }
        }
    }

    void release(Point p, bool cancelled)
    {
        if (!current.active) {
            return;
        }
        settleRecognizers(); // one may have begun on its own, from a timer (a long press)
        current.touch.previousScreenLocation = current.touch.screenLocation;
        current.touch.screenLocation = p;
        current.touch.phase = cancelled ? TouchPhase::Cancelled : TouchPhase::Ended;
        current.touch.timestamp = Animator::now();
        for (auto& entry : current.recognizers) {
            if (auto* r = entry.get(); r && r->state() != GestureState::Failed) {
                if (cancelled) {
                    r->touchCancelled(current.touch);
                } else {
                    r->touchEnded(current.touch);
                }
            }
        }
        if (!cancelled) {
            settleRecognizers();
        }
        if (!current.viewCancelled) {
            if (View* view = current.view.get()) {
                if (cancelled) {
                    view->touchesCancelled(current.touch);
                } else {
                    view->touchesEnded(current.touch);
                }
            }
        }
        if (!cancelled) {
            lastTapTime = current.touch.timestamp;
            lastTapPoint = p;
        }
        for (auto& entry : current.recognizers) {
            if (auto* r = entry.get(); r && dynamic_cast<PinchGestureRecognizer*>(r) == nullptr) {
                r->reset();
            }
        }
        current = ActiveTouch{};
    }

    void wheel(const WheelEvent& event)
    {
        View* hit = touchTarget(event.screenLocation);
        if (!hit) {
            return;
        }
        if (event.control) {
            for (View* v = hit; v; v = v->superview()) {
                for (const auto& r : v->gestureRecognizers()) {
                    if (r->isEnabled() && r->wheel(event)) {
                        return;
                    }
                }
            }
            return;
        }
        hit->wheel(event);
    }

    void layOutWindow()
    {
        const Size s = size();
        window->resize(int(std::lround(s.width)), int(std::lround(s.height)));
        root->setSize(QSizeF(s.width, s.height));
        for (Window* w : windows) {
            const bool isStatus = w == statusWindow.get();
            w->setFrame({0, 0, s.width, isStatus ? StatusBar::Height : s.height});
        }
        if (statusBar) {
            statusBar->setFrame({0, 0, s.width, StatusBar::Height});
        }
    }
};

SceneRoot::SceneRoot(Screen::Impl& screen) : screen_(screen)
{
    setAcceptedMouseButtons(Qt::LeftButton);
    setFiltersChildMouseEvents(true);
}

Point SceneRoot::toScreen(QPointF scenePosition) const
{
    const QPointF p = mapFromScene(scenePosition);
    return {p.x(), p.y()};
}

void SceneRoot::mousePressEvent(QMouseEvent* event)
{
    forceActiveFocus(Qt::MouseFocusReason); // a press outside a text field ends its editing
    screen_.press(toScreen(event->scenePosition()));
    event->accept();
}

void SceneRoot::mouseMoveEvent(QMouseEvent* event)
{
    screen_.move(toScreen(event->scenePosition()));
}

void SceneRoot::mouseReleaseEvent(QMouseEvent* event)
{
    screen_.release(toScreen(event->scenePosition()), false);
}

void SceneRoot::mouseUngrabEvent()
{
    if (screen_.current.active) {
        screen_.release(screen_.current.touch.screenLocation, true);
    }
}

void SceneRoot::wheelEvent(QWheelEvent* event)
{
    QPointF delta = QPointF(event->pixelDelta());
    if (delta.isNull()) {
        delta = QPointF(event->angleDelta()) / 8.0 * WheelPointsPerDegree;
    }
    // Wheel towards the user scrolls down, like a finger dragging up.
    screen_.wheel(WheelEvent{toScreen(event->position()),
                             {-delta.x(), -delta.y()},
                             (event->modifiers() & Qt::ControlModifier) != 0,
                             Animator::now()});
    event->accept();
}

void SceneRoot::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        screen_.self.escape();
        event->accept();
        return;
    }
    event->ignore();
}

bool SceneRoot::childMouseEventFilter(QQuickItem* item, QEvent* event)
{
    // Native items (web pages, text) take their own presses only when they are the view under the finger.
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const Point p = toScreen(mouse->scenePosition());
        View* hit = screen_.touchTarget(p);
        View* owner = viewForItem(item);
        if (hit && owner && owner == hit) {
            nativePress_ = true;
            return false;
        }
        nativePress_ = false;
        mousePressEvent(mouse);
        grabMouse();
        return true;
    }
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        return !nativePress_ && item != this;
    default:
        return false;
    }
}

// ---- Screen -------------------------------------------------------------------------------------------------------

Screen::Screen(Config config) : impl_(std::make_unique<Impl>(*this, std::move(config)))
{
    Q_ASSERT(!mainScreen);
    // The font database is read on another thread while the window and its first views are made, before their
    // first text needs it.
    platform::globalQueue().async([] { (void)QFontDatabase::families(); });
    if (impl_->config.size.isEmpty()) {
        impl_->config.size = impl_->config.idiom == Idiom::Pad ? PadSize : PhoneSize;
    }
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    impl_->window = std::make_unique<PhoneWindow>();
    impl_->window->setTitle(impl_->config.title);
    impl_->window->setColor(Qt::black);
    if (impl_->config.scale <= 0) {
        impl_->config.scale = impl_->window->devicePixelRatio();
    }
    impl_->root = new SceneRoot(*impl_);
    impl_->root->setParentItem(impl_->window->contentItem());
    impl_->root->setFocus(true);
    mainScreen = this;

    impl_->frameTimes = FrameTimeLog::fromEnvironment();
    QObject::connect(impl_->window.get(), &QQuickWindow::frameSwapped, [this] {
        ++impl_->frames;
        if (impl_->frameTimes) {
            impl_->frameTimes->frameShown();
        }
    });
    // Emitted on the main thread once the frame's items are laid out and before they are taken for drawing.
    QObject::connect(impl_->window.get(), &QQuickWindow::afterAnimating, [] { runFrameTasks(); });
    QObject::connect(impl_->window.get(), &QWindow::windowStateChanged, [this](Qt::WindowState state) {
        const bool minimized = state == Qt::WindowMinimized;
        if (minimized != impl_->minimized) {
            impl_->minimized = minimized;
            platform::NotificationCenter::defaultCenter().post(minimized ? QStringLiteral("PlatformWindowDidMinimize")
                                                                         : QStringLiteral("PlatformWindowDidRestore"));
        }
    });
    impl_->toFront = platform::NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("PlatformApplicationWantsFront"), [this](const platform::Notification&) {
            if (impl_->minimized) {
                impl_->window->showNormal();
            }
            impl_->window->raise();
            impl_->window->requestActivate();
        });
    QObject::connect(impl_->window.get(), &QWindow::activeChanged, [this] {
        platform::NotificationCenter::defaultCenter().post(impl_->window->isActive()
                                                               ? QStringLiteral("PlatformWindowDidGainFocus")
                                                               : QStringLiteral("PlatformWindowDidLoseFocus"));
    });

    impl_->statusWindow = std::make_unique<Window>();
    impl_->statusWindow->setLevel(WindowLevel::StatusBar);
    impl_->statusWindow->setUserInteractionEnabled(true);
    impl_->statusBar = std::make_unique<StatusBar>();
    impl_->statusWindow->addSubview(*impl_->statusBar);
    impl_->statusWindow->setHidden(false);
    impl_->layOutWindow();
    if (impl_->config.show) {
        impl_->window->show();
    }
}

Screen::~Screen()
{
    impl_->toFront.disconnect();
    impl_->statusBar.reset();
    impl_->statusWindow.reset();
    for (Window* w : impl_->windows) {
        w->item()->setParentItem(nullptr);
    }
    impl_->windows.clear();
    mainScreen = nullptr;
    delete impl_->root;
    impl_->components.clear(); // before the engine that compiled them
    impl_->engine.reset();
    impl_->window.reset();
}

Screen* Screen::main()
{
    return mainScreen;
}

Idiom Screen::idiom() const
{
    return impl_->config.idiom;
}

Size Screen::size() const
{
    return impl_->size();
}

double Screen::scale() const
{
    return impl_->config.scale;
}

Orientation Screen::orientation() const
{
    return impl_->orientation;
}

void Screen::setOrientation(Orientation orientation)
{
    const Orientation old = impl_->orientation;
    impl_->orientation = orientation;
    impl_->layOutWindow();
    if (old != orientation) {
        platform::NotificationCenter::defaultCenter().post(
            QString::fromLatin1(kOrientationDidChangeNotification), {},
            {{QStringLiteral("old"), static_cast<int>(old)}, {QStringLiteral("new"), static_cast<int>(orientation)}});
    }
}

Window* Screen::keyWindow() const
{
    return impl_->key;
}

std::vector<Window*> Screen::windows() const
{
    return impl_->windows;
}

StatusBar& Screen::statusBar()
{
    return *impl_->statusBar;
}

void Screen::escape()
{
    const auto windows = impl_->windows;
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        Window* w = *it;
        if (w->isHidden() || !w->rootViewController()) {
            continue;
        }
        // The screen on show answers first (it may override the way back), then its containers.
        ViewController* deepest = w->rootViewController()->deepestVisibleController();
        for (ViewController* c = deepest; c; c = c->parentViewController()) {
            if (c->handleEscape()) {
                return;
            }
        }
        return; // the front window with a controller decides alone
    }
}

QQuickWindow* Screen::quickWindow() const
{
    return impl_->window.get();
}

QQmlComponent& Screen::qmlComponent(std::string_view source)
{
    auto found = impl_->components.find(source);
    if (found == impl_->components.end()) {
        found = impl_->components.emplace(std::string(source), nullptr).first;
    }
    auto& component = found->second;
    if (!component || component->isError()) { // a component that failed is made again, as each view once did
        if (!impl_->engine) {
            impl_->engine = std::make_unique<QQmlEngine>();
        }
        component = std::make_unique<QQmlComponent>(impl_->engine.get());
        component->setData(QByteArray(source.data(), static_cast<qsizetype>(source.size())), QUrl());
    }
    return *component;
}

std::uint64_t Screen::framesDrawn() const
{
    return impl_->frames;
}

QImage Screen::screenshot()
{
    return impl_->window->grabWindow();
}

View* Screen::hitTest(Point point) const
{
    const auto windows = impl_->windows;
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        Window* w = *it;
        if (w->isHidden() || !w->isUserInteractionEnabled()) {
            continue; // a window without interaction lets touches through
        }
        if (View* hit = w->hitTest(w->convertFromScreen(point))) {
            return hit;
        }
    }
    return nullptr;
}

void Screen::addWindow(Window* window)
{
    window->order_ = impl_->nextOrder++;
    impl_->windows.push_back(window);
    window->item()->setParentItem(impl_->root);
    const Size s = size();
    window->setFrame({0, 0, s.width, window == impl_->statusWindow.get() ? StatusBar::Height : s.height});
    restack();
}

void Screen::removeWindow(Window* window)
{
    std::erase(impl_->windows, window);
    window->item()->setParentItem(nullptr);
    if (impl_->key == window) {
        impl_->key = nullptr;
        for (auto it = impl_->windows.rbegin(); it != impl_->windows.rend(); ++it) {
            if (!(*it)->isHidden() && (*it)->level() == WindowLevel::Normal) {
                impl_->key = *it;
                break;
            }
        }
    }
}

void Screen::restack()
{
    std::stable_sort(impl_->windows.begin(), impl_->windows.end(), [](const Window* a, const Window* b) {
        return a->level() != b->level() ? a->level() < b->level() : a->order_ < b->order_;
    });
    for (std::size_t i = 0; i < impl_->windows.size(); ++i) {
        impl_->windows[i]->item()->setZ(double(i));
    }
}

void Screen::setKeyWindow(Window* window)
{
    impl_->key = window;
}

} // namespace ui
