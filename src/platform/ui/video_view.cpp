#include "platform/ui/video_view.h"

#include "platform/media/video_still.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/log.h"
#include "platform/ui/animation.h"
#include "platform/ui/button.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/label.h"
#include "platform/ui/screen.h"

#include <QPainter>

#include <cmath>

namespace ui {

namespace {
constexpr auto RefreshInterval = std::chrono::milliseconds(250); // the time and bar while playing
constexpr double BarHeight = 44;
constexpr double TrackHeight = 3;

QString clock(double seconds)
{
    const int s = std::max(0, int(std::floor(seconds)));
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}
} // namespace

// ---- VideoViewSink ------------------------------------------------------------------------------------------------

void VideoViewSink::present(const QImage& frame, std::chrono::microseconds)
{
    std::shared_ptr<platform::detail::Link> view;
    std::function<void()> changed;
    {
        std::lock_guard lock(mutex_);
        frame_ = frame;
        if (pending_ || !view_) {
            return; // one repaint at a time is enough: it shows the latest frame
        }
        pending_ = true;
        view = view_;
        changed = changed_;
    }
    platform::mainQueue().async([this, view, changed] {
        view->invoke([&] {
            {
                std::lock_guard lock(mutex_);
                pending_ = false;
            }
            changed();
        });
    });
}

void VideoViewSink::clear()
{
    present(QImage());
}

QImage VideoViewSink::lastFrame() const
{
    std::lock_guard lock(mutex_);
    return frame_;
}

// ---- VideoView ----------------------------------------------------------------------------------------------------

VideoView::VideoView(const Rect& frame) : View(frame), sink_(std::make_shared<VideoViewSink>())
{
    setBackgroundColor(Color::black());
    auto link = std::make_shared<platform::detail::Link>();
    {
        std::lock_guard lock(sink_->mutex_);
        sink_->view_ = link;
        sink_->changed_ = [this] { setNeedsDisplay(); };
    }
    link_ = platform::Connection(link);
}

VideoView::~VideoView()
{
    link_.disconnect();
    std::lock_guard lock(sink_->mutex_);
    sink_->view_.reset();
    sink_->changed_ = nullptr;
}

void VideoView::showStill(const platform::ClipSource& source, std::chrono::microseconds at)
{
    const double scale = displayScale();
    const QSize pixels(int(std::ceil(bounds().width() * scale)), int(std::ceil(bounds().height() * scale)));
    still_ = platform::requestVideoStill(source, at, pixels, [this](platform::Result<QImage> still) {
        if (!still.ok()) {
            platform::logWarning("ui", QStringLiteral("video still: %1").arg(still.error().message));
            return;
        }
        if (sink_->lastFrame().isNull()) { // a player's frame wins over the poster
            sink_->present(still.value());
        }
    });
}

void VideoView::draw(QPainter& painter, const Rect& rect)
{
    const QImage frame = sink_->lastFrame();
    if (frame.isNull() || frame.width() == 0 || frame.height() == 0) {
        return;
    }
    // Aspect fit, black bars around.
    const double f = std::min(rect.width() / frame.width(), rect.height() / frame.height());
    const double w = frame.width() * f, h = frame.height() * f;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(rect.midX() - w / 2, rect.midY() - h / 2, w, h), frame);
}

// ---- MovieViewController ------------------------------------------------------------------------------------------

MovieViewController::MovieViewController(std::shared_ptr<MoviePlayback> playback) : playback_(std::move(playback)) {}

MovieViewController::~MovieViewController()
{
    if (playback_ && video_ && playback_->frameSink() == video_->sink()) {
        playback_->setFrameSink(nullptr);
    }
}

void MovieViewController::loadView()
{
    const Rect full = Screen::main() ? Screen::main()->bounds() : Rect{0, 0, 375, 667};
    auto root = std::make_unique<View>(full);
    root->setBackgroundColor(Color::black());
    video_ = root->add<VideoView>(full);
    video_->setAutoresizingMask(FlexibleSize);
    if (playback_) {
        playback_->setFrameSink(video_->sink());
    }
    // A tap on the picture shows or hides the controls.
    video_->addGestureRecognizer(std::make_unique<TapGestureRecognizer>([this](GestureRecognizer&) {
        if (controlsVisible()) {
            animate(0.2, [this] {
                bar_->setAlpha(0);
                top_->setAlpha(0);
            });
        } else {
            showControls();
        }
    }));

    top_ = root->add<View>(Rect{0, 0, full.width(), BarHeight + 20});
    top_->setBackgroundColor(Color::black(0.5));
    top_->setAutoresizingMask(FlexibleWidth);
    auto* done = top_->add<Button>(Rect{8, 20, 64, BarHeight});
    done->setTitle(QStringLiteral("完成"));
    done->setTitleColor(Color::white());
    done->setTitleColor(Color::hex(QStringLiteral("#ac83ed")), StateHighlighted);
    done->addAction(ControlEvent::TouchUpInside, [this](Control&) {
        if (playback_) {
            playback_->pause();
        }
        if (onDone) {
            onDone();
        } else {
            dismissViewController(true);
        }
    });

    bar_ = root->add<View>(Rect{0, full.height() - BarHeight, full.width(), BarHeight});
    bar_->setBackgroundColor(Color::black(0.5));
    bar_->setAutoresizingMask(FlexibleWidth | FlexibleTopMargin);
    playButton_ = bar_->add<Button>(Rect{4, 0, BarHeight, BarHeight});
    playButton_->setTitleColor(Color::white());
    playButton_->setFont(Font::boldSystem(17));
    playButton_->addAction(ControlEvent::TouchUpInside, [this](Control&) {
        if (!playback_) {
            return;
        }
        if (playback_->isPlaying()) {
            playback_->pause();
        } else {
            playback_->play();
        }
        refresh();
        showControls();
    });
    time_ = bar_->add<Label>(Rect{full.width() - 96, 0, 88, BarHeight});
    time_->setTextColor(Color::white());
    time_->setFont(Font::system(12));
    time_->setAlignment(TextAlignment::Right);
    track_ = bar_->add<View>(
        Rect{BarHeight + 12, (BarHeight - TrackHeight) / 2, full.width() - BarHeight - 12 - 104, TrackHeight});
    track_->setBackgroundColor(Color::hex(QStringLiteral("#646478")));
    track_->setCornerRadius(TrackHeight / 2);
    fill_ = track_->add<View>(Rect{0, 0, 0, TrackHeight});
    fill_->setBackgroundColor(Color::hex(QStringLiteral("#ac83ed")));
    fill_->setCornerRadius(TrackHeight / 2);
    // Seeking: a tap or a drag along the bar; the touch area is the whole bar height.
    auto seek = [this](GestureRecognizer& g) { seekTo(g.location(track_).x); };
    bar_->addGestureRecognizer(std::make_unique<TapGestureRecognizer>(seek));
    bar_->addGestureRecognizer(std::make_unique<PanGestureRecognizer>(seek));
    setView(std::move(root));
    refresh();
}

void MovieViewController::viewDidAppear(bool)
{
    refresh_ = platform::Timer::every(RefreshInterval, [this] { refresh(); });
    showControls();
}

void MovieViewController::viewDidDisappear(bool)
{
    refresh_.cancel();
    hide_.cancel();
}

bool MovieViewController::controlsVisible() const
{
    return bar_ && bar_->alpha() > 0;
}

void MovieViewController::showControls()
{
    bar_->setAlpha(1);
    top_->setAlpha(1);
    hide_ = platform::Timer::after(ControlsHideDelay, [this] {
        if (playback_ && playback_->isPlaying()) {
            animate(0.3, [this] {
                bar_->setAlpha(0);
                top_->setAlpha(0);
            });
        }
    });
}

void MovieViewController::seekTo(double x)
{
    if (!playback_ || playback_->duration() <= 0) {
        return;
    }
    const double share = std::clamp(x / track_->bounds().width(), 0.0, 1.0);
    playback_->seek(share * playback_->duration());
    refresh();
    showControls();
}

void MovieViewController::refresh()
{
    if (!playButton_) {
        return;
    }
    const bool playing = playback_ && playback_->isPlaying();
    if (playback_ && playback_->isFinished() && !controlsVisible()) {
        showControls(); // the clip has ended: offer to play it again
    }
    playButton_->setTitle(playing ? QStringLiteral("❚❚") : QStringLiteral("▶"));
    const double duration = playback_ ? playback_->duration() : 0;
    const double position = playback_ ? playback_->position() : 0;
    time_->setText(clock(position) + QStringLiteral(" / ") + clock(duration));
    const double share = duration > 0 ? std::clamp(position / duration, 0.0, 1.0) : 0;
    fill_->setFrame({0, 0, track_->bounds().width() * share, TrackHeight});
}

bool MovieViewController::handleEscape()
{
    if (playback_) {
        playback_->pause();
    }
    if (onDone) {
        onDone();
        return true;
    }
    return ViewController::handleEscape();
}

} // namespace ui
