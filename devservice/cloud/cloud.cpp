#include "devservice/cloud/cloud_state.h"

#include "devservice/cloud/renderer.h"
#include "devservice/core/reply.h"
#include "devservice/core/service.h"
#include "platform/storage/bundle.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <QImage>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

namespace devservice::cloud {

namespace {

constexpr int ErrnoBadToken = -6;
constexpr int StorageNoUser = 31045;
constexpr int StorageBadApp = 31024;

const char* const Schema[] = {
    "CREATE TABLE IF NOT EXISTS cloud_users (uk INTEGER PRIMARY KEY, uid TEXT UNIQUE, uname TEXT, nickname TEXT,"
    " avatar TEXT, reelix_name TEXT, switches TEXT DEFAULT '{}', space_claims INTEGER DEFAULT 0)",
    "CREATE TABLE IF NOT EXISTS cloud_tokens (token TEXT PRIMARY KEY, uk INTEGER, web_cookie TEXT)",
    "CREATE TABLE IF NOT EXISTS cloud_blocks (md5 TEXT PRIMARY KEY, data BLOB)",
    "CREATE TABLE IF NOT EXISTS cloud_files (fs_id INTEGER PRIMARY KEY AUTOINCREMENT, uk INTEGER, path TEXT,"
    " size INTEGER, md5 TEXT, block_list TEXT, ctime INTEGER, mtime INTEGER, date_taken REAL DEFAULT 0,"
    " for_video INTEGER DEFAULT 0, deleted INTEGER DEFAULT 0, seq INTEGER DEFAULT 0)",
    // The photo list is read by sequence, page after page.
    "CREATE INDEX IF NOT EXISTS cloud_files_by_seq ON cloud_files (uk, seq)",
    "CREATE TABLE IF NOT EXISTS cloud_videos (video_id INTEGER PRIMARY KEY AUTOINCREMENT, uk INTEGER,"
    " theme_id TEXT, music_id TEXT, img_ids TEXT, status INTEGER, description TEXT DEFAULT '',"
    " tags TEXT DEFAULT '[]', like_count INTEGER DEFAULT 0, play_count INTEGER DEFAULT 0, ctime INTEGER,"
    " mtime INTEGER, md5 TEXT DEFAULT '', cover_md5 TEXT DEFAULT '', cover_w INTEGER DEFAULT 0,"
    " cover_h INTEGER DEFAULT 0, mis_status INTEGER DEFAULT 0, accusations INTEGER DEFAULT 0,"
    " deleted INTEGER DEFAULT 0)",
    "CREATE TABLE IF NOT EXISTS cloud_likes (video_id INTEGER, uk INTEGER, PRIMARY KEY (video_id, uk))",
    "CREATE TABLE IF NOT EXISTS cloud_assets (name TEXT PRIMARY KEY, type TEXT, data BLOB)",
    "CREATE TABLE IF NOT EXISTS cloud_meta (key TEXT PRIMARY KEY, value TEXT)",
    "CREATE TABLE IF NOT EXISTS cloud_tasks (task_id INTEGER PRIMARY KEY AUTOINCREMENT, uk INTEGER, type INTEGER,"
    " ctime INTEGER)",
    // Video ids start well above the photo ids, so that the two never look alike in a test.
    "INSERT OR IGNORE INTO sqlite_sequence (name, seq) SELECT 'cloud_videos', 100000 WHERE NOT EXISTS"
    " (SELECT 1 FROM sqlite_sequence WHERE name = 'cloud_videos')",
};

std::string randomHex(int bytes)
{
    std::vector<unsigned char> raw(static_cast<std::size_t>(bytes));
    RAND_bytes(raw.data(), bytes);
    static const char* digits = "0123456789abcdef";
    std::string hex;
    for (unsigned char byte : raw) {
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return hex;
}

/// The value of one cookie of a "Cookie" header.
std::string cookieValue(const std::string& header, const std::string& name)
{
    std::stringstream parts(header);
    for (std::string part; std::getline(parts, part, ';');) {
        const auto start = part.find_first_not_of(' ');
        if (start == std::string::npos) {
            continue;
        }
        part = part.substr(start);
        if (part.rfind(name + "=", 0) == 0) {
            return part.substr(name.size() + 1);
        }
    }
    return {};
}

std::string deploymentValue(const std::string& name)
{
    std::ifstream file(deploymentFile());
    const json deployment = json::parse(file, nullptr, false);
    if (deployment.is_discarded()) {
        return {};
    }
    return deployment.value("/values"_json_pointer / name, std::string());
}

} // namespace

std::filesystem::path deploymentFile()
{
    return std::filesystem::path(platform::Bundle::findResourcePath().toStdString()) / "deployment.json";
}

std::string md5Hex(const std::string& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
    static const char* digits = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += digits[digest[i] >> 4];
        hex += digits[digest[i] & 15];
    }
    return hex;
}

std::string hmacSha1Hex(const std::string& key, const std::string& text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(text.data()),
         text.size(), digest, &length);
    static const char* digits = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += digits[digest[i] >> 4];
        hex += digits[digest[i] & 15];
    }
    return hex;
}

std::string param(const httplib::Request& request, const char* name)
{
    return request.has_param(name) ? request.get_param_value(name) : std::string();
}

std::int64_t intParam(const httplib::Request& request, const char* name, std::int64_t fallback)
{
    const std::string value = param(request, name);
    try {
        std::size_t used = 0;
        const auto number = std::stoll(value, &used);
        return used == value.size() ? number : fallback;
    } catch (const std::exception&) {
        return fallback;
    }
}

json parseJsonText(const std::string& text)
{
    return json::parse(text, nullptr, false);
}

std::int64_t nowSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string text(const Value& value)
{
    if (const auto* string = std::get_if<std::string>(&value)) {
        return *string;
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
    if (const auto* real = std::get_if<double>(&value)) {
        return static_cast<std::int64_t>(*real);
    }
    return 0;
}

Cloud::Cloud(Service& service) : service_(service)
{
    signingKey_ = deploymentValue("cloud.signingKey");
    storageAppId_ = deploymentValue("cloud.storageAppId");
}

Cloud::~Cloud()
{
    {
        std::lock_guard lock(renderMutex_);
        stopping_ = true;
    }
    renderWork_.notify_all();
    for (auto* thread : {&renderer_, &seeder_}) {
        if (thread->joinable()) {
            thread->join();
        }
    }
}

Store& Cloud::store()
{
    return service_.store();
}

std::vector<Row> Cloud::run(const std::string& sql, const std::vector<Value>& values)
{
    // The store opens when the service starts, after the endpoints are installed.
    std::call_once(schemaOnce_, [this] {
        for (const char* statement : Schema) {
            const auto created = store().run(statement);
            if (const auto* failed = std::get_if<std::string>(&created)) {
                std::cerr << "reelix-devservice: cloud schema: " << *failed << "\n";
            }
        }
    });
    auto result = store().run(sql, values);
    if (auto* failed = std::get_if<std::string>(&result)) {
        std::cerr << "reelix-devservice: cloud statement failed: " << *failed << "\n";
        return {};
    }
    return std::get<std::vector<Row>>(std::move(result));
}

std::optional<Caller> Cloud::apiCaller(const httplib::Request& request, httplib::Response& response, bool anonymous)
{
    const std::string token = cookieValue(request.get_header_value("Cookie"), "DOVEZ");
    if (token.empty() && anonymous) {
        return Caller{};
    }
    const auto rows = token.empty() ? std::vector<Row>{} : run("SELECT uk FROM cloud_tokens WHERE token = ?", {token});
    if (rows.empty()) {
        replyJson(response, {{"errno", ErrnoBadToken}, {"error_msg", "invalid login token"}});
        return std::nullopt;
    }
    return Caller{integer(rows[0][0]), token};
}

std::optional<Caller> Cloud::storageCaller(const httplib::Request& request, httplib::Response& response)
{
    response.set_header("x-qbs-request-id", randomHex(8));
    if (param(request, "app_id") != storageAppId_) {
        replyJson(response, {{"error_code", StorageBadApp}, {"error_msg", "app id invalid"}}, 400);
        return std::nullopt;
    }
    const std::string token = cookieValue(request.get_header_value("Cookie"), "DOVEZ");
    const auto rows = token.empty() ? std::vector<Row>{} : run("SELECT uk FROM cloud_tokens WHERE token = ?", {token});
    if (rows.empty()) {
        replyJson(response, {{"error_code", StorageNoUser}, {"error_msg", "user not exists"}}, 403);
        return std::nullopt;
    }
    return Caller{integer(rows[0][0]), token};
}

void Cloud::replyApi(httplib::Response& response, const Caller& caller, const json& body)
{
    auto rows = run("SELECT web_cookie FROM cloud_tokens WHERE token = ?", {caller.token});
    std::string cookie = rows.empty() ? std::string() : text(rows[0][0]);
    if (cookie.empty()) {
        cookie = randomHex(16);
        run("UPDATE cloud_tokens SET web_cookie = ? WHERE token = ?", {cookie, caller.token});
    }
    response.set_header("Set-Cookie", "VLTPSC=" + cookie + "; path=/");
    replyJson(response, body);
}

std::int64_t Cloud::userForUid(const std::string& uid, const std::string& name)
{
    auto rows = run("SELECT uk FROM cloud_users WHERE uid = ?", {uid});
    if (!rows.empty()) {
        return integer(rows[0][0]);
    }
    run("INSERT INTO cloud_users (uid, uname, nickname, avatar, reelix_name) VALUES (?, ?, ?, '', ?)",
        {uid, name, name, name});
    rows = run("SELECT uk FROM cloud_users WHERE uid = ?", {uid});
    const std::int64_t uk = rows.empty() ? 0 : integer(rows[0][0]);
    if (starter_ && uk != 0) {
        seedAlbum(*this, uk);
    }
    return uk;
}

std::string Cloud::issueToken(std::int64_t uk)
{
    const std::string token = randomHex(24);
    run("INSERT INTO cloud_tokens (token, uk, web_cookie) VALUES (?, ?, '')", {token, uk});
    return token;
}

json Cloud::userJson(std::int64_t uk)
{
    const auto rows = run("SELECT uk, uname, nickname, avatar, reelix_name FROM cloud_users WHERE uk = ?", {uk});
    if (rows.empty()) {
        return json::object();
    }
    const Row& row = rows[0];
    return {{"uk", std::to_string(integer(row[0]))},
            {"uname", text(row[1])},
            {"nickname", text(row[2])},
            {"avatar_url", text(row[3])},
            {"reelix_name", text(row[4])},
            {"user_type", 0},
            {"intro", ""},
            {"nickname_limit", 0},
            {"dname_limit", 0}};
}

std::string Cloud::putBlock(const std::string& bytes)
{
    const std::string md5 = md5Hex(bytes);
    run("INSERT OR IGNORE INTO cloud_blocks (md5, data) VALUES (?, ?)", {md5, bytes});
    return md5;
}

bool Cloud::hasBlock(const std::string& md5)
{
    return !run("SELECT 1 FROM cloud_blocks WHERE md5 = ?", {md5}).empty();
}

std::optional<std::string> Cloud::fileBytes(const FileRecord& file)
{
    std::string bytes;
    for (const auto& md5 : file.blockList) {
        const auto rows = run("SELECT data FROM cloud_blocks WHERE md5 = ?", {md5.get<std::string>()});
        if (rows.empty()) {
            return std::nullopt;
        }
        bytes += text(rows[0][0]);
    }
    return bytes;
}

namespace {

FileRecord fileFromRow(const Row& row)
{
    FileRecord file;
    file.fsId = integer(row[0]);
    file.uk = integer(row[1]);
    file.path = text(row[2]);
    file.size = integer(row[3]);
    file.md5 = text(row[4]);
    file.blockList = parseJsonText(text(row[5]));
    if (!file.blockList.is_array()) {
        file.blockList = json::array();
    }
    file.ctime = integer(row[6]);
    file.mtime = integer(row[7]);
    if (const auto* real = std::get_if<double>(&row[8])) {
        file.dateTaken = *real;
    } else {
        file.dateTaken = static_cast<double>(integer(row[8]));
    }
    return file;
}

constexpr const char* FileColumns = "fs_id, uk, path, size, md5, block_list, ctime, mtime, date_taken";

std::string withCopyNumber(const std::string& path, int number)
{
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    const std::string suffix = "(" + std::to_string(number) + ")";
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return path + suffix;
    }
    return path.substr(0, dot) + suffix + path.substr(dot);
}

} // namespace

std::optional<FileRecord> Cloud::fileById(std::int64_t fsId)
{
    const auto rows =
        run(std::string("SELECT ") + FileColumns + " FROM cloud_files WHERE fs_id = ? AND deleted = 0", {fsId});
    if (rows.empty()) {
        return std::nullopt;
    }
    return fileFromRow(rows[0]);
}

std::optional<FileRecord> Cloud::keptFileById(std::int64_t fsId)
{
    const auto rows = run(std::string("SELECT ") + FileColumns + " FROM cloud_files WHERE fs_id = ?", {fsId});
    if (rows.empty()) {
        return std::nullopt;
    }
    return fileFromRow(rows[0]);
}

std::optional<FileRecord> Cloud::fileByPath(std::int64_t uk, const std::string& path)
{
    const auto rows = run(std::string("SELECT ") + FileColumns +
                              " FROM cloud_files WHERE uk = ? AND path = ? AND deleted = 0 ORDER BY fs_id DESC",
                          {uk, path});
    if (rows.empty()) {
        return std::nullopt;
    }
    return fileFromRow(rows[0]);
}

std::int64_t Cloud::nextSequence(std::int64_t count)
{
    // One statement takes the numbers and moves the counter on, so that callers at one moment never share one.
    const auto rows = run("INSERT INTO cloud_meta (key, value) VALUES ('sequence', ?) ON CONFLICT (key)"
                          " DO UPDATE SET value = CAST(value AS INTEGER) + CAST(excluded.value AS INTEGER)"
                          " RETURNING CAST(value AS INTEGER)",
                          {count});
    return (rows.empty() ? count : integer(rows[0][0])) - count + 1;
}

void Cloud::setUploadServers(const std::vector<std::string>& servers)
{
    run("INSERT OR REPLACE INTO cloud_meta (key, value) VALUES ('upload_servers', ?)", {json(servers).dump()});
}

std::vector<std::string> Cloud::uploadServers()
{
    auto rows = run("SELECT value FROM cloud_meta WHERE key = 'upload_servers'");
    const json servers = rows.empty() ? json::array() : json::parse(text(rows[0][0]), nullptr, false);
    std::vector<std::string> names;
    for (const auto& server : servers.is_array() ? servers : json::array()) {
        if (server.is_string()) {
            names.push_back(server.get<std::string>());
        }
    }
    return names;
}

FileRecord Cloud::commitFile(std::int64_t uk, const std::string& path, const json& blockList, bool replace,
                             double dateTaken)
{
    std::lock_guard lock(commitMutex_); // one commit at a time, so that two never take one path
    FileRecord file;
    file.uk = uk;
    file.blockList = blockList;
    std::string content;
    std::int64_t size = 0;
    for (const auto& md5 : blockList) {
        const auto rows = run("SELECT data FROM cloud_blocks WHERE md5 = ?", {md5.get<std::string>()});
        const std::string bytes = rows.empty() ? std::string() : text(rows[0][0]);
        content += bytes;
        size += static_cast<std::int64_t>(bytes.size());
    }
    file.md5 = md5Hex(content);
    file.size = size;
    std::string target = path;
    if (auto existing = fileByPath(uk, path)) {
        if (existing->md5 == file.md5) {
            return *existing;
        }
        if (replace) {
            run("UPDATE cloud_files SET deleted = 1, seq = ? WHERE fs_id = ?", {nextSequence(), existing->fsId});
        } else {
            for (int number = 1; fileByPath(uk, target); ++number) {
                target = withCopyNumber(path, number);
            }
        }
    }
    file.path = target;
    file.ctime = file.mtime = nowSeconds();
    file.dateTaken = dateTaken > 0 ? dateTaken : static_cast<double>(file.ctime);
    // The id comes back with the insert: the connection is shared, and another thread's insert in between would
    // change what it reports as the last row.
    const auto rows = run(
        "INSERT INTO cloud_files (uk, path, size, md5, block_list, ctime, mtime, date_taken, seq)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING fs_id",
        {uk, file.path, file.size, file.md5, blockList.dump(), file.ctime, file.mtime, file.dateTaken, nextSequence()});
    file.fsId = rows.empty() ? 0 : integer(rows[0][0]);
    return file;
}

void Cloud::markForVideo(const std::vector<std::int64_t>& fsIds)
{
    for (const auto fsId : fsIds) {
        run("UPDATE cloud_files SET for_video = 1, seq = ? WHERE fs_id = ? AND for_video = 0", {nextSequence(), fsId});
    }
}

void Cloud::putAsset(const std::string& name, const std::string& type, const std::string& bytes)
{
    run("INSERT OR REPLACE INTO cloud_assets (name, type, data) VALUES (?, ?, ?)", {name, type, bytes});
}

std::optional<std::pair<std::string, std::string>> Cloud::asset(const std::string& name)
{
    const auto rows = run("SELECT type, data FROM cloud_assets WHERE name = ?", {name});
    if (rows.empty()) {
        return std::nullopt;
    }
    return std::make_pair(text(rows[0][0]), text(rows[0][1]));
}

std::string Cloud::baseUrlOf(const httplib::Request& request)
{
    return originOf(request);
}

void Cloud::startRender(const std::string& videoId)
{
    std::lock_guard lock(renderMutex_);
    renderQueue_.push_back(videoId);
    ++rendering_;
    if (!renderer_.joinable()) {
        renderer_ = std::thread([this] { renderLoop(); });
    }
    renderWork_.notify_one();
}

void Cloud::renderLoop()
{
    std::unique_lock lock(renderMutex_);
    while (true) {
        renderWork_.wait(lock, [this] { return stopping_ || !renderQueue_.empty(); });
        if (stopping_) {
            return;
        }
        const std::string videoId = renderQueue_.front();
        renderQueue_.pop_front();
        lock.unlock();
        render(videoId);
        lock.lock();
        --rendering_;
        renderIdle_.notify_all();
    }
}

void Cloud::waitForRenders()
{
    std::unique_lock lock(renderMutex_);
    renderIdle_.wait(lock, [this] { return rendering_ == 0; });
}

void Cloud::startSeed()
{
    if (seeder_.joinable()) {
        return; // once per service
    }
    starter_ = true;
    {
        std::lock_guard lock(seedMutex_);
        seeding_ = true;
    }
    seeder_ = std::thread([this] {
        seedStarterContent(*this);
        std::lock_guard done(seedMutex_);
        seeding_ = false;
        seedDone_.notify_all();
    });
}

void Cloud::waitForSeed()
{
    std::unique_lock lock(seedMutex_);
    seedDone_.wait(lock, [this] { return !seeding_; });
}

namespace {

std::mutex cloudsMutex;
std::map<Service*, std::weak_ptr<Cloud>> clouds;

} // namespace

std::shared_ptr<Cloud> cloudOf(Service& service)
{
    std::lock_guard lock(cloudsMutex);
    const auto found = clouds.find(&service);
    return found == clouds.end() ? nullptr : found->second.lock();
}

void startStarterContent(Service& service)
{
    if (auto cloud = cloudOf(service)) {
        cloud->startSeed();
    }
}

std::string issueToken(Service& service, const std::string& uid, const std::string& name)
{
    auto cloud = cloudOf(service);
    return cloud ? cloud->issueToken(cloud->userForUid(uid, name)) : std::string();
}

void addPhotoEntries(Service& service, const std::string& uid, int count, std::int64_t secondsApart,
                     std::int64_t newest)
{
    auto cloud = cloudOf(service);
    if (!cloud || count <= 0) {
        return;
    }
    const std::int64_t uk = cloud->userForUid(uid, uid);
    const std::int64_t first = cloud->nextSequence(count);
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    const std::int64_t taken = newest != 0 ? newest : now;
    cloud->run("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < ?)"
               " INSERT INTO cloud_files (uk, path, size, md5, block_list, ctime, mtime, date_taken, seq)"
               " SELECT ?, '/apps/reelix/library/IMG_' || (? + i) || '.jpg', 100000 + i, printf('%032x', ? + i), '[]',"
               " ? - i, ? - i, CAST(? - i * ? AS REAL), ? + i FROM n",
               {static_cast<std::int64_t>(count), uk, first, first, now, now, taken, secondsApart, first});
}

std::string uidOfUser(Service& service, const std::string& name)
{
    auto cloud = cloudOf(service);
    if (!cloud) {
        return {};
    }
    const auto rows = cloud->run("SELECT uid FROM cloud_users WHERE uname = ?", {name});
    return rows.empty() ? std::string() : text(rows[0][0]);
}

void waitForRenders(Service& service)
{
    if (auto cloud = cloudOf(service)) {
        cloud->waitForRenders();
    }
}

void waitForStarterContent(Service& service)
{
    if (auto cloud = cloudOf(service)) {
        cloud->waitForSeed();
    }
}

std::function<void(const httplib::Request&, httplib::Response&)> authenticated(const std::shared_ptr<Cloud>& cloud,
                                                                               CloudHandler handler)
{
    return [cloud, handler](const httplib::Request& request, httplib::Response& response) {
        if (auto caller = cloud->apiCaller(request, response)) {
            handler(*cloud, *caller, request, response);
        }
    };
}

std::function<void(const httplib::Request&, httplib::Response&)> openToAll(const std::shared_ptr<Cloud>& cloud,
                                                                           CloudHandler handler)
{
    return [cloud, handler](const httplib::Request& request, httplib::Response& response) {
        if (auto caller = cloud->apiCaller(request, response, true)) {
            handler(*cloud, *caller, request, response);
        }
    };
}

} // namespace devservice::cloud

namespace devservice {

void addCloudEndpoints(Service& service)
{
    auto cloud = std::make_shared<cloud::Cloud>(service);
    cloud::registerApi(service.router(), cloud);
    cloud::registerVideo(service.router(), cloud);
    cloud::registerStorage(service.router(), cloud);
    std::lock_guard lock(cloud::cloudsMutex);
    for (auto it = cloud::clouds.begin(); it != cloud::clouds.end();) {
        it = it->second.expired() ? cloud::clouds.erase(it) : std::next(it);
    }
    cloud::clouds[&service] = cloud;
}

} // namespace devservice
