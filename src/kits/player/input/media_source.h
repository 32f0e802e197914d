#pragma once
/// What the engine's read thread reads from: a plain FFmpeg input or the engine's own HLS reader.

#include <cstdint>
#include <memory>
#include <string>

struct AVFormatContext;
struct AVPacket;
struct AVDictionary;
struct AVInputFormat;
struct AVCodecParserContext;
struct AVIOInterruptCB;

namespace player::input {

struct SourceOptions {
    std::string url;
    const AVInputFormat* forcedFormat = nullptr;
    AVDictionary** formatOptions = nullptr; // entries a format did not take are left in it
    const AVIOInterruptCB* interrupt = nullptr;
    bool network = false;
    bool generatePts = false;
};

class MediaSource {
public:
    virtual ~MediaSource() = default;

    /// The context whose streams the engine chooses from and opens decoders for.
    virtual AVFormatContext* context() const = 0;
    virtual int findStreamInfo(AVDictionary** perStreamOptions) = 0;
    /// 0 with a packet, AVERROR_EOF at the end, or another error.
    virtual int read(AVPacket* packet) = 0;
    virtual int seek(int streamIndex, int64_t minimum, int64_t target, int64_t maximum, int flags) = 0;
    virtual int readPause() = 0;
    virtual int readPlay() = 0;
    /// The playlist's private total duration in seconds, or -1 when none.
    virtual double announcedDuration() const { return -1.0; }
    /// The address that served the current data ("location" metadata), "" when unknown.
    virtual std::string location() const;
    /// Whether byte seeks suit this source (formats with discontinuous timestamps).
    virtual bool discontinuousTimestamps() const;
    /// The demuxer's parser of a stream, or null when its packets are not parsed.
    virtual AVCodecParserContext* parserOf(int streamIndex) const;
    /// The input's own end-of-file mark (also set by errors), and clearing it before a retry.
    virtual bool endOfFileMark() const;
    /// True when no read can succeed any more (not an end of file): the session ends with an error, not retries.
    virtual bool cannotGoOn() const { return false; }
    virtual void clearEndOfFile();
    virtual bool isRtsp() const;
    virtual bool isMmsh() const { return false; }
};

/// Opens the source the URL names: an HLS playlist (the text begins with "#EXTM3U") or any other input.
/// Returns 0 or a negative FFmpeg error (-256 x n for the service's validation replies).
int openMediaSource(const SourceOptions& options, std::unique_ptr<MediaSource>& source);

/// The first bytes of a source, for choosing how to read it.
bool looksLikePlaylist(const std::string& head);

} // namespace player::input
