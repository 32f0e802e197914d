#pragma once
/// Reads one HTTP(S) resource for the engine: retried opens, redirects, cookies, chunked and compressed bodies, and
/// two connections with a history each so that seeks between two regions do not reconnect every time.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct AVIOContext;
struct AVIOInterruptCB;

namespace player::input {

struct HttpRequestOptions {
    std::string userAgent;
    std::string cookies; // stored Set-Cookie lines, one per line
    std::string headers; // caller's header lines, each ending in CR LF
    bool multipleRequests = false;
    bool icy = false;
    /// A body to post; the request is a POST with its length when set.
    std::optional<std::string> postData;
    std::string contentType;
};

class HttpInput {
public:
    /// Opens `url` at offset 0 with the retries of an open; `error` receives a negative FFmpeg error on failure:
    /// an I/O error, or -256 x n for the service's marked validation reply.
    static std::unique_ptr<HttpInput> open(const std::string& url, const HttpRequestOptions& options,
                                           const AVIOInterruptCB* interrupt, int& error);
    ~HttpInput();
    HttpInput(const HttpInput&) = delete;
    HttpInput& operator=(const HttpInput&) = delete;

    /// Bytes read, or AVERROR_EOF at the end (never 0), or an error.
    int read(uint8_t* buffer, int size);
    /// New offset, the size for AVSEEK_SIZE, or an error; a failed seek keeps the connection that was in use.
    int64_t seek(int64_t offset, int whence);
    /// True once a compressed body stopped decoding, or could not be read on or again up to where a seek asked: no
    /// later read can succeed, and no further request is made for it.
    bool gaveUp() const;

    /// A custom I/O context reading through this input; made on first call, owned here.
    AVIOContext* ioContext();

    int64_t fileSize() const;
    bool seekable() const;
    int httpCode() const;
    /// The current URL after redirects.
    std::string location() const;
    /// The URL followed by "\r\nremote ip:" and the address that served it.
    std::string remoteUrl() const;
    /// The cookies it was opened with and the Set-Cookie lines of its replies, one per line.
    std::string cookies() const;
    /// What it was opened with.
    const HttpRequestOptions& requestOptions() const;
    /// The ICY metadata block last seen, if any.
    std::string icyMetadata() const;
    /// Requests sent so far (for the two-slot history).
    int requestCount() const;

private:
    struct Slot;
    struct State;
    HttpInput();
    std::unique_ptr<State> state_;
};

/// The Cookie header value for a request: stored Set-Cookie lines whose path is a prefix of the request path and
/// whose domain is the host or a parent domain of it (matched at a dot).
std::string cookieHeaderFor(const std::string& setCookieLines, const std::string& host, const std::string& path);

/// A copy of a request or reply head with the values of Cookie, Set-Cookie and authorisation lines masked.
std::string maskSensitiveHeaders(const std::string& head);

} // namespace player::input
