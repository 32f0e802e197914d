#include "loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <ctime>
#include <string_view>
#include <system_error>

namespace bench {

namespace {

/// The most a read takes from the socket: enough that a body of megabytes costs few calls, and little enough that the
/// handler takes each piece while it is still in the nearest caches.
constexpr std::size_t ReadSize = 64 * 1024;
constexpr std::size_t MaxHead = 64 * 1024;
constexpr std::size_t MaxWholeBody = 16 * 1024 * 1024;
constexpr std::size_t NoLength = static_cast<std::size_t>(-1);
constexpr std::size_t MaxLingeringBytes = 64 * 1024 * 1024;

std::int64_t threadCpuNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

const char* reasonOf(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 411:
        return "Length Required";
    case 413:
        return "Content Too Large";
    case 431:
        return "Request Header Fields Too Large";
    default:
        return "Status";
    }
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool containsIgnoringCase(std::string_view text, std::string_view word)
{
    for (std::size_t at = 0; at + word.size() <= text.size(); ++at) {
        if (equalsIgnoringCase(text.substr(at, word.size()), word)) {
            return true;
        }
    }
    return false;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

/// "%XX" escapes decoded, and "+" as a space where `plusIsSpace`; a "%" that escapes nothing stays as it is.
std::string decodeEscapes(std::string_view text, bool plusIsSpace)
{
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 && hexDigit(text[i + 2]) >= 0) {
            decoded.push_back(static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2])));
            i += 2;
        } else {
            decoded.push_back(plusIsSpace && text[i] == '+' ? ' ' : text[i]);
        }
    }
    return decoded;
}

bool sendAll(int socket, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t sent = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

} // namespace

bool HeaderNameLess::operator()(const std::string& a, const std::string& b) const
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
}

std::string HttpRequest::header(const std::string& name) const
{
    const auto found = headers.find(name);
    return found == headers.end() ? std::string() : found->second;
}

std::string HttpRequest::param(const std::string& name) const
{
    const auto found = query.find(name);
    return found == query.end() ? std::string() : found->second;
}

void HttpReply::setContent(std::string content, std::string type)
{
    body = std::move(content);
    contentType = std::move(type);
}

void HttpReply::setHeader(std::string name, std::string value)
{
    headers.emplace_back(std::move(name), std::move(value));
}

std::map<std::string, std::string> parseQueryText(const std::string& text)
{
    std::map<std::string, std::string> fields;
    std::string_view rest(text);
    while (!rest.empty()) {
        const std::size_t end = std::min(rest.find('&'), rest.size());
        const std::string_view pair = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        if (pair.empty()) {
            continue;
        }
        const std::size_t equals = std::min(pair.find('='), pair.size());
        fields.emplace(decodeEscapes(pair.substr(0, equals), true),
                       decodeEscapes(pair.substr(std::min(equals + 1, pair.size())), true));
    }
    return fields;
}

/// One client's connection: its requests one after another, until it closes it or a request cannot be answered
/// on it.
class LoopbackServer::Connection {
public:
    Connection(LoopbackServer& server, int socket, std::string remote)
        : server_(server), socket_(socket), remote_(std::move(remote)), chunk_(ReadSize)
    {}

    void serve()
    {
        for (bool open = true; open;) {
            // Waiting for a request costs no CPU, so all that the thread spends from here is the request's.
            cpuMark_ = threadCpuNanoseconds();
            open = serveOne();
            chargeCpu();
        }
    }

private:
    /// False when the connection ends.
    bool serveOne()
    {
        std::size_t headEnd = std::string::npos;
        while ((headEnd = pending_.find("\r\n\r\n")) == std::string::npos && pending_.size() <= MaxHead) {
            if (!fill()) {
                return false;
            }
        }
        clientWaitsSince();
        if (headEnd == std::string::npos || headEnd > MaxHead) {
            return reply(refusal(431, "the request head is too long"), false);
        }
        HttpRequest request;
        request.remoteAddress = remote_;
        const std::string head = pending_.substr(0, headEnd);
        pending_.erase(0, headEnd + 4);
        bool keepAlive = true;
        std::size_t length = 0;
        if (const char* fault = parseHead(head, request, keepAlive, length)) {
            return reply(refusal(400, fault), false);
        }
        if (!request.header("Transfer-Encoding").empty()) {
            return reply(refusal(411, "a body must come with its length"), false);
        }
        headOnly_ = request.method == "HEAD";
        const Route* route = server_.routeOf(request.method, request.path);
        const bool streamed = route && route->streaming;
        if (!streamed && length > MaxWholeBody) {
            return reply(refusal(413, "the body is too large"), false);
        }
        // Asked to, the client sends the body once it knows the request will be read.
        if (length > 0 && equalsIgnoringCase(request.header("Expect"), "100-continue")) {
            chargeClientWait();
            if (!sendAll(socket_, "HTTP/1.1 100 Continue\r\n\r\n")) {
                return false;
            }
        }
        HttpReply answer;
        if (streamed) {
            std::size_t left = length;
            route->streaming(request, answer, [&](const auto& receive) { return stream(left, receive); });
            if (left > 0) {
                clientWaitsSince(); // it is still sending the body the handler left
            }
            // A body the handler did not read to its end leaves the connection at no request's start.
            return reply(answer, keepAlive && left == 0);
        }
        while (pending_.size() < length) {
            if (!fill()) {
                return false;
            }
            clientWaitsSince();
        }
        request.body = pending_.substr(0, length);
        pending_.erase(0, length);
        if (route) {
            route->whole(request, answer);
        } else if (server_.otherwise_) {
            server_.otherwise_(request, answer);
        } else {
            answer = refusal(404, "not found");
        }
        return reply(answer, keepAlive);
    }

    /// The request line and header lines; the fault when they are not those of an HTTP/1.x request.
    static const char* parseHead(const std::string& head, HttpRequest& request, bool& keepAlive, std::size_t& length)
    {
        std::string_view rest(head);
        const std::size_t lineEnd = std::min(rest.find("\r\n"), rest.size());
        const std::string_view line = rest.substr(0, lineEnd);
        rest.remove_prefix(std::min(lineEnd + 2, rest.size()));
        const std::size_t firstSpace = line.find(' ');
        const std::size_t lastSpace = line.rfind(' ');
        if (firstSpace == std::string_view::npos || lastSpace == firstSpace) {
            return "the request line is malformed";
        }
        request.method = std::string(line.substr(0, firstSpace));
        const std::string_view target = line.substr(firstSpace + 1, lastSpace - firstSpace - 1);
        const std::string_view version = line.substr(lastSpace + 1);
        if (version != "HTTP/1.1" && version != "HTTP/1.0") {
            return "the request is not HTTP/1.x";
        }
        const std::size_t question = std::min(target.find('?'), target.size());
        request.path = decodeEscapes(target.substr(0, question), false);
        if (question < target.size()) {
            request.query = parseQueryText(std::string(target.substr(question + 1)));
        }
        while (!rest.empty()) {
            const std::size_t end = std::min(rest.find("\r\n"), rest.size());
            const std::string_view field = rest.substr(0, end);
            rest.remove_prefix(std::min(end + 2, rest.size()));
            const std::size_t colon = field.find(':');
            if (colon == std::string_view::npos || colon == 0 ||
                field.substr(0, colon).find_first_of(" \t") != std::string_view::npos) {
                return "a header line is malformed";
            }
            const std::string name(field.substr(0, colon));
            const std::string value(trimmed(field.substr(colon + 1)));
            const auto [known, added] = request.headers.emplace(name, value);
            if (!added && equalsIgnoringCase(name, "Content-Length") && known->second != value) {
                return "the Content-Length is given twice";
            }
        }
        const std::string connection = request.header("Connection");
        keepAlive = version == "HTTP/1.1" ? !containsIgnoringCase(connection, "close")
                                          : containsIgnoringCase(connection, "keep-alive");
        length = 0;
        if (const std::string declared = request.header("Content-Length"); !declared.empty()) {
            const auto [end, failed] = std::from_chars(declared.data(), declared.data() + declared.size(), length);
            if (failed != std::errc() || end != declared.data() + declared.size() || length == NoLength) {
                return "the Content-Length is not a number";
            }
        }
        return nullptr;
    }

    /// The body's bytes to `receive` as they come: what came with the head first, then straight from the socket.
    bool stream(std::size_t& left, const std::function<bool(const char*, std::size_t)>& receive)
    {
        allCame_ = false;
        if (left > 0 && !pending_.empty()) {
            const std::size_t taken = std::min(left, pending_.size());
            std::string first = std::move(pending_);
            pending_ = first.substr(taken);
            first.resize(taken);
            left -= taken;
            noteWhetherAllHasCome(left);
            if (!receive(first.data(), first.size())) {
                return false;
            }
        }
        while (left > 0) {
            const ssize_t read = ::recv(socket_, chunk_.data(), std::min(left, chunk_.size()), MSG_WAITALL);
            if (read < 0 && errno == EINTR) {
                continue;
            }
            if (read <= 0) {
                return false;
            }
            left -= static_cast<std::size_t>(read);
            noteWhetherAllHasCome(left);
            if (!receive(chunk_.data(), static_cast<std::size_t>(read))) {
                return false;
            }
        }
        return true;
    }

    bool fill()
    {
        for (;;) {
            const ssize_t read = ::recv(socket_, chunk_.data(), chunk_.size(), 0);
            if (read < 0 && errno == EINTR) {
                continue;
            }
            if (read <= 0) {
                return false;
            }
            pending_.append(chunk_.data(), static_cast<std::size_t>(read));
            return true;
        }
    }

    static HttpReply refusal(int status, const char* why)
    {
        HttpReply answer;
        answer.status = status;
        answer.setContent(why, "text/plain");
        return answer;
    }

    /// Writes the reply; whether the connection stays open for another request.
    bool reply(const HttpReply& answer, bool keepAlive)
    {
        std::string bytes = "HTTP/1.1 " + std::to_string(answer.status) + " " + reasonOf(answer.status) + "\r\n";
        for (const auto& [name, value] : answer.headers) {
            bytes += name + ": " + value + "\r\n";
        }
        if (!answer.contentType.empty()) {
            bytes += "Content-Type: " + answer.contentType + "\r\n";
        }
        bytes += "Content-Length: " + std::to_string(answer.body.size()) + "\r\n";
        if (!keepAlive) {
            bytes += "Connection: close\r\n";
        }
        bytes += "\r\n";
        if (!headOnly_) {
            bytes += answer.body;
        }
        // Counted before the client can have the reply, and so count its round as over.
        chargeCpu();
        chargeClientWait();
        return sendAll(socket_, bytes) && keepAlive;
    }

    void chargeCpu()
    {
        const std::int64_t now = threadCpuNanoseconds();
        server_.busyNanoseconds_ += now - cpuMark_;
        cpuMark_ = now;
    }

    /// The client has sent all it will until it hears from the server.
    void clientWaitsSince() { waitMark_ = std::chrono::steady_clock::now(); }

    /// Once the socket holds the rest of a streamed body, the client has sent it all and waits, while the handler
    /// still works through it.
    void noteWhetherAllHasCome(std::size_t left)
    {
        if (allCame_) {
            return;
        }
        int queued = 0;
        if (left == 0 || (::ioctl(socket_, FIONREAD, &queued) == 0 && static_cast<std::size_t>(queued) >= left)) {
            clientWaitsSince();
            allCame_ = true;
        }
    }

    /// Counts the client's wait up to now; it waits again only from its next request, or the rest of its body.
    void chargeClientWait()
    {
        const auto now = std::chrono::steady_clock::now();
        server_.waitedNanoseconds_ += std::chrono::duration_cast<std::chrono::nanoseconds>(now - waitMark_).count();
        waitMark_ = now;
    }

    LoopbackServer& server_;
    const int socket_;
    const std::string remote_;
    std::string pending_; // bytes read and not yet taken
    std::vector<char> chunk_;
    bool headOnly_ = false;
    std::int64_t cpuMark_ = 0;
    std::chrono::steady_clock::time_point waitMark_;
    bool allCame_ = false; // the rest of the body being streamed is in the socket
};

LoopbackServer::~LoopbackServer()
{
    stopping_ = true;
    if (listener_ >= 0) {
        ::shutdown(listener_, SHUT_RDWR);
    }
    if (acceptor_.joinable()) {
        acceptor_.join();
    }
    {
        std::lock_guard lock(mutex_);
        for (const int socket : sockets_) {
            if (socket >= 0) {
                ::shutdown(socket, SHUT_RDWR);
            }
        }
    }
    for (std::thread& worker : workers_) {
        worker.join();
    }
    if (listener_ >= 0) {
        ::close(listener_);
    }
}

void LoopbackServer::handle(const std::string& method, const std::string& path, Handler handler)
{
    routes_[{method, path}] = Route{std::move(handler), {}};
}

void LoopbackServer::handleStreaming(const std::string& method, const std::string& path, StreamingHandler handler)
{
    routes_[{method, path}] = Route{{}, std::move(handler)};
}

void LoopbackServer::otherwise(Handler handler)
{
    otherwise_ = std::move(handler);
}

const LoopbackServer::Route* LoopbackServer::routeOf(const std::string& method, const std::string& path) const
{
    const auto found = routes_.find({method, path});
    return found == routes_.end() ? nullptr : &found->second;
}

std::string LoopbackServer::start()
{
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) {
        return std::string("the peer cannot make a socket: ") + std::strerror(errno);
    }
    const int on = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, SOMAXCONN) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        return std::string("the peer cannot listen on 127.0.0.1: ") + std::strerror(errno);
    }
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { accept(); });
    return {};
}

void LoopbackServer::accept()
{
    while (!stopping_) {
        sockaddr_in address{};
        socklen_t size = sizeof address;
        const int socket = ::accept4(listener_, reinterpret_cast<sockaddr*>(&address), &size, SOCK_CLOEXEC);
        if (socket < 0) {
            if (stopping_) {
                return;
            }
            // Out of descriptors or memory for a moment: the clients wait in the backlog meanwhile.
            if (errno != EINTR && errno != ECONNABORTED) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            continue;
        }
        const int on = 1;
        ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        char remote[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &address.sin_addr, remote, sizeof remote);
        std::lock_guard lock(mutex_);
        if (stopping_) {
            ::close(socket);
            return;
        }
        const std::size_t slot = sockets_.size();
        sockets_.push_back(socket);
        try {
            workers_.emplace_back([this, socket, slot, remoteAddress = std::string(remote)] {
                Connection(*this, socket, remoteAddress).serve();
                closeLingering(socket);
                std::lock_guard closing(mutex_);
                ::close(socket);
                sockets_[slot] = -1;
            });
        } catch (const std::system_error&) {
            ::close(socket);
            sockets_[slot] = -1;
        }
    }
}

void LoopbackServer::closeLingering(int socket)
{
    // A reply sent before its request's body was read must not be lost to a reset: the rest of the body is read
    // and dropped, for a little while, before the socket is closed.
    ::shutdown(socket, SHUT_WR);
    const timeval patience{1, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    char dropped[64 * 1024];
    std::size_t total = 0;
    for (ssize_t read; total < MaxLingeringBytes && (read = ::recv(socket, dropped, sizeof dropped, 0)) > 0;) {
        total += static_cast<std::size_t>(read);
    }
}

double LoopbackServer::busySeconds() const
{
    return static_cast<double>(busyNanoseconds_.load()) / 1e9;
}

double LoopbackServer::waitedSeconds() const
{
    return static_cast<double>(waitedNanoseconds_.load()) / 1e9;
}

} // namespace bench
