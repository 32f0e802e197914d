#include "kits/player/input/http_input.h"

#include "kits/player/input/http_settings.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstring>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <netdb.h>
#include <zlib.h>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/avstring.h>
#include <libavutil/base64.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/md5.h>
#include <libavutil/mem.h>
#include <libavutil/random_seed.h>
#include <libavutil/time.h>
}

namespace player::input {

namespace {

constexpr int HistorySize = 32768;
constexpr int RawBufferSize = 32768;
constexpr int InflateBufferSize = 262144;
constexpr int IoBufferSize = 32768;
constexpr int MaxRedirects = 8;
constexpr int MaxRetries = 9;
constexpr int MaxAuthAttempts = 4;
// Seeks back on a compressed reply, each one a new request decoded again from the start; more mean a reader that
// goes round in circles.
constexpr int MaxCompressedRestarts = 32;
constexpr int64_t ReadWriteTimeoutUs = 50'000'000;
constexpr auto RetryStep = std::chrono::milliseconds(40);
constexpr const char* DefaultUserAgent = "Lavf55.33.100";

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string trim(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

bool hasLineBreak(const std::string& text)
{
    return text.find_first_of("\r\n") != std::string::npos;
}

/// Whether the header lines already hold a header of that name.
bool hasHeader(const std::string& lines, const char* name)
{
    const std::string wanted = lower(name) + ":";
    size_t start = 0;
    const std::string all = lower(lines);
    while (start < all.size()) {
        auto end = all.find('\n', start);
        if (end == std::string::npos) {
            end = all.size();
        }
        if (all.compare(start, wanted.size(), wanted) == 0) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

struct Url {
    std::string scheme; // "http" or "https"
    std::string userInfo;
    std::string host;
    int port = 0;
    std::string path = "/";
    std::string hostHeader;
};

bool parseUrl(const std::string& text, Url& url)
{
    const auto schemeEnd = text.find("://");
    if (schemeEnd == std::string::npos) {
        return false;
    }
    url.scheme = lower(text.substr(0, schemeEnd));
    if (url.scheme != "http" && url.scheme != "https") {
        return false;
    }
    const auto authorityStart = schemeEnd + 3;
    const auto pathStart = text.find_first_of("/?#", authorityStart);
    std::string authority =
        text.substr(authorityStart, pathStart == std::string::npos ? std::string::npos : pathStart - authorityStart);
    url.path = pathStart == std::string::npos ? "/" : text.substr(pathStart);
    if (const auto hash = url.path.find('#'); hash != std::string::npos) {
        url.path.erase(hash);
    }
    if (url.path.empty() || url.path.front() != '/') {
        url.path.insert(0, "/");
    }
    if (const auto at = authority.rfind('@'); at != std::string::npos) {
        url.userInfo = authority.substr(0, at);
        authority = authority.substr(at + 1);
    }
    url.hostHeader = authority;
    std::string portText;
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        if (close == std::string::npos) {
            return false;
        }
        url.host = authority.substr(1, close - 1);
        if (close + 1 < authority.size() && authority[close + 1] == ':') {
            portText = authority.substr(close + 2);
        }
    } else if (const auto colon = authority.find(':'); colon != std::string::npos) {
        url.host = authority.substr(0, colon);
        portText = authority.substr(colon + 1);
    } else {
        url.host = authority;
    }
    if (url.host.empty()) {
        return false;
    }
    url.port = portText.empty() ? (url.scheme == "https" ? 443 : 80) : std::atoi(portText.c_str());
    return url.port > 0 && url.port < 65536;
}

std::string resolveAgainst(const std::string& base, const std::string& reference)
{
    if (reference.find("://") != std::string::npos) {
        return reference;
    }
    const auto schemeEnd = base.find("://");
    if (schemeEnd == std::string::npos) {
        return reference;
    }
    if (reference.rfind("//", 0) == 0) {
        return base.substr(0, schemeEnd + 1) + reference;
    }
    const auto pathStart = base.find('/', schemeEnd + 3);
    const std::string origin = pathStart == std::string::npos ? base : base.substr(0, pathStart);
    if (!reference.empty() && reference.front() == '/') {
        return origin + reference;
    }
    std::string directory = pathStart == std::string::npos ? "/" : base.substr(pathStart);
    directory = directory.substr(0, directory.find_first_of("?#"));
    directory = directory.substr(0, directory.rfind('/') + 1);
    return origin + directory + reference;
}

/// First IPv4 address of the host as dotted text, or "" when it does not resolve.
std::string resolveIpv4(const std::string& host)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) {
        return {};
    }
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr, text, sizeof text);
    freeaddrinfo(found);
    return text;
}

std::string md5Hex(const std::string& text)
{
    uint8_t digest[16];
    av_md5_sum(digest, reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size()));
    static const char* hex = "0123456789abcdef";
    std::string result;
    for (uint8_t byte : digest) {
        result += hex[byte >> 4];
        result += hex[byte & 15];
    }
    return result;
}

/// A parameter of an authentication challenge (quoted or not).
std::string challengeValue(const std::string& challenge, const std::string& name)
{
    const std::string lowered = lower(challenge);
    size_t at = 0;
    while ((at = lowered.find(name + "=", at)) != std::string::npos) {
        if (at == 0 || lowered[at - 1] == ' ' || lowered[at - 1] == ',') {
            size_t start = at + name.size() + 1;
            if (start < challenge.size() && challenge[start] == '"') {
                const auto end = challenge.find('"', start + 1);
                return challenge.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
            }
            const auto end = challenge.find(',', start);
            return trim(challenge.substr(start, end == std::string::npos ? std::string::npos : end - start));
        }
        at += name.size();
    }
    return {};
}

struct Proxy {
    std::string host;
    int port = 80;
    std::string userInfo; // "user:password" from the proxy's URL, for its challenges
};

/// The proxy from "http_proxy" for this host, unless "no_proxy" names it.
std::optional<Proxy> proxyFor(const std::string& host)
{
    const char* proxy = std::getenv("http_proxy");
    if (!proxy || std::strncmp(proxy, "http://", 7) != 0) {
        return std::nullopt;
    }
    if (const char* none = std::getenv("no_proxy")) {
        std::string list = none;
        size_t start = 0;
        while (start <= list.size()) {
            auto end = list.find(',', start);
            if (end == std::string::npos) {
                end = list.size();
            }
            std::string entry = lower(trim(list.substr(start, end - start)));
            start = end + 1;
            if (entry == "*") {
                return std::nullopt;
            }
            if (!entry.empty() && entry.front() == '.') {
                entry.erase(0, 1);
            }
            const std::string name = lower(host);
            if (!entry.empty() &&
                (name == entry ||
                 (name.size() > entry.size() && name.compare(name.size() - entry.size(), entry.size(), entry) == 0 &&
                  name[name.size() - entry.size() - 1] == '.'))) {
                return std::nullopt;
            }
        }
    }
    std::string authority = proxy + 7;
    authority = authority.substr(0, authority.find('/'));
    std::string userInfo;
    if (const auto at = authority.rfind('@'); at != std::string::npos) {
        userInfo = authority.substr(0, at);
        authority = authority.substr(at + 1);
    }
    const auto colon = authority.rfind(':');
    const std::string proxyHost = colon == std::string::npos ? authority : authority.substr(0, colon);
    const int port = colon == std::string::npos ? 80 : std::atoi(authority.c_str() + colon + 1);
    if (proxyHost.empty() || port <= 0) {
        return std::nullopt;
    }
    return Proxy{proxyHost, port, userInfo};
}

bool interrupted(const AVIOInterruptCB* interrupt)
{
    return interrupt && interrupt->callback && interrupt->callback(interrupt->opaque);
}

/// Writing to a peer that has gone must fail with an error, not end the process.
void ignoreBrokenPipes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction current {};
        if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
            std::signal(SIGPIPE, SIG_IGN);
        }
    });
}

} // namespace

std::string cookieHeaderFor(const std::string& setCookieLines, const std::string& host, const std::string& path)
{
    std::string result;
    size_t start = 0;
    while (start < setCookieLines.size()) {
        auto end = setCookieLines.find('\n', start);
        if (end == std::string::npos) {
            end = setCookieLines.size();
        }
        const std::string line = trim(setCookieLines.substr(start, end - start));
        start = end + 1;
        if (line.empty()) {
            continue;
        }
        std::string pair, cookiePath, domain;
        size_t fieldStart = 0;
        bool first = true;
        while (fieldStart <= line.size()) {
            auto fieldEnd = line.find(';', fieldStart);
            if (fieldEnd == std::string::npos) {
                fieldEnd = line.size();
            }
            const std::string field = trim(line.substr(fieldStart, fieldEnd - fieldStart));
            fieldStart = fieldEnd + 1;
            if (first) {
                pair = field;
                first = false;
            } else if (lower(field).rfind("path=", 0) == 0) {
                cookiePath = field.substr(5);
            } else if (lower(field).rfind("domain=", 0) == 0) {
                domain = lower(field.substr(7));
            }
            if (fieldEnd == line.size()) {
                break;
            }
        }
        if (pair.find('=') == std::string::npos || cookiePath.empty()) {
            av_log(nullptr, AV_LOG_WARNING, "Invalid cookie found, no value, path or domain specified\n");
            continue;
        }
        if (path.rfind(cookiePath, 0) != 0) {
            continue;
        }
        if (!domain.empty() && domain.front() == '.') {
            domain.erase(0, 1);
        }
        const std::string lowerHost = lower(host);
        // A domain covers itself and its sub-domains, matched at a dot; "ample.com" does not cover "example.com".
        const bool domainMatches = domain.empty() || lowerHost == domain ||
                                   (lowerHost.size() > domain.size() &&
                                    lowerHost.compare(lowerHost.size() - domain.size(), domain.size(), domain) == 0 &&
                                    lowerHost[lowerHost.size() - domain.size() - 1] == '.');
        if (!domainMatches) {
            continue;
        }
        if (!result.empty()) {
            result += "; ";
        }
        result += pair;
    }
    return result;
}

std::string maskSensitiveHeaders(const std::string& head)
{
    static const std::array<const char*, 5> sensitive = {
        "cookie:", "set-cookie:", "authorization:", "proxy-authorization:", "authentication-info:"};
    std::string result;
    size_t start = 0;
    while (start < head.size()) {
        auto end = head.find('\n', start);
        if (end == std::string::npos) {
            end = head.size() - 1;
        }
        std::string line = head.substr(start, end - start + 1);
        const std::string lowered = lower(line);
        for (const char* name : sensitive) {
            if (lowered.rfind(name, 0) == 0) {
                const bool crlf = line.size() >= 2 && line[line.size() - 2] == '\r';
                line = line.substr(0, std::strlen(name)) + " ***" + (crlf ? "\r\n" : (line.back() == '\n' ? "\n" : ""));
                break;
            }
        }
        result += line;
        start = end + 1;
    }
    return result;
}

/// One connection with its body decoding state and the history of what it read.
struct HttpInput::Slot {
    AVIOContext* transport = nullptr;
    std::vector<uint8_t> raw = std::vector<uint8_t>(RawBufferSize);
    int rawPos = 0;
    int rawEnd = 0;
    int64_t offset = 0;    // offset of the next body byte the connection gives
    int64_t fileSize = -1; // as this reply told it
    int64_t chunkRemaining = -1;
    bool chunkedDone = false;
    z_stream* inflater = nullptr;
    std::vector<uint8_t> inflateBuffer;
    bool undecodable = false; // the compressed body stopped decoding: zlib fails the same way at every later read
    int64_t icyInterval = 0;
    int64_t icyRemaining = 0;
    // The last bytes read from this connection, ending at `offset`.
    std::vector<uint8_t> history = std::vector<uint8_t>(HistorySize);
    int historyFill = 0;
    int historyWrite = 0;

    bool open() const { return transport != nullptr; }

    void close()
    {
        if (transport) {
            avio_closep(&transport);
        }
        if (inflater) {
            inflateEnd(inflater);
            delete inflater;
            inflater = nullptr;
        }
        undecodable = false;
        rawPos = rawEnd = 0;
        chunkRemaining = -1;
        chunkedDone = false;
        historyFill = historyWrite = 0;
        icyInterval = icyRemaining = 0;
    }

    int64_t historyStart() const { return offset - historyFill; }

    void remember(const uint8_t* data, int size)
    {
        for (int i = 0; i < size; ++i) {
            history[historyWrite] = data[i];
            historyWrite = (historyWrite + 1) % HistorySize;
        }
        historyFill = std::min(HistorySize, historyFill + size);
    }

    /// Copies history bytes from `position` (inside the history) into `buffer`.
    int fromHistory(int64_t position, uint8_t* buffer, int size) const
    {
        const int64_t available = offset - position;
        const int count = static_cast<int>(std::min<int64_t>(available, size));
        const int back = static_cast<int>(offset - position);
        int index = ((historyWrite - back) % HistorySize + HistorySize) % HistorySize;
        for (int i = 0; i < count; ++i) {
            buffer[i] = history[index];
            index = (index + 1) % HistorySize;
        }
        return count;
    }

    int fillRaw()
    {
        if (rawPos < rawEnd) {
            return rawEnd - rawPos;
        }
        const int got = avio_read_partial(transport, raw.data(), RawBufferSize);
        if (got <= 0) {
            return got == 0 ? AVERROR_EOF : got;
        }
        rawPos = 0;
        rawEnd = got;
        return got;
    }

    int readRaw(uint8_t* buffer, int size)
    {
        const int available = fillRaw();
        if (available < 0) {
            return available;
        }
        const int count = std::min(available, size);
        std::memcpy(buffer, raw.data() + rawPos, count);
        rawPos += count;
        return count;
    }

    /// One header line without its line break, or an error.
    int readLine(std::string& line)
    {
        line.clear();
        for (;;) {
            const int available = fillRaw();
            if (available < 0) {
                return available;
            }
            const char c = static_cast<char>(raw[rawPos++]);
            if (c == '\n') {
                if (!line.empty() && line.back() == '\r') {
                    line.pop_back();
                }
                return 0;
            }
            if (line.size() > 8192) {
                return AVERROR_INVALIDDATA;
            }
            line.push_back(c);
        }
    }

    /// Body bytes as sent (chunking removed, still compressed).
    int readCoded(uint8_t* buffer, int size)
    {
        if (chunkRemaining >= 0 || chunkedDone) {
            if (chunkedDone) {
                return AVERROR_EOF;
            }
            if (chunkRemaining == 0) {
                std::string line;
                do {
                    if (const int error = readLine(line); error < 0) {
                        return error;
                    }
                } while (line.empty());
                chunkRemaining = std::strtoll(line.c_str(), nullptr, 16);
                if (chunkRemaining <= 0) {
                    chunkedDone = true;
                    return AVERROR_EOF;
                }
            }
            const int got = readRaw(buffer, static_cast<int>(std::min<int64_t>(size, chunkRemaining)));
            if (got > 0) {
                chunkRemaining -= got;
                if (chunkRemaining == 0) {
                    std::string crlf;
                    readLine(crlf);
                    chunkRemaining = 0;
                }
            }
            return got;
        }
        return readRaw(buffer, size);
    }

    /// Body bytes after ICY metadata and decompression.
    int readBody(uint8_t* buffer, int size, std::string& icyMetadata)
    {
        if (icyInterval > 0) {
            if (icyRemaining == 0) {
                uint8_t length = 0;
                int got = readCoded(&length, 1);
                if (got < 0) {
                    return got;
                }
                std::string block(length * 16, '\0');
                int filled = 0;
                while (filled < static_cast<int>(block.size())) {
                    got = readCoded(reinterpret_cast<uint8_t*>(block.data()) + filled,
                                    static_cast<int>(block.size()) - filled);
                    if (got < 0) {
                        return got;
                    }
                    filled += got;
                }
                if (length > 0) {
                    icyMetadata = block.c_str();
                }
                icyRemaining = icyInterval;
            }
            size = static_cast<int>(std::min<int64_t>(size, icyRemaining));
        }
        int got;
        if (inflater) {
            got = readInflated(buffer, size);
        } else {
            got = readCoded(buffer, size);
        }
        if (got > 0 && icyInterval > 0) {
            icyRemaining -= got;
        }
        return got;
    }

    int readInflated(uint8_t* buffer, int size)
    {
        if (undecodable) {
            return AVERROR(EIO);
        }
        for (;;) {
            if (inflater->avail_in == 0) {
                const int got = readCoded(inflateBuffer.data(), InflateBufferSize);
                if (got < 0) {
                    return got;
                }
                inflater->next_in = inflateBuffer.data();
                inflater->avail_in = static_cast<uInt>(got);
            }
            inflater->next_out = buffer;
            inflater->avail_out = static_cast<uInt>(size);
            const int result = inflate(inflater, Z_SYNC_FLUSH);
            const int produced = size - static_cast<int>(inflater->avail_out);
            if (result != Z_OK && result != Z_STREAM_END) {
                av_log(nullptr, AV_LOG_WARNING, "inflate return value: %d, %s\n", result,
                       inflater->msg ? inflater->msg : "");
                // Only a lack of room is no fault of the body. What decoded before the fault is given out first.
                undecodable = result != Z_BUF_ERROR;
                return undecodable && produced > 0 ? produced : AVERROR(EIO);
            }
            if (produced > 0) {
                return produced;
            }
            if (result == Z_STREAM_END) {
                return AVERROR_EOF;
            }
        }
    }
};

struct HttpInput::State {
    std::string url;      // as opened
    std::string location; // after redirects
    std::string remoteUrl;
    HttpRequestOptions options;
    std::string cookies;
    const AVIOInterruptCB* interrupt = nullptr;
    AVIOInterruptCB interruptCopy{};
    int httpCode = 0;
    int64_t position = 0;
    int64_t fileSize = -1;
    bool seekable = true;
    bool streamed = false;
    bool compressed = false; // the body is gzip or deflate: offsets count decoded bytes, ranges do not
    int compressedRestarts = 0;
    bool gaveUp = false;     // a compressed body stopped decoding, or could not be read up to where the reader wanted
    bool downgraded = false; // a redirect went from https to http
    std::array<Slot, 2> slots;
    int current = 0;
    AVIOContext* io = nullptr;
    std::string icyMetadata;
    int requests = 0;
    bool akamai = false;
    bool mediaGateway = false;
    // Server and proxy authentication: learnt from a 401's or 407's challenge, then answered on every request.
    struct Authentication {
        enum class Method { None, Basic, Digest } method = Method::None;
        std::string realm, nonce, opaque, qop;
        int nonceCount = 0;
        int attempts = 0;

        /// Takes the strongest challenge among the reply's `header` lines; false when none could be answered.
        bool learn(const std::vector<std::string>& lines, const char* header);
        /// The header line answering the challenge for `uri` with "user:password", or "" without a method.
        std::string answer(const char* header, const std::string& userInfo, const std::string& method,
                           const std::string& uri);
    };
    Authentication server, proxy;
    bool authRetry = false;

    Slot& slot() { return slots[current]; }

    /// Connects `target` at `offset` with redirects; the reply's head is read. Returns 0 or an error, and the
    /// offset the body starts at in `startOffset`.
    int connect(Slot& into, int64_t offset, int64_t& startOffset);
    /// Body bytes of `slot`, as Slot::readBody; a compressed body that stops decoding gives the input up.
    int readBody(Slot& slot, uint8_t* buffer, int size);
    /// Reads and drops body bytes of `slot` until it stands at `target`; 0, or the error that stopped it.
    int skipForward(Slot& slot, int64_t target);
    /// Moves a compressed body to `target` (decoded bytes): on along the connection in use, or back by asking for
    /// the body again from its start, since its ranges count compressed bytes. The target, or an error.
    int64_t seekCompressed(int64_t target);
    int request(Slot& into, const std::string& target, int64_t offset, int64_t& startOffset, std::string& redirect);
    std::string buildHeaders(const Url& url, int64_t offset, const std::string& target) const;
};

std::string HttpInput::State::buildHeaders(const Url& url, int64_t offset, const std::string& target) const
{
    const HttpSettings settings = httpSettings();
    // The session's header lines (the login cookie) go only to the source's own host and the service's own
    // hosts, and never once a redirect has left TLS.
    const bool trusted = !downgraded && (url.host == settings.sourceHost || hasOwnSourcePrefix(target));
    const std::string engineHeaders = trusted ? settings.headerText : std::string();
    const std::string& callerHeaders = options.headers;
    std::string headers;
    if (!hasHeader(callerHeaders, "User-Agent") && !hasHeader(engineHeaders, "User-Agent")) {
        const std::string agent = !settings.userAgent.empty()  ? settings.userAgent
                                  : !options.userAgent.empty() ? options.userAgent
                                                               : DefaultUserAgent;
        headers += "User-Agent: " + agent + "\r\n";
    }
    if (!hasHeader(callerHeaders, "Accept")) {
        headers += "Accept: */*\r\n";
    }
    const bool posting = options.postData.has_value();
    if (!hasHeader(callerHeaders, "Range") && !posting) {
        if (offset == 0) {
            headers += "Range: bytes=0-\r\n";
        } else if (!settings.noRange) {
            headers += "Range: bytes=" + std::to_string(offset) + "-\r\n";
        }
    }
    if (!hasHeader(callerHeaders, "Connection")) {
        headers += options.multipleRequests ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    }
    if (!hasHeader(callerHeaders, "Host")) {
        headers += "Host: " + url.hostHeader + "\r\n";
    }
    if (posting) {
        headers += "Content-Length: " + std::to_string(options.postData->size()) + "\r\n";
    }
    if (!options.contentType.empty() && !hasHeader(callerHeaders, "Content-Type")) {
        headers += "Content-Type: " + options.contentType + "\r\n";
    }
    if (!hasHeader(callerHeaders, "Cookie")) {
        const std::string cookie = cookieHeaderFor(cookies, url.host, url.path);
        if (!cookie.empty()) {
            headers += "Cookie: " + cookie + "\r\n";
        }
    }
    if (options.icy && !hasHeader(callerHeaders, "Icy-MetaData")) {
        headers += "Icy-MetaData: 1\r\n";
    }
    if (!settings.referer.empty() && !hasHeader(callerHeaders, "Referer") && !hasHeader(engineHeaders, "Referer")) {
        headers += "Referer: " + settings.referer + "\r\n";
    }
    headers += callerHeaders;
    headers += engineHeaders;
    return headers;
}

bool HttpInput::State::Authentication::learn(const std::vector<std::string>& lines, const char* header)
{
    for (const auto& line : lines) {
        const auto colon = line.find(':');
        if (colon == std::string::npos || lower(trim(line.substr(0, colon))) != header) {
            continue;
        }
        const std::string challenge = trim(line.substr(colon + 1));
        if (lower(challenge).rfind("digest", 0) == 0) {
            method = Method::Digest;
            realm = challengeValue(challenge, "realm");
            nonce = challengeValue(challenge, "nonce");
            opaque = challengeValue(challenge, "opaque");
            qop = challengeValue(challenge, "qop");
            nonceCount = 0;
            break;
        }
        if (lower(challenge).rfind("basic", 0) == 0 && method != Method::Digest) {
            method = Method::Basic;
            realm = challengeValue(challenge, "realm");
        }
    }
    return method != Method::None;
}

std::string HttpInput::State::Authentication::answer(const char* header, const std::string& userInfo,
                                                     const std::string& requestMethod, const std::string& uri)
{
    if (userInfo.empty() || method == Method::None) {
        return {};
    }
    if (method == Method::Basic) {
        char encoded[1024];
        if (!av_base64_encode(encoded, sizeof encoded, reinterpret_cast<const uint8_t*>(userInfo.data()),
                              static_cast<int>(userInfo.size()))) {
            return {};
        }
        return std::string(header) + ": Basic " + encoded + "\r\n";
    }
    const auto colon = userInfo.find(':');
    const std::string user = userInfo.substr(0, colon);
    const std::string password = colon == std::string::npos ? std::string() : userInfo.substr(colon + 1);
    const std::string ha1 = md5Hex(user + ":" + realm + ":" + password);
    const std::string ha2 = md5Hex(requestMethod + ":" + uri);
    char count[9];
    std::snprintf(count, sizeof count, "%08x", ++nonceCount);
    char cnonce[17];
    std::snprintf(cnonce, sizeof cnonce, "%08x%08x", av_get_random_seed(), av_get_random_seed());
    const bool qopAuth = lower(qop).find("auth") != std::string::npos;
    const std::string response = qopAuth ? md5Hex(ha1 + ":" + nonce + ":" + count + ":" + cnonce + ":auth:" + ha2)
                                         : md5Hex(ha1 + ":" + nonce + ":" + ha2);
    std::string line = std::string(header) + ": Digest username=\"" + user + "\", realm=\"" + realm + "\", nonce=\"" +
                       nonce + "\", uri=\"" + uri + "\", response=\"" + response + "\", algorithm=MD5";
    if (qopAuth) {
        line += std::string(", qop=auth, nc=") + count + ", cnonce=\"" + cnonce + "\"";
    }
    if (!opaque.empty()) {
        line += ", opaque=\"" + opaque + "\"";
    }
    return line + "\r\n";
}

int HttpInput::State::request(Slot& into, const std::string& target, int64_t offset, int64_t& startOffset,
                              std::string& redirect)
{
    const auto started = std::chrono::steady_clock::now();
    const auto fail = [&](int error) {
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        av_log(nullptr, AV_LOG_WARNING, "http connect faild=%lld, errcode=%d, httpcode=%d \n",
               static_cast<long long>(elapsed.count()), error, httpCode);
        into.close();
        return error < -255 ? error : AVERROR(EIO);
    };
    redirect.clear();
    Url url;
    if (!parseUrl(target, url) || hasLineBreak(target)) {
        return AVERROR(EINVAL);
    }
    const HttpSettings settings = httpSettings();
    if (hasLineBreak(settings.userAgent) || hasLineBreak(settings.referer) || hasLineBreak(options.userAgent)) {
        return AVERROR(EINVAL);
    }
    if (interrupted(interrupt)) {
        return AVERROR_EXIT;
    }
    ignoreBrokenPipes();
    const std::string address = resolveIpv4(url.host);
    remoteUrl = address.empty() ? target : target + "\r\nremote ip:" + address + ":" + std::to_string(url.port);

    const bool tls = url.scheme == "https";
    const auto route = proxyFor(url.host);
    const bool viaProxy = route && !tls;
    const std::string transportHost = viaProxy ? route->host : (address.empty() || tls ? url.host : address);
    const int transportPort = viaProxy ? route->port : url.port;
    const std::string transportUrl =
        std::string(tls ? "tls://" : "tcp://") +
        (transportHost.find(':') != std::string::npos ? "[" + transportHost + "]" : transportHost) + ":" +
        std::to_string(transportPort);
    AVDictionary* transportOptions = nullptr;
    av_dict_set_int(&transportOptions, "rw_timeout", ReadWriteTimeoutUs, 0);
    if (tls && route) {
        // The TLS transport tunnels through the proxy itself.
        av_dict_set(&transportOptions, "http_proxy", std::getenv("http_proxy"), 0);
    }
    if (tls) {
        av_dict_set(&transportOptions, "tls_verify", "1", 0);
        av_dict_set(&transportOptions, "verifyhost", url.host.c_str(), 0);
        if (!settings.caFile.empty()) {
            av_dict_set(&transportOptions, "ca_file", settings.caFile.c_str(), 0);
        }
    }
    into.close();
    const int opened =
        avio_open2(&into.transport, transportUrl.c_str(), AVIO_FLAG_READ_WRITE, interrupt, &transportOptions);
    av_dict_free(&transportOptions);
    if (opened < 0) {
        into.transport = nullptr;
        const bool reachable = opened != AVERROR(ECONNREFUSED) && opened != AVERROR(ETIMEDOUT) &&
                               opened != AVERROR(ENETUNREACH) && opened != AVERROR(EHOSTUNREACH) &&
                               opened != AVERROR_EXIT;
        if (tls && reachable) {
            // The peer answered but could not be trusted; trying again will not change that.
            av_log(nullptr, AV_LOG_ERROR, "TLS peer of %s not trusted\n", url.host.c_str());
            into.close();
            return AVERROR(EACCES);
        }
        return fail(opened);
    }
    ++requests;
    const std::string headers = buildHeaders(url, offset, target);
    const std::string requestTarget = viaProxy ? target.substr(0, target.find('#')) : url.path;
    const std::string method = options.postData ? "POST" : "GET";
    const std::string serverAnswer = hasHeader(options.headers, "Authorization")
                                         ? std::string()
                                         : server.answer("Authorization", url.userInfo, method, url.path);
    const std::string proxyAnswer =
        viaProxy ? proxy.answer("Proxy-Authorization", route->userInfo, method, requestTarget) : std::string();
    const std::string head =
        method + " " + requestTarget + " HTTP/1.1\r\n" + headers + serverAnswer + proxyAnswer + "\r\n";
    av_log(nullptr, AV_LOG_DEBUG, "http get buffer: %s", maskSensitiveHeaders(head).c_str());
    avio_write(into.transport, reinterpret_cast<const unsigned char*>(head.data()), static_cast<int>(head.size()));
    if (options.postData) {
        avio_write(into.transport, reinterpret_cast<const unsigned char*>(options.postData->data()),
                   static_cast<int>(options.postData->size()));
    }
    avio_flush(into.transport);
    if (into.transport->error < 0) {
        return fail(into.transport->error);
    }

    // The reply head.
    std::string line;
    if (const int error = into.readLine(line); error < 0) {
        return fail(error);
    }
    av_log(nullptr, AV_LOG_WARNING, "http header:\n");
    av_log(nullptr, AV_LOG_WARNING, "%s\n", line.c_str());
    const auto space = line.find(' ');
    httpCode = space == std::string::npos ? 0 : std::atoi(line.c_str() + space + 1);
    av_log(nullptr, AV_LOG_DEBUG, "http_code=%d\n", httpCode);
    if (line.rfind("HTTP/", 0) != 0 && line.rfind("ICY", 0) != 0) {
        return fail(AVERROR_INVALIDDATA);
    }
    int64_t replyOffset = 0;
    int64_t replySize = -1;
    bool chunked = false;
    bool rangeAnswered = false;
    bool replySeekable = true;
    std::string encoding;
    std::vector<std::string> lines;
    for (;;) {
        if (const int error = into.readLine(line); error < 0) {
            return fail(error);
        }
        if (line.empty()) {
            break;
        }
        av_log(nullptr, AV_LOG_WARNING, "%s\n", maskSensitiveHeaders(line).c_str());
        lines.push_back(line);
    }
    // A challenge that credentials can answer: ask again with them (server 401, proxy 407).
    const auto challenged = [&](Authentication& party, const char* header, const std::string& userInfo) {
        if (userInfo.empty() || party.attempts >= MaxAuthAttempts || !party.learn(lines, header)) {
            return false;
        }
        ++party.attempts;
        authRetry = true;
        redirect = target;
        into.close();
        return true;
    };
    if (httpCode == 401 && challenged(server, "www-authenticate", url.userInfo)) {
        return 0;
    }
    if (httpCode == 407 && viaProxy && challenged(proxy, "proxy-authenticate", route->userInfo)) {
        return 0;
    }
    if (httpCode >= 400 && httpCode <= 599) {
        if (httpCode == 403 && lines.size() >= 2) {
            const auto headerValue = [](const std::string& header, const char* name) -> std::optional<std::string> {
                const auto colon = header.find(':');
                if (colon == std::string::npos || lower(trim(header.substr(0, colon))) != lower(name)) {
                    return std::nullopt;
                }
                return trim(header.substr(colon + 1));
            };
            const auto server = headerValue(lines[0], "Server");
            const auto code = headerValue(lines[1], "UAS_VALIDATE_ERRCODE");
            if (server && *server == "MULTI-MEDIA-FRONT" && code) {
                char* end = nullptr;
                errno = 0;
                const long long n = std::strtoll(code->c_str(), &end, 10);
                // Only a positive code that fits gives the service's error; anything else is a plain 403.
                if (errno == 0 && end && *end == '\0' && n > 0 && n <= (INT32_MAX / 256)) {
                    av_log(nullptr, AV_LOG_ERROR, "HTTP error %d %s\n", httpCode, "Forbidden");
                    into.close();
                    return static_cast<int>(-256 * n);
                }
            }
        }
        av_log(nullptr, AV_LOG_ERROR, "HTTP error %d\n", httpCode);
        return fail(AVERROR(EIO));
    }
    for (const auto& header : lines) {
        const auto colon = header.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        const std::string name = lower(trim(header.substr(0, colon)));
        const std::string value = trim(header.substr(colon + 1));
        if (name == "location") {
            redirect = resolveAgainst(location, value);
        } else if (name == "content-length" && replySize < 0) {
            replySize = std::strtoll(value.c_str(), nullptr, 10);
        } else if (name == "content-range") {
            if (value.rfind("bytes ", 0) == 0) {
                const char* text = value.c_str() + 6;
                replyOffset = std::strtoll(text, nullptr, 10);
                rangeAnswered = true;
                if (const char* slash = std::strchr(text, '/'); slash && slash[1] != '*') {
                    replySize = std::strtoll(slash + 1, nullptr, 10);
                }
            }
        } else if (name == "accept-ranges") {
            replySeekable = value.find("bytes") != std::string::npos;
        } else if (name == "transfer-encoding" && lower(value).find("chunked") != std::string::npos) {
            chunked = true;
            replySize = -1;
        } else if (name == "server") {
            akamai = value == "AkamaiGHost";
            mediaGateway = value.rfind("MediaGateway", 0) == 0;
        } else if (name == "set-cookie") {
            if (!cookies.empty() && cookies.back() != '\n') {
                cookies += "\n";
            }
            cookies += value + "\n";
        } else if (name == "icy-metaint") {
            into.icyInterval = std::strtoll(value.c_str(), nullptr, 10);
            into.icyRemaining = into.icyInterval;
        } else if (name == "content-encoding") {
            encoding = lower(value);
        }
    }
    const bool redirected =
        (httpCode == 301 || httpCode == 302 || httpCode == 303 || httpCode == 307) && !redirect.empty();
    if (redirected) {
        into.close();
        return 0;
    }
    redirect.clear();
    if (rangeAnswered && akamai && replySize == 2147483647) {
        replySeekable = false;
    }
    if (mediaGateway && replySize == 2000000000) {
        streamed = true;
    }
    // A reply without a range starts at the beginning, whatever was asked for.
    if (rangeAnswered && httpCode == 206) {
        // The whole size comes from Content-Range; Content-Length was the part.
    } else {
        replyOffset = 0;
    }
    if (encoding == "gzip" || encoding == "deflate") {
        // A range of a compressed reply counts bytes of the compressed form, not of the media: such a reply is
        // read whole from its start or not at all.
        if (offset > 0) {
            av_log(nullptr, AV_LOG_ERROR, "a %s reply cannot be read from byte %lld of %s\n", encoding.c_str(),
                   static_cast<long long>(offset), target.c_str());
            into.close();
            return AVERROR(ENOSYS);
        }
        streamed = true;
        compressed = true;
        into.inflater = new z_stream{};
        into.inflateBuffer.resize(InflateBufferSize);
        if (inflateInit2(into.inflater, 32 + 15) != Z_OK) {
            av_log(nullptr, AV_LOG_WARNING, "Error during zlib initialisation: %s\n",
                   into.inflater->msg ? into.inflater->msg : "");
            delete into.inflater;
            into.inflater = nullptr;
            into.close();
            return AVERROR(ENOSYS);
        }
        replySize = -1;
    } else if (!encoding.empty() && encoding != "identity") {
        av_log(nullptr, AV_LOG_WARNING, "Unknown content coding: %s\n", encoding.c_str());
    }
    into.chunkRemaining = chunked ? 0 : -1;
    into.offset = replyOffset;
    into.fileSize = chunked || into.inflater ? -1 : (rangeAnswered ? replySize : replySize);
    seekable = replySeekable && !streamed;
    startOffset = replyOffset;
    return 0;
}

int HttpInput::State::readBody(Slot& slot, uint8_t* buffer, int size)
{
    const int got = slot.readBody(buffer, size, icyMetadata);
    if (got < 0 && slot.undecodable && !gaveUp) {
        av_log(nullptr, AV_LOG_ERROR, "a compressed reply stopped decoding at byte %lld: %s\n",
               static_cast<long long>(slot.offset), location.c_str());
        gaveUp = true;
    }
    return got;
}

int HttpInput::State::skipForward(Slot& slot, int64_t target)
{
    std::vector<uint8_t> scratch(RawBufferSize);
    while (slot.offset < target) {
        if (interrupted(interrupt)) {
            return AVERROR_EXIT;
        }
        const int want = static_cast<int>(std::min<int64_t>(target - slot.offset, RawBufferSize));
        const int got = readBody(slot, scratch.data(), want);
        if (got <= 0) {
            return got == 0 ? AVERROR(EIO) : got;
        }
        slot.remember(scratch.data(), got);
        slot.offset += got;
    }
    return 0;
}

int64_t HttpInput::State::seekCompressed(int64_t target)
{
    if (gaveUp) {
        return AVERROR(EIO);
    }
    Slot& now = slot();
    if (now.open() && target > now.offset) {
        const int error = skipForward(now, target);
        if (error >= 0) {
            position = target;
            return target;
        }
        // A body that stopped decoding has given the input up already; a connection that failed on the way is
        // asked for again from its start, as for a seek back.
        if (error == AVERROR_EXIT || gaveUp) {
            return error;
        }
    }
    if (++compressedRestarts > MaxCompressedRestarts) {
        av_log(nullptr, AV_LOG_ERROR, "a compressed reply was read again from its start %d times: %s\n",
               MaxCompressedRestarts, location.c_str());
        gaveUp = true;
        return AVERROR(EIO);
    }
    Slot& fresh = slots[1 - current];
    fresh.close();
    int64_t start = 0;
    const std::string previousLocation = location;
    int error = connect(fresh, 0, start);
    if (error >= 0) {
        error = skipForward(fresh, target);
    }
    if (error < 0) {
        av_log(nullptr, AV_LOG_ERROR, "a compressed reply could not be read again up to byte %lld: %s\n",
               static_cast<long long>(target), location.c_str());
        fresh.close();
        location = previousLocation;
        gaveUp = error != AVERROR_EXIT;
        return error;
    }
    current = 1 - current;
    position = target;
    return target;
}

int HttpInput::State::connect(Slot& into, int64_t offset, int64_t& startOffset)
{
    std::string target = location;
    for (int redirects = 0;; ++redirects) {
        std::string next;
        const int result = request(into, target, offset, startOffset, next);
        if (result < 0) {
            return result;
        }
        if (next.empty()) {
            location = target;
            return 0;
        }
        if (std::exchange(authRetry, false)) {
            --redirects; // answering a challenge is no redirect
            continue;
        }
        server = Authentication{};
        proxy = Authentication{};
        if (redirects + 1 >= MaxRedirects) {
            return AVERROR(EIO);
        }
        // Redirects lead only to the web: a playlist host must not point the player at local files.
        if (!isHttpUrl(next)) {
            av_log(nullptr, AV_LOG_ERROR, "refusing a redirect to a non-web location\n");
            return AVERROR(EPERM);
        }
        if (startsWithNoCase(target, "https://") && startsWithNoCase(next, "http://")) {
            downgraded = true;
        }
        target = next;
        location = next;
    }
}

HttpInput::HttpInput() : state_(std::make_unique<State>()) {}

HttpInput::~HttpInput()
{
    if (state_->io) {
        av_freep(&state_->io->buffer);
        avio_context_free(&state_->io);
    }
    for (auto& slot : state_->slots) {
        slot.close();
    }
}

std::unique_ptr<HttpInput> HttpInput::open(const std::string& url, const HttpRequestOptions& options,
                                           const AVIOInterruptCB* interrupt, int& error)
{
    std::unique_ptr<HttpInput> input(new HttpInput());
    State& state = *input->state_;
    state.url = url;
    state.location = url;
    state.options = options;
    state.cookies = options.cookies;
    if (interrupt) {
        state.interruptCopy = *interrupt;
        state.interrupt = &state.interruptCopy;
    }
    if (!options.headers.empty() &&
        (options.headers.size() < 2 || options.headers.compare(options.headers.size() - 2, 2, "\r\n") != 0)) {
        av_log(nullptr, AV_LOG_WARNING, "No trailing CRLF found in HTTP header.\n");
    }
    Url parsed;
    if (!parseUrl(url, parsed) || hasLineBreak(url)) {
        error = AVERROR(EINVAL);
        return nullptr;
    }
    int64_t start = 0;
    error = state.connect(state.slot(), 0, start);
    const auto clientError = [&] { return state.httpCode >= 401 && state.httpCode <= 499; };
    if (error < 0 && error != AVERROR(EINVAL) && error != AVERROR(EPERM) && error != AVERROR(EACCES) &&
        error != AVERROR_EXIT && !clientError()) {
        av_log(nullptr, AV_LOG_WARNING, "connect fails in http open\n");
        for (int retry = 0; retry < MaxRetries; ++retry) {
            state.location = url;
            error = state.connect(state.slot(), 0, start);
            if (error >= 0) {
                break;
            }
            av_log(nullptr, AV_LOG_WARNING, "connect fails in retry %d\n", retry);
            if (clientError() || error == AVERROR_EXIT || retry == MaxRetries - 1) {
                break;
            }
            const auto pause = RetryStep * (int64_t{1} << (retry + 1));
            for (auto waited = std::chrono::milliseconds(0); waited < pause; waited += RetryStep) {
                if (interrupted(state.interrupt)) {
                    error = AVERROR_EXIT;
                    break;
                }
                std::this_thread::sleep_for(RetryStep);
            }
            if (error == AVERROR_EXIT) {
                break;
            }
        }
        if (error < 0 && error != AVERROR_EXIT && error != AVERROR(EPERM) && error != AVERROR(EINVAL) &&
            error != AVERROR(EACCES) && error > -256) {
            av_log(nullptr, AV_LOG_ERROR, "error code %d,videourl %s\n", state.httpCode, url.c_str());
            error = AVERROR(EIO);
        }
    }
    if (error < 0) {
        return nullptr;
    }
    state.fileSize = state.slot().fileSize;
    state.position = start;
    return input;
}

int HttpInput::read(uint8_t* buffer, int size)
{
    State& state = *state_;
    Slot& slot = state.slot();
    if (state.gaveUp) {
        return AVERROR(EIO);
    }
    if (!slot.open() && slot.historyFill == 0) {
        return AVERROR_EOF;
    }
    if (state.fileSize >= 0 && state.position >= state.fileSize) {
        return AVERROR_EOF;
    }
    if (state.position < slot.offset) {
        if (state.position < slot.historyStart()) {
            return AVERROR(EIO);
        }
        const int got = slot.fromHistory(state.position, buffer, size);
        state.position += got;
        return got;
    }
    if (!slot.open()) {
        return AVERROR_EOF;
    }
    if (interrupted(state.interrupt)) {
        return AVERROR_EXIT;
    }
    const int got = state.readBody(slot, buffer, size);
    if (got <= 0) {
        return got == 0 ? AVERROR_EOF : got;
    }
    slot.remember(buffer, got);
    slot.offset += got;
    state.position = slot.offset;
    return got;
}

int64_t HttpInput::seek(int64_t offset, int whence)
{
    State& state = *state_;
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE) {
        return state.fileSize;
    }
    int64_t target = offset;
    if (whence == SEEK_CUR) {
        target = state.position + offset;
    } else if (whence == SEEK_END) {
        if (state.fileSize < 0) {
            return AVERROR(ENOSYS);
        }
        target = state.fileSize + offset;
    } else if (whence != SEEK_SET) {
        return AVERROR(EINVAL);
    }
    if (target == state.position) {
        return target;
    }
    if ((!state.seekable && !state.compressed) || target < 0) {
        return AVERROR(ENOSYS);
    }
    for (int index = 0; index < 2; ++index) {
        Slot& slot = state.slots[index];
        if ((slot.open() || slot.historyFill > 0) && slot.offset >= target && slot.historyStart() <= target) {
            state.current = index;
            state.position = target;
            return target;
        }
    }
    if (state.compressed) {
        return state.seekCompressed(target);
    }
    const int spare = state.slots[1 - state.current].open() || state.slots[1 - state.current].historyFill > 0
                          ? 1 - state.current
                          : 1 - state.current;
    Slot& fresh = state.slots[spare];
    fresh.close();
    int64_t start = 0;
    const std::string previousLocation = state.location;
    int error = state.connect(fresh, target, start);
    if (error >= 0 && start == 0 && target > 0) {
        // A server that ignores Range (or one we may not ask for a range) sends the whole file: read on to the
        // wanted byte rather than ask again for a range that never comes.
        error = state.skipForward(fresh, target);
        start = fresh.offset;
    }
    if (error < 0 || start != target) {
        // The reply did not start where asked (a range from elsewhere, or a body that ended first): keep what we
        // had.
        fresh.close();
        state.location = previousLocation;
        return error < 0 ? error : AVERROR(EIO);
    }
    if (fresh.fileSize >= 0) {
        state.fileSize = fresh.fileSize;
    }
    state.current = spare;
    state.position = target;
    return target;
}

AVIOContext* HttpInput::ioContext()
{
    if (state_->io) {
        return state_->io;
    }
    auto* buffer = static_cast<unsigned char*>(av_malloc(IoBufferSize));
    if (!buffer) {
        return nullptr;
    }
    state_->io = avio_alloc_context(
        buffer, IoBufferSize, 0, this,
        [](void* opaque, uint8_t* data, int size) { return static_cast<HttpInput*>(opaque)->read(data, size); },
        nullptr,
        [](void* opaque, int64_t offset, int whence) { return static_cast<HttpInput*>(opaque)->seek(offset, whence); });
    if (!state_->io) {
        av_free(buffer);
        return nullptr;
    }
    state_->io->seekable = state_->seekable ? AVIO_SEEKABLE_NORMAL : 0;
    return state_->io;
}

int64_t HttpInput::fileSize() const
{
    return state_->fileSize;
}

bool HttpInput::seekable() const
{
    return state_->seekable;
}

bool HttpInput::gaveUp() const
{
    return state_->gaveUp;
}

int HttpInput::httpCode() const
{
    return state_->httpCode;
}

std::string HttpInput::location() const
{
    return state_->location;
}

std::string HttpInput::remoteUrl() const
{
    return state_->remoteUrl;
}

const HttpRequestOptions& HttpInput::requestOptions() const
{
    return state_->options;
}

std::string HttpInput::cookies() const
{
    return state_->cookies;
}

std::string HttpInput::icyMetadata() const
{
    return state_->icyMetadata;
}

int HttpInput::requestCount() const
{
    return state_->requests;
}

} // namespace player::input
