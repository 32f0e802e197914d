#pragma once
/// A small HTTP/1.1 server on 127.0.0.1 for the benchmark's peer. It reads a body with large reads, straight from the
/// socket into the handler that streams it, so that taking 100 MB costs the peer little more than the kernel's copy;
/// and it counts the CPU time its threads spend on requests, which is the peer's own cost of a figure.
///
/// It speaks what the app's client and bare libcurl send: requests with a Content-Length body or none, "Expect:
/// 100-continue", and connections kept for as many requests as the client sends on them. A chunked body is refused
/// with 411.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace bench {

/// Orders header names as HTTP compares them, whatever their case.
struct HeaderNameLess {
    bool operator()(const std::string& a, const std::string& b) const;
};

struct HttpRequest {
    std::string method;
    std::string path;                         // without the query, its escapes decoded
    std::map<std::string, std::string> query; // a name given twice keeps its first value
    std::map<std::string, std::string, HeaderNameLess> headers;
    std::string body; // empty for a request whose body is streamed
    std::string remoteAddress;

    std::string header(const std::string& name) const;
    std::string param(const std::string& name) const;
};

struct HttpReply {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string contentType;
    std::string body;

    void setContent(std::string content, std::string type);
    void setHeader(std::string name, std::string value);
};

/// Hands a streamed body to `receive` piece by piece as it comes; false when the body was cut short or `receive`
/// returned false.
using BodyReader = std::function<bool(const std::function<bool(const char*, std::size_t)>& receive)>;

/// The query text's fields, "a=1&b=x%20y", decoded; a name given twice keeps its first value.
std::map<std::string, std::string> parseQueryText(const std::string& text);

class LoopbackServer {
public:
    using Handler = std::function<void(const HttpRequest&, HttpReply&)>;
    using StreamingHandler = std::function<void(const HttpRequest&, HttpReply&, const BodyReader&)>;

    LoopbackServer() = default;
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    /// Routes are set before start(). A request's body is read whole before `handler` runs.
    void handle(const std::string& method, const std::string& path, Handler handler);
    /// `handler` reads the body itself, as it comes.
    void handleStreaming(const std::string& method, const std::string& path, StreamingHandler handler);
    /// Answers what no route serves; without it such a request gets 404.
    void otherwise(Handler handler);

    /// Listens on 127.0.0.1 at a port of the system's choice; an empty text means success.
    std::string start();
    int port() const { return port_; }

    /// CPU seconds the server's threads have spent on requests: reading, answering and writing them back.
    double busySeconds() const;
    /// Seconds its clients have waited for it: from the moment a request's last byte is in the socket (or its
    /// head, when the client waits for leave to send the body) until the reply (or that leave) went out. A client
    /// that sends a body faster than the server reads it, and fills the socket's buffers, waits too; that is not
    /// counted here.
    double waitedSeconds() const;

private:
    struct Route {
        Handler whole;
        StreamingHandler streaming;
    };
    class Connection;

    void accept();
    static void closeLingering(int socket);
    const Route* routeOf(const std::string& method, const std::string& path) const;

    std::map<std::pair<std::string, std::string>, Route> routes_;
    Handler otherwise_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic_bool stopping_{false};
    std::atomic<std::int64_t> busyNanoseconds_{0};
    std::atomic<std::int64_t> waitedNanoseconds_{0};
    std::thread acceptor_;
    std::mutex mutex_; // guards the connections' sockets and threads
    std::vector<int> sockets_;
    std::vector<std::thread> workers_;
};

} // namespace bench
