#pragma once
/// Plays one short clip, a sound or a video, from a file or an http/https stream, with looping and volume.

#include "platform/media/clip_source.h"
#include "platform/runtime/connection.h"
#include "platform/runtime/result.h"

#include <QSize>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace platform {

class FrameSink;

enum class ClipState : int {
    Idle = 0,      // nothing opened yet
    Preparing = 1, // opening and probing the source
    Ready = 2,     // opened, not playing (also after pause and stop)
    Playing = 3,
    Finished = 4, // the last loop has ended
    Failed = 5,
};

/// The common half of the audio and video clip players. The source is opened on the player's own thread;
/// its callbacks come on the main queue, and only while both the player and the returned Connection live.
class ClipPlayer {
public:
    using Microseconds = std::chrono::microseconds;

    virtual ~ClipPlayer(); // stops at once; no callback runs after it
    ClipPlayer(const ClipPlayer&) = delete;
    ClipPlayer& operator=(const ClipPlayer&) = delete;

    Connection onPrepared(std::function<void()> callback);
    /// The last loop has played to its end (never after stop or a failure).
    Connection onFinished(std::function<void()> callback);
    Connection onFailed(std::function<void(const Error&)> callback);

    /// Opens the source and fills the buffers without playing; play() prepares when needed.
    void prepare();
    /// Plays from the current position; after the end, from the start again.
    void play();
    void pause();
    /// Stops and goes back to the start.
    void stop();
    void seek(Microseconds position);

    /// How many times the clip plays again after its first play; a negative count loops without end.
    void setLoops(int loops);
    int loops() const;
    /// How many times playback has gone back to the start since play began.
    int loopsPlayed() const;

    /// 0 (silent) to 1 (full).
    void setVolume(float volume);
    float volume() const;

    ClipState state() const;
    bool isPlaying() const { return state() == ClipState::Playing; }
    /// Known once prepared, for sources that tell it.
    std::optional<Microseconds> duration() const;
    /// The position in the clip that is heard (or seen) now.
    Microseconds currentTime() const;
    /// Whether sound goes to a device; without one, time runs on and the clip ends as it would with sound.
    bool hasSoundDevice() const;

    struct Engine;

protected:
    enum class Kind { Audio, Video };
    ClipPlayer(ClipSource source, Kind kind);

    std::shared_ptr<Engine> engine_;
};

/// A sound: music previews and the silent keep-alive loop. A file with pictures plays its sound only.
class AudioClipPlayer final : public ClipPlayer {
public:
    explicit AudioClipPlayer(ClipSource source);
};

/// A video with its sound, for previews; pictures go to a frame sink, converted to RGB at the frame size.
class VideoClipPlayer final : public ClipPlayer {
public:
    explicit VideoClipPlayer(ClipSource source);

    /// The sink must outlive the player or be replaced first; replacing waits for a present() under way.
    void setFrameSink(FrameSink* sink);
    /// Frames are scaled to fit inside this size with the picture's aspect kept; empty: the picture's own size.
    void setFrameSize(QSize size);
    /// The picture's own size with its pixel aspect applied, once prepared.
    QSize videoSize() const;
};

} // namespace platform
