#pragma once
/// The push services: the channel API "/rest/2.0/channel/…" (bind, unbind, settags, deltags, listags), which checks
/// the request's credentials and its "vcode"; the messages of each bound device, which it waits for with a long poll
/// at "/rest/2.0/channel/<channel id>/messages" and which "/_control/push" sends; and "/pushlog", which decodes the
/// push statistics and keeps them.

#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace devservice {

class Service;

/// What the service knows unless the store's settings "push.apiKey" and "push.vcodeSalt" say otherwise.
inline constexpr const char* DefaultPushApiKey = "Hq3dN8rT5wY2kP7mZ4cV9bX6";
inline constexpr const char* DefaultPushSalt = "tqvm";

void addPushEndpoints(Service& service);

/// Which credential a channel request may carry instead of the app's apikey.
enum class PushCredential { Session, AccessToken }; // "jxuss" with its "appid", or "access_token"

/// Records a credential the service has handed out; only recorded ones are accepted. `appId` counts for a
/// session only.
void issuePushCredential(Service& service, PushCredential kind, const std::string& value,
                         const std::string& appId = {});

/// How long a device's poll for messages waits for one before it is answered with none.
inline constexpr std::chrono::seconds PushPollWait{20};

/// Queues `payload` (a JSON object) for the device bound as `deviceId`, or for every bound device when it is
/// empty; the channel ids it was queued for (none when that device is not bound).
std::vector<std::string> sendPush(Service& service, const nlohmann::json& payload, const std::string& deviceId = {});

/// Queues `payload` for the binding whose user id is `userId`, as a sender does that addresses the user id a device
/// reported; the channel ids it was queued for (none when no binding has that id now).
std::vector<std::string> sendPushToUser(Service& service, const nlohmann::json& payload, const std::string& userId);

/// The bindings held now: device_id, channel_id, user_id, device_token, bind_name, is_product, tags.
std::vector<nlohmann::json> pushBindings(Service& service);

/// The push statistics accepted so far, decoded, oldest first.
std::vector<nlohmann::json> pushLogs(Service& service);

/// The JSON that a "stats" field carries (percent-decoded already), or none when it does not decode.
std::optional<nlohmann::json> decodePushStats(const std::string& field);

/// The lower-case hex MD5 of the text.
std::string md5Hex(const std::string& text);

} // namespace devservice
