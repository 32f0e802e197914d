#pragma once
/// A plain FFmpeg input; HTTP(S) goes through our own HTTP input, other schemes are refused for network sources.

#include "kits/player/input/media_source.h"

#include <map>
#include <vector>

struct AVIOContext;

namespace player::input {

class HttpInput;

class FormatSource final : public MediaSource {
public:
    /// `head` is an HTTP input already opened on the URL (so its errors reach the caller), or null.
    static int open(const SourceOptions& options, std::unique_ptr<HttpInput> head, std::unique_ptr<MediaSource>& out);
    ~FormatSource() override;

    AVFormatContext* context() const override { return context_; }
    int findStreamInfo(AVDictionary** perStreamOptions) override;
    int read(AVPacket* packet) override;
    int seek(int streamIndex, int64_t minimum, int64_t target, int64_t maximum, int flags) override;
    int readPause() override;
    int readPlay() override;
    std::string location() const override;
    bool cannotGoOn() const override;

    /// Routes the nested opens of a context: HTTP(S) to our input, the rest to FFmpeg unless network-only.
    static void installIoHooks(AVFormatContext* context, bool networkOnly);

private:
    FormatSource() = default;
    AVFormatContext* context_ = nullptr;
    std::unique_ptr<HttpInput> http_;
};

} // namespace player::input
