#pragma once
/// Coding helpers that several services need: decoding the bodies the app sends, escaping the pages they serve.

#include <cstddef>
#include <optional>
#include <string>

namespace devservice {

/// The bytes of one complete gzip stream, or none when it does not decode, is cut short, carries trailing bytes
/// or would grow beyond `limit`.
std::optional<std::string> gunzip(const std::string& data, std::size_t limit = 64 * 1024 * 1024);

/// `data` as one gzip stream.
std::string gzip(const std::string& data);

/// The text with &, <, > and " written as entities, for values put into the pages the services serve.
std::string escapeHtml(const std::string& text);

} // namespace devservice
