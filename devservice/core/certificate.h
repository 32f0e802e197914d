#pragma once
/// The HTTPS port's self-signed certificate for 127.0.0.1 and localhost, made once and kept in the data folder.

#include <filesystem>
#include <string>

namespace devservice {

/// Makes `certificate` and `key` (owner-only) unless both exist; an empty text means success.
std::string ensureCertificate(const std::filesystem::path& certificate, const std::filesystem::path& key);

} // namespace devservice
