#include "devservice/push/push_endpoints.h"

#include "devservice/core/codec.h"
#include "devservice/core/reply.h"
#include "devservice/core/service.h"

#include <httplib.h>
#include <openssl/evp.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>

namespace devservice {

namespace {

constexpr std::uint64_t ChannelIdBase = 3600000000000000000ULL;
constexpr std::int64_t PushAppId = 1726354;
std::atomic<std::int64_t> nextRequestId{1000001};

// Error codes of the channel API.
constexpr int ParamError = 30601;
constexpr int AuthenticationFailed = 30602;
constexpr int MethodNotAllowed = 30603;
constexpr int BindNotFound = 30608;
constexpr int StatsDecodeFailed = 40001;
constexpr std::chrono::milliseconds PollSlice{50}; // a waiting poll looks this often whether the service stops
constexpr std::size_t PushAnswerBytes = 16 << 20;  // the messages of one answer, far below what a client takes

/// The messages sent to each bound device and not fetched yet, by channel id. Only the newest poll of a device
/// takes them: an older one, whose client has moved on, ends with none. One answer holds at most
/// `PushAnswerBytes` of them, and one message at least.
class Mailbox {
public:
    void put(const std::string& channel, const nlohmann::json& payload)
    {
        const std::size_t bytes = payload.dump().size();
        std::lock_guard lock(mutex_);
        queued_[channel].push_back({payload, bytes});
        changed_.notify_all();
    }

    /// Waits until messages are there, the time is up, a newer poll came or `running` says no; what it took.
    nlohmann::json take(const std::string& channel, const std::function<bool()>& running)
    {
        std::unique_lock lock(mutex_);
        const std::uint64_t poll = ++latestPoll_[channel];
        const auto until = std::chrono::steady_clock::now() + PushPollWait;
        nlohmann::json messages = nlohmann::json::array();
        while (latestPoll_[channel] == poll && running()) {
            auto& queue = queued_[channel];
            if (!queue.empty()) {
                // An answer no client would take loses what it holds: the rest waits for the next poll.
                std::size_t bytes = 0;
                while (!queue.empty() && (messages.empty() || bytes + queue.front().bytes <= PushAnswerBytes)) {
                    bytes += queue.front().bytes;
                    messages.push_back(std::move(queue.front().payload));
                    queue.pop_front();
                }
                break;
            }
            const auto now = std::chrono::steady_clock::now();
            if (now >= until) {
                break;
            }
            changed_.wait_for(lock, std::min<std::chrono::steady_clock::duration>(PollSlice, until - now));
        }
        return messages;
    }

    /// The device left its channel: what waited for it is dropped, and its poll ends.
    void forget(const std::string& channel)
    {
        std::lock_guard lock(mutex_);
        queued_.erase(channel);
        ++latestPoll_[channel];
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    struct Message {
        nlohmann::json payload;
        std::size_t bytes = 0; // as JSON
    };

    std::map<std::string, std::deque<Message>> queued_;
    std::map<std::string, std::uint64_t> latestPoll_;
};

std::mutex mailboxesMutex;
std::map<const Service*, std::shared_ptr<Mailbox>> mailboxes;

/// The mailbox of a service, made afresh when its endpoints are installed.
std::shared_ptr<Mailbox> mailboxOf(const Service& service, bool fresh = false)
{
    std::lock_guard lock(mailboxesMutex);
    auto& mailbox = mailboxes[&service];
    if (!mailbox || fresh) {
        mailbox = std::make_shared<Mailbox>();
    }
    return mailbox;
}

void ensureTables(Store& store)
{
    (void)store.run("CREATE TABLE IF NOT EXISTS push_bindings (device_id TEXT PRIMARY KEY, channel_id TEXT NOT NULL, "
                    "user_id TEXT NOT NULL, device_token TEXT NOT NULL, bind_name TEXT NOT NULL, "
                    "is_product INTEGER NOT NULL, tags TEXT NOT NULL DEFAULT '[]')");
    (void)store.run("CREATE TABLE IF NOT EXISTS push_credentials (kind TEXT NOT NULL, value TEXT NOT NULL, "
                    "appid TEXT NOT NULL, PRIMARY KEY (kind, value))");
    (void)store.run("CREATE TABLE IF NOT EXISTS push_logs (id INTEGER PRIMARY KEY AUTOINCREMENT, body TEXT NOT NULL)");
}

std::string setting(Store& store, const std::string& key, const char* fallback)
{
    return store.setting(key).value_or(fallback);
}

void replyChannelError(httplib::Response& response, int status, std::int64_t requestId, int code,
                       const std::string& message)
{
    replyJson(response, {{"request_id", requestId}, {"error_code", code}, {"error_msg", message}}, status);
}

std::vector<Row> rows(Store& store, const std::string& sql, const std::vector<Value>& values = {})
{
    auto result = store.run(sql, values);
    if (auto* found = std::get_if<std::vector<Row>>(&result)) {
        return *found;
    }
    return {};
}

std::string text(const Value& value)
{
    if (const auto* found = std::get_if<std::string>(&value)) {
        return *found;
    }
    return {};
}

/// Checks what every channel request must carry: its credentials and the signature of its time.
bool authorised(const httplib::Request& request, Store& store, std::string& why)
{
    for (const char* name : {"device_type", "timestamp", "v", "sdk_version", "vcode"}) {
        if (!request.has_param(name)) {
            why = std::string("missing ") + name;
            return false;
        }
    }
    const std::string expected =
        md5Hex(request.get_param_value("timestamp") + setting(store, "push.vcodeSalt", DefaultPushSalt));
    if (request.get_param_value("vcode") != expected) {
        why = "vcode does not match";
        return false;
    }
    if (request.has_param("jxuss")) {
        if (rows(store, "SELECT 1 FROM push_credentials WHERE kind = 'session' AND value = ? AND appid = ?",
                 {request.get_param_value("jxuss"), request.get_param_value("appid")})
                .empty()) {
            why = "unknown session";
            return false;
        }
        return true;
    }
    if (request.has_param("access_token")) {
        if (rows(store, "SELECT 1 FROM push_credentials WHERE kind = 'access_token' AND value = ?",
                 {request.get_param_value("access_token")})
                .empty()) {
            why = "unknown access token";
            return false;
        }
        return true;
    }
    if (request.get_param_value("apikey") != setting(store, "push.apiKey", DefaultPushApiKey)) {
        why = "unknown apikey";
        return false;
    }
    return true;
}

std::optional<nlohmann::json> tagsOf(const httplib::Request& request)
{
    auto tags = nlohmann::json::parse(request.get_param_value("tags"), nullptr, false);
    if (!tags.is_array() || tags.empty()) {
        return std::nullopt;
    }
    for (const auto& tag : tags) {
        if (!tag.is_string()) {
            return std::nullopt;
        }
    }
    return tags;
}

void channelRequest(Service& service, const httplib::Request& request, httplib::Response& response)
{
    Store& store = service.store();
    ensureTables(store);
    const std::int64_t requestId = nextRequestId++;
    const std::string channel = request.matches[1].str();
    std::string why;
    if (!authorised(request, store, why)) {
        replyChannelError(response, 401, requestId, AuthenticationFailed, "Authentication failed: " + why);
        return;
    }
    const std::string method = request.get_param_value("method");
    if (method == "bind") {
        const std::string deviceId = request.get_param_value("device_id");
        const std::string token = request.get_param_value("device_token");
        // A device binds on "channel" first, and on its channel id once it has one.
        const bool knownChannel =
            channel == "channel" || !rows(store, "SELECT 1 FROM push_bindings WHERE channel_id = ?", {channel}).empty();
        if (!knownChannel || deviceId.empty() || token.empty()) {
            replyChannelError(response, 400, requestId, ParamError,
                              "bind needs a device id, a token and a known channel");
            return;
        }
        const std::uint64_t hash = std::hash<std::string>{}(deviceId);
        const std::string channelId = std::to_string(ChannelIdBase + hash % 1000000000000000000ULL);
        // The channel is the device's; the user id names this binding, so a binding made after an unbind is
        // another one, and a sender that addresses the binding before reaches nobody.
        const auto held = rows(store, "SELECT user_id FROM push_bindings WHERE device_id = ?", {deviceId});
        const std::string userId =
            held.empty() ? std::to_string(500000000 + std::random_device{}() % 100000000) : text(held.front().at(0));
        (void)store.run(
            "INSERT INTO push_bindings (device_id, channel_id, user_id, device_token, bind_name, is_product) "
            "VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT(device_id) DO UPDATE SET device_token = excluded.device_token, "
            "bind_name = excluded.bind_name, is_product = excluded.is_product",
            {deviceId, channelId, userId, token, request.get_param_value("bind_name"),
             std::int64_t(std::atoi(request.get_param_value("is_product").c_str()))});
        replyJson(response,
                  {{"request_id", requestId},
                   {"response_params", {{"appid", PushAppId}, {"user_id", userId}, {"channel_id", channelId}}}});
        return;
    }
    if (method != "unbind" && method != "settags" && method != "deltags" && method != "listags") {
        replyChannelError(response, 405, requestId, MethodNotAllowed, "no such method: " + method);
        return;
    }
    auto bound = rows(store, "SELECT tags, bind_name FROM push_bindings WHERE channel_id = ?", {channel});
    // Only the device that holds the binding may end it; it names itself as it did at bind.
    if (method == "unbind" && !bound.empty() && text(bound.front().at(1)) != request.get_param_value("device_name")) {
        bound.clear();
    }
    if (bound.empty()) {
        replyChannelError(response, 404, requestId, BindNotFound, "Bind relation not found");
        return;
    }
    auto tags = nlohmann::json::parse(text(bound.front().at(0)), nullptr, false);
    if (!tags.is_array()) {
        tags = nlohmann::json::array();
    }
    if (method == "unbind") {
        (void)store.run("DELETE FROM push_bindings WHERE channel_id = ?", {channel});
        mailboxOf(service)->forget(channel);
        replyJson(response, {{"request_id", requestId}, {"response_params", nlohmann::json::object()}});
        return;
    }
    if (method == "listags") {
        replyJson(response, {{"request_id", requestId}, {"response_params", {{"tags", tags}}}});
        return;
    }
    const auto given = tagsOf(request);
    if (!given) {
        replyChannelError(response, 400, requestId, ParamError, "tags must be a JSON array of texts");
        return;
    }
    nlohmann::json kept = nlohmann::json::array();
    if (method == "settags") {
        kept = tags;
        for (const auto& tag : *given) {
            if (std::find(kept.begin(), kept.end(), tag) == kept.end()) {
                kept.push_back(tag);
            }
        }
    } else {
        for (const auto& tag : tags) {
            if (std::find(given->begin(), given->end(), tag) == given->end()) {
                kept.push_back(tag);
            }
        }
    }
    (void)store.run("UPDATE push_bindings SET tags = ? WHERE channel_id = ?", {kept.dump(), channel});
    replyJson(response, {{"request_id", requestId}, {"response_params", {{"tags", kept}}}});
}

std::optional<std::string> base64Decode(const std::string& text)
{
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    std::string bytes(text.size() / 4 * 3, '\0');
    const int length =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (length < 0) {
        return std::nullopt;
    }
    std::size_t padding = 0;
    for (auto at = text.rbegin(); at != text.rend() && *at == '=' && padding < 2; ++at) {
        ++padding;
    }
    bytes.resize(static_cast<std::size_t>(length) - padding);
    return bytes;
}

/// Queues the payload for each channel of `bound`; their ids.
std::vector<std::string> queue(Service& service, const nlohmann::json& payload, const std::vector<Row>& bound)
{
    auto mailbox = mailboxOf(service);
    std::vector<std::string> channels;
    for (const Row& row : bound) {
        channels.push_back(text(row.at(0)));
        mailbox->put(channels.back(), payload);
    }
    return channels;
}

} // namespace

std::string md5Hex(const std::string& text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
    std::string hex;
    char pair[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}

std::optional<nlohmann::json> decodePushStats(const std::string& field)
{
    auto bytes = base64Decode(field);
    // The kit replaces the gzip magic with its own two bytes.
    if (!bytes || bytes->size() < 2 || static_cast<unsigned char>((*bytes)[0]) != 0x75 ||
        static_cast<unsigned char>((*bytes)[1]) != 0x7B) {
        return std::nullopt;
    }
    (*bytes)[0] = static_cast<char>(0x1F);
    (*bytes)[1] = static_cast<char>(0x8B);
    auto json = gunzip(*bytes);
    if (!json) {
        return std::nullopt;
    }
    auto parsed = nlohmann::json::parse(*json, nullptr, false);
    if (!parsed.is_object()) {
        return std::nullopt;
    }
    return parsed;
}

/// A device's long poll for its messages; it names itself by the token it bound with.
void messagesRequest(Service& service, Mailbox& mailbox, const httplib::Request& request, httplib::Response& response)
{
    Store& store = service.store();
    ensureTables(store);
    const std::int64_t requestId = nextRequestId++;
    const std::string channel = request.matches[1].str();
    const auto bound = rows(store, "SELECT device_token FROM push_bindings WHERE channel_id = ?", {channel});
    if (bound.empty()) {
        replyChannelError(response, 404, requestId, BindNotFound, "Bind relation not found");
        return;
    }
    const std::string token = request.get_param_value("device_token");
    if (token.empty() || token != text(bound.front().at(0))) {
        replyChannelError(response, 401, requestId, AuthenticationFailed, "Authentication failed: not this device");
        return;
    }
    Faults& faults = service.faults();
    auto messages = mailbox.take(channel, [&faults] { return faults.running(); });
    replyJson(response, {{"request_id", requestId}, {"messages", std::move(messages)}});
}

/// "/_control/push": {"payload": {...}, "device_id": "...", "user_id": "..."}; without a device id or a user id,
/// to every bound device.
void controlPush(Service& service, const httplib::Request& request, httplib::Response& response)
{
    const auto body = nlohmann::json::parse(request.body, nullptr, false);
    const auto isTextIfThere = [&](const char* key) { return !body.contains(key) || body.at(key).is_string(); };
    if (!body.is_object() || !body.contains("payload") || !body.at("payload").is_object() ||
        !isTextIfThere("device_id") || !isTextIfThere("user_id")) {
        replyError(response, 400, "a push is {\"payload\": {...}} with an optional \"device_id\" or \"user_id\" text");
        return;
    }
    const std::string deviceId = body.value("device_id", std::string());
    const std::string userId = body.value("user_id", std::string());
    const auto channels = userId.empty() ? sendPush(service, body.at("payload"), deviceId)
                                         : sendPushToUser(service, body.at("payload"), userId);
    if (channels.empty() && !(deviceId.empty() && userId.empty())) {
        replyError(response, 404, "no device " + (userId.empty() ? deviceId : "of user " + userId) + " is bound");
        return;
    }
    replyJson(response, {{"channels", channels}});
}

void addPushEndpoints(Service& service)
{
    Service* owner = &service;
    auto mailbox = mailboxOf(service, true);
    service.router().add(ServiceGroup::Push, "POST", "/rest/2.0/channel/([^/]+)/messages",
                         [owner, mailbox](const httplib::Request& request, httplib::Response& response) {
                             messagesRequest(*owner, *mailbox, request, response);
                         });
    service.addControl(
        "push",
        [owner](const httplib::Request& request, httplib::Response& response) {
            controlPush(*owner, request, response);
        },
        "POST");
    service.router().add(ServiceGroup::Push, "POST", "/rest/2.0/channel/([^/]+)",
                         [owner](const httplib::Request& request, httplib::Response& response) {
                             channelRequest(*owner, request, response);
                         });
    service.router().add(
        ServiceGroup::Push, "POST", "/pushlog", [owner](const httplib::Request& request, httplib::Response& response) {
            auto stats = decodePushStats(request.get_param_value("stats"));
            if (!stats || request.get_param_value("os") != "ios" || request.get_param_value("pbVer") != "1.0") {
                replyJson(response, {{"error_code", StatsDecodeFailed}, {"error_msg", "stats do not decode"}}, 400);
                return;
            }
            Store& store = owner->store();
            ensureTables(store);
            (void)store.run("INSERT INTO push_logs (body) VALUES (?)", {stats->dump()});
            replyJson(response, {{"error_code", 0}});
        });
}

void issuePushCredential(Service& service, PushCredential kind, const std::string& value, const std::string& appId)
{
    ensureTables(service.store());
    const bool session = kind == PushCredential::Session;
    (void)service.store().run(
        "INSERT OR REPLACE INTO push_credentials (kind, value, appid) VALUES (?, ?, ?)",
        {std::string(session ? "session" : "access_token"), value, session ? appId : std::string()});
}

std::vector<std::string> sendPush(Service& service, const nlohmann::json& payload, const std::string& deviceId)
{
    ensureTables(service.store());
    return queue(service, payload,
                 deviceId.empty()
                     ? rows(service.store(), "SELECT channel_id FROM push_bindings ORDER BY device_id")
                     : rows(service.store(), "SELECT channel_id FROM push_bindings WHERE device_id = ?", {deviceId}));
}

std::vector<std::string> sendPushToUser(Service& service, const nlohmann::json& payload, const std::string& userId)
{
    ensureTables(service.store());
    return queue(service, payload,
                 rows(service.store(), "SELECT channel_id FROM push_bindings WHERE user_id = ?", {userId}));
}

std::vector<nlohmann::json> pushBindings(Service& service)
{
    ensureTables(service.store());
    std::vector<nlohmann::json> bindings;
    for (const Row& row : rows(service.store(), "SELECT device_id, channel_id, user_id, device_token, bind_name, "
                                                "is_product, tags FROM push_bindings ORDER BY device_id")) {
        bindings.push_back({{"device_id", text(row.at(0))},
                            {"channel_id", text(row.at(1))},
                            {"user_id", text(row.at(2))},
                            {"device_token", text(row.at(3))},
                            {"bind_name", text(row.at(4))},
                            {"is_product", std::get<std::int64_t>(row.at(5))},
                            {"tags", nlohmann::json::parse(text(row.at(6)), nullptr, false)}});
    }
    return bindings;
}

std::vector<nlohmann::json> pushLogs(Service& service)
{
    ensureTables(service.store());
    std::vector<nlohmann::json> logs;
    for (const Row& row : rows(service.store(), "SELECT body FROM push_logs ORDER BY id")) {
        logs.push_back(nlohmann::json::parse(text(row.at(0))));
    }
    return logs;
}

} // namespace devservice
