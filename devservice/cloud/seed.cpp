// Starter content of a first start: catalogues of themes, music and tags, banners, a few users with
// published videos, and a dated album for each new user. Every picture and sound is generated here.
#include "devservice/cloud/cloud_state.h"

#include "devservice/cloud/renderer.h"

#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

namespace devservice::cloud {

namespace {

constexpr const char* SeededKey = "seeded";
constexpr double TuneSeconds = 24;

struct Palette {
    QColor sky;
    QColor ground;
    QColor sun;
};

const Palette Palettes[] = {
    {QColor("#ffb88c"), QColor("#de6262"), QColor("#fff3b0")}, // dusk
    {QColor("#89f7fe"), QColor("#66a6ff"), QColor("#ffffff")}, // sea
    {QColor("#d4fc79"), QColor("#3a7d44"), QColor("#fffde4")}, // meadow
    {QColor("#a18cd1"), QColor("#3b2667"), QColor("#fbc2eb")}, // night
    {QColor("#f6d365"), QColor("#fda085"), QColor("#ffffff")}, // desert
    {QColor("#c2e9fb"), QColor("#5b7c99"), QColor("#f5f7fa")}, // snow
};

/// A landscape: a sky gradient, a sun, layered hills and a few round trees.
QImage scene(int seed, int width, int height)
{
    const Palette& palette = Palettes[seed % 6];
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, palette.sky.lighter(120));
    sky.setColorAt(1, palette.sky.darker(110));
    painter.fillRect(image.rect(), sky);
    const double sunX = width * (0.2 + 0.6 * ((seed * 37) % 100) / 100.0);
    QRadialGradient glow(sunX, height * 0.3, height * 0.25);
    glow.setColorAt(0, palette.sun);
    glow.setColorAt(1, QColor(255, 255, 255, 0));
    painter.fillRect(image.rect(), glow);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette.sun);
    painter.drawEllipse(QPointF(sunX, height * 0.3), height * 0.07, height * 0.07);
    for (int layer = 0; layer < 3; ++layer) {
        QPainterPath hills;
        const double base = height * (0.55 + 0.12 * layer);
        hills.moveTo(0, height);
        for (int x = 0; x <= width; x += 8) {
            const double wave = std::sin((x + seed * 53 + layer * 91) / (width / (2.0 + layer))) * height * 0.05;
            hills.lineTo(x, base + wave);
        }
        hills.lineTo(width, height);
        painter.setBrush(palette.ground.darker(100 + 25 * layer));
        painter.drawPath(hills);
    }
    for (int tree = 0; tree < 4; ++tree) {
        const double x = width * ((seed * 17 + tree * 29) % 100) / 100.0;
        const double y = height * (0.78 + 0.05 * (tree % 2));
        painter.setBrush(palette.ground.darker(180));
        painter.drawRect(QRectF(x - 3, y, 6, height * 0.06));
        painter.setBrush(palette.ground.darker(140).lighter(110));
        painter.drawEllipse(QPointF(x, y), height * 0.045, height * 0.06);
    }
    return image;
}

std::string jpeg(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes.toStdString();
}

/// A round badge of two colours, for avatars and catalogue icons.
QImage badge(const QColor& outer, const QColor& inner, int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(outer);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(inner);
    painter.drawEllipse(QPointF(side / 2.0, side / 2.0), side * 0.3, side * 0.3);
    return image;
}

struct ThemeSeed {
    const char* id;
    const char* hotWord;
    const char* tint;
    int alpha;
    int hot;
    const char* music;
};

const ThemeSeed Themes[] = {
    {"1", "Warm", "#ff9a3c", 40, 1, "1"},
    {"2", "Ocean", "#3c8dff", 45, 0, "2"},
    {"3", "Memory", "#7a5c3c", 60, 0, "3"},
    {"4", "Dream", "#b36bff", 45, 1, "4"},
};

struct MusicSeed {
    const char* id;
    const char* name;
    const char* singer;
    const char* mood; // shown beside the music in the picker
};

const MusicSeed Music[] = {
    {"1", "Morning Walk", "Reelix Band", "欢快"},
    {"2", "Blue Tide", "Reelix Band", "舒缓"},
    {"3", "Old Photos", "Reelix Strings", "怀旧"},
    {"4", "Starlight", "Reelix Keys", "浪漫"},
};

json themeCatalogue()
{
    json list = json::array();
    for (const auto& theme : Themes) {
        const std::string id = theme.id;
        const auto& music = Music[std::stoi(theme.music) - 1];
        list.push_back({{"theme_id", id},
                        {"theme_name", "/reelix/static/theme_" + id + "_name.jpg"},
                        {"video_url", "/reelix/static/theme_" + id + ".mp4"},
                        {"thumbnail_url", "/reelix/static/theme_" + id + ".jpg"},
                        {"hot_type", theme.hot},
                        {"hot_word", theme.hotWord},
                        {"default_music_id", music.id},
                        {"default_music_name", music.name},
                        {"default_music_singer", music.singer},
                        {"recommend_music", json::array({std::stoi(music.id), 1 + std::stoi(music.id) % 4})},
                        {"tint", theme.tint},
                        {"tint_alpha", theme.alpha}});
    }
    return {{"ver", 1}, {"theme_list", list}};
}

json musicCatalogue()
{
    json list = json::array();
    for (const auto& music : Music) {
        const std::string id = music.id;
        list.push_back({{"music_id", id},
                        {"music_name", music.name},
                        {"singer", music.singer},
                        {"url", "/reelix/static/music_" + id + ".wav"},
                        {"type", music.mood},
                        {"icon_url", "/reelix/static/music_" + id + ".jpg"}});
    }
    return {{"ver", 1}, {"music_list", list}};
}

const char* const Tags[] = {"旅行", "美食", "萌宠", "家人", "风景", "运动"};

json bannerCatalogue(const std::vector<std::string>& videoIds)
{
    json list = json::array();
    list.push_back({{"id", "1"},
                    {"title", "风景"},
                    {"desc", "Landscapes of the week"},
                    {"url", "风景"},
                    {"logo_url", "/reelix/static/banner_1.jpg"},
                    {"original_url", "/reelix/static/banner_1.jpg"},
                    {"type", 5}});
    if (!videoIds.empty()) {
        // A video banner names its video by the title, as a tag banner names its tag.
        list.push_back({{"id", "2"},
                        {"title", videoIds.front()},
                        {"desc", "A video our editors like"},
                        {"url", videoIds.front()},
                        {"logo_url", "/reelix/static/banner_2.jpg"},
                        {"original_url", "/reelix/static/banner_2.jpg"},
                        {"type", 1}});
    }
    return {{"list", list}};
}

void seedMedia(Cloud& cloud)
{
    for (const auto& theme : Themes) {
        const std::string id = theme.id;
        const int index = std::stoi(id);
        cloud.putAsset("static/theme_" + id + ".jpg", "image/jpeg", jpeg(scene(index, 240, 320)));
        cloud.putAsset("static/theme_" + id + "_name.jpg", "image/jpeg",
                       jpeg(badge(QColor(theme.tint), QColor(theme.tint).lighter(150), 120)));
        RenderRequest preview;
        for (int picture = 0; picture < 3; ++picture) {
            preview.pictures << scene(index * 3 + picture, 480, 640);
        }
        preview.tint = QColor(theme.tint);
        preview.tint.setAlpha(theme.alpha);
        preview.tune = index;
        preview.secondsPerPicture = 1.2;
        preview.width = 240;
        preview.height = 320;
        const Rendered rendered = renderVideo(preview);
        if (rendered.error.empty()) {
            cloud.putAsset("static/theme_" + id + ".mp4", "video/mp4", rendered.mp4.toStdString());
        }
    }
    for (const auto& music : Music) {
        const std::string id = music.id;
        const int index = std::stoi(id);
        cloud.putAsset("static/music_" + id + ".wav", "audio/wav", tuneWav(index, TuneSeconds).toStdString());
        cloud.putAsset("static/music_" + id + ".jpg", "image/jpeg",
                       jpeg(badge(Palettes[index].ground, Palettes[index].sun, 120)));
    }
    cloud.putAsset("static/banner_1.jpg", "image/jpeg", jpeg(scene(7, 750, 300)));
    cloud.putAsset("static/banner_2.jpg", "image/jpeg", jpeg(scene(11, 750, 300)));
}

struct UserSeed {
    const char* uid;
    const char* name;
    const char* description;
    const char* tag;
};

const UserSeed Users[] = {
    {"seed-user-lin", "林晓", "A weekend by the sea", "风景"},
    {"seed-user-chen", "陈一", "Our trip to the mountains", "旅行"},
    {"seed-user-zhou", "周周", "Evening walk with the family", "家人"},
};

/// A user with one published video from generated photos.
std::string seedUserVideo(Cloud& cloud, int index, const UserSeed& seed)
{
    const std::int64_t uk = cloud.userForUid(seed.uid, seed.name);
    const std::string avatar = "static/avatar_" + std::to_string(uk) + ".jpg";
    cloud.putAsset(avatar, "image/jpeg", jpeg(badge(Palettes[index].sky, Palettes[index].sun, 120)));
    cloud.run("UPDATE cloud_users SET avatar = ? WHERE uk = ?", {"/reelix/" + avatar, uk});
    json images = json::array();
    for (int picture = 0; picture < 4; ++picture) {
        const std::string md5 = cloud.putBlock(jpeg(scene(index * 5 + picture, 640, 480)));
        const auto file =
            cloud.commitFile(uk, "/apps/reelix/seed/" + std::to_string(picture) + ".jpg", json::array({md5}), false);
        images.push_back(file.fsId);
    }
    const std::int64_t now = nowSeconds() - 3600 * (index + 1);
    const std::string theme = Themes[index % 4].id;
    const auto rows =
        cloud.run("INSERT INTO cloud_videos (uk, theme_id, music_id, img_ids, status, description, tags, like_count,"
                  " play_count, ctime, mtime) VALUES (?, ?, ?, ?, 1, ?, ?, ?, ?, ?, ?) RETURNING video_id",
                  {uk, theme, std::string(Themes[index % 4].music), images.dump(), std::string(seed.description),
                   json::array({seed.tag}).dump(), static_cast<std::int64_t>(12 + 7 * index),
                   static_cast<std::int64_t>(120 + 45 * index), now, now});
    const std::string videoId = rows.empty() ? std::string() : std::to_string(integer(rows[0][0]));
    std::vector<std::int64_t> ids;
    for (const auto& id : images) {
        ids.push_back(id.get<std::int64_t>());
    }
    cloud.markForVideo(ids);
    cloud.render(videoId);
    cloud.run("UPDATE cloud_videos SET status = 3 WHERE video_id = ? AND status = 2", {videoId});
    return videoId;
}

void storeCatalogue(Cloud& cloud, const std::string& name, const json& content)
{
    cloud.run("INSERT OR REPLACE INTO cloud_meta (key, value) VALUES (?, ?)", {"catalogue:" + name, content.dump()});
}

} // namespace

json catalogue(Cloud& cloud, const std::string& name)
{
    const auto rows = cloud.run("SELECT value FROM cloud_meta WHERE key = ?", {"catalogue:" + name});
    if (!rows.empty()) {
        return parseJsonText(text(rows[0][0]));
    }
    if (name == "application") {
        return {{"ver", 1}, {"onlywifi", "0"}};
    }
    if (name == "advertises") {
        return {{"ver", 1}, {"list", json::array()}};
    }
    if (name == "reelix_theme") {
        return themeCatalogue();
    }
    if (name == "reelix_music") {
        return musicCatalogue();
    }
    if (name == "reelix_tags") {
        json tags = json::array();
        for (const char* tag : Tags) {
            tags.push_back(tag);
        }
        return {{"ver", 1}, {"tags", tags}};
    }
    if (name == "hot_resources") {
        return bannerCatalogue({});
    }
    return json();
}

void seedStarterContent(Cloud& cloud)
{
    if (!cloud.run("SELECT 1 FROM cloud_meta WHERE key = ?", {std::string(SeededKey)}).empty()) {
        return;
    }
    seedMedia(cloud);
    std::vector<std::string> videos;
    for (int index = 0; index < static_cast<int>(std::size(Users)); ++index) {
        videos.push_back(seedUserVideo(cloud, index, Users[index]));
    }
    storeCatalogue(cloud, "hot_resources", bannerCatalogue(videos));
    cloud.run("INSERT OR REPLACE INTO cloud_meta (key, value) VALUES (?, '1')", {std::string(SeededKey)});
}

void seedAlbum(Cloud& cloud, std::int64_t uk)
{
    // Twelve photos over the last months, two or three a month, so that the timeline has dated groups.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int index = 0; index < 12; ++index) {
        const QDateTime taken = now.addDays(-(index * 11 + 2)).addSecs(-index * 3700);
        const std::string md5 = cloud.putBlock(jpeg(scene(uk * 13 + index, 640, 480)));
        const std::string name = taken.toString("yyyy-MM-dd HHmmss").toStdString() + ".jpg";
        cloud.commitFile(uk, "/apps/reelix/album/" + name, json::array({md5}), false,
                         static_cast<double>(taken.toSecsSinceEpoch()));
    }
}

} // namespace devservice::cloud
