#include "kits/player/input/hls_source.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace player::input {

struct HlsSource::State {};

HlsSource::HlsSource() : state_(std::make_unique<State>()) {}
HlsSource::~HlsSource() = default;

int HlsSource::open(const SourceOptions&, std::unique_ptr<MediaSource>&)
{
    return AVERROR_PATCHWELCOME;
}

AVFormatContext* HlsSource::context() const
{
    return nullptr;
}
int HlsSource::findStreamInfo(AVDictionary**)
{
    return 0;
}
int HlsSource::read(AVPacket*)
{
    return AVERROR_EOF;
}
int HlsSource::seek(int, int64_t, int64_t, int64_t, int)
{
    return AVERROR(ENOSYS);
}
double HlsSource::announcedDuration() const
{
    return -1;
}
AVCodecParserContext* HlsSource::parserOf(int) const
{
    return nullptr;
}
bool HlsSource::endOfFileMark() const
{
    return false;
}
void HlsSource::clearEndOfFile() {}
PacketMarks HlsSource::lastMarks() const
{
    return {};
}
int HlsSource::mode() const
{
    return 0;
}
int probePlaylist(const std::string& text)
{
    return text.rfind("#EXTM3U", 0) == 0 ? 100 : 0;
}

} // namespace player::input
