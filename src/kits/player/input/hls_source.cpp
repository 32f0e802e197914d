#include "kits/player/input/hls_source.h"

#include "kits/player/input/http_input.h"
#include "kits/player/input/http_settings.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <sstream>
#include <thread>
#include <utility>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/aes.h>
#include <libavutil/avstring.h>
#include <libavutil/mem.h>
#include <libavutil/time.h>
}

namespace player::input {

namespace {

constexpr int NestedBufferSize = 32768;
constexpr int64_t Microseconds = 1'000'000;
constexpr int ForeignLiveLead = 3;
constexpr double AccurateSeekLimitUs = 1200.0 * Microseconds;
constexpr auto LiveWaitStep = std::chrono::milliseconds(100);
constexpr double DefaultFrameRate = 25.0;

// A playlist's numbers are held to what media can hold before they are counted with: a day of seconds for a
// duration, and half the 64-bit range for a count, so that nothing they are added to or multiplied by overflows.
constexpr double LongestTagSeconds = 86'400.0;
constexpr int64_t LargestTagCount = std::numeric_limits<int64_t>::max() / 2;

/// A tag's whole number from 0 to `largest`; text that is no number reads as 0, and more than `largest` as it.
int64_t tagCount(const char* text, int64_t largest = LargestTagCount)
{
    const long long value = std::strtoll(text, nullptr, 10); // out of range it stops at the range's ends
    return std::clamp<int64_t>(value, 0, largest);
}

/// A tag's seconds in microseconds; text that is no number, or a negative one, reads as 0.
int64_t tagMicroseconds(const char* text)
{
    const double seconds = std::strtod(text, nullptr);
    if (!(seconds > 0)) {
        return 0; // also what is not a number at all
    }
    return static_cast<int64_t>(std::min(seconds, LongestTagSeconds) * Microseconds);
}

bool interrupted(const AVIOInterruptCB& interrupt)
{
    return interrupt.callback && interrupt.callback(interrupt.opaque);
}

std::string resolve(const std::string& base, const std::string& reference)
{
    if (reference.find("://") != std::string::npos || reference.rfind("file:", 0) == 0 || base.empty()) {
        return reference;
    }
    if (!reference.empty() && reference.front() == '/') {
        const auto scheme = base.find("://");
        if (scheme == std::string::npos) {
            return reference;
        }
        const auto pathStart = base.find('/', scheme + 3);
        return (pathStart == std::string::npos ? base : base.substr(0, pathStart)) + reference;
    }
    std::string directory = base.substr(0, base.find_first_of("?#"));
    directory = directory.substr(0, directory.rfind('/') + 1);
    return directory + reference;
}

std::string attribute(const std::string& line, const std::string& name)
{
    const auto found = line.find(name + "=");
    if (found == std::string::npos) {
        return {};
    }
    auto start = found + name.size() + 1;
    if (start < line.size() && line[start] == '"') {
        const auto end = line.find('"', start + 1);
        return line.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
    }
    const auto end = line.find(',', start);
    return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

/// The value of one hexadecimal digit, or -1 for any other character.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

/// Up to 16 bytes from pairs of hexadecimal digits; false when a pair holds anything else.
bool hexToBytes(const std::string& hex, uint8_t out[16])
{
    for (size_t i = 0; i < 16 && 2 * i + 1 < hex.size(); ++i) {
        const int high = hexDigit(hex[2 * i]);
        const int low = hexDigit(hex[2 * i + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        out[i] = static_cast<uint8_t>(high * 16 + low);
    }
    return true;
}

struct Segment {
    std::string url;
    int64_t duration = 0;
    int64_t start = 0;
    bool discontinuity = false;
    int64_t discontinuityBase = 0;
    bool sequenceStart = false;
    bool encrypted = false;
    std::string keyUrl;
    uint8_t iv[16] = {};
    bool explicitIv = false;
    bool invalidIv = false; // its key line's IV is no hexadecimal number: the segment cannot be decrypted
    int64_t videoFrames = 0;
    std::optional<double> seekOffset;
};

struct Playlist;

struct Variant {
    int bandwidth = 0;
    std::vector<Playlist*> playlists;
};

struct Playlist {
    std::string url;
    bool finished = false;
    int64_t targetDuration = 0;
    int64_t startSequence = 0;
    std::vector<Segment> segments;
    int64_t currentSequence = 0;
    int64_t lastLoad = 0;
    bool needed = true;
    AVFormatContext* nested = nullptr;
    AVIOContext* pb = nullptr;
    std::string data; // the current segment's bytes
    size_t dataPos = 0;
    bool segmentOpen = false;
    bool drained = false;
    // Why the segment reader last failed (its open or key), kept for the packet reader to hand on; 0 when it did not.
    int segmentError = 0;
    AVPacket* packet = nullptr;
    int firstStream = 0;
    int streamCount = 0;
    bool accurateSeek = false;
    int64_t secondsRead = 0;
    int64_t videoFramesRead = 0;
    double frameRate = DefaultFrameRate;
    std::string lastKeyUrl;
    std::string key;
    int64_t reloadInterval = 0;
    HlsSource::State* owner = nullptr;
    // Where each segment begins in the nested input's byte stream, so that a packet (which the nested demuxer
    // reads ahead of) is put down to the segment it came from.
    int64_t bytesServed = 0;
    std::vector<std::pair<int64_t, int64_t>> segmentStarts; // byte offset, sequence number

    Segment* segmentAt(int64_t pos)
    {
        int64_t sequence = currentSequence;
        if (pos >= 0) {
            for (auto it = segmentStarts.rbegin(); it != segmentStarts.rend(); ++it) {
                if (it->first <= pos) {
                    sequence = it->second;
                    break;
                }
            }
        }
        const int64_t index = sequence - startSequence;
        return index >= 0 && index < static_cast<int64_t>(segments.size()) ? &segments[index] : nullptr;
    }

    int64_t lastSequence() const { return startSequence + static_cast<int64_t>(segments.size()); }
    Segment* current()
    {
        const int64_t index = currentSequence - startSequence;
        return index >= 0 && index < static_cast<int64_t>(segments.size()) ? &segments[index] : nullptr;
    }
};

} // namespace

struct HlsSource::State {
    SourceOptions options;
    AVIOInterruptCB interrupt{};
    std::string topUrl;
    bool topIsRemote = false;
    AVFormatContext* holder = nullptr;
    std::vector<std::unique_ptr<Variant>> variants;
    std::vector<std::unique_ptr<Playlist>> playlists;
    int64_t currentSequence = 0;
    bool firstPacket = true;
    std::optional<int64_t> firstTimestamp;
    std::optional<int64_t> seekTimestamp;
    int seekFlags = 0;
    double playlistTotal = 0;
    double privateDuration = -1;
    double announced = -1;
    int mode = 0;
    bool ownSource = false;
    std::string userAgent, cookies, headers;
    PacketMarks marks;
    bool endOfFile = false;
    // Written by the read thread, read by the others when they report the location.
    mutable std::mutex locationMutex;
    std::string location;

    ~State()
    {
        for (auto& playlist : playlists) {
            closeNested(*playlist);
        }
        if (holder) {
            avformat_free_context(holder);
        }
    }

    static void closeNested(Playlist& playlist)
    {
        if (playlist.nested) {
            avformat_close_input(&playlist.nested);
        }
        if (playlist.pb) {
            av_freep(&playlist.pb->buffer);
            avio_context_free(&playlist.pb);
        }
        av_packet_free(&playlist.packet);
        playlist.segmentOpen = false;
        playlist.data.clear();
        playlist.dataPos = 0;
        playlist.drained = false;
        playlist.segmentError = 0;
        playlist.bytesServed = 0;
        playlist.segmentStarts.clear();
    }

    static int readAll(HttpInput& input, std::string& out)
    {
        uint8_t buffer[16384];
        for (;;) {
            const int got = input.read(buffer, sizeof buffer);
            if (got == AVERROR_EOF) {
                return 0;
            }
            if (got < 0) {
                return got;
            }
            out.append(reinterpret_cast<char*>(buffer), static_cast<size_t>(got));
        }
    }

    /// Every later request goes with what the playlist's own input used and learnt: its user agent and header
    /// lines, and its cookies with those the playlist's reply set. An empty text counts as absent.
    void takeRequestValues(const HttpInput& input)
    {
        const HttpRequestOptions& used = input.requestOptions();
        if (!used.userAgent.empty()) {
            userAgent = used.userAgent;
        }
        cookies = input.cookies();
        headers = used.headers;
    }

    /// Reads a whole resource: web URLs through our HTTP input, local ones (only from a local playlist) from disk.
    /// `finalUrl` receives the URL that served it, after any redirect.
    int fetch(const std::string& url, std::string& out, std::string* remote = nullptr, std::string* finalUrl = nullptr)
    {
        out.clear();
        if (finalUrl) {
            *finalUrl = url;
        }
        if (isHttpUrl(url)) {
            HttpRequestOptions request;
            request.userAgent = userAgent;
            request.cookies = cookies;
            request.headers = headers;
            int error = 0;
            auto input = HttpInput::open(url, request, &interrupt, error);
            if (!input) {
                return error;
            }
            if (remote) {
                *remote = input->remoteUrl();
            }
            if (finalUrl && !input->location().empty()) {
                *finalUrl = input->location();
            }
            return readAll(*input, out);
        }
        if (topIsRemote) {
            // A playlist from the web names only web resources.
            av_log(nullptr, AV_LOG_ERROR, "refusing a non-web resource of a web playlist: %s\n", url.c_str());
            return AVERROR(EPERM);
        }
        AVIOContext* io = nullptr;
        AVDictionary* ioOptions = nullptr;
        av_dict_set(&ioOptions, "protocol_whitelist", "file,crypto,data", 0);
        const int error = avio_open2(&io, url.c_str(), AVIO_FLAG_READ, &interrupt, &ioOptions);
        av_dict_free(&ioOptions);
        if (error < 0) {
            return error;
        }
        uint8_t buffer[16384];
        int got;
        while ((got = avio_read(io, buffer, sizeof buffer)) > 0) {
            out.append(reinterpret_cast<char*>(buffer), static_cast<size_t>(got));
        }
        avio_closep(&io);
        return got == AVERROR_EOF || got == 0 ? 0 : got;
    }

    /// Parses the playlist at `url`, or the `given` text that `url` served; relative names count from the URL
    /// that served the text.
    int parse(Playlist* playlist, const std::string& url, const std::string* given = nullptr);
    int openNested(Playlist& playlist);
    int loadSegment(Playlist& playlist);
    int readSegment(Playlist& playlist, uint8_t* buffer, int size);
    static int takeSegmentError(Playlist& playlist);
    void recheckNeededPlaylists();
    int readPacket(AVPacket* packet);
    int seek(int64_t target, int flags);
};

/// Once the engine has chosen its streams, a playlist none of whose streams it wants stops fetching segments.
void HlsSource::State::recheckNeededPlaylists()
{
    for (size_t index = 0; index < playlists.size(); ++index) {
        Playlist& playlist = *playlists[index];
        bool wanted = false;
        for (int i = 0; i < playlist.streamCount; ++i) {
            wanted = wanted || holder->streams[playlist.firstStream + i]->discard < AVDISCARD_ALL;
        }
        if (!wanted && playlist.needed) {
            av_log(nullptr, AV_LOG_INFO, "No longer receiving playlist %d\n", static_cast<int>(index));
        }
        playlist.needed = wanted;
    }
}

int HlsSource::State::parse(Playlist* playlist, const std::string& url, const std::string* given)
{
    std::string text;
    std::string base = url;
    if (given) {
        text = *given;
    } else if (const int error = fetch(url, text, nullptr, &base); error < 0) {
        return error;
    }
    if (text.rfind("#EXTM3U", 0) != 0) {
        return AVERROR_INVALIDDATA;
    }
    playlistTotal = 0;
    privateDuration = -1;
    if (playlist) {
        playlist->segments.clear();
    }
    std::istringstream lines(text);
    std::string line;
    bool isSegment = false, isVariant = false, nextDiscontinuity = true, nextSequenceStart = false;
    int bandwidth = 0;
    int64_t duration = 0, discontinuityBase = 0;
    bool encrypted = false, explicitIv = false, invalidIv = false;
    std::string keyUrl;
    uint8_t iv[16] = {};
    while (std::getline(lines, line)) {
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) {
            line.pop_back();
        }
        if (line.empty()) {
            continue;
        }
        if (line.rfind("#EXT-X-STREAM-INF:", 0) == 0) {
            isVariant = true;
            bandwidth =
                static_cast<int>(tagCount(attribute(line, "BANDWIDTH").c_str(), std::numeric_limits<int>::max()));
        } else if (line.rfind("#EXT-X-KEY:", 0) == 0) {
            encrypted = attribute(line, "METHOD") == "AES-128";
            keyUrl = attribute(line, "URI");
            const std::string ivText = attribute(line, "IV");
            explicitIv = ivText.rfind("0x", 0) == 0 || ivText.rfind("0X", 0) == 0;
            std::memset(iv, 0, sizeof iv);
            invalidIv = explicitIv && !hexToBytes(ivText.substr(2), iv);
        } else if (line.rfind("#EXT-X-TARGETDURATION:", 0) == 0) {
            if (playlist) {
                playlist->targetDuration = tagMicroseconds(line.c_str() + 22);
            }
        } else if (line.rfind(HlsSource::DurationTag, 0) == 0) {
            privateDuration = static_cast<double>(tagMicroseconds(line.c_str() + std::strlen(HlsSource::DurationTag)));
        } else if (line.rfind("#EXT-X-MEDIA-SEQUENCE:", 0) == 0) {
            if (playlist) {
                playlist->startSequence = tagCount(line.c_str() + 22);
            }
            nextSequenceStart = true;
        } else if (line.rfind("#EXT-X-ENDLIST", 0) == 0) {
            if (playlist) {
                playlist->finished = true;
            }
            break;
        } else if (line.rfind("#EXTINF:", 0) == 0) {
            isSegment = true;
            duration = tagMicroseconds(line.c_str() + 8);
        } else if (line.rfind("#EXT-X-DISCONTINUITY", 0) == 0) {
            nextDiscontinuity = true;
            discontinuityBase = static_cast<int64_t>(playlistTotal);
        } else if (line[0] != '#') {
            const std::string target = resolve(base, line);
            if (isVariant) {
                auto variant = std::make_unique<Variant>();
                variant->bandwidth = bandwidth;
                auto child = std::make_unique<Playlist>();
                child->url = target;
                child->owner = this;
                variant->playlists.push_back(child.get());
                playlists.push_back(std::move(child));
                variants.push_back(std::move(variant));
                isVariant = false;
            } else if (isSegment && playlist) {
                Segment segment;
                segment.url = target;
                segment.duration = duration;
                segment.start = static_cast<int64_t>(playlistTotal);
                segment.discontinuity = nextDiscontinuity;
                segment.discontinuityBase = discontinuityBase;
                segment.sequenceStart = nextSequenceStart;
                segment.encrypted = encrypted;
                segment.invalidIv = invalidIv;
                segment.keyUrl = resolve(base, keyUrl);
                if (explicitIv) {
                    std::memcpy(segment.iv, iv, sizeof iv);
                } else {
                    const uint64_t sequence =
                        static_cast<uint64_t>(playlist->startSequence) + playlist->segments.size();
                    for (int i = 0; i < 8; ++i) {
                        segment.iv[15 - i] = static_cast<uint8_t>(sequence >> (8 * i));
                    }
                }
                playlistTotal += static_cast<double>(duration);
                playlist->segments.push_back(segment);
                nextDiscontinuity = false;
                nextSequenceStart = false;
                isSegment = false;
            }
        }
    }
    if (playlist) {
        playlist->accurateSeek = playlist->finished && playlistTotal <= AccurateSeekLimitUs;
        if (playlist->accurateSeek) {
            av_log(nullptr, AV_LOG_VERBOSE, "Enable accurate seeking\n");
        }
        av_log(nullptr, AV_LOG_VERBOSE, "[playlist]Got playlist seqence range[%lld-%lld]\n",
               static_cast<long long>(playlist->startSequence), static_cast<long long>(playlist->lastSequence() - 1));
        playlist->lastLoad = av_gettime_relative();
    }
    return 0;
}

int HlsSource::State::loadSegment(Playlist& playlist)
{
    for (;;) {
        // A reload that fails once the session aborts comes back at once: without this the loop would spin.
        if (interrupted(interrupt)) {
            return AVERROR_EXIT;
        }
        if (!playlist.finished) {
            const int64_t now = av_gettime_relative();
            int64_t interval = playlist.reloadInterval;
            if (!interval) {
                interval = !playlist.segments.empty() ? playlist.segments.back().duration : playlist.targetDuration;
            }
            const bool allRead = playlist.currentSequence >= playlist.lastSequence();
            if (now - playlist.lastLoad >= interval && (mode == 2 || allRead)) {
                if (parse(&playlist, playlist.url) >= 0) {
                    playlist.reloadInterval = playlist.currentSequence < playlist.lastSequence()
                                                  ? playlist.targetDuration / 2
                                                  : static_cast<int64_t>(playlist.targetDuration / 3.333);
                    if (mode == 2 && holder) {
                        holder->duration = static_cast<int64_t>(playlistTotal);
                    }
                }
            }
            if (mode == 1 && playlist.currentSequence < playlist.lastSequence() - ForeignLiveLead) {
                const int64_t skip = playlist.lastSequence() - ForeignLiveLead - playlist.currentSequence;
                av_log(nullptr, AV_LOG_WARNING, "[segments]skipping %lld segments ahead, expired from playlists\n",
                       static_cast<long long>(skip));
                playlist.currentSequence = playlist.lastSequence() - ForeignLiveLead;
            }
        }
        if (playlist.currentSequence < playlist.startSequence) {
            playlist.currentSequence = playlist.startSequence;
        }
        Segment* segment = playlist.current();
        if (!segment) {
            if (playlist.finished) {
                return AVERROR_EOF;
            }
            // A live playlist: wait for the next reload, giving up when the session aborts.
            const int64_t deadline = playlist.lastLoad + std::max<int64_t>(playlist.reloadInterval, 100'000);
            while (av_gettime_relative() < deadline) {
                if (interrupted(interrupt)) {
                    return AVERROR_EXIT;
                }
                std::this_thread::sleep_for(LiveWaitStep);
            }
            playlist.lastLoad = 0;
            continue;
        }
        if (segment->encrypted && segment->invalidIv) {
            av_log(nullptr, AV_LOG_ERROR, "Invalid IV for segment %s\n", segment->url.c_str());
            return AVERROR_INVALIDDATA;
        }
        std::string remote;
        if (int error = fetch(segment->url, playlist.data, &remote); error < 0) {
            return error;
        }
        if (segment->encrypted) {
            if (segment->keyUrl != playlist.lastKeyUrl) {
                std::string key;
                if (fetch(segment->keyUrl, key) < 0) {
                    av_log(nullptr, AV_LOG_ERROR, "Unable to open key file %s\n", segment->keyUrl.c_str());
                    return AVERROR(EIO);
                }
                if (key.size() != 16) {
                    av_log(nullptr, AV_LOG_ERROR, "Unable to read key file %s\n", segment->keyUrl.c_str());
                    return AVERROR(EIO);
                }
                playlist.key = key;
                playlist.lastKeyUrl = segment->keyUrl;
            }
            if (playlist.data.size() % 16 != 0 || playlist.data.empty()) {
                return AVERROR_INVALIDDATA;
            }
            AVAES* aes = av_aes_alloc();
            av_aes_init(aes, reinterpret_cast<const uint8_t*>(playlist.key.data()), 128, 1);
            uint8_t iv[16];
            std::memcpy(iv, segment->iv, 16);
            auto* bytes = reinterpret_cast<uint8_t*>(playlist.data.data());
            av_aes_crypt(aes, bytes, bytes, static_cast<int>(playlist.data.size() / 16), iv, 1);
            av_free(aes);
            // PKCS#7 padding; the size is at least one block here.
            const size_t padding = bytes[playlist.data.size() - 1];
            if (padding >= 1 && padding <= 16 && padding <= playlist.data.size()) {
                playlist.data.erase(playlist.data.size() - padding);
            }
        }
        if (!remote.empty()) {
            std::lock_guard lock(locationMutex);
            location = remote;
        }
        playlist.dataPos = 0;
        playlist.segmentOpen = true;
        playlist.segmentStarts.emplace_back(playlist.bytesServed, playlist.currentSequence);
        segment->videoFrames = 0;
        return 0;
    }
}

int HlsSource::State::readSegment(Playlist& playlist, uint8_t* buffer, int size)
{
    for (;;) {
        if (!playlist.needed) {
            return AVERROR_EOF;
        }
        if (!playlist.segmentOpen) {
            if (const int error = loadSegment(playlist); error < 0) {
                if (error == AVERROR_EOF) {
                    return AVERROR_EOF;
                }
                // The sequence stays where it is: the next read asks for this segment again.
                playlist.segmentError = error == AVERROR_EXIT ? error : AVERROR(EIO);
                return playlist.segmentError;
            }
        }
        if (playlist.dataPos < playlist.data.size()) {
            const int count = static_cast<int>(std::min<size_t>(size, playlist.data.size() - playlist.dataPos));
            std::memcpy(buffer, playlist.data.data() + playlist.dataPos, count);
            playlist.dataPos += count;
            playlist.bytesServed += count;
            return count;
        }
        // End of this segment: count it and move on.
        playlist.segmentOpen = false;
        if (Segment* segment = playlist.current(); segment && segment->duration > 0) {
            playlist.secondsRead += segment->duration;
            playlist.videoFramesRead += segment->videoFrames;
        }
        ++playlist.currentSequence;
    }
}

/// A segment that could not be opened is an error of this read, not the end of the stream: the nested input forgets
/// it (its byte reader keeps an error and an end until told otherwise), so that the engine's next read asks again.
int HlsSource::State::takeSegmentError(Playlist& playlist)
{
    const int error = std::exchange(playlist.segmentError, 0);
    playlist.pb->error = 0;
    playlist.pb->eof_reached = 0;
    av_log(nullptr, AV_LOG_WARNING, "segment %lld of playlist %s could not be read\n",
           static_cast<long long>(playlist.currentSequence), playlist.url.c_str());
    return error;
}

int HlsSource::State::openNested(Playlist& playlist)
{
    closeNested(playlist);
    auto* buffer = static_cast<unsigned char*>(av_malloc(NestedBufferSize));
    playlist.pb = avio_alloc_context(
        buffer, NestedBufferSize, 0, &playlist,
        [](void* opaque, uint8_t* data, int size) {
            auto* list = static_cast<Playlist*>(opaque);
            return list->owner->readSegment(*list, data, size);
        },
        nullptr, nullptr);
    playlist.nested = avformat_alloc_context();
    playlist.nested->pb = playlist.pb;
    playlist.nested->flags |= AVFMT_FLAG_CUSTOM_IO;
    playlist.nested->interrupt_callback = interrupt;
    int error = avformat_open_input(&playlist.nested, playlist.url.c_str(), nullptr, nullptr);
    if (error < 0) {
        playlist.nested = nullptr;
        return error;
    }
    error = avformat_find_stream_info(playlist.nested, nullptr);
    playlist.packet = av_packet_alloc();
    return error < 0 ? error : 0;
}

int HlsSource::State::readPacket(AVPacket* out)
{
    marks = PacketMarks{};
    if (firstPacket) {
        firstPacket = false;
        recheckNeededPlaylists();
    }
    for (;;) {
        Playlist* best = nullptr;
        for (auto& owned : playlists) {
            Playlist& playlist = *owned;
            if (!playlist.needed || !playlist.nested) {
                continue;
            }
            if (!playlist.packet->data && !playlist.drained) {
                // Everything the nested input holds comes out before its end counts.
                for (;;) {
                    const int error = av_read_frame(playlist.nested, playlist.packet);
                    if (error < 0) {
                        av_packet_unref(playlist.packet);
                        if (playlist.segmentError < 0) {
                            return takeSegmentError(playlist);
                        }
                        if (error == AVERROR_EOF || avio_feof(playlist.pb)) {
                            playlist.drained = true;
                            break;
                        }
                        return error == AVERROR_EXIT ? error : AVERROR(EIO);
                    }
                    AVStream* stream = playlist.nested->streams[playlist.packet->stream_index];
                    const bool video = stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
                    const bool audio = stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
                    if (!firstTimestamp && playlist.packet->dts != AV_NOPTS_VALUE) {
                        firstTimestamp = av_rescale_q(playlist.packet->dts, stream->time_base, AV_TIME_BASE_Q);
                    }
                    Segment* segment = playlist.segmentAt(playlist.packet->pos);
                    if (!segment && !playlist.segments.empty()) {
                        segment = &playlist.segments.back();
                    }
                    if (segment && video) {
                        ++segment->videoFrames;
                    }
                    if (segment && segment->discontinuityBase) {
                        const int64_t base =
                            av_rescale_q(segment->discontinuityBase, AV_TIME_BASE_Q, stream->time_base);
                        if (playlist.packet->dts != AV_NOPTS_VALUE) {
                            playlist.packet->dts += base;
                        }
                        if (playlist.packet->pts != AV_NOPTS_VALUE) {
                            playlist.packet->pts += base;
                        }
                    }
                    if (ownSource && firstTimestamp && *firstTimestamp > 0) {
                        const int64_t first = av_rescale_q(*firstTimestamp, AV_TIME_BASE_Q, stream->time_base);
                        if (playlist.packet->dts != AV_NOPTS_VALUE) {
                            playlist.packet->dts -= first;
                        }
                        if (playlist.packet->pts != AV_NOPTS_VALUE) {
                            playlist.packet->pts -= first;
                        }
                    }
                    if (seekTimestamp) {
                        const bool keyFrame =
                            (playlist.packet->flags & AV_PKT_FLAG_KEY) || (seekFlags & AVSEEK_FLAG_ANY);
                        if (!video || !keyFrame) {
                            av_packet_unref(playlist.packet);
                            continue;
                        }
                        if (!playlist.accurateSeek) {
                            av_log(nullptr, AV_LOG_VERBOSE, "disable var->accurate_seek_flag, directly break.");
                            if (segment) {
                                segment->seekOffset =
                                    static_cast<double>(segment->start - *seekTimestamp) / Microseconds;
                            }
                            seekTimestamp.reset();
                        } else {
                            const double estimate =
                                (segment ? segment->start : 0) +
                                (segment ? segment->videoFrames - 1 : 0) * Microseconds / playlist.frameRate;
                            if (estimate >= static_cast<double>(*seekTimestamp) - Microseconds) {
                                if (segment) {
                                    segment->seekOffset =
                                        (estimate - static_cast<double>(*seekTimestamp)) / Microseconds;
                                }
                                av_log(nullptr, AV_LOG_VERBOSE, "Seeking, fps: %f", playlist.frameRate);
                                seekTimestamp.reset();
                            } else {
                                av_packet_unref(playlist.packet);
                                continue;
                            }
                        }
                    } else if (audio && segment) {
                        if (segment->seekOffset) {
                            marks.seekOffset = *segment->seekOffset;
                            segment->seekOffset.reset();
                        }
                        if (segment->sequenceStart) {
                            marks.sequenceChanged = true;
                            segment->sequenceStart = false;
                            av_log(nullptr, AV_LOG_VERBOSE, "Got media seqence changed.\n");
                        }
                    }
                    break;
                }
            }
            if (!playlist.packet->data) {
                continue;
            }
            if (!best || playlist.currentSequence < best->currentSequence) {
                best = &playlist;
            } else if (playlist.currentSequence == best->currentSequence) {
                AVStream* mine = playlist.nested->streams[playlist.packet->stream_index];
                AVStream* theirs = best->nested->streams[best->packet->stream_index];
                const int64_t a = playlist.packet->dts, b = best->packet->dts;
                if (a == AV_NOPTS_VALUE ||
                    (b != AV_NOPTS_VALUE && av_compare_ts(a, mine->time_base, b, theirs->time_base) < 0)) {
                    best = &playlist;
                }
            }
        }
        if (!best) {
            return AVERROR_EOF;
        }
        av_packet_move_ref(out, best->packet);
        out->stream_index += best->firstStream;
        if (holder) {
            if (mode == 2) {
                holder->duration = static_cast<int64_t>(playlistTotal);
            } else if (mode == 1) {
                holder->duration = 0;
            }
        }
        return 0;
    }
}

int HlsSource::State::seek(int64_t target, int flags)
{
    if ((flags & AVSEEK_FLAG_BYTE) || mode != 0) {
        return AVERROR(ENOSYS);
    }
    if (holder && holder->duration > 0 && target > holder->duration) {
        seekTimestamp.reset();
        return AVERROR(EIO);
    }
    seekTimestamp = target;
    seekFlags = flags;
    for (auto& owned : playlists) {
        Playlist& playlist = *owned;
        if (!playlist.nested || !playlist.needed) {
            continue;
        }
        av_log(nullptr, AV_LOG_VERBOSE, "pos %lld", static_cast<long long>(firstTimestamp.value_or(0)));
        // Seek targets count from the playlist's time 0.
        bool found = false;
        for (size_t i = 0; i < playlist.segments.size(); ++i) {
            const Segment& segment = playlist.segments[i];
            if (target >= segment.start && target < segment.start + segment.duration) {
                playlist.currentSequence = playlist.startSequence + static_cast<int64_t>(i);
                found = true;
                break;
            }
        }
        if (!found) {
            seekTimestamp.reset();
            continue;
        }
        playlist.frameRate = playlist.secondsRead > 0 && playlist.videoFramesRead > 0
                                 ? playlist.videoFramesRead / (static_cast<double>(playlist.secondsRead) / Microseconds)
                                 : DefaultFrameRate;
        const int64_t sequence = playlist.currentSequence;
        // A fresh nested input at the segment, with the same streams as before.
        closeNested(playlist);
        playlist.currentSequence = sequence;
        if (const int error = openNested(playlist); error < 0) {
            return error;
        }
    }
    endOfFile = false;
    return 0;
}

HlsSource::HlsSource() : state_(std::make_unique<State>()) {}

HlsSource::~HlsSource() = default;

int probePlaylist(const std::string& text)
{
    return text.rfind("#EXTM3U", 0) == 0 ? 100 : 0;
}

int HlsSource::open(const SourceOptions& options, std::unique_ptr<HttpInput> input, std::unique_ptr<MediaSource>& out)
{
    std::unique_ptr<HlsSource> source(new HlsSource());
    State& s = *source->state_;
    s.options = options;
    if (options.interrupt) {
        s.interrupt = *options.interrupt;
    }
    s.topUrl = options.url;
    if (s.topUrl.rfind("file:", 0) == 0) {
        s.topUrl = s.topUrl.substr(5);
    }
    s.topIsRemote = isHttpUrl(s.topUrl);
    const HttpSettings settings = httpSettings();
    s.userAgent = settings.userAgent;
    s.holder = avformat_alloc_context();
    if (!s.holder) {
        return AVERROR(ENOMEM);
    }
    std::string text;
    std::string remote, served;
    if (input) {
        if (const int error = State::readAll(*input, text); error < 0) {
            return error;
        }
        remote = input->remoteUrl();
        served = input->location().empty() ? s.topUrl : input->location();
        s.takeRequestValues(*input);
    } else if (const int error = s.fetch(s.topUrl, text, &remote, &served); error < 0) {
        return error;
    }
    if (probePlaylist(text) != 100) {
        return AVERROR_INVALIDDATA;
    }
    auto first = std::make_unique<Playlist>();
    first->url = s.topUrl;
    first->owner = &s;
    Playlist* top = first.get();
    s.playlists.push_back(std::move(first));
    if (const int error = s.parse(top, served, &text); error < 0) {
        return error;
    }
    s.announced = s.privateDuration > 0 ? s.privateDuration / Microseconds : -1.0;
    if (!s.variants.empty()) {
        // A master playlist: its entry was only a list of variants.
        s.playlists.erase(s.playlists.begin());
        for (auto& playlist : s.playlists) {
            if (const int error = s.parse(playlist.get(), playlist->url); error < 0) {
                return error;
            }
            if (s.announced < 0 && s.privateDuration > 0) {
                s.announced = s.privateDuration / Microseconds;
            }
        }
    }
    if (s.playlists.empty() || s.playlists.front()->segments.empty()) {
        av_log(nullptr, AV_LOG_ERROR, "Empty playlist\n");
        return AVERROR_EOF;
    }
    Playlist& lead = *s.playlists.front();
    s.holder->duration = lead.finished ? 0 : static_cast<int64_t>(s.playlistTotal);
    if (lead.finished) {
        int64_t total = 0;
        for (const auto& segment : lead.segments) {
            total += segment.duration;
        }
        s.holder->duration = total;
    }
    s.ownSource = hasOwnSourcePrefix(s.topUrl) || s.privateDuration > 0;
    for (auto& owned : s.playlists) {
        Playlist& playlist = *owned;
        if (playlist.finished) {
            s.mode = 0;
            playlist.currentSequence = playlist.startSequence;
        } else if (s.ownSource) {
            s.mode = 2;
            playlist.currentSequence = playlist.startSequence;
        } else {
            s.mode = 1;
            s.holder->duration = 0;
            playlist.currentSequence = playlist.segments.size() > ForeignLiveLead
                                           ? playlist.lastSequence() - ForeignLiveLead
                                           : playlist.startSequence;
        }
    }
    for (auto& owned : s.playlists) {
        Playlist& playlist = *owned;
        if (const int error = s.openNested(playlist); error < 0) {
            av_log(nullptr, AV_LOG_ERROR, "Error when loading first segment '%s'\n",
                   playlist.segments.empty() ? "" : playlist.segments.front().url.c_str());
            return error;
        }
        playlist.firstStream = static_cast<int>(s.holder->nb_streams);
        playlist.streamCount = static_cast<int>(playlist.nested->nb_streams);
        for (unsigned i = 0; i < playlist.nested->nb_streams; ++i) {
            AVStream* nested = playlist.nested->streams[i];
            AVStream* stream = avformat_new_stream(s.holder, nullptr);
            if (!stream) {
                return AVERROR(ENOMEM);
            }
            avcodec_parameters_copy(stream->codecpar, nested->codecpar);
            stream->time_base = nested->time_base;
            stream->avg_frame_rate = nested->avg_frame_rate;
            stream->r_frame_rate = nested->r_frame_rate;
            stream->start_time = nested->start_time;
            stream->id = static_cast<int>(i);
        }
    }
    if (!s.variants.empty()) {
        AVProgram* program = av_new_program(s.holder, 0);
        Variant& variant = *s.variants.front();
        for (Playlist* playlist : variant.playlists) {
            for (int i = 0; i < playlist->streamCount; ++i) {
                av_program_add_stream_index(s.holder, 0, static_cast<unsigned>(playlist->firstStream + i));
            }
        }
        if (program) {
            av_dict_set_int(&program->metadata, "variant_bitrate", variant.bandwidth, 0);
        }
        for (auto& v : s.variants) {
            if (v->bandwidth) {
                for (Playlist* playlist : v->playlists) {
                    for (int i = 0; i < playlist->streamCount; ++i) {
                        av_dict_set_int(&s.holder->streams[playlist->firstStream + i]->metadata, "variant_bitrate",
                                        v->bandwidth, 0);
                    }
                }
            }
        }
    }
    if (!remote.empty()) {
        std::lock_guard lock(s.locationMutex);
        s.location = remote;
    }
    out = std::move(source);
    return 0;
}

AVFormatContext* HlsSource::context() const
{
    return state_->holder;
}

int HlsSource::findStreamInfo(AVDictionary**)
{
    // The nested inputs found their streams when they opened.
    return 0;
}

int HlsSource::read(AVPacket* packet)
{
    const int result = state_->readPacket(packet);
    state_->endOfFile = result == AVERROR_EOF;
    return result;
}

int HlsSource::seek(int, int64_t minimum, int64_t target, int64_t maximum, int flags)
{
    (void)minimum;
    (void)maximum;
    return state_->seek(target, flags);
}

double HlsSource::announcedDuration() const
{
    return state_->announced;
}

AVCodecParserContext* HlsSource::parserOf(int streamIndex) const
{
    for (const auto& playlist : state_->playlists) {
        if (playlist->nested && streamIndex >= playlist->firstStream &&
            streamIndex < playlist->firstStream + playlist->streamCount) {
            return av_stream_get_parser(playlist->nested->streams[streamIndex - playlist->firstStream]);
        }
    }
    return nullptr;
}

bool HlsSource::endOfFileMark() const
{
    return state_->endOfFile;
}

void HlsSource::clearEndOfFile()
{
    state_->endOfFile = false;
}

std::string HlsSource::location() const
{
    std::lock_guard lock(state_->locationMutex);
    return state_->location;
}

PacketMarks HlsSource::lastMarks() const
{
    return state_->marks;
}

int HlsSource::mode() const
{
    return state_->mode;
}

} // namespace player::input
