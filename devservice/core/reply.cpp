#include "devservice/core/reply.h"

#include "devservice/core/codec.h"
#include "devservice/core/fault_scope.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <optional>

namespace devservice {

namespace {

struct ByteRange {
    std::size_t first = 0;
    std::size_t last = 0; // inclusive
};

std::optional<std::size_t> number(std::string_view text)
{
    std::size_t value = 0;
    const auto* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

/// Parses one "bytes=a-b", "bytes=a-" or "bytes=-n"; nullopt when unsatisfiable or malformed.
std::optional<ByteRange> parseRange(std::string_view header, std::size_t size)
{
    constexpr std::string_view prefix = "bytes=";
    if (header.substr(0, prefix.size()) != prefix || size == 0) {
        return std::nullopt;
    }
    header.remove_prefix(prefix.size());
    const auto dash = header.find('-');
    if (dash == std::string_view::npos || header.find(',') != std::string_view::npos) {
        return std::nullopt;
    }
    const auto from = header.substr(0, dash);
    const auto to = header.substr(dash + 1);
    if (from.empty()) {
        const auto suffix = number(to);
        if (!suffix || *suffix == 0) {
            return std::nullopt;
        }
        return ByteRange{size - std::min(*suffix, size), size - 1};
    }
    const auto first = number(from);
    if (!first || *first >= size) {
        return std::nullopt;
    }
    std::size_t last = size - 1;
    if (!to.empty()) {
        const auto asked = number(to);
        if (!asked || *asked < *first) {
            return std::nullopt;
        }
        last = std::min(*asked, size - 1);
    }
    return ByteRange{*first, last};
}

} // namespace

void replyJson(httplib::Response& response, const nlohmann::json& body, int status)
{
    response.status = status;
    response.set_content(body.dump(), "application/json; charset=utf-8");
}

void replyError(httplib::Response& response, int status, const std::string& message)
{
    replyJson(response, {{"error", message}}, status);
}

void replyBytes(const httplib::Request& request, httplib::Response& response, std::string bytes,
                const std::string& contentType)
{
    response.set_header("Accept-Ranges", "bytes");
    const auto* fault = currentFault();
    if (fault && fault->gzip) {
        // As a server that keeps the file compressed: the stored bytes are the encoded ones.
        bytes = gzip(bytes);
        if (fault->gzipDamagedAt && *fault->gzipDamagedAt < bytes.size()) {
            // Bytes that no deflate block starts with: the stream stops decoding there.
            std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(*fault->gzipDamagedAt), bytes.end(), '\xff');
        }
        response.set_header("Content-Encoding", "gzip");
    }
    if (!request.has_header("Range") || (fault && fault->ignoreRange)) {
        response.status = 200;
        response.set_content(std::move(bytes), contentType);
        return;
    }
    auto range = parseRange(request.get_header_value("Range"), bytes.size());
    if (range && fault && fault->rangeFrom) {
        range->first = std::min(*fault->rangeFrom, range->last);
    }
    if (!range) {
        response.status = 416;
        response.set_header("Content-Range", "bytes */" + std::to_string(bytes.size()));
        return;
    }
    response.status = 206;
    response.set_header("Content-Range", "bytes " + std::to_string(range->first) + "-" + std::to_string(range->last) +
                                             "/" + std::to_string(bytes.size()));
    response.set_content(bytes.substr(range->first, range->last - range->first + 1), contentType);
}

std::string originOf(const httplib::Request& request)
{
    const std::string host = request.get_header_value("Host");
    return std::string(request.ssl ? "https://" : "http://") + (host.empty() ? std::string("127.0.0.1") : host);
}

} // namespace devservice
