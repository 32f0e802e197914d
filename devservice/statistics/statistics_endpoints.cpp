#include "devservice/statistics/statistics_endpoints.h"

#include "devservice/core/codec.h"
#include "devservice/core/reply.h"
#include "devservice/core/service.h"

#include <httplib.h>

namespace devservice {

namespace {

constexpr std::size_t MaxLogSize = 64 * 1024 * 1024;

void ensureTable(Store& store)
{
    (void)store.run(
        "CREATE TABLE IF NOT EXISTS statistics_logs (id INTEGER PRIMARY KEY AUTOINCREMENT, body TEXT NOT NULL)");
}

std::string knownAppKey(Store& store)
{
    return store.setting("statistics.appKey").value_or(DefaultStatisticsAppKey);
}

} // namespace

void addStatisticsEndpoints(Service& service)
{
    Service* owner = &service;
    service.router().add(ServiceGroup::Statistics, "POST", "/app.gif",
                         [owner](const httplib::Request& request, httplib::Response& response) {
                             const auto body = gunzip(request.body, MaxLogSize);
                             if (!body) {
                                 replyError(response, 400, "the log is no gzip stream");
                                 return;
                             }
                             const auto log = nlohmann::json::parse(*body, nullptr, false);
                             if (!log.is_object() || !log.contains("he") || !log["he"].is_object()) {
                                 replyError(response, 400, "the log is no JSON object with a header");
                                 return;
                             }
                             Store& store = owner->store();
                             const auto& header = log["he"];
                             if (!header.contains("k") || !header["k"].is_string() ||
                                 header["k"].get<std::string>() != knownAppKey(store)) {
                                 replyError(response, 403, "unknown app key");
                                 return;
                             }
                             ensureTable(store);
                             (void)store.run("INSERT INTO statistics_logs (body) VALUES (?)", {log.dump()});
                             response.status = 200;
                             response.set_content("GIF89a", "image/gif");
                         });
    service.addControl("statistics", [owner](const httplib::Request&, httplib::Response& response) {
        replyJson(response, nlohmann::json(statisticsLogs(*owner)));
    });
}

std::vector<nlohmann::json> statisticsLogs(Service& service)
{
    ensureTable(service.store());
    std::vector<nlohmann::json> logs;
    auto rows = service.store().run("SELECT body FROM statistics_logs ORDER BY id");
    if (auto* found = std::get_if<std::vector<Row>>(&rows)) {
        for (const Row& row : *found) {
            logs.push_back(nlohmann::json::parse(std::get<std::string>(row.at(0))));
        }
    }
    return logs;
}

} // namespace devservice
