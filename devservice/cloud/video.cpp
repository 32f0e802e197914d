// The video service: creation and its background render, the lists, the per-video operations, the
// nickname, and the media that players fetch without a cookie.
#include "devservice/cloud/cloud_state.h"

#include "devservice/cloud/renderer.h"
#include "devservice/core/reply.h"
#include "devservice/core/router.h"

#include <httplib.h>

#include <QColor>

#include <algorithm>
#include <set>

namespace devservice::cloud {

namespace {

constexpr int ErrnoBadParameter = 2;
constexpr int ErrnoNoVideo = 31066;
constexpr int ErrnoTooManyPhotos = 31300;
constexpr int MaxPhotos = 30;
constexpr const char* NoMusicId = "0";
constexpr int StateProducing = 1;
constexpr int StateProduced = 2;
constexpr int StatePublished = 3;
constexpr int StateFailed = 4;
// Where apps keep their own files; the photos uploaded for a video lie below it.
constexpr const char* UploadFolder = "/_qbs_.appdata/";

void both(Router& router, const std::string& pattern, const Handler& handler)
{
    router.add(ServiceGroup::Video, "GET", pattern, handler);
    router.add(ServiceGroup::Video, "POST", pattern, handler);
}

std::vector<std::int64_t> idsOf(const json& list)
{
    std::vector<std::int64_t> ids;
    if (!list.is_array()) {
        return ids;
    }
    for (const auto& id : list) {
        if (id.is_number_integer()) {
            ids.push_back(id.get<std::int64_t>());
        } else if (id.is_string()) {
            try {
                ids.push_back(std::stoll(id.get<std::string>()));
            } catch (const std::exception&) {
            }
        }
    }
    return ids;
}

json themeOf(Cloud& cloud, const std::string& themeId)
{
    const json themes = catalogue(cloud, "reelix_theme").value("theme_list", json::array());
    for (const auto& theme : themes) {
        if (theme.value("theme_id", std::string()) == themeId) {
            return theme;
        }
    }
    return json::object();
}

void createVideo(Cloud& cloud, const Caller& caller, const httplib::Request& request, httplib::Response& response)
{
    const std::vector<std::int64_t> images = idsOf(parseJsonText(param(request, "img_ids")));
    const std::string oldVideo = param(request, "video_id");
    const std::int64_t type = intParam(request, "type", 0);
    const bool again = !oldVideo.empty() && (type == 1 || type == 2);
    if (images.empty() && !again) {
        cloud.replyApi(response, caller, {{"errno", ErrnoBadParameter}, {"error_msg", "no photos"}});
        return;
    }
    if (static_cast<int>(images.size()) > MaxPhotos) {
        cloud.replyApi(response, caller, {{"errno", ErrnoTooManyPhotos}});
        return;
    }
    // A new version of a video may still use the photos that video was made of, also ones deleted since.
    std::vector<std::int64_t> earlier;
    if (again) {
        const auto rows = cloud.run("SELECT img_ids FROM cloud_videos WHERE video_id = ? AND uk = ?",
                                    {intParam(request, "video_id", -1), caller.uk});
        earlier = rows.empty() ? earlier : idsOf(parseJsonText(text(rows[0][0])));
    }
    for (const auto fsId : images) {
        const bool kept = std::find(earlier.begin(), earlier.end(), fsId) != earlier.end();
        const auto file = kept ? cloud.keptFileById(fsId) : cloud.fileById(fsId);
        if (!file || file->uk != caller.uk) {
            cloud.replyApi(response, caller, {{"errno", ErrnoBadParameter}, {"error_msg", "unknown photo"}});
            return;
        }
    }
    const std::int64_t now = nowSeconds();
    std::string videoId;
    if (again) {
        const auto rows = cloud.run("SELECT img_ids, theme_id, music_id FROM cloud_videos"
                                    " WHERE video_id = ? AND uk = ? AND deleted = 0",
                                    {intParam(request, "video_id", -1), caller.uk});
        if (rows.empty()) {
            cloud.replyApi(response, caller, {{"errno", ErrnoNoVideo}});
            return;
        }
        // A retry keeps what the video had; an edit takes what was sent in its place.
        const std::string imageText = images.empty() ? text(rows[0][0]) : json(images).dump();
        const std::string theme = param(request, "theme_id").empty() ? text(rows[0][1]) : param(request, "theme_id");
        const std::string music = param(request, "music_id").empty() ? text(rows[0][2]) : param(request, "music_id");
        cloud.run("UPDATE cloud_videos SET img_ids = ?, theme_id = ?, music_id = ?, status = ?, mtime = ?"
                  " WHERE video_id = ?",
                  {imageText, theme, music, static_cast<std::int64_t>(StateProducing), now,
                   intParam(request, "video_id", -1)});
        videoId = oldVideo;
    } else {
        const auto rows = cloud.run("INSERT INTO cloud_videos (uk, theme_id, music_id, img_ids, status, ctime, mtime)"
                                    " VALUES (?, ?, ?, ?, ?, ?, ?) RETURNING video_id",
                                    {caller.uk, param(request, "theme_id"), param(request, "music_id"),
                                     json(images).dump(), static_cast<std::int64_t>(StateProducing), now, now});
        videoId = rows.empty() ? std::string() : std::to_string(integer(rows[0][0]));
    }
    if (!param(request, "nick_name").empty()) {
        cloud.run("UPDATE cloud_users SET nickname = ? WHERE uk = ? AND (nickname IS NULL OR nickname = '')",
                  {param(request, "nick_name"), caller.uk});
    }
    // Only the photos the app uploaded for the video leave the photo list; the user's own cloud photos stay.
    std::vector<std::int64_t> uploads;
    for (const auto fsId : images) {
        if (const auto file = cloud.fileById(fsId); file && file->path.rfind(UploadFolder, 0) == 0) {
            uploads.push_back(fsId);
        }
    }
    cloud.markForVideo(uploads);
    cloud.startRender(videoId);
    cloud.replyApi(response, caller, {{"errno", 0}, {"video_id", videoId}});
}

json videoPage(Cloud& cloud, const std::vector<Row>& rows, std::int64_t viewer, const httplib::Request& request)
{
    json list = json::array();
    const std::string base = Cloud::baseUrlOf(request);
    for (const auto& row : rows) {
        list.push_back(cloud.videoJson(row, viewer, base));
    }
    return list;
}

std::pair<std::int64_t, std::int64_t> pageOf(const httplib::Request& request)
{
    const std::int64_t start = std::max<std::int64_t>(0, intParam(request, "start", 0));
    std::int64_t limit = intParam(request, "limit", 20);
    if (limit <= 0 || limit > 100) {
        limit = 20;
    }
    return {start, limit};
}

void listVideos(Cloud& cloud, const Caller& caller, const httplib::Request& request, httplib::Response& response)
{
    const std::int64_t owner = param(request, "query_uk").empty() ? caller.uk : intParam(request, "query_uk", -1);
    const auto [start, limit] = pageOf(request);
    const bool own = owner == caller.uk;
    const std::string filter = own ? "" : " AND status = 3";
    const auto rows = cloud.run("SELECT " + Cloud::videoColumns() + " FROM cloud_videos WHERE uk = ? AND deleted = 0" +
                                    filter + " ORDER BY video_id DESC LIMIT ? OFFSET ?",
                                {owner, limit, start});
    const auto count = cloud.run("SELECT COUNT(*) FROM cloud_videos WHERE uk = ? AND deleted = 0" + filter, {owner});
    const std::int64_t total = count.empty() ? 0 : integer(count[0][0]);
    const std::int64_t next = start + static_cast<std::int64_t>(rows.size());
    cloud.replyApi(response, caller,
                   {{"errno", 0},
                    {"video_list", videoPage(cloud, rows, caller.uk, request)},
                    {"video_count", total},
                    {"cursor", next < total ? std::to_string(next) : std::string()}});
}

void videoInfo(Cloud& cloud, const Caller& caller, const httplib::Request& request, httplib::Response& response)
{
    std::vector<Row> rows;
    for (const auto id : idsOf(parseJsonText(param(request, "video_ids")))) {
        auto found = cloud.run("SELECT " + Cloud::videoColumns() +
                                   " FROM cloud_videos WHERE video_id = ? AND deleted = 0 AND (uk = ? OR status = 3)",
                               {id, caller.uk});
        rows.insert(rows.end(), found.begin(), found.end());
    }
    cloud.replyApi(response, caller,
                   {{"errno", 0},
                    {"video_list", videoPage(cloud, rows, caller.uk, request)},
                    {"video_count", rows.size()},
                    {"cursor", ""}});
}

void hotList(Cloud& cloud, const Caller& caller, const httplib::Request& request, httplib::Response& response)
{
    const auto [start, limit] = pageOf(request);
    const std::string tag = param(request, "tag");
    std::vector<Row> rows;
    if (tag.empty()) {
        rows = cloud.run("SELECT " + Cloud::videoColumns() +
                             " FROM cloud_videos WHERE status = 3 AND deleted = 0 AND mis_status = 0"
                             " ORDER BY like_count + play_count DESC, video_id DESC LIMIT ? OFFSET ?",
                         {limit, start});
    } else {
        rows = cloud.run("SELECT " + Cloud::videoColumns() +
                             " FROM cloud_videos WHERE status = 3 AND deleted = 0 AND mis_status = 0"
                             " AND EXISTS (SELECT 1 FROM json_each(cloud_videos.tags) WHERE value = ?)"
                             " ORDER BY video_id DESC LIMIT ? OFFSET ?",
                         {tag, limit, start});
    }
    cloud.replyApi(response, caller, {{"errno", 0}, {"video_list", videoPage(cloud, rows, caller.uk, request)}});
}

void dynamicList(Cloud& cloud, const Caller& caller, const httplib::Request& request, httplib::Response& response)
{
    const auto [start, limit] = pageOf(request);
    const auto rows = cloud.run("SELECT " + Cloud::videoColumns() +
                                    " FROM cloud_videos WHERE status = 3 AND deleted = 0"
                                    " ORDER BY mtime DESC, video_id DESC LIMIT ? OFFSET ?",
                                {limit, start});
    cloud.replyApi(response, caller, {{"errno", 0}, {"video_list", videoPage(cloud, rows, caller.uk, request)}});
}

/// The caller's own video, or a published one when `anyPublished`; errno to answer when there is none.
std::optional<std::int64_t> targetVideo(Cloud& cloud, const Caller& caller, const httplib::Request& request,
                                        httplib::Response& response, bool anyPublished)
{
    const std::int64_t id = intParam(request, "video_id", -1);
    const auto rows = cloud.run("SELECT uk, status FROM cloud_videos WHERE video_id = ? AND deleted = 0", {id});
    if (rows.empty() || !(integer(rows[0][0]) == caller.uk || (anyPublished && integer(rows[0][1]) == 3))) {
        cloud.replyApi(response, caller, {{"errno", ErrnoNoVideo}});
        return std::nullopt;
    }
    return id;
}

void publish(Cloud& cloud, const Caller& caller, const httplib::Request& request, httplib::Response& response)
{
    const auto id = targetVideo(cloud, caller, request, response, false);
    if (!id) {
        return;
    }
    const auto rows = cloud.run("SELECT status FROM cloud_videos WHERE video_id = ?", {*id});
    if (rows.empty() || integer(rows[0][0]) < StateProduced || integer(rows[0][0]) > StatePublished) {
        cloud.replyApi(response, caller, {{"errno", ErrnoBadParameter}, {"error_msg", "not produced"}});
        return;
    }
    json tags = parseJsonText(param(request, "tags"));
    if (!tags.is_array()) {
        tags = json::array();
        const std::string given = param(request, "tags");
        std::size_t from = 0;
        while (from < given.size()) {
            const auto comma = given.find(',', from);
            const std::string tag = given.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
            if (!tag.empty()) {
                tags.push_back(tag);
            }
            if (comma == std::string::npos) {
                break;
            }
            from = comma + 1;
        }
    }
    cloud.run("UPDATE cloud_videos SET status = ?, description = ?, tags = ?, mtime = ? WHERE video_id = ?",
              {static_cast<std::int64_t>(StatePublished), param(request, "desc"), tags.dump(), nowSeconds(), *id});
    cloud.replyApi(response, caller, {{"errno", 0}});
}

void nicknameQuery(Cloud& cloud, const Caller& caller, const httplib::Request&, httplib::Response& response)
{
    json user = cloud.userJson(caller.uk);
    user["errno"] = 0;
    cloud.replyApi(response, caller, user);
}

void nicknameUpdate(Cloud& cloud, const Caller& caller, const httplib::Request& request, httplib::Response& response)
{
    const std::string nickname = param(request, "nickname");
    const std::string reelixName = param(request, "dname");
    if (nickname.empty() && reelixName.empty()) {
        cloud.replyApi(response, caller, {{"errno", ErrnoBadParameter}});
        return;
    }
    if (!nickname.empty()) {
        cloud.run("UPDATE cloud_users SET nickname = ? WHERE uk = ?", {nickname, caller.uk});
    }
    if (!reelixName.empty()) {
        cloud.run("UPDATE cloud_users SET reelix_name = ? WHERE uk = ?", {reelixName, caller.uk});
    }
    cloud.replyApi(response, caller, {{"errno", 0}});
}

Handler media(const std::shared_ptr<Cloud>& cloud, const std::string& prefix)
{
    return [cloud, prefix](const httplib::Request& request, httplib::Response& response) {
        const std::string name = prefix + std::string(request.matches[1]);
        if (auto found = cloud->asset(name)) {
            replyBytes(request, response, std::move(found->second), found->first);
        } else {
            replyError(response, 404, "no such media");
        }
    };
}

} // namespace

std::string Cloud::videoColumns()
{
    return "video_id, uk, theme_id, music_id, img_ids, status, description, tags, like_count, play_count, ctime,"
           " mtime, md5, cover_md5, cover_w, cover_h, mis_status";
}

json Cloud::videoJson(const Row& row, std::int64_t viewer, const std::string& base)
{
    const std::string id = std::to_string(integer(row[0]));
    const std::int64_t owner = integer(row[1]);
    const json user = userJson(owner);
    const bool liked =
        !run("SELECT 1 FROM cloud_likes WHERE video_id = ? AND uk = ?", {integer(row[0]), viewer}).empty();
    const bool produced = integer(row[5]) == StateProduced || integer(row[5]) == StatePublished;
    const std::string cover = produced ? base + "/reelix/cover/" + id + ".jpg" : std::string();
    json tags = parseJsonText(text(row[7]));
    json images = parseJsonText(text(row[4]));
    std::string avatar = user.value("avatar_url", std::string());
    if (!avatar.empty() && avatar[0] == '/') {
        avatar = base + avatar;
    }
    return {{"video_id", id},
            {"fs_id", produced ? id : std::string()},
            {"md5", text(row[12])},
            {"desc", text(row[6])},
            {"thumbnail", cover},
            {"shorturl", base + "/reelix/s/" + id},
            {"cover_dlink", cover},
            {"cover_md5", text(row[13])},
            {"status", integer(row[5])},
            {"like_count", integer(row[8])},
            {"play_count", integer(row[9])},
            {"ctime", integer(row[10])},
            {"mtime", integer(row[11])},
            {"tags", tags.is_array() ? tags : json::array()},
            {"like_before", liked ? 1 : 0},
            {"mis_status", integer(row[16])},
            {"img_fids", images.is_array() ? images : json::array()},
            {"theme_id", text(row[2])},
            {"music_id", text(row[3])},
            {"uk", std::to_string(owner)},
            {"nick_name", user.value("nickname", std::string())},
            {"avatar_url", avatar},
            {"cover_info", {{"w", integer(row[14])}, {"h", integer(row[15])}}}};
}

void Cloud::render(const std::string& videoId)
{
    const auto rows = run("SELECT img_ids, theme_id, music_id FROM cloud_videos WHERE video_id = ?", {videoId});
    if (rows.empty()) {
        return;
    }
    RenderRequest request;
    const auto fail = [&] {
        run("UPDATE cloud_videos SET status = ?, mtime = ? WHERE video_id = ?",
            {static_cast<std::int64_t>(StateFailed), nowSeconds(), videoId});
    };
    for (const auto fsId : idsOf(parseJsonText(text(rows[0][0])))) {
        const auto file = keptFileById(fsId);
        const auto bytes = file ? fileBytes(*file) : std::nullopt;
        const QImage picture =
            bytes ? uprightImage(QByteArray::fromStdString(*bytes), pictureSizeFor(request)) : QImage();
        if (picture.isNull()) {
            // A video one photo short is not the video that was asked for.
            fail();
            return;
        }
        request.pictures << picture;
    }
    const json theme = themeOf(*this, text(rows[0][1]));
    request.tint = QColor(QString::fromStdString(theme.value("tint", std::string("#00000000"))));
    if (!request.tint.isValid()) {
        request.tint = QColor(0, 0, 0, 0);
    }
    request.tint.setAlpha(theme.value("tint_alpha", 40));
    // Music "0" is the user's choice of no music: the video gets no sound track.
    const std::string music = text(rows[0][2]);
    if (music != NoMusicId) {
        request.tune = static_cast<int>(std::atoi(music.c_str()));
    }
    const Rendered rendered = renderVideo(request);
    if (!rendered.error.empty()) {
        fail();
        return;
    }
    const std::string mp4 = rendered.mp4.toStdString();
    const std::string cover = rendered.cover.toStdString();
    putAsset("media/" + videoId + ".mp4", "video/mp4", mp4);
    putAsset("cover/" + videoId + ".jpg", "image/jpeg", cover);
    run("UPDATE cloud_videos SET status = CASE WHEN status = 3 THEN 3 ELSE ? END, md5 = ?, cover_md5 = ?,"
        " cover_w = ?, cover_h = ?, mtime = ? WHERE video_id = ?",
        {static_cast<std::int64_t>(StateProduced), md5Hex(mp4), md5Hex(cover),
         static_cast<std::int64_t>(rendered.coverWidth), static_cast<std::int64_t>(rendered.coverHeight), nowSeconds(),
         videoId});
}

void registerVideo(Router& router, const std::shared_ptr<Cloud>& cloud)
{
    auto counter = [](const char* column) {
        return [column](Cloud& cloud, const Caller& caller, const httplib::Request& request,
                        httplib::Response& response) {
            if (auto id = targetVideo(cloud, caller, request, response, true)) {
                cloud.run(std::string("UPDATE cloud_videos SET ") + column + " = " + column + " + 1 WHERE video_id = ?",
                          {*id});
                cloud.replyApi(response, caller, {{"errno", 0}});
            }
        };
    };
    both(router, "/reelix/create", authenticated(cloud, createVideo));
    both(router, "/reelix/list", openToAll(cloud, listVideos));
    both(router, "/reelix/info", openToAll(cloud, videoInfo));
    both(router, "/reelix/multiinfo", openToAll(cloud, videoInfo));
    both(router, "/reelix/hotlist", openToAll(cloud, hotList));
    both(router, "/reelix/dynamiclist", openToAll(cloud, dynamicList));
    both(router, "/reelix/publish", authenticated(cloud, publish));
    both(router, "/reelix/delete",
         authenticated(cloud, [](Cloud& cloud, const Caller& caller, const httplib::Request& request,
                                 httplib::Response& response) {
             if (auto id = targetVideo(cloud, caller, request, response, false)) {
                 cloud.run("UPDATE cloud_videos SET deleted = 1 WHERE video_id = ?", {*id});
                 cloud.replyApi(response, caller, {{"errno", 0}});
             }
         }));
    both(router, "/reelix/like/add",
         authenticated(cloud, [](Cloud& cloud, const Caller& caller, const httplib::Request& request,
                                 httplib::Response& response) {
             if (auto id = targetVideo(cloud, caller, request, response, true)) {
                 if (cloud.run("SELECT 1 FROM cloud_likes WHERE video_id = ? AND uk = ?", {*id, caller.uk}).empty()) {
                     cloud.run("INSERT INTO cloud_likes (video_id, uk) VALUES (?, ?)", {*id, caller.uk});
                     cloud.run("UPDATE cloud_videos SET like_count = like_count + 1 WHERE video_id = ?", {*id});
                 }
                 cloud.replyApi(response, caller, {{"errno", 0}});
             }
         }));
    both(router, "/reelix/like/del",
         authenticated(cloud, [](Cloud& cloud, const Caller& caller, const httplib::Request& request,
                                 httplib::Response& response) {
             if (auto id = targetVideo(cloud, caller, request, response, true)) {
                 if (!cloud.run("SELECT 1 FROM cloud_likes WHERE video_id = ? AND uk = ?", {*id, caller.uk}).empty()) {
                     cloud.run("DELETE FROM cloud_likes WHERE video_id = ? AND uk = ?", {*id, caller.uk});
                     cloud.run("UPDATE cloud_videos SET like_count = MAX(0, like_count - 1) WHERE video_id = ?", {*id});
                 }
                 cloud.replyApi(response, caller, {{"errno", 0}});
             }
         }));
    both(router, "/reelix/count", openToAll(cloud, counter("play_count")));
    both(router, "/reelix/accuse", authenticated(cloud, counter("accusations")));
    both(router, "/reelix/nickname/query", authenticated(cloud, nicknameQuery));
    both(router, "/reelix/nickname/update", authenticated(cloud, nicknameUpdate));
    router.add(ServiceGroup::Video, "GET", "/reelix/media/([0-9]+\\.mp4)", media(cloud, "media/"));
    router.add(ServiceGroup::Video, "GET", "/reelix/cover/([0-9]+\\.jpg)", media(cloud, "cover/"));
    router.add(ServiceGroup::Video, "GET", "/reelix/static/([A-Za-z0-9_.-]+)", media(cloud, "static/"));
}

} // namespace devservice::cloud
