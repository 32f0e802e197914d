#pragma once
/// A loopback HTTP server for the player's tests that keeps every request head exactly as it came and lets each
/// test answer with any bytes, including refusals and broken replies.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace playertest {

struct RawRequest {
    std::string head; // request line and header lines, CR LF included
    std::string path;
    std::string header(const std::string& name) const;
};

class RawHttpServer {
public:
    /// Returns the whole reply; an empty reply closes the connection without answering.
    using Handler = std::function<std::string(const RawRequest&)>;

    explicit RawHttpServer(Handler handler);
    ~RawHttpServer();

    int port() const { return port_; }
    std::string url(const std::string& path) const;
    std::vector<RawRequest> requests() const;
    int requestCount() const;

    /// Replies stop after this many bytes until release() (a stalled server).
    void stallAfter(size_t bytes);
    void release();

    /// A 200 or 206 reply for a byte range of `body` as the request's Range header asks.
    static std::string rangeReply(const RawRequest& request, const std::string& body,
                                  const std::string& extraHeaders = {});

private:
    void serve();

    Handler handler_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic_bool stopping_{false};
    mutable std::mutex mutex_;
    std::vector<RawRequest> requests_;
    std::condition_variable released_;
    size_t stallAt_ = SIZE_MAX;
    bool healed_ = false;
    std::vector<std::thread> workers_;
    std::thread acceptor_;
};

} // namespace playertest
