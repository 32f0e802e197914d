#pragma once
/// The feedback service under "/feedback/": client registration, threads and messages in AES-encrypted JSON,
/// the plain new-reply check, the FAQ pages with their command links, and uploaded pictures.

#include <cstdint>
#include <string>

namespace devservice {

class Service;

inline constexpr const char* FeedbackRoot = "/feedback/";
/// The cipher's key and IV texts; the service settings "feedback.aesKey" and "feedback.aesIv" override them.
inline constexpr const char* DefaultFeedbackKey = "c2e04d7f81b6a39e";
inline constexpr const char* DefaultFeedbackIv = "9081726354908172";

void installFeedbackEndpoints(Service& service);

/// Adds a staff reply to a thread, as the support team would; false for an unknown thread.
/// Also offered as POST /feedback/staffreply with the form fields "id" and "content".
bool postFeedbackStaffReply(Service& service, std::int64_t thread, const std::string& content);

/// AES-128-CBC with zero padding, then standard Base64: how the service's replies travel.
std::string encryptFeedbackReply(const std::string& json, const std::string& key, const std::string& iv);
/// The reverse; empty when the text does not decrypt.
std::string decryptFeedbackRequest(const std::string& base64, const std::string& key, const std::string& iv);

} // namespace devservice
