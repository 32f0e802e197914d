#pragma once
/// What a video clip player hands its pictures to; the view that shows a clip implements it.

#include <chrono>

class QImage;

namespace platform {

class FrameSink {
public:
    virtual ~FrameSink() = default;

    /// A picture that is due on screen now, already scaled to the player's frame size. Called on the player's
    /// presentation thread: keep the frame and schedule a repaint, do no more.
    virtual void present(const QImage& frame, std::chrono::microseconds position) = 0;
};

} // namespace platform
