#include "raw_http_server.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace playertest {

std::string RawRequest::header(const std::string& name) const
{
    std::string lowerName = name;
    std::transform(lowerName.begin(), lowerName.end(), lowerName.begin(), ::tolower);
    size_t start = head.find("\r\n") + 2;
    while (start < head.size()) {
        const size_t end = head.find("\r\n", start);
        if (end == std::string::npos || end == start) {
            break;
        }
        std::string line = head.substr(start, end - start);
        const size_t colon = line.find(':');
        std::string key = line.substr(0, colon);
        std::transform(key.begin(), key.end(), key.begin(), ::tolower);
        if (colon != std::string::npos && key == lowerName) {
            return line.substr(line.find_first_not_of(' ', colon + 1));
        }
        start = end + 2;
    }
    return {};
}

RawHttpServer::RawHttpServer(Handler handler) : handler_(std::move(handler))
{
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 16);
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { serve(); });
}

void RawHttpServer::stallAfter(size_t bytes)
{
    std::lock_guard lock(mutex_);
    stallAt_ = bytes;
    healed_ = false;
}

void RawHttpServer::release()
{
    std::lock_guard lock(mutex_);
    healed_ = true;
    released_.notify_all();
}

RawHttpServer::~RawHttpServer()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        released_.notify_all();
    }
    shutdown(listener_, SHUT_RDWR);
    close(listener_);
    acceptor_.join();
    for (auto& worker : workers_) {
        worker.join();
    }
}

std::string RawHttpServer::url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<RawRequest> RawHttpServer::requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

int RawHttpServer::requestCount() const
{
    std::lock_guard lock(mutex_);
    return static_cast<int>(requests_.size());
}

void RawHttpServer::serve()
{
    while (!stopping_) {
        pollfd waiting{listener_, POLLIN, 0};
        if (poll(&waiting, 1, 100) <= 0) {
            continue;
        }
        const int client = accept(listener_, nullptr, nullptr);
        if (client < 0) {
            continue;
        }
        workers_.emplace_back([this, client] {
            std::string head;
            char buffer[4096];
            while (head.find("\r\n\r\n") == std::string::npos) {
                const ssize_t got = recv(client, buffer, sizeof buffer, 0);
                if (got <= 0) {
                    close(client);
                    return;
                }
                head.append(buffer, static_cast<size_t>(got));
            }
            RawRequest request;
            request.head = head.substr(0, head.find("\r\n\r\n") + 4);
            const size_t space = request.head.find(' ');
            request.path = request.head.substr(space + 1, request.head.find(' ', space + 1) - space - 1);
            {
                std::lock_guard lock(mutex_);
                requests_.push_back(request);
            }
            const std::string reply = handler_(request);
            size_t sent = 0;
            while (sent < reply.size() && !stopping_) {
                size_t chunk = reply.size() - sent;
                {
                    std::unique_lock lock(mutex_);
                    if (!healed_ && sent >= stallAt_) {
                        released_.wait(lock, [&] { return healed_ || stopping_; });
                        continue;
                    }
                    if (!healed_ && stallAt_ != SIZE_MAX) {
                        chunk = std::min(chunk, stallAt_ - sent);
                    }
                }
                const ssize_t done = send(client, reply.data() + sent, chunk, MSG_NOSIGNAL);
                if (done <= 0) {
                    break;
                }
                sent += static_cast<size_t>(done);
            }
            shutdown(client, SHUT_WR);
            close(client);
        });
    }
}

std::string RawHttpServer::rangeReply(const RawRequest& request, const std::string& body,
                                      const std::string& extraHeaders)
{
    const std::string range = request.header("Range");
    size_t from = 0;
    if (range.rfind("bytes=", 0) == 0) {
        from = std::stoull(range.substr(6));
    }
    if (from > body.size()) {
        return "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Length: 0\r\n\r\n";
    }
    const std::string part = body.substr(from);
    std::string reply = range.empty() ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 206 Partial Content\r\n";
    reply +=
        "Content-Type: video/mp4\r\nAccept-Ranges: bytes\r\nContent-Length: " + std::to_string(part.size()) + "\r\n";
    if (!range.empty()) {
        reply += "Content-Range: bytes " + std::to_string(from) + "-" + std::to_string(body.size() - 1) + "/" +
                 std::to_string(body.size()) + "\r\n";
    }
    reply += extraHeaders + "\r\n" + part;
    return reply;
}

} // namespace playertest
