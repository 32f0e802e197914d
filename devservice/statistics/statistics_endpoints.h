#pragma once
/// The statistics service: "/app.gif" takes a gzip-compressed JSON log, checks its header's app key and keeps it;
/// the control "statistics" lists the logs kept.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace devservice {

class Service;

/// The app key the service knows, unless the store's setting "statistics.appKey" names another.
inline constexpr const char* DefaultStatisticsAppKey = "7fb02a18c4";

void addStatisticsEndpoints(Service& service);

/// The logs accepted so far, decoded, oldest first.
std::vector<nlohmann::json> statisticsLogs(Service& service);

} // namespace devservice
