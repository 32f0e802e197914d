#pragma once
/// An opened clip: its container probed by content, the chosen streams and their decoders. Used by the
/// clip players and the video still, each on its own thread.

#include "platform/media/clip_source.h"
#include "platform/runtime/result.h"

#include <QImage>
#include <QSize>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct SwsContext;

namespace platform::media {

using Microseconds = std::chrono::microseconds;

Error mediaError(MediaError code, const QString& message);

class MediaInput {
public:
    struct Wants {
        bool audio = false;
        bool video = false;
    };

    /// Opens the source; `interrupted` is polled while reading blocks, and a true answer ends the read.
    /// At least one wanted stream must be there (for a video, the video). A read that keeps coming back with
    /// nothing, without waiting (a compressed reply asked for from an offset), is ended as well: see stalled().
    static Result<std::unique_ptr<MediaInput>> open(const ClipSource& source, Wants wants,
                                                    std::function<bool()> interrupted);
    ~MediaInput();
    MediaInput(const MediaInput&) = delete;
    MediaInput& operator=(const MediaInput&) = delete;

    AVFormatContext* format() const { return format_; }
    int audioIndex() const { return audioIndex_; }
    int videoIndex() const { return videoIndex_; }
    AVCodecContext* audioDecoder() const { return audio_; }
    AVCodecContext* videoDecoder() const { return video_; }
    AVStream* stream(int index) const;

    std::optional<Microseconds> duration() const;
    /// The picture's size with its pixel aspect applied.
    QSize displaySize() const;
    /// A frame's time in the clip, from the stream's time base; empty when the frame has none.
    std::optional<Microseconds> frameTime(const AVFrame* frame, int streamIndex) const;

    /// Goes back to `position` (the key frame at or before it) and empties the decoders.
    bool seek(Microseconds position);

    /// The next packet of the chosen streams (av_read_frame).
    int readPacket(AVPacket* packet);
    /// Why a read that gave no packet failed, or nothing when it reached the end of the clip. The container takes a
    /// failure of its source (a stall, a cut connection) for its end, and ends a clip that it cannot read from its
    /// start (an index after the pictures, on a stream that cannot go back) before the first packet.
    std::optional<Error> readFailure(int code) const;

private:
    MediaInput() = default;

    AVFormatContext* format_ = nullptr;
    AVCodecContext* audio_ = nullptr;
    AVCodecContext* video_ = nullptr;
    int audioIndex_ = -1;
    int videoIndex_ = -1;
    struct ReadWatch;
    static int pollWatch(void* watch); // the library's interrupt callback
    std::unique_ptr<ReadWatch> watch_;
    bool atStart_ = true; // no packet read and no seek since the open
    struct NestedRules;
    std::unique_ptr<NestedRules> nested_; // what the container's own opens (playlist segments) must keep to
};

/// Whether the file holds a clip by itself: content of a known media format with a playable sound or picture, that
/// opens no other file or address (a playlist names its segments). The error says why not. It reads and decodes a
/// little of the file: never on the main thread.
Status checkClipFile(const QString& path);

/// Converts decoded pictures to RGB images of a given size, reusing its scaler between frames.
class FrameConverter {
public:
    FrameConverter() = default;
    ~FrameConverter();
    FrameConverter(const FrameConverter&) = delete;
    FrameConverter& operator=(const FrameConverter&) = delete;

    QImage convert(const AVFrame* frame, QSize size);

private:
    SwsContext* scaler_ = nullptr;
};

/// `natural` scaled to fit inside `box` with its aspect kept; an empty box keeps it. Never below 1 × 1.
QSize fitInside(QSize natural, QSize box, bool mayGrow);

} // namespace platform::media
