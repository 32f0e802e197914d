#include "devservice/social/social_endpoints.h"

#include "devservice/core/codec.h"
#include "devservice/core/reply.h"
#include "devservice/core/service.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <map>

namespace devservice {

namespace {

constexpr int InvalidParameter = 100;
constexpr int InvalidClient = 101;
constexpr int InvalidSession = 110;
constexpr int BadSignature = 111;
constexpr std::int64_t TokenLifetime = 2592000; // thirty days

std::atomic<std::int64_t> nextUid{3500001};

void ensureTables(Store& store)
{
    (void)store.run("CREATE TABLE IF NOT EXISTS social_sessions (session_key TEXT PRIMARY KEY, "
                    "session_secret TEXT NOT NULL, media_type TEXT NOT NULL, access_token TEXT NOT NULL, "
                    "name TEXT NOT NULL, social_uid TEXT NOT NULL, media_uid TEXT NOT NULL)");
    (void)store.run("CREATE TABLE IF NOT EXISTS social_records (id INTEGER PRIMARY KEY AUTOINCREMENT, body TEXT)");
}

std::string randomHex(int bytes)
{
    std::vector<unsigned char> buffer(static_cast<std::size_t>(bytes));
    RAND_bytes(buffer.data(), bytes);
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char byte : buffer) {
        out += digits[byte >> 4];
        out += digits[byte & 15];
    }
    return out;
}

std::string md5Hex(const std::string& text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out += digits[digest[i] >> 4];
        out += digits[digest[i] & 15];
    }
    return out;
}

std::optional<std::string> base64Decode(const std::string& text)
{
    if (text.empty()) {
        return std::string();
    }
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    std::string out(text.size() / 4 * 3, '\0');
    const int length =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (length < 0) {
        return std::nullopt;
    }
    std::size_t pad = 0;
    while (pad < 2 && text[text.size() - 1 - pad] == '=') {
        ++pad;
    }
    out.resize(static_cast<std::size_t>(length) - pad);
    return out;
}

void record(Store& store, nlohmann::json body)
{
    ensureTables(store);
    (void)store.run("INSERT INTO social_records (body) VALUES (?)", {body.dump()});
}

struct Session {
    std::string key, secret, mediaType, accessToken, name, uid, mediaUid;
};

std::optional<Session> sessionOf(Store& store, const std::string& key)
{
    ensureTables(store);
    auto result = store.run("SELECT session_key, session_secret, media_type, access_token, name, social_uid, "
                            "media_uid FROM social_sessions WHERE session_key = ?",
                            {key});
    auto* rows = std::get_if<std::vector<Row>>(&result);
    if (!rows || rows->empty()) {
        return std::nullopt;
    }
    auto text = [](const Value& value) { return std::get<std::string>(value); };
    const Row& row = rows->front();
    return Session{text(row[0]), text(row[1]), text(row[2]), text(row[3]), text(row[4]), text(row[5]), text(row[6])};
}

nlohmann::json tokenRecord(const Session& session)
{
    return {{"access_token", session.accessToken}, {"expires_in", TokenLifetime},    {"session_key", session.key},
            {"session_secret", session.secret},    {"name", session.name},           {"social_uid", session.uid},
            {"media_uid", session.mediaUid},       {"media_type", session.mediaType}};
}

Session newSession(Store& store, const std::string& mediaType, const std::string& mediaUid)
{
    ensureTables(store);
    Session session{mediaType + "_" + randomHex(8),
                    randomHex(16),
                    mediaType,
                    randomHex(16),
                    "reelix_" + mediaType,
                    std::to_string(nextUid++),
                    mediaUid.empty() ? randomHex(5) : mediaUid};
    (void)store.run("INSERT INTO social_sessions VALUES (?, ?, ?, ?, ?, ?, ?)",
                    {session.key, session.secret, session.mediaType, session.accessToken, session.name, session.uid,
                     session.mediaUid});
    return session;
}

std::map<std::string, std::string> paramsOf(const httplib::Request& request)
{
    std::map<std::string, std::string> params;
    for (const auto& [key, value] : request.params) {
        params[key] = value;
    }
    for (const auto& [key, file] : request.files) {
        if (file.filename.empty()) {
            params[key] = file.content;
        }
    }
    return params;
}

bool lessIgnoringCase(const std::string& a, const std::string& b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
}

void replyApiError(httplib::Response& response, int code, const std::string& message, int status = 200)
{
    replyJson(response, {{"error_code", code}, {"error_msg", message}}, status);
}

/// Reads a signed request: the Base64 values decoded and the signature checked with the sessions' secrets.
/// Answers the error itself and gives none when the request does not hold.
std::optional<std::map<std::string, std::string>> verified(Store& store, const httplib::Request& request,
                                                           httplib::Response& response, bool batch,
                                                           std::vector<Session>& sessions)
{
    auto params = paramsOf(request);
    if (!params.count("sign")) {
        if (batch) {
            replyApiError(response, BadSignature, "sign missing");
            return std::nullopt;
        }
        return params; // an unsigned call acts for nobody
    }
    if (params["encode"] != "base64") {
        replyApiError(response, InvalidParameter, "encode must be base64");
        return std::nullopt;
    }
    std::map<std::string, std::string> decoded;
    for (const auto& [key, value] : params) {
        const bool file = std::any_of(request.files.begin(), request.files.end(), [&](const auto& entry) {
            return entry.first == key && !entry.second.filename.empty();
        });
        if (key == "encode" || file) {
            decoded[key] = value;
            continue;
        }
        auto plain = base64Decode(value);
        if (!plain) {
            replyApiError(response, InvalidParameter, key + " is not base64");
            return std::nullopt;
        }
        decoded[key] = *plain;
    }
    std::vector<std::string> keys;
    if (batch) {
        std::string list = decoded["session_keys"];
        std::size_t start = 0;
        while (!list.empty() && start <= list.size()) {
            const std::size_t comma = list.find(',', start);
            keys.push_back(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
            if (comma == std::string::npos) {
                break;
            }
            start = comma + 1;
        }
    } else {
        keys.push_back(decoded["session_key"]);
    }
    std::string secret;
    for (const auto& key : keys) {
        auto session = sessionOf(store, key);
        if (!session) {
            replyApiError(response, InvalidSession, "session key invalid or no longer valid");
            return std::nullopt;
        }
        secret += session->secret;
        sessions.push_back(*session);
    }
    std::vector<std::string> names;
    for (const auto& [key, value] : decoded) {
        if (key != "sign" && !std::any_of(request.files.begin(), request.files.end(), [&](const auto& entry) {
                return entry.first == key && !entry.second.filename.empty();
            })) {
            names.push_back(key);
        }
    }
    std::stable_sort(names.begin(), names.end(), lessIgnoringCase);
    std::string text;
    for (const auto& name : names) {
        text += name + "=" + decoded[name];
    }
    if (md5Hex(text + secret) != decoded["sign"]) {
        replyApiError(response, BadSignature, "signature does not match");
        return std::nullopt;
    }
    return decoded;
}

std::string authorizePage(const httplib::Request& request)
{
    const std::string mediaType = request.get_param_value("media_type");
    std::string hidden;
    for (const char* name : {"media_type", "client_id", "statis_appid", "dovez", "display"}) {
        hidden += std::string("<input type=\"hidden\" name=\"") + name + "\" value=\"" +
                  escapeHtml(request.get_param_value(name)) + "\">";
    }
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
           "content=\"width=device-width\"><title>授权</title><style>"
           "body{font-family:sans-serif;margin:0;padding:24px;color:#2b2b38;background:#fff}"
           "h1{font-size:20px}p{font-size:15px;color:#555}"
           "button{display:block;width:100%;margin:12px 0;padding:12px;font-size:16px;border-radius:6px;"
           "border:1px solid #ac83ed}#allow{background:#ac83ed;color:#fff}#decline{background:#fff;color:#ac83ed}"
           "</style></head><body><h1>授权登录</h1><p>允许此应用使用你的 " +
           escapeHtml(mediaType) + " 帐号分享内容？</p><form method=\"post\" action=\"/social/oauth/2.0/decide\">" +
           hidden +
           "<button id=\"allow\" name=\"decision\" value=\"allow\">允许</button>"
           "<button id=\"decline\" name=\"decision\" value=\"decline\">拒绝</button></form></body></html>";
}

std::string fragmentOf(const nlohmann::json& record)
{
    std::string out;
    for (const auto& [key, value] : record.items()) {
        if (!out.empty()) {
            out += "&";
        }
        out += key + "=" +
               httplib::detail::encode_query_param(value.is_string() ? value.get<std::string>() : value.dump());
    }
    return out;
}

} // namespace

void addSocialEndpoints(Service& service)
{
    Store& store = service.store();
    auto apiKey = [&store] { return store.setting("social.apiKey").value_or(DefaultSocialApiKey); };
    Router& router = service.router();

    router.add(ServiceGroup::Social, "POST", "/social/api/statistics/activate_widget",
               [&store, apiKey](const httplib::Request& request, httplib::Response& response) {
                   if (request.get_param_value("client_id") != apiKey()) {
                       replyApiError(response, InvalidClient, "invalid client_id");
                       return;
                   }
                   record(store, {{"kind", "activate"}, {"cuid", request.get_param_value("cuid")}});
                   replyJson(response, {{"success", true}});
               });

    auto page = [](const httplib::Request& request, httplib::Response& response) {
        if (request.get_param_value("response_type") != "token" && !request.has_param("decision")) {
            response.status = 302;
            response.set_header("Location", "/social/oauth/2.0/error?error_code=100");
            return;
        }
        response.set_content(authorizePage(request), "text/html; charset=utf-8");
    };
    router.add(ServiceGroup::Social, "POST", "/social/oauth/2.0/authorize", page);
    router.add(ServiceGroup::Social, "GET", "/social/oauth/2.0/authorize", page);

    router.add(ServiceGroup::Social, "POST", "/social/oauth/2.0/decide",
               [&store, apiKey](const httplib::Request& request, httplib::Response& response) {
                   response.status = 302;
                   if (request.get_param_value("client_id") != apiKey()) {
                       response.set_header("Location", "/social/oauth/2.0/error?error_code=101");
                       return;
                   }
                   if (request.get_param_value("decision") != "allow") {
                       response.set_header("Location",
                                           "/social/oauth/2.0/error?error_code=" + std::to_string(SocialDeclined));
                       return;
                   }
                   const Session session = newSession(store, request.get_param_value("media_type"), {});
                   nlohmann::json token = tokenRecord(session);
                   token.erase("media_type");
                   response.set_header("Location", "/social/oauth/2.0/login_success#" + fragmentOf(token));
               });

    for (const char* path : {"/social/oauth/2.0/login_success", "/social/oauth/2.0/error"}) {
        router.add(ServiceGroup::Social, "GET", path, [](const httplib::Request&, httplib::Response& response) {
            response.set_content("<!DOCTYPE html><html><body></body></html>", "text/html; charset=utf-8");
        });
    }

    router.add(ServiceGroup::Social, "POST", "/social/oauth/2.0/token",
               [&store, apiKey](const httplib::Request& request, httplib::Response& response) {
                   if (request.get_param_value("client_id") != apiKey()) {
                       replyApiError(response, InvalidClient, "invalid client_id");
                       return;
                   }
                   const std::string grant = request.get_param_value("grant_type");
                   record(store, {{"kind", "token"},
                                  {"grant_type", grant},
                                  {"media_type", request.get_param_value("media_type")},
                                  {"media_token", request.get_param_value("media_token")}});
                   if (grant == "media_token") {
                       if (request.get_param_value("media_token").empty() ||
                           request.get_param_value("media_type").empty()) {
                           replyApiError(response, InvalidParameter, "media_token and media_type are required");
                           return;
                       }
                       replyJson(response, tokenRecord(newSession(store, request.get_param_value("media_type"),
                                                                  request.get_param_value("media_uid"))));
                       return;
                   }
                   if (grant == "dovez") {
                       if (request.get_param_value("dovez").empty()) {
                           replyApiError(response, InvalidParameter, "dovez is required");
                           return;
                       }
                       nlohmann::json list = nlohmann::json::array();
                       for (const char* platform : {"sinaweibo", "renren"}) {
                           list.push_back(tokenRecord(newSession(store, platform, {})));
                       }
                       replyJson(response, list);
                       return;
                   }
                   replyApiError(response, InvalidParameter, "unsupported grant_type");
               });

    router.add(ServiceGroup::Social, "GET", "/social/api/2.0/user/info",
               [&store](const httplib::Request& request, httplib::Response& response) {
                   std::vector<Session> sessions;
                   auto params = verified(store, request, response, false, sessions);
                   if (!params) {
                       return;
                   }
                   if (sessions.empty()) {
                       replyApiError(response, InvalidSession, "session required");
                       return;
                   }
                   const Session& session = sessions.front();
                   replyJson(response, {{"social_uid", session.uid},
                                        {"media_uid", session.mediaUid},
                                        {"media_type", session.mediaType},
                                        {"username", session.name},
                                        {"tinyurl", ""}});
               });

    auto share = [&store](bool batch) {
        return [&store, batch](const httplib::Request& request, httplib::Response& response) {
            std::vector<Session> sessions;
            auto params = verified(store, request, response, batch, sessions);
            if (!params) {
                return;
            }
            if (sessions.empty()) {
                replyApiError(response, InvalidSession, "session required");
                return;
            }
            const bool upload = request.path.find("/upload") != std::string::npos;
            if (upload != request.has_file("pic")) {
                replyApiError(response, InvalidParameter, upload ? "pic file missing" : "use the upload path");
                return;
            }
            std::string success;
            nlohmann::json platforms = nlohmann::json::array();
            for (const Session& session : sessions) {
                platforms.push_back(session.mediaType);
                success += (success.empty() ? "" : ",") + session.mediaType;
            }
            nlohmann::json entry{{"kind", "share"}, {"platforms", platforms}, {"has_pic", upload}};
            for (const char* name : {"title", "url", "content", "pic_url", "statis_appid", "dovez", "lat", "long"}) {
                if (params->count(name)) {
                    entry[name] = (*params)[name];
                }
            }
            record(store, entry);
            if (batch) {
                replyJson(response, {{"success", success}});
            } else {
                replyJson(response, {{"success", true}, {"media_type", sessions.front().mediaType}});
            }
        };
    };
    router.add(ServiceGroup::Social, "POST", "/social/api/2.0/share", share(false));
    router.add(ServiceGroup::Social, "POST", "/social/api/2.0/share/upload", share(false));
    router.add(ServiceGroup::Social, "POST", "/social/api/2.0/share_batch", share(true));
    router.add(ServiceGroup::Social, "POST", "/social/api/2.0/share_batch/upload", share(true));

    router.add(ServiceGroup::Social, "POST", "/social/api/2.0/share/back/url",
               [&store, apiKey](const httplib::Request& request, httplib::Response& response) {
                   const std::string url = request.get_param_value("url");
                   if (request.get_param_value("client_id") != apiKey() || url.empty() ||
                       request.get_param_value("media_type").empty()) {
                       replyApiError(response, InvalidParameter, "url, media_type and client_id are required");
                       return;
                   }
                   const std::string code = md5Hex(url + request.get_param_value("media_type")).substr(0, 8);
                   record(store, {{"kind", "link"}, {"code", code}, {"url", url}});
                   replyJson(response, {{"url", originOf(request) + "/social/s/" + code}});
               });

    router.add(ServiceGroup::Social, "GET", "/social/s/([0-9a-f]+)",
               [&store](const httplib::Request& request, httplib::Response& response) {
                   ensureTables(store);
                   auto rows = store.run("SELECT body FROM social_records WHERE body LIKE ? ORDER BY id DESC",
                                         {"%\"code\":\"" + request.matches[1].str() + "\"%"});
                   auto* found = std::get_if<std::vector<Row>>(&rows);
                   if (!found || found->empty()) {
                       replyError(response, 404, "unknown link");
                       return;
                   }
                   const auto body = nlohmann::json::parse(std::get<std::string>(found->front()[0]));
                   const std::string url = escapeHtml(body.value("url", ""));
                   response.set_content("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Reelix</title>"
                                        "</head><body><a href=\"" +
                                            url + "\">" + url + "</a></body></html>",
                                        "text/html; charset=utf-8");
               });

    router.add(ServiceGroup::Social, "POST", "/social/api/2.0/share/statistics",
               [&store, apiKey](const httplib::Request& request, httplib::Response& response) {
                   if (request.get_param_value("client_id") != apiKey()) {
                       replyApiError(response, InvalidClient, "invalid client_id");
                       return;
                   }
                   record(store, {{"kind", "statistics"},
                                  {"media_type", request.get_param_value("media_type")},
                                  {"url", request.get_param_value("url")}});
                   replyJson(response, {{"success", true}});
               });

    router.add(ServiceGroup::Social, "GET", "/geocoder/v2/",
               [&store](const httplib::Request& request, httplib::Response& response) {
                   const std::string key = store.setting("social.mapKey").value_or("QKa7f0b2c94e1d85b6c3f07a9e2d41b8");
                   if (request.get_param_value("ak") != key) {
                       replyJson(response, {{"status", 200}, {"message", "APP不存在，AK有误请检查再重试"}});
                       return;
                   }
                   if (request.get_param_value("location").find(',') == std::string::npos) {
                       replyJson(response, {{"status", 2}, {"message", "Parameter Invalid"}});
                       return;
                   }
                   replyJson(response, {{"status", 0},
                                        {"result",
                                         {{"formatted_address", "北京市海淀区上地十街10号"},
                                          {"location", request.get_param_value("location")}}}});
               });
}

std::vector<nlohmann::json> socialRecords(Service& service)
{
    std::vector<nlohmann::json> out;
    ensureTables(service.store());
    auto rows = service.store().run("SELECT body FROM social_records ORDER BY id");
    if (auto* found = std::get_if<std::vector<Row>>(&rows)) {
        for (const Row& row : *found) {
            out.push_back(nlohmann::json::parse(std::get<std::string>(row[0])));
        }
    }
    return out;
}

} // namespace devservice
