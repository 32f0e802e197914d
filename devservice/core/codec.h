#pragma once
/// Decoding helpers that several services need for the bodies the app sends.

#include <cstddef>
#include <optional>
#include <string>

namespace devservice {

/// The bytes of one complete gzip stream, or none when it does not decode, is cut short, carries trailing bytes
/// or would grow beyond `limit`.
std::optional<std::string> gunzip(const std::string& data, std::size_t limit = 64 * 1024 * 1024);

} // namespace devservice
