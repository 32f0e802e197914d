#include "devservice/login/login_endpoints.h"

#include "devservice/core/reply.h"
#include "devservice/core/router.h"
#include "devservice/core/service.h"
#include "devservice/core/store.h"

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdio>
#include <vector>

namespace devservice {

namespace {

constexpr int TokenInvalid = 400021;
constexpr int ReloginRefused = 400022;
constexpr int ParamError = 400001;
constexpr int PasswordIterations = 20000;
constexpr std::size_t MaxNameLength = 64;
constexpr std::size_t MaxPortraitBytes = 8 * 1024 * 1024;
const char* const RefuseReloginKey = "login.refuseRelogin";

void ensureTables(Store& store)
{
    (void)store.run("CREATE TABLE IF NOT EXISTS login_accounts (name TEXT PRIMARY KEY, uid TEXT UNIQUE NOT NULL, "
                    "kind TEXT NOT NULL, salt TEXT NOT NULL, hash TEXT NOT NULL, portrait TEXT NOT NULL DEFAULT '')");
    (void)store.run("CREATE TABLE IF NOT EXISTS login_sessions (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                    "token TEXT UNIQUE NOT NULL, uid TEXT NOT NULL, expired INTEGER NOT NULL DEFAULT 0)");
    (void)store.run("CREATE TABLE IF NOT EXISTS login_relogin (uid TEXT PRIMARY KEY, stoken TEXT NOT NULL)");
    (void)store.run("CREATE TABLE IF NOT EXISTS login_portraits (id TEXT PRIMARY KEY, bytes BLOB NOT NULL)");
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

std::string hex(const unsigned char* bytes, std::size_t size)
{
    std::string out;
    char digits[3];
    for (std::size_t i = 0; i < size; ++i) {
        std::snprintf(digits, sizeof digits, "%02x", bytes[i]);
        out += digits;
    }
    return out;
}

std::string randomHex(std::size_t bytes)
{
    std::vector<unsigned char> buffer(bytes);
    RAND_bytes(buffer.data(), static_cast<int>(buffer.size()));
    return hex(buffer.data(), buffer.size());
}

std::string passwordHash(const std::string& password, const std::string& salt)
{
    unsigned char out[32];
    PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                      reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                      PasswordIterations, EVP_sha256(), sizeof out, out);
    return hex(out, sizeof out);
}

bool sameText(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return diff == 0;
}

std::string htmlEscape(const std::string& value)
{
    std::string out;
    for (char c : value) {
        switch (c) {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string kindName(const std::string& type)
{
    if (type == "1")
        return "人人网";
    if (type == "2")
        return "新浪微博";
    if (type == "15")
        return "QQ";
    return {};
}

std::string page(const std::string& title, const std::string& body)
{
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
           "content=\"width=device-width,initial-scale=1\"><title>" +
           htmlEscape(title) +
           "</title><style>"
           "body{margin:0;background:#2b2b38;color:#fff;font-family:sans-serif}"
           ".box{padding:56px 28px}h1{font-size:22px;font-weight:normal;margin:0 0 28px}"
           "input{display:block;box-sizing:border-box;width:100%;margin:0 0 14px;padding:12px;font-size:16px;"
           "border:0;border-radius:6px;background:#3a3a4a;color:#fff}"
           "button,.kind{display:block;box-sizing:border-box;width:100%;padding:12px;font-size:16px;border:0;"
           "border-radius:6px;background:#ac83ed;color:#fff;text-align:center;text-decoration:none}"
           ".error{color:#ff8a8a;margin:0 0 14px}.others{margin-top:36px;color:#9a9aae;font-size:13px}"
           ".kind{background:#3a3a4a;margin-top:10px}"
           "</style></head><body><div class=\"box\">" +
           body + "</div></body></html>";
}

std::string loginPage(const std::string& error, const std::string& query)
{
    std::string body = "<h1>登录</h1>";
    if (!error.empty()) {
        body += "<p class=\"error\" id=\"error\">" + htmlEscape(error) + "</p>";
    }
    body += "<form method=\"post\" action=\"/passport/login" + htmlEscape(query) +
            "\"><input name=\"name\" id=\"name\" placeholder=\"用户名\" autocomplete=\"username\">"
            "<input name=\"password\" id=\"password\" type=\"password\" placeholder=\"密码\">"
            "<button type=\"submit\" id=\"submit\">登录</button></form>"
            "<div class=\"others\">其他帐号登录"
            "<a class=\"kind\" id=\"kind2\" href=\"/passport/oauth?type=2\">新浪微博</a>"
            "<a class=\"kind\" id=\"kind15\" href=\"/passport/oauth?type=15\">QQ</a>"
            "<a class=\"kind\" id=\"kind1\" href=\"/passport/oauth?type=1\">人人网</a></div>";
    return page("登录", body);
}

std::string oauthPage(const std::string& type, const std::string& error)
{
    std::string body = "<h1>" + htmlEscape(kindName(type)) + "帐号登录</h1>";
    if (!error.empty()) {
        body += "<p class=\"error\" id=\"error\">" + htmlEscape(error) + "</p>";
    }
    body += "<form method=\"post\" action=\"/passport/oauth?type=" + htmlEscape(type) +
            "\"><input name=\"name\" id=\"name\" placeholder=\"帐号\">"
            "<input name=\"password\" id=\"password\" type=\"password\" placeholder=\"密码\">"
            "<button type=\"submit\" id=\"submit\">授权并登录</button></form>";
    return page("授权登录", body);
}

std::string urlEncode(const std::string& value)
{
    std::string out;
    char digits[4];
    for (unsigned char c : value) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            std::snprintf(digits, sizeof digits, "%%%02X", c);
            out += digits;
        }
    }
    return out;
}

struct Session {
    std::string uid;
    std::string dovez;
    std::string ptoken;
    std::string stoken;
};

Session openSession(Store& store, const std::string& uid)
{
    Session session{uid, randomHex(24), randomHex(16), randomHex(16)};
    (void)store.run("INSERT INTO login_sessions (token, uid) VALUES (?, ?)", {session.dovez, uid});
    (void)store.run("INSERT OR REPLACE INTO login_relogin (uid, stoken) VALUES (?, ?)", {uid, session.stoken});
    return session;
}

/// Signs in or, for a new name, signs up; none with the refusal's text.
std::variant<std::string, std::string> signIn(Store& store, const std::string& name, const std::string& password,
                                              const std::string& kind)
{
    if (name.empty() || password.empty()) {
        return std::variant<std::string, std::string>(std::in_place_index<1>, "请输入用户名和密码");
    }
    if (name.size() > MaxNameLength) {
        return std::variant<std::string, std::string>(std::in_place_index<1>, "用户名过长");
    }
    const std::string key = kind.empty() ? name : kind + ":" + name;
    auto found = rows(store, "SELECT uid, salt, hash FROM login_accounts WHERE name = ?", {key});
    if (found.empty()) {
        const std::string salt = randomHex(16);
        const std::string uid = std::to_string(100000000 + (std::stoull(randomHex(4), nullptr, 16) % 900000000));
        (void)store.run("INSERT INTO login_accounts (name, uid, kind, salt, hash) VALUES (?, ?, ?, ?, ?)",
                        {key, uid, kind, salt, passwordHash(password, salt)});
        return std::variant<std::string, std::string>(std::in_place_index<0>, uid);
    }
    if (!sameText(passwordHash(password, text(found[0][1])), text(found[0][2]))) {
        return std::variant<std::string, std::string>(std::in_place_index<1>, "用户名或密码错误");
    }
    return std::variant<std::string, std::string>(std::in_place_index<0>, text(found[0][0]));
}

std::string resultPage(const Session& session, const std::string& name, const std::string& oauthType)
{
    const std::string target = "toka://login?uid=" + urlEncode(session.uid) + "&dovez=" + urlEncode(session.dovez) +
                               "&ptoken=" + urlEncode(session.ptoken) + "&stoken=" + urlEncode(session.stoken) +
                               "&uname=" + urlEncode(name) + "&displayname=" + urlEncode(name) +
                               "&oauthType=" + urlEncode(oauthType);
    return page("登录成功", "<h1>登录成功</h1><a class=\"kind\" id=\"done\" href=\"" + htmlEscape(target) +
                                "\">继续</a><script>location.href = " + nlohmann::json(target).dump() + ";</script>");
}

std::string field(const httplib::Request& request, const std::string& name)
{
    if (request.has_param(name)) {
        return request.get_param_value(name);
    }
    if (request.has_file(name)) {
        return request.get_file_value(name).content;
    }
    return {};
}

void replyErrno(httplib::Response& response, int code, const std::string& message)
{
    replyJson(response, {{"errno", code}, {"errmsg", message}});
}

void replyHtml(httplib::Response& response, const std::string& html)
{
    response.set_content(html, "text/html; charset=utf-8");
}

void signInAndReply(Store& store, const httplib::Request& request, httplib::Response& response, const std::string& kind)
{
    const std::string name = field(request, "name");
    auto result = signIn(store, name, field(request, "password"), kind);
    if (result.index() == 1) {
        replyHtml(response, kind.empty() ? loginPage(std::get<1>(result), "") : oauthPage(kind, std::get<1>(result)));
        return;
    }
    replyHtml(response, resultPage(openSession(store, std::get<0>(result)), name, kind));
}

/// The store, with the tables made on first use (the store opens when the service starts).
Store& ready(Service* owner)
{
    Store& store = owner->store();
    ensureTables(store);
    return store;
}

} // namespace

std::optional<std::string> loginUidForToken(Store& store, const std::string& token)
{
    if (token.empty()) {
        return std::nullopt;
    }
    ensureTables(store);
    auto found = rows(store, "SELECT uid FROM login_sessions WHERE token = ? AND expired = 0", {token});
    if (found.empty()) {
        return std::nullopt;
    }
    return text(found[0][0]);
}

std::optional<std::string> loginNameForUid(Store& store, const std::string& uid)
{
    ensureTables(store);
    auto found = rows(store, "SELECT name FROM login_accounts WHERE uid = ?", {uid});
    if (found.empty()) {
        return std::nullopt;
    }
    const std::string name = text(found[0][0]);
    const auto colon = name.find(':');
    return colon == std::string::npos ? name : name.substr(colon + 1);
}

void expireLoginToken(Store& store, const std::string& token)
{
    ensureTables(store);
    (void)store.run("UPDATE login_sessions SET expired = 1 WHERE token = ?", {token});
}

void setReloginRefused(Store& store, bool refused)
{
    ensureTables(store);
    store.setSetting(RefuseReloginKey, refused ? "1" : "0");
}

int loginSessionCount(Store& store)
{
    ensureTables(store);
    auto found = rows(store, "SELECT COUNT(*) FROM login_sessions");
    if (found.empty()) {
        return 0;
    }
    const auto* count = std::get_if<std::int64_t>(&found[0][0]);
    return count ? static_cast<int>(*count) : 0;
}

void addLoginEndpoints(Service& service)
{
    Service* owner = &service;
    auto& router = service.router();

    router.add(ServiceGroup::Login, "GET", "/passport/login",
               [](const httplib::Request&, httplib::Response& response) { replyHtml(response, loginPage("", "")); });
    router.add(ServiceGroup::Login, "POST", "/passport/login",
               [owner](const httplib::Request& request, httplib::Response& response) {
                   signInAndReply(ready(owner), request, response, "");
               });
    router.add(ServiceGroup::Login, "GET", "/passport/oauth",
               [](const httplib::Request& request, httplib::Response& response) {
                   const std::string type = field(request, "type");
                   if (kindName(type).empty()) {
                       replyError(response, 400, "unknown account kind");
                       return;
                   }
                   replyHtml(response, oauthPage(type, ""));
               });
    router.add(ServiceGroup::Login, "POST", "/passport/oauth",
               [owner](const httplib::Request& request, httplib::Response& response) {
                   const std::string type = field(request, "type");
                   if (kindName(type).empty()) {
                       replyError(response, 400, "unknown account kind");
                       return;
                   }
                   signInAndReply(ready(owner), request, response, type);
               });

    router.add(ServiceGroup::Login, "POST", "/passport/api/userinfo",
               [owner](const httplib::Request& request, httplib::Response& response) {
                   Store& store = ready(owner);
                   const auto uid = loginUidForToken(store, field(request, "dovez"));
                   if (!uid) {
                       replyErrno(response, TokenInvalid, "登录已失效");
                       return;
                   }
                   const std::string name = loginNameForUid(store, *uid).value_or("");
                   replyJson(response, {{"errno", 0}, {"uid", *uid}, {"uname", name}, {"displayname", name}});
               });

    router.add(ServiceGroup::Login, "POST", "/passport/api/relogin",
               [owner](const httplib::Request& request, httplib::Response& response) {
                   Store& store = ready(owner);
                   const std::string uid = field(request, "uid");
                   if (uid.empty()) {
                       replyErrno(response, ParamError, "参数错误");
                       return;
                   }
                   auto stored = rows(store, "SELECT stoken FROM login_relogin WHERE uid = ?", {uid});
                   if (store.setting(RefuseReloginKey).value_or("0") == "1" || stored.empty() ||
                       !sameText(text(stored[0][0]), field(request, "stoken"))) {
                       replyErrno(response, ReloginRefused, "请重新登录");
                       return;
                   }
                   const Session session = openSession(store, uid);
                   replyJson(response, {{"errno", 0},
                                        {"data",
                                         {{"uid", session.uid},
                                          {"dovez", session.dovez},
                                          {"ptoken", session.ptoken},
                                          {"stoken", session.stoken}}}});
               });

    router.add(ServiceGroup::Login, "POST", "/passport/api/portrait",
               [owner](const httplib::Request& request, httplib::Response& response) {
                   Store& store = ready(owner);
                   const auto uid = loginUidForToken(store, field(request, "dovez"));
                   if (!uid) {
                       replyErrno(response, TokenInvalid, "登录已失效");
                       return;
                   }
                   auto found = rows(store, "SELECT portrait FROM login_accounts WHERE uid = ?", {*uid});
                   replyJson(response, {{"errno", 0}, {"portrait", found.empty() ? "" : text(found[0][0])}});
               });

    router.add(ServiceGroup::Login, "POST", "/passport/api/portrait/upload",
               [owner](const httplib::Request& request, httplib::Response& response) {
                   Store& store = ready(owner);
                   const auto uid = loginUidForToken(store, field(request, "dovez"));
                   if (!uid) {
                       replyErrno(response, TokenInvalid, "登录已失效");
                       return;
                   }
                   if (!request.has_file("file")) {
                       replyErrno(response, ParamError, "缺少图片");
                       return;
                   }
                   const auto& file = request.get_file_value("file");
                   if (file.content.empty() || file.content.size() > MaxPortraitBytes) {
                       replyErrno(response, ParamError, "图片大小不符");
                       return;
                   }
                   const std::string id = randomHex(12);
                   (void)store.run("INSERT INTO login_portraits (id, bytes) VALUES (?, ?)", {id, file.content});
                   (void)store.run("UPDATE login_accounts SET portrait = ? WHERE uid = ?", {id, *uid});
                   replyJson(response, {{"errno", 0}, {"portrait", id}});
               });

    router.add(ServiceGroup::Login, "GET", "/sys/portrait/item/([0-9a-f]+)\\.jpg",
               [owner](const httplib::Request& request, httplib::Response& response) {
                   auto found = rows(ready(owner), "SELECT bytes FROM login_portraits WHERE id = ?",
                                     {std::string(request.matches[1])});
                   if (found.empty()) {
                       replyError(response, 404, "no such portrait");
                       return;
                   }
                   replyBytes(request, response, text(found[0][0]), "image/jpeg");
               });
}

} // namespace devservice
