#pragma once
/// Helpers that endpoints answer with: JSON, errors and byte bodies that honour Range.

#include <nlohmann/json_fwd.hpp>

#include <string>

namespace httplib {
struct Request;
struct Response;
} // namespace httplib

namespace devservice {

void replyJson(httplib::Response& response, const nlohmann::json& body, int status = 200);
/// {"error": message} with the status.
void replyError(httplib::Response& response, int status, const std::string& message);
/// The bytes with `contentType`; a single "bytes=a-b" Range is answered 206 with Content-Range,
/// an unsatisfiable one 416.
void replyBytes(const httplib::Request& request, httplib::Response& response, std::string bytes,
                const std::string& contentType);

/// Where the request was sent, as the start of a link back to this service: "https://" for the TLS port, else
/// "http://", then the request's Host (127.0.0.1 when it names none).
std::string originOf(const httplib::Request& request);

} // namespace devservice
