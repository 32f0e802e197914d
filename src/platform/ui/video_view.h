#pragma once
/// Shows the frames of a clip player, and the full-screen movie screen with its controls.

#include "platform/media/frame_sink.h"
#include "platform/runtime/connection.h"
#include "platform/runtime/timer.h"
#include "platform/ui/view.h"
#include "platform/ui/view_controller.h"

#include <QImage>

#include <functional>
#include <memory>
#include <mutex>

namespace platform {
struct ClipSource;
}

namespace ui {

class Button;
class Label;

/// The frame sink of a video view: keeps the latest picture of a clip player and repaints the view. Any thread
/// may present; the view may go first, and the sink then keeps the last frame and shows nothing.
class VideoViewSink final : public platform::FrameSink {
public:
    void present(const QImage& frame, std::chrono::microseconds position = {}) override;
    void clear();
    /// The last frame, as a still of the video.
    QImage lastFrame() const;

private:
    friend class VideoView;
    mutable std::mutex mutex_;
    QImage frame_;
    std::shared_ptr<platform::detail::Link> view_; // cut when the view goes
    std::function<void()> changed_;
    bool pending_ = false;
};

class VideoView final : public View {
public:
    explicit VideoView(const Rect& frame = {});
    ~VideoView() override;

    /// Hand this to the clip player.
    std::shared_ptr<VideoViewSink> sink() const { return sink_; }
    /// The frame shown now.
    QImage currentFrame() const { return sink_->lastFrame(); }

    /// Shows the picture of the video at `at` as a poster until the first frame of a player arrives; decoded off
    /// the main thread at the view's size in pixels. A failure leaves the view black.
    void showStill(const platform::ClipSource& source, std::chrono::microseconds at = {});

protected:
    bool hasCustomDrawing() const override { return true; }
    void draw(QPainter& painter, const Rect& rect) override;

private:
    std::shared_ptr<VideoViewSink> sink_;
    platform::Connection link_;
    platform::Connection still_;
};

/// What the movie screen drives; the clip players of the media layer offer it.
class MoviePlayback {
public:
    virtual ~MoviePlayback() = default;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void seek(double seconds) = 0;
    virtual bool isPlaying() const = 0;
    virtual double position() const = 0; // seconds
    virtual double duration() const = 0; // seconds; 0 while unknown
    /// The last loop has played to its end; play() starts again from the start.
    virtual bool isFinished() const { return false; }
    virtual std::shared_ptr<VideoViewSink> frameSink() const = 0;
    virtual void setFrameSink(std::shared_ptr<VideoViewSink> sink) = 0;
};

/// A movie full screen with its controls: play and pause, the time, a bar to seek by, and Done.
class MovieViewController final : public ViewController {
public:
    static constexpr auto ControlsHideDelay = std::chrono::seconds(3);

    explicit MovieViewController(std::shared_ptr<MoviePlayback> playback);
    ~MovieViewController() override;

    /// Done, or Escape.
    std::function<void()> onDone;
    bool controlsVisible() const;
    bool handleEscape() override;
    bool prefersStatusBarHidden() const override { return true; }

protected:
    void loadView() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

private:
    void refresh();
    void showControls();
    void seekTo(double x);

    std::shared_ptr<MoviePlayback> playback_;
    VideoView* video_ = nullptr;
    View* bar_ = nullptr;
    View* top_ = nullptr;
    Button* playButton_ = nullptr;
    Label* time_ = nullptr;
    View* track_ = nullptr;
    View* fill_ = nullptr;
    platform::Timer refresh_;
    platform::Timer hide_;
};

} // namespace ui
