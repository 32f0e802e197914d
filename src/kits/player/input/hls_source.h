#pragma once
/// The engine's own HLS reader: master and media playlists with the service's private duration tag, live modes,
/// AES-128 segments, discontinuities and seeks; its nested segment inputs appear to the engine as one stream set.

#include "kits/player/input/http_input.h"
#include "kits/player/input/media_source.h"

#include <vector>

namespace player::input {

/// Extra fields the HLS reader adds to a packet it hands out.
struct PacketMarks {
    bool sequenceChanged = false;
    double seekOffset = 0.0;
};

class HlsSource final : public MediaSource {
public:
    /// The private tag with the playlist's total duration in seconds.
    static constexpr const char* DurationTag = "#EXT-X-REROVAVIZODEZAD:";

    /// Reads the playlist from `input` when given (the input that opened the URL, at offset 0), else fetches it.
    static int open(const SourceOptions& options, std::unique_ptr<HttpInput> input, std::unique_ptr<MediaSource>& out);
    ~HlsSource() override;

    AVFormatContext* context() const override;
    int findStreamInfo(AVDictionary** perStreamOptions) override;
    int read(AVPacket* packet) override;
    int seek(int streamIndex, int64_t minimum, int64_t target, int64_t maximum, int flags) override;
    int readPause() override { return 0; }
    int readPlay() override { return 0; }
    double announcedDuration() const override;
    bool discontinuousTimestamps() const override { return false; }
    AVCodecParserContext* parserOf(int streamIndex) const override;
    bool endOfFileMark() const override;
    void clearEndOfFile() override;
    /// The address that served the current segment; read from any engine thread.
    std::string location() const override;

    /// The marks of the last packet read.
    PacketMarks lastMarks() const;
    /// 0 on demand, 1 foreign live, 2 own live.
    int mode() const;

    struct State;

private:
    HlsSource();
    std::unique_ptr<State> state_;
};

/// 100 when the text is a playlist, else 0.
int probePlaylist(const std::string& text);

} // namespace player::input
