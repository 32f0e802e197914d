#include "devservice/feedback/feedback_endpoints.h"

#include "devservice/core/codec.h"
#include "devservice/core/reply.h"
#include "devservice/core/service.h"

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>

namespace devservice {

namespace {

using json = nlohmann::json;

constexpr int ErrnoOk = 0;
constexpr int ErrnoBadRequest = 1;
constexpr int ErrnoUnknownClient = 2;
constexpr int ErrnoUnknownThread = 3;

std::int64_t nowMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string keyBytes(std::string text)
{
    text.resize(16, '\0');
    return text;
}

std::string cipher(const std::string& input, const std::string& key, const std::string& iv, bool encrypt)
{
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    const std::string k = keyBytes(key);
    const std::string v = keyBytes(iv);
    if (!context ||
        EVP_CipherInit_ex(context.get(), EVP_aes_128_cbc(), nullptr, reinterpret_cast<const unsigned char*>(k.data()),
                          reinterpret_cast<const unsigned char*>(v.data()), encrypt ? 1 : 0) != 1) {
        return {};
    }
    EVP_CIPHER_CTX_set_padding(context.get(), 0);
    std::string output(input.size() + 16, '\0');
    int written = 0;
    int last = 0;
    if (EVP_CipherUpdate(context.get(), reinterpret_cast<unsigned char*>(output.data()), &written,
                         reinterpret_cast<const unsigned char*>(input.data()), int(input.size())) != 1 ||
        EVP_CipherFinal_ex(context.get(), reinterpret_cast<unsigned char*>(output.data()) + written, &last) != 1) {
        return {};
    }
    output.resize(std::size_t(written + last));
    return output;
}

std::string base64Encode(const std::string& bytes)
{
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                       reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()));
    text.resize(std::size_t(length));
    return text;
}

std::string base64Decode(const std::string& text)
{
    std::string clean;
    for (const char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/') {
            clean += c;
        }
    }
    const std::size_t padding = (4 - clean.size() % 4) % 4;
    if (padding == 3) {
        clean.pop_back();
    }
    clean.append((4 - clean.size() % 4) % 4, '=');
    std::string bytes(3 * clean.size() / 4 + 1, '\0');
    const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                       reinterpret_cast<const unsigned char*>(clean.data()), int(clean.size()));
    if (length < 0) {
        return {};
    }
    std::size_t size = std::size_t(length);
    for (std::size_t i = clean.size(); i > 0 && clean[i - 1] == '='; --i) {
        --size;
    }
    bytes.resize(size);
    return bytes;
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
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
        return std::to_string(*number);
    }
    return {};
}

std::int64_t integer(const Value& value)
{
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
        return *number;
    }
    return 0;
}

void ensureTables(Store& store)
{
    (void)store.run("CREATE TABLE IF NOT EXISTS fb_clients (appid TEXT PRIMARY KEY, clientid TEXT NOT NULL, "
                    "devid TEXT NOT NULL, pkgname TEXT NOT NULL)");
    (void)store.run("CREATE TABLE IF NOT EXISTS fb_threads (id INTEGER PRIMARY KEY AUTOINCREMENT, appid TEXT NOT NULL, "
                    "content TEXT NOT NULL, time_ms INTEGER NOT NULL, newmsg INTEGER NOT NULL DEFAULT 0, "
                    "replied INTEGER NOT NULL DEFAULT 0, deleted INTEGER NOT NULL DEFAULT 0)");
    (void)store.run("CREATE TABLE IF NOT EXISTS fb_messages (id INTEGER PRIMARY KEY AUTOINCREMENT, thread INTEGER "
                    "NOT NULL, content TEXT NOT NULL, contenttype INTEGER NOT NULL, sender INTEGER NOT NULL, "
                    "time_ms INTEGER NOT NULL, delivered INTEGER NOT NULL DEFAULT 0)");
    (void)store.run(
        "CREATE TABLE IF NOT EXISTS fb_pictures (id INTEGER PRIMARY KEY AUTOINCREMENT, base64 TEXT NOT NULL)");
}

std::string cipherKey(Store& store)
{
    return store.setting("feedback.aesKey").value_or(DefaultFeedbackKey);
}

std::string cipherIv(Store& store)
{
    return store.setting("feedback.aesIv").value_or(DefaultFeedbackIv);
}

std::string randomDigits(std::size_t count)
{
    static std::mt19937_64 generator{std::random_device{}()};
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::string digits;
    for (std::size_t i = 0; i < count; ++i) {
        digits += char('0' + generator() % 10);
    }
    return digits;
}

std::string baseUrl(const httplib::Request& request)
{
    return originOf(request);
}

/// The client named by a request's identity, or none when it never registered.
bool knownClient(Store& store, const json& request, std::string& appid)
{
    if (!request.contains("appid") || !request["appid"].is_string()) {
        return false;
    }
    appid = request["appid"].get<std::string>();
    return !rows(store, "SELECT 1 FROM fb_clients WHERE appid = ? AND clientid = ? AND devid = ?",
                 {appid, request.value("clientid", ""), request.value("devid", "")})
                .empty();
}

bool ownsThread(Store& store, const std::string& appid, std::int64_t thread)
{
    return !rows(store, "SELECT 1 FROM fb_threads WHERE id = ? AND appid = ? AND deleted = 0", {thread, appid}).empty();
}

std::int64_t threadId(const json& request)
{
    if (!request.contains("id") || !request["id"].is_string()) {
        return 0;
    }
    try {
        return std::stoll(request["id"].get<std::string>());
    } catch (const std::exception&) {
        return 0;
    }
}

json messageEntry(const Row& row)
{
    return {{"content", text(row[0])},
            {"contenttype", std::to_string(integer(row[1]))},
            {"from", std::to_string(integer(row[2]))},
            {"time", std::to_string(integer(row[3]))}};
}

json registerClient(Store& store, const json& request)
{
    std::string appid;
    if (knownClient(store, request, appid)) {
        return {{"errno", ErrnoOk}, {"appid", appid}, {"clientid", request["clientid"]}, {"devid", request["devid"]}};
    }
    appid = "fa" + randomDigits(10);
    const std::string clientid = randomDigits(12);
    const std::string devid = "d" + randomDigits(11);
    (void)store.run("INSERT INTO fb_clients (appid, clientid, devid, pkgname) VALUES (?, ?, ?, ?)",
                    {appid, clientid, devid, request.value("pkgname", "")});
    return {{"errno", ErrnoOk}, {"appid", appid}, {"clientid", clientid}, {"devid", devid}, {"sdkvn", "1.2"}};
}

json handleCommand(Store& store, const httplib::Request& http, const std::string& command, const json& request)
{
    if (command == "postclientinfo") {
        return registerClient(store, request);
    }
    std::string appid;
    if (!knownClient(store, request, appid)) {
        return {{"errno", ErrnoUnknownClient}, {"error", "unknown client"}};
    }
    const std::int64_t now = nowMilliseconds();
    if (command == "postimg") {
        const std::string picture = base64Decode(http.get_param_value("screenshot"));
        if (picture.size() < 3 || static_cast<unsigned char>(picture[0]) != 0xFF ||
            static_cast<unsigned char>(picture[1]) != 0xD8) {
            return {{"errno", ErrnoBadRequest}, {"error", "no JPEG picture"}};
        }
        const auto inserted =
            rows(store, "INSERT INTO fb_pictures (base64) VALUES (?) RETURNING id", {base64Encode(picture)});
        const std::int64_t id = inserted.empty() ? 0 : integer(inserted.front()[0]);
        return {{"errno", ErrnoOk}, {"imgurl", baseUrl(http) + FeedbackRoot + "pic/" + std::to_string(id) + ".jpg"}};
    }
    if (command == "postmsg") {
        const std::string content = request.value("content", "");
        const std::string screenshot = request.value("screenshot", "");
        std::int64_t thread = threadId(request);
        if (content.empty() && screenshot.empty()) {
            return {{"errno", ErrnoBadRequest}, {"error", "empty message"}};
        }
        if (thread != 0) {
            if (!ownsThread(store, appid, thread)) {
                return {{"errno", ErrnoUnknownThread}, {"error", "unknown thread"}};
            }
            (void)store.run("UPDATE fb_threads SET time_ms = ? WHERE id = ?", {now, thread});
        } else {
            const auto inserted = rows(store,
                                       "INSERT INTO fb_threads (appid, content, time_ms) VALUES (?, ?, ?) "
                                       "RETURNING id",
                                       {appid, content, now});
            thread = inserted.empty() ? 0 : integer(inserted.front()[0]);
        }
        if (!content.empty()) {
            (void)store.run("INSERT INTO fb_messages (thread, content, contenttype, sender, time_ms) "
                            "VALUES (?, ?, 0, 0, ?)",
                            {thread, content, now});
        }
        if (!screenshot.empty()) {
            (void)store.run("INSERT INTO fb_messages (thread, content, contenttype, sender, time_ms) "
                            "VALUES (?, ?, 1, 0, ?)",
                            {thread, screenshot, now});
        }
        return {{"errno", ErrnoOk}, {"id", thread}};
    }
    if (command == "gethisbyclient") {
        json list = json::array();
        for (const Row& row : rows(store,
                                   "SELECT t.id, t.content, t.time_ms, t.newmsg, t.replied, "
                                   "(SELECT m.content FROM fb_messages m WHERE m.thread = t.id AND m.contenttype = 0 "
                                   "ORDER BY m.id DESC LIMIT 1) FROM fb_threads t WHERE t.appid = ? AND t.deleted = 0 "
                                   "ORDER BY t.time_ms DESC, t.id DESC",
                                   {appid})) {
            list.push_back({{"id", std::to_string(integer(row[0]))},
                            {"content", text(row[1])},
                            {"time", std::to_string(integer(row[2]))},
                            {"newmsg", integer(row[3]) != 0 ? "1" : "0"},
                            {"replied", integer(row[4]) != 0 ? "1" : "0"},
                            {"lastmsg", text(row[5])}});
        }
        return {{"errno", ErrnoOk}, {"msg", list}};
    }
    const std::int64_t thread = threadId(request);
    if (command == "newmsgnotice") {
        const bool any =
            !rows(store, "SELECT 1 FROM fb_threads WHERE appid = ? AND deleted = 0 AND newmsg = 1", {appid}).empty();
        return {{"errno", ErrnoOk}, {"newmsg", any ? 1 : 0}};
    }
    if (!ownsThread(store, appid, thread)) {
        return {{"errno", ErrnoUnknownThread}, {"error", "unknown thread"}};
    }
    if (command == "delmsgbyid") {
        (void)store.run("UPDATE fb_threads SET deleted = 1 WHERE id = ?", {thread});
        return {{"errno", ErrnoOk}};
    }
    if (command == "getallmsgbyclientid") {
        json list = json::array();
        std::int64_t lastSent = 0;
        for (const Row& row : rows(store,
                                   "SELECT content, contenttype, sender, time_ms, id FROM fb_messages WHERE "
                                   "thread = ? ORDER BY id",
                                   {thread})) {
            list.push_back(messageEntry(row));
            lastSent = integer(row[4]);
        }
        // Only what this reply carries counts as delivered; a reply posted meanwhile waits for the next poll.
        (void)store.run("UPDATE fb_messages SET delivered = 1 WHERE thread = ? AND sender = 1 AND id <= ?",
                        {thread, lastSent});
        (void)store.run("UPDATE fb_threads SET newmsg = 0 WHERE id = ?", {thread});
        return {{"errno", ErrnoOk}, {"msg", list}};
    }
    if (command == "getmsgbyclient") {
        // Taken and marked in one statement: two polls that overlap never both receive a reply.
        std::vector<Row> fresh = rows(store,
                                      "UPDATE fb_messages SET delivered = 1 WHERE thread = ? AND sender = 1 AND "
                                      "delivered = 0 RETURNING content, contenttype, sender, time_ms, id",
                                      {thread});
        std::sort(fresh.begin(), fresh.end(), [](const Row& a, const Row& b) { return integer(a[4]) < integer(b[4]); });
        json list = json::array();
        for (const Row& row : fresh) {
            list.push_back(messageEntry(row));
        }
        (void)store.run("UPDATE fb_threads SET newmsg = 0 WHERE id = ?", {thread});
        return {{"errno", ErrnoOk}, {"msg", list}};
    }
    return {{"errno", ErrnoBadRequest}, {"error", "unknown command"}};
}

void replyEncrypted(Store& store, httplib::Response& response, const json& body)
{
    response.set_content(encryptFeedbackReply(body.dump(), cipherKey(store), cipherIv(store)), "text/plain");
}

struct Question {
    int id;
    const char* title;
    const char* answer;
};

const Question Questions[] = {
    {42, "怎样用照片做一段音乐视频？", "在首页点“制作”，选好照片和音乐，稍等片刻视频就会生成。"},
    {43, "视频上传很慢怎么办？", "上传速度取决于网络。连上无线网络后再上传会快很多，也可以在设置里只用无线网络上传。"},
    {44, "做好的视频保存在哪里？", "视频保存在你的账号里，在“我的视频”中随时可以看到、分享或删除。"},
};

std::string page(const std::string& title, const std::string& body)
{
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
           "content=\"width=device-width,initial-scale=1\"><title>" +
           escapeHtml(title) +
           "</title><style>body{font-family:sans-serif;margin:0;background:#f4f4f7;color:#2b2b38}"
           "h1{font-size:17px;margin:16px}a.q{display:block;background:#fff;margin:0 0 1px;padding:14px 16px;"
           "color:#2b2b38;text-decoration:none;font-size:15px}p{margin:16px;font-size:15px;line-height:1.5}"
           ".bar{display:flex;gap:12px;margin:16px}.bar a{flex:1;text-align:center;padding:10px;border-radius:6px;"
           "text-decoration:none;font-size:15px}.yes{background:#ac83ed;color:#fff}.no{background:#fff;"
           "color:#2b2b38;border:1px solid #ccc}</style></head><body>" +
           body + "</body></html>";
}

std::string faqList()
{
    std::string body = "<h1>常见问题</h1>";
    for (const Question& question : Questions) {
        body += "<a class=\"q\" href=\"tonfaqa:" + std::to_string(question.id) + "\">" + escapeHtml(question.title) +
                "</a>";
    }
    body += "<div class=\"bar\"><a class=\"yes\" id=\"ask\" href=\"tofaqq:\">我要反馈</a></div>";
    return page("帮助与反馈", body);
}

std::string faqAnswer(int id)
{
    for (const Question& question : Questions) {
        if (question.id == id) {
            return page(question.title, "<h1>" + escapeHtml(question.title) + "</h1><p>" + escapeHtml(question.answer) +
                                            "</p><div class=\"bar\"><a class=\"yes\" id=\"solve\" href=\"solve:\">"
                                            "已解决</a><a class=\"no\" id=\"nsolve\" href=\"nsolve:\">未解决</a>"
                                            "</div>");
        }
    }
    return page("热门问题", "<p>这个问题已经不在了。</p>");
}

void serveWeb(Store& store, const httplib::Request& request, httplib::Response& response)
{
    json identity = {{"appid", request.get_param_value("appid")},
                     {"clientid", request.get_param_value("clientid")},
                     {"devid", request.get_param_value("devid")}};
    std::string appid;
    if (!knownClient(store, identity, appid)) {
        response.status = 403;
        response.set_content(page("帮助与反馈", "<p>客户端尚未注册。</p>"), "text/html; charset=utf-8");
        return;
    }
    const std::string action = request.get_param_value("a");
    if (action == "getnfaqlist") {
        response.set_content(faqList(), "text/html; charset=utf-8");
    } else if (action == "getnfaqa") {
        int id = 0;
        try {
            id = std::stoi(request.get_param_value("faq_id"));
        } catch (const std::exception&) {
        }
        response.set_content(faqAnswer(id), "text/html; charset=utf-8");
    } else {
        replyError(response, 404, "unknown page");
    }
}

void serveIndex(Store& store, const httplib::Request& request, httplib::Response& response)
{
    ensureTables(store); // the store opens when the service starts, after the endpoints are installed
    const std::string module = request.get_param_value("m");
    if (module == "Web") {
        serveWeb(store, request, response);
        return;
    }
    if (module != "Index") {
        replyError(response, 404, "unknown module");
        return;
    }
    const std::string command = request.get_param_value("a");
    if (request.method == "GET" && command == "newmsgnotice") {
        // The plain check: identity in the query, plain JSON back.
        json identity = {{"appid", request.get_param_value("appid")},
                         {"clientid", request.get_param_value("clientid")},
                         {"devid", request.get_param_value("devid")}};
        replyJson(response, handleCommand(store, request, command, identity));
        return;
    }
    if (request.method != "POST") {
        replyError(response, 405, "commands are posted");
        return;
    }
    const std::string plain =
        decryptFeedbackRequest(request.get_param_value("sdk_encrypt"), cipherKey(store), cipherIv(store));
    const json body = json::parse(plain, nullptr, false);
    if (!body.is_object()) {
        replyEncrypted(store, response, {{"errno", ErrnoBadRequest}, {"error", "unreadable request"}});
        return;
    }
    replyEncrypted(store, response, handleCommand(store, request, command, body));
}

} // namespace

std::string encryptFeedbackReply(const std::string& json, const std::string& key, const std::string& iv)
{
    std::string padded = json;
    padded.append((16 - padded.size() % 16) % 16, '\0');
    return base64Encode(cipher(padded, key, iv, true));
}

std::string decryptFeedbackRequest(const std::string& base64, const std::string& key, const std::string& iv)
{
    const std::string bytes = base64Decode(base64);
    if (bytes.empty() || bytes.size() % 16 != 0) {
        return {};
    }
    std::string plain = cipher(bytes, key, iv, false);
    while (!plain.empty() && plain.back() == '\0') {
        plain.pop_back();
    }
    return plain;
}

bool postFeedbackStaffReply(Service& service, std::int64_t thread, const std::string& content)
{
    Store& store = service.store();
    ensureTables(store);
    if (rows(store, "SELECT 1 FROM fb_threads WHERE id = ? AND deleted = 0", {thread}).empty()) {
        return false;
    }
    (void)store.run("INSERT INTO fb_messages (thread, content, contenttype, sender, time_ms) VALUES (?, ?, 0, 1, ?)",
                    {thread, content, nowMilliseconds()});
    (void)store.run("UPDATE fb_threads SET newmsg = 1, replied = 1, time_ms = ? WHERE id = ?",
                    {nowMilliseconds(), thread});
    return true;
}

void installFeedbackEndpoints(Service& service)
{
    Store* store = &service.store();
    Service* owner = &service;
    for (const char* method : {"GET", "POST"}) {
        service.router().add(ServiceGroup::Feedback, method, "/feedback/?",
                             [store](const httplib::Request& request, httplib::Response& response) {
                                 serveIndex(*store, request, response);
                             });
    }
    service.router().add(ServiceGroup::Feedback, "GET", R"(/feedback/pic/(\d+)\.jpg)",
                         [store](const httplib::Request& request, httplib::Response& response) {
                             ensureTables(*store);
                             const auto found = rows(*store, "SELECT base64 FROM fb_pictures WHERE id = ?",
                                                     {std::stoll(request.matches[1].str())});
                             if (found.empty()) {
                                 replyError(response, 404, "no such picture");
                                 return;
                             }
                             replyBytes(request, response, base64Decode(text(found.front()[0])), "image/jpeg");
                         });
    service.router().add(ServiceGroup::Feedback, "POST", "/feedback/staffreply",
                         [owner](const httplib::Request& request, httplib::Response& response) {
                             std::int64_t thread = 0;
                             try {
                                 thread = std::stoll(request.get_param_value("id"));
                             } catch (const std::exception&) {
                             }
                             const std::string content = request.get_param_value("content");
                             if (content.empty() || !postFeedbackStaffReply(*owner, thread, content)) {
                                 replyError(response, 404, "no such thread, or no content");
                                 return;
                             }
                             replyJson(response, {{"ok", true}});
                         });
}

} // namespace devservice
