#pragma once
/// The social open API under /social/: activation, the authorisation page with its two redirects, token
/// conversion, user info, shares whose "sign" is checked, link conversion, share statistics, the map call
/// and a page behind each short link.

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace devservice {

class Service;

/// The API key the service knows, unless the store's setting "social.apiKey" names another.
inline constexpr const char* DefaultSocialApiKey = "R7xK2mQ9vB4nC8tD3wF6hJ1L";
/// Error code of a declined authorisation.
inline constexpr int SocialDeclined = 150;

void addSocialEndpoints(Service& service);

/// What the service recorded, oldest first: {"kind": "share"|"statistics"|"activate"|"token", ...fields}.
std::vector<nlohmann::json> socialRecords(Service& service);

} // namespace devservice
