#pragma once
/// The player's services: HLS playlists with the private duration tag (on demand, master, encrypted with a
/// discontinuity, and a live one that grows) made from clips encoded on first use and kept in the data folder; the
/// player's statistics endpoint, which checks and keeps the batches it gets; and the page-URL resolver.

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace devservice {

class Service;

/// The developer key the statistics endpoint takes, unless the store's setting "player.developerKey" names another.
inline constexpr const char* DefaultPlayerDeveloperKey = "6d1f0c83a5e2b947";
/// Segments of every playlist, and the seconds of each.
inline constexpr int PlayerSegmentCount = 4;
inline constexpr double PlayerSegmentSeconds = 2.0;

void addPlayerEndpoints(Service& service);

/// The statistics batches accepted so far, decoded, oldest first: {"uuid": …, "document": …}.
std::vector<nlohmann::json> playerStatistics(Service& service);

/// The AES-128 key of the encrypted playlist (16 bytes), made once and kept in the data folder.
std::string playerHlsKey(Service& service);

} // namespace devservice
