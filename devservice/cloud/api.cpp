// The cloud API: files, the photo list, configuration, reports, switches, profiles, the signed
// download link, and the web host's picture that tells the app that the network works.
#include "devservice/cloud/cloud_state.h"

#include "devservice/core/reply.h"
#include "devservice/core/router.h"

#include <httplib.h>

#include <QBuffer>
#include <QImage>

#include <algorithm>

namespace devservice::cloud {

namespace {

constexpr int ErrnoBadParameter = 2;
constexpr int ErrnoBadSignature = -9;
constexpr int ErrnoMissingBlock = 31363;
constexpr int DiffPageSize = 50;
constexpr int ClaimGranted = 1122;
constexpr int ClaimAlreadyGranted = 1123;
constexpr int ImageCategory = 3;

/// Registers a handler for GET and POST alike.
void both(Router& router, ServiceGroup group, const std::string& pattern, const Handler& handler)
{
    router.add(group, "GET", pattern, handler);
    router.add(group, "POST", pattern, handler);
}

std::string serverFilename(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

json fileMeta(const FileRecord& file)
{
    return {{"errno", 0},
            {"fs_id", file.fsId},
            {"path", file.path},
            {"server_filename", serverFilename(file.path)},
            {"size", file.size},
            {"md5", file.md5},
            {"block_list", file.blockList},
            {"ctime", file.ctime},
            {"mtime", file.mtime},
            {"isdir", 0},
            {"category", ImageCategory}};
}

json blockListOf(const httplib::Request& request)
{
    json list = parseJsonText(param(request, "block_list"));
    if (!list.is_array() || std::any_of(list.begin(), list.end(), [](const json& md5) {
            return !md5.is_string() || md5.get<std::string>().size() != 32;
        })) {
        return json();
    }
    return list;
}

void precreate(Cloud& cloud, const Caller& caller, const httplib::Request& request, httplib::Response& response)
{
    const std::string path = param(request, "path");
    const json list = blockListOf(request);
    if (path.empty() || path[0] != '/' || list.is_null()) {
        cloud.replyApi(response, caller, {{"errno", ErrnoBadParameter}});
        return;
    }
    json needed = json::array();
    for (const auto& md5 : list) {
        if (!cloud.hasBlock(md5.get<std::string>())) {
            needed.push_back(md5);
        }
    }
    cloud.replyApi(response, caller, {{"errno", 0}, {"path", path}, {"block_list", needed}, {"return_type", 1}});
}

void create(Cloud& cloud, const Caller& caller, const httplib::Request& request, httplib::Response& response)
{
    const std::string path = param(request, "path");
    const json list = blockListOf(request);
    if (path.empty() || path[0] != '/' || list.is_null() || list.empty() || param(request, "isdir") == "1") {
        cloud.replyApi(response, caller, {{"errno", ErrnoBadParameter}});
        return;
    }
    for (const auto& md5 : list) {
        if (!cloud.hasBlock(md5.get<std::string>())) {
            cloud.replyApi(response, caller, {{"errno", ErrnoMissingBlock}, {"error_msg", "block missing"}});
            return;
        }
    }
    const bool replace = request.target.find("norename") != std::string::npos;
    const FileRecord file = cloud.commitFile(caller.uk, path, list, replace);
    cloud.replyApi(response, caller, fileMeta(file));
}

json diffEntry(const Row& row)
{
    // fs_id, path, size, md5, ctime, mtime, date_taken, for_video, deleted
    const std::int64_t fsId = integer(row[0]);
    const std::string path = text(row[1]);
    const bool gone = integer(row[7]) != 0 || integer(row[8]) != 0;
    double taken = 0;
    if (const auto* real = std::get_if<double>(&row[6])) {
        taken = *real;
    } else {
        taken = static_cast<double>(integer(row[6]));
    }
    return {{"fs_id", fsId},
            {"path", path},
            {"server_filename", serverFilename(path)},
            {"size", integer(row[2])},
            {"md5", text(row[3])},
            {"category", ImageCategory},
            {"isdir", 0},
            {"_isdelete", gone ? 1 : 0},
            {"server_ctime", std::to_string(integer(row[4]))},
            {"server_mtime", std::to_string(integer(row[5]))},
            {"dateTaken", taken}};
}

void imageDiff(Cloud& cloud, const Caller& caller, const httplib::Request& request, httplib::Response& response)
{
    const std::string cursor = param(request, "cursor");
    std::int64_t after = 0;
    if (cursor.rfind("c", 0) == 0) {
        try {
            after = std::stoll(cursor.substr(1));
        } catch (const std::exception&) {
            after = 0;
        }
    }
    // Photos made for videos stay out of the list; one that was listed before leaves it as deleted.
    const auto rows = cloud.run("SELECT fs_id, path, size, md5, ctime, mtime, date_taken, for_video, deleted, seq"
                                " FROM cloud_files WHERE uk = ? AND seq > ? ORDER BY seq LIMIT ?",
                                {caller.uk, after, static_cast<std::int64_t>(DiffPageSize + 1)});
    json list = json::array();
    std::int64_t last = after;
    const bool more = static_cast<int>(rows.size()) > DiffPageSize;
    for (std::size_t i = 0; i < rows.size() && static_cast<int>(i) < DiffPageSize; ++i) {
        const bool forVideo = integer(rows[i][7]) != 0;
        last = integer(rows[i][9]);
        if (forVideo && after == 0) {
            continue;
        }
        list.push_back(diffEntry(rows[i]));
    }
    cloud.replyApi(response, caller,
                   {{"errno", 0}, {"cursor", "c" + std::to_string(last)}, {"has_more", more ? 1 : 0}, {"list", list}});
}

json configVersions(Cloud& cloud, const json& asked)
{
    json versions = json::object();
    if (!asked.is_object()) {
        return versions;
    }
    for (const auto& [name, version] : asked.items()) {
        const json content = catalogue(cloud, name);
        if (content.is_object()) {
            versions[name] = content.value("ver", 0);
        }
    }
    return versions;
}

/// Media paths of the catalogues made absolute on the host the app asked.
json absolutize(json value, const std::string& base)
{
    if (value.is_string()) {
        const std::string path = value.get<std::string>();
        return path.rfind("/reelix/static/", 0) == 0 ? json(base + path) : value;
    }
    if (value.is_structured()) {
        for (auto& element : value) {
            element = absolutize(element, base);
        }
    }
    return value;
}

Handler configuration(const std::shared_ptr<Cloud>& cloud)
{
    return openToAll(
        cloud, [](Cloud& cloud, const Caller& caller, const httplib::Request& request, httplib::Response& response) {
            const std::string type = param(request, "type");
            const json asked = parseJsonText(param(request, "cfg"));
            if (!asked.is_object() || (type != "cfgcheck" && type != "cfgtext")) {
                cloud.replyApi(response, caller, {{"errno", ErrnoBadParameter}});
                return;
            }
            json answer = json::object();
            if (type == "cfgcheck") {
                answer = configVersions(cloud, asked);
            } else {
                for (const auto& [name, value] : asked.items()) {
                    const json content = catalogue(cloud, name);
                    if (content.is_object()) {
                        answer[name] = absolutize(content, Cloud::baseUrlOf(request));
                    }
                }
            }
            cloud.replyApi(response, caller, {{"errno", 0}, {"cfg", answer}});
        });
}

void shareDownload(Cloud& cloud, const Caller& caller, const httplib::Request& request, httplib::Response& response)
{
    // The body is signed as sent, with the device id and the time of the query.
    const std::string expected = hmacSha1Hex(cloud.signingKey(), request.body + "_" + param(request, "cuid") + "_" +
                                                                     param(request, "timestamp"));
    if (param(request, "sign") != expected) {
        cloud.replyApi(response, caller, {{"errno", ErrnoBadSignature}, {"error_msg", "signature mismatch"}});
        return;
    }
    const std::int64_t videoId = intParam(request, "primaryid", -1);
    const auto rows = cloud.run("SELECT uk, status FROM cloud_videos WHERE video_id = ? AND deleted = 0", {videoId});
    if (rows.empty() || (integer(rows[0][0]) != caller.uk && integer(rows[0][1]) != 3) || integer(rows[0][1]) < 2) {
        cloud.replyApi(response, caller, {{"errno", ErrnoBadParameter}, {"list", json::array()}});
        return;
    }
    const std::string link = Cloud::baseUrlOf(request) + "/reelix/media/" + std::to_string(videoId) + ".mp4";
    cloud.replyApi(response, caller,
                   {{"errno", 0}, {"list", json::array({{{"dlink", link}, {"fs_id", std::to_string(videoId)}}})}});
}

void hotResources(Cloud& cloud, const Caller& caller, const httplib::Request& request, httplib::Response& response)
{
    const json banners = catalogue(cloud, "hot_resources");
    json list = banners.is_object() ? banners.value("list", json::array()) : json::array();
    const auto start = static_cast<std::size_t>(std::max<std::int64_t>(0, intParam(request, "start", 0)));
    const auto limit = static_cast<std::size_t>(std::max<std::int64_t>(0, intParam(request, "limit", 20)));
    json page = json::array();
    const std::string base = Cloud::baseUrlOf(request);
    for (std::size_t i = start; i < list.size() && page.size() < limit; ++i) {
        json banner = list[i];
        banner["logo_url"] = base + banner.value("logo_url", std::string());
        banner["original_url"] = base + banner.value("original_url", std::string());
        page.push_back(banner);
    }
    cloud.replyApi(response, caller, {{"errno", 0}, {"list", page}});
}

/// True when "sign" is the upper-case signature of the client type, the channel, the device id and the time.
bool signedByTheDevice(Cloud& cloud, const httplib::Request& request)
{
    std::string sign = hmacSha1Hex(cloud.signingKey(), "10" + param(request, "channel") + param(request, "devuid") +
                                                           param(request, "timestamp"));
    std::transform(sign.begin(), sign.end(), sign.begin(), [](unsigned char c) { return std::toupper(c); });
    return param(request, "sign") == sign;
}

void deviceReport(Cloud& cloud, const Caller& caller, const httplib::Request& request, httplib::Response& response)
{
    cloud.replyApi(response, caller, {{"errno", signedByTheDevice(cloud, request) ? 0 : ErrnoBadSignature}});
}

/// A server task of a type for the caller (the app asks for type 11 after a publish), kept for tests to read.
void createTask(Cloud& cloud, const Caller& caller, const httplib::Request& request, httplib::Response& response)
{
    const std::int64_t type = intParam(request, "type", -1);
    if (!signedByTheDevice(cloud, request)) {
        cloud.replyApi(response, caller, {{"errno", ErrnoBadSignature}});
        return;
    }
    if (type < 0) {
        cloud.replyApi(response, caller, {{"errno", ErrnoBadParameter}});
        return;
    }
    const auto rows = cloud.run("INSERT INTO cloud_tasks (uk, type, ctime) VALUES (?, ?, ?) RETURNING task_id",
                                {caller.uk, type, nowSeconds()});
    cloud.replyApi(response, caller, {{"errno", 0}, {"task_id", rows.empty() ? 0 : integer(rows[0][0])}});
}

json switchesOf(Cloud& cloud, std::int64_t uk)
{
    const auto rows = cloud.run("SELECT switches FROM cloud_users WHERE uk = ?", {uk});
    json switches = rows.empty() ? json::object() : parseJsonText(text(rows[0][0]));
    return switches.is_object() ? switches : json::object();
}

void setSwitch(Cloud& cloud, const Caller& caller, const httplib::Request& request, httplib::Response& response)
{
    json switches = switchesOf(cloud, caller.uk);
    bool changed = false;
    for (const auto& [field, value] : {std::pair{"switch_on", "1"}, std::pair{"switch_off", "0"}}) {
        const std::string business = param(request, field);
        if (!business.empty()) {
            switches[business] = value;
            changed = true;
        }
    }
    if (!changed) {
        cloud.replyApi(response, caller, {{"errno", ErrnoBadParameter}});
        return;
    }
    cloud.run("UPDATE cloud_users SET switches = ? WHERE uk = ?", {switches.dump(), caller.uk});
    cloud.replyApi(response, caller, {{"errno", 0}});
}

void getSwitch(Cloud& cloud, const Caller& caller, const httplib::Request& request, httplib::Response& response)
{
    const json switches = switchesOf(cloud, caller.uk);
    const std::string business = param(request, "switch");
    json list = json::object();
    list[business] = switches.value(business, std::string("0"));
    cloud.replyApi(response, caller, {{"errno", 0}, {"list", list}});
}

void userInfo(Cloud& cloud, const Caller& caller, const httplib::Request& request, httplib::Response& response)
{
    const json keys = parseJsonText(param(request, "user_list"));
    json records = json::array();
    if (keys.is_array()) {
        for (const auto& key : keys) {
            const std::int64_t uk = key.is_number()
                                        ? key.get<std::int64_t>()
                                        : std::atoll(key.is_string() ? key.get<std::string>().c_str() : "0");
            json user = cloud.userJson(uk);
            if (!user.empty()) {
                records.push_back(user);
            }
        }
    }
    cloud.replyApi(response, caller, {{"errno", 0}, {"records", records}});
}

void claimSpace(Cloud& cloud, const Caller& caller, const httplib::Request& request, httplib::Response& response)
{
    const std::string type = param(request, "type");
    if (type != "volume100" && type != "volume360") {
        cloud.replyApi(response, caller, {{"errno", ErrnoBadParameter}});
        return;
    }
    const auto rows = cloud.run("SELECT space_claims FROM cloud_users WHERE uk = ?", {caller.uk});
    const bool before = !rows.empty() && integer(rows[0][0]) > 0;
    cloud.run("UPDATE cloud_users SET space_claims = space_claims + 1 WHERE uk = ?", {caller.uk});
    cloud.replyApi(response, caller, {{"errno", before ? ClaimAlreadyGranted : ClaimGranted}});
}

/// The small picture on the web host that the app's network probe asks for: only an image reply means that the
/// network works.
void networkProbe(const httplib::Request&, httplib::Response& response)
{
    static const std::string picture = [] {
        QImage dot(2, 2, QImage::Format_RGB32);
        dot.fill(Qt::white);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        dot.save(&buffer, "JPEG");
        return bytes.toStdString();
    }();
    response.set_content(picture, "image/jpeg");
}

void statistics(Cloud& cloud, const Caller& caller, const httplib::Request& request, httplib::Response& response)
{
    const bool hasFile =
        request.files.count("userfile") != 0 && !request.files.find("userfile")->second.content.empty();
    cloud.replyApi(response, caller, {{"errno", hasFile ? 0 : ErrnoBadParameter}});
}

} // namespace

void registerApi(Router& router, const std::shared_ptr<Cloud>& cloud)
{
    const auto api = ServiceGroup::CloudApi;
    auto plain = [](int errnoValue) {
        return [errnoValue](Cloud& cloud, const Caller& caller, const httplib::Request&, httplib::Response& response) {
            cloud.replyApi(response, caller, {{"errno", errnoValue}});
        };
    };
    both(router, api, "/api/precreate", authenticated(cloud, precreate));
    both(router, api, "/api/create", authenticated(cloud, create));
    both(router, api, "/api/sharedownload", openToAll(cloud, shareDownload));
    both(router, api, "/api/resource/hotlist", openToAll(cloud, hotResources));
    both(router, api, "/api/image/diff", authenticated(cloud, imageDiff));
    both(router, api, "/api/image/getuinfo",
         authenticated(
             cloud, [](Cloud& cloud, const Caller& caller, const httplib::Request&, httplib::Response& response) {
                 cloud.replyApi(response, caller, {{"errno", 0}, {"lt_flag", 2}, {"lt_ex_flag", 1}, {"face_flag", 3}});
             }));
    both(router, api, "/api/image/apply", authenticated(cloud, plain(0)));
    both(router, api, "/api/image/reportfiles",
         authenticated(cloud, [](Cloud& cloud, const Caller& caller, const httplib::Request& request,
                                 httplib::Response& response) {
             const json ids = parseJsonText(param(request, "fs_ids"));
             cloud.replyApi(response, caller, {{"errno", ids.is_array() ? 0 : ErrnoBadParameter}});
         }));
    both(router, api, "/api/cfginvoke", configuration(cloud));
    both(router, api, "/api/cfgactivity", configuration(cloud));
    both(router, api, "/api/version/getlatestversion",
         openToAll(cloud, [](Cloud& cloud, const Caller& caller, const httplib::Request&, httplib::Response& response) {
             cloud.replyApi(response, caller,
                            {{"errno", 0},
                             {"version", "1.0.0"},
                             {"detail", "Smoother video creation and new themes."},
                             {"url", "https://example.com/reelix"},
                             {"force_update", 0}});
         }));
    both(router, api, "/api/report/device", openToAll(cloud, deviceReport));
    both(router, api, "/api/report/user", authenticated(cloud, plain(0)));
    both(router, api, "/api/task/create", authenticated(cloud, createTask));
    both(router, api, "/api/account/setswitch", authenticated(cloud, setSwitch));
    both(router, api, "/api/account/getswitch", authenticated(cloud, getSwitch));
    both(router, api, "/api/channel/switch", authenticated(cloud, plain(0)));
    both(router, api, "/api/user/getinfo", authenticated(cloud, userInfo));
    both(router, api, "/activity/receive", authenticated(cloud, claimSpace));
    both(router, ServiceGroup::Statistics, "/statistics", openToAll(cloud, statistics));
    router.add(api, "GET", "/res/static/thirdparty/connect.jpg", networkProbe);
}

} // namespace devservice::cloud
