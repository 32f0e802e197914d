#pragma once
/// Shows the frames of a clip player, and the full-screen movie screen with its controls.

#include "platform/runtime/connection.h"
#include "platform/runtime/timer.h"
#include "platform/ui/view.h"
#include "platform/ui/view_controller.h"

#include <QImage>

#include <functional>
#include <memory>
#include <mutex>

namespace ui {

class Button;
class Label;

/// Where a clip player puts its decoded frames; any thread may call it. The view that shows the frames
/// may go first: the sink then keeps the last frame and shows nothing.
class FrameSink {
public:
    void presentFrame(const QImage& frame);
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
    std::shared_ptr<FrameSink> sink() const { return sink_; }
    /// The frame shown now.
    QImage currentFrame() const { return sink_->lastFrame(); }

protected:
    bool hasCustomDrawing() const override { return true; }
    void draw(QPainter& painter, const Rect& rect) override;

private:
    std::shared_ptr<FrameSink> sink_;
    platform::Connection link_;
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
    virtual std::shared_ptr<FrameSink> frameSink() const = 0;
    virtual void setFrameSink(std::shared_ptr<FrameSink> sink) = 0;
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
