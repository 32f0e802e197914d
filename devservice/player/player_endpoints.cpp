#include "devservice/player/player_endpoints.h"

#include "devservice/core/codec.h"
#include "devservice/core/reply.h"
#include "devservice/core/service.h"
#include "devservice/player/player_media.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <variant>

namespace devservice {

namespace {

constexpr std::size_t MaxDocumentSize = 16 * 1024 * 1024;
constexpr int KeyBytes = 16;
// The live playlist starts with this many segments and lists one more at every load.
constexpr int LiveFirstCount = 2;
// The statistics kit turns the gzip magic into these two bytes before encoding.
constexpr unsigned char MarkedMagic[] = {0x75, 0x7B};
constexpr unsigned char GzipMagic[] = {0x1F, 0x8B};

std::string readAll(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

/// What the service makes once and keeps in its data folder: the clips and the key.
class PlayerMedia {
public:
    explicit PlayerMedia(Service& service) : folder_(service.dataDir() / "player") {}

    /// The bytes of segment `index` (0-based), encoded on first use; empty when encoding failed.
    std::string segment(int index)
    {
        ClipSpec spec = smallClip();
        spec.format = "mpegts";
        spec.startSeconds = index * PlayerSegmentSeconds;
        spec.seconds = PlayerSegmentSeconds;
        // Each segment its own colour, so that a wrong segment shows.
        spec.red = index % 2 == 0 ? 255 : 0;
        spec.blue = index % 2 == 0 ? 0 : 255;
        return cached("segment-" + std::to_string(index) + ".ts", spec);
    }

    std::string movie()
    {
        ClipSpec spec = smallClip();
        spec.seconds = 2.0;
        return cached("clip.mp4", spec);
    }

    std::string key()
    {
        std::lock_guard lock(mutex_);
        const auto path = folder_ / "hls.key";
        std::string bytes = readAll(path);
        if (bytes.size() == KeyBytes) {
            return bytes;
        }
        bytes.assign(KeyBytes, '\0');
        RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), KeyBytes);
        std::filesystem::create_directories(folder_);
        std::ofstream(path, std::ios::binary) << bytes;
        return bytes;
    }

    int nextLiveLoad() { return liveLoads_++; }

private:
    /// A small, cheap clip: the service encodes its media on first use.
    static ClipSpec smallClip()
    {
        ClipSpec spec;
        spec.width = 160;
        spec.height = 120;
        spec.fps = 10;
        return spec;
    }

    std::string cached(const std::string& name, const ClipSpec& spec)
    {
        std::lock_guard lock(mutex_);
        const auto path = folder_ / name;
        if (std::filesystem::exists(path)) {
            return readAll(path);
        }
        std::error_code error;
        std::filesystem::create_directories(folder_, error);
        const auto partial = folder_ / (name + ".partial");
        if (!encodeClip(partial.string(), spec).empty()) {
            std::filesystem::remove(partial, error);
            return {};
        }
        std::filesystem::rename(partial, path, error);
        return readAll(path);
    }

    std::filesystem::path folder_;
    std::mutex mutex_;
    std::atomic_int liveLoads_{0};
};

/// AES-128-CBC with PKCS#7 padding, as HLS encrypts segments.
std::string encrypt(const std::string& plain, const std::string& key, const unsigned char* iv)
{
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    std::string out(plain.size() + KeyBytes, '\0');
    int written = 0, last = 0;
    EVP_EncryptInit_ex(context, EVP_aes_128_cbc(), nullptr, reinterpret_cast<const unsigned char*>(key.data()), iv);
    EVP_EncryptUpdate(context, reinterpret_cast<unsigned char*>(out.data()), &written,
                      reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size()));
    EVP_EncryptFinal_ex(context, reinterpret_cast<unsigned char*>(out.data()) + written, &last);
    EVP_CIPHER_CTX_free(context);
    out.resize(static_cast<std::size_t>(written + last));
    return out;
}

/// The IV of a segment without an explicit one: its sequence number, 128-bit big-endian.
void sequenceIv(int sequence, unsigned char* iv)
{
    std::fill_n(iv, KeyBytes, 0);
    for (int i = 0; i < 4; ++i) {
        iv[KeyBytes - 1 - i] = static_cast<unsigned char>((sequence >> (8 * i)) & 0xFF);
    }
}

std::string durationTag()
{
    char text[64];
    std::snprintf(text, sizeof text, "#EXT-X-REROVAVIZODEZAD:%.2f\n", PlayerSegmentCount * PlayerSegmentSeconds);
    return text;
}

std::string playlistHead()
{
    char text[128];
    std::snprintf(text, sizeof text, "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:%d\n#EXT-X-MEDIA-SEQUENCE:0\n",
                  static_cast<int>(PlayerSegmentSeconds));
    return text;
}

std::string segmentLine(const std::string& url)
{
    char text[64];
    std::snprintf(text, sizeof text, "#EXTINF:%.3f,\n", PlayerSegmentSeconds);
    return text + url + "\n";
}

void replyPlaylist(httplib::Response& response, const std::string& text)
{
    response.status = 200;
    response.set_content(text, "application/vnd.apple.mpegurl");
}

/// The query's value of `name`, decoded; empty when absent.
std::string queryValue(const httplib::Request& request, const std::string& name)
{
    return request.has_param(name) ? request.get_param_value(name) : std::string();
}

std::string percentDecoded(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(text[i] == '+' ? ' ' : text[i]);
        }
    }
    return out;
}

std::optional<std::string> base64Decoded(const std::string& text)
{
    std::string out(text.size() / 4 * 3 + 3, '\0');
    const int length =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (length < 0 || text.size() % 4 != 0) {
        return std::nullopt;
    }
    std::size_t padding = 0;
    for (auto it = text.rbegin(); it != text.rend() && *it == '='; ++it) {
        ++padding;
    }
    out.resize(static_cast<std::size_t>(length) - padding);
    return out;
}

/// The upload document inside a "records=…" body, or why there is none.
std::variant<nlohmann::json, std::string> statisticsDocument(const std::string& body)
{
    const std::string prefix = "records=";
    if (body.compare(0, prefix.size(), prefix) != 0) {
        return std::string("the body has no records field");
    }
    auto bytes = base64Decoded(percentDecoded(body.substr(prefix.size())));
    if (!bytes || bytes->size() < 2 || static_cast<unsigned char>((*bytes)[0]) != MarkedMagic[0] ||
        static_cast<unsigned char>((*bytes)[1]) != MarkedMagic[1]) {
        return std::string("the records are not the marked gzip stream");
    }
    (*bytes)[0] = static_cast<char>(GzipMagic[0]);
    (*bytes)[1] = static_cast<char>(GzipMagic[1]);
    const auto text = gunzip(*bytes, MaxDocumentSize);
    if (!text) {
        return std::string("the records do not inflate");
    }
    auto document = nlohmann::json::parse(*text, nullptr, false);
    if (!document.is_object() || !document.contains("03") || !document["03"].is_array()) {
        return std::string("the document holds no array of records");
    }
    for (const auto& record : document["03"]) {
        if (!record.is_object() || !record.contains("01") || !record["01"].is_string()) {
            return std::string("a record has no action code");
        }
    }
    return document;
}

void ensureTable(Store& store)
{
    (void)store.run("CREATE TABLE IF NOT EXISTS player_statistics (id INTEGER PRIMARY KEY AUTOINCREMENT, uuid TEXT NOT "
                    "NULL, body TEXT NOT NULL)");
}

void addHls(Service& service, const std::shared_ptr<PlayerMedia>& media)
{
    Router& router = service.router();
    router.add(ServiceGroup::Video, "GET", "/player/hls/master\\.m3u8",
               [](const httplib::Request&, httplib::Response& response) {
                   replyPlaylist(response, "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=400000\nmedia.m3u8\n"
                                           "#EXT-X-STREAM-INF:BANDWIDTH=200000\nmedia.m3u8?low=1\n");
               });
    router.add(ServiceGroup::Video, "GET", "/player/hls/media\\.m3u8",
               [](const httplib::Request&, httplib::Response& response) {
                   std::string text = playlistHead() + durationTag();
                   for (int i = 0; i < PlayerSegmentCount; ++i) {
                       text += segmentLine("segment/" + std::to_string(i) + ".ts");
                   }
                   replyPlaylist(response, text + "#EXT-X-ENDLIST\n");
               });
    // Encrypted, and the second half starts its timestamps again after a discontinuity.
    router.add(ServiceGroup::Video, "GET", "/player/hls/encrypted\\.m3u8",
               [](const httplib::Request&, httplib::Response& response) {
                   std::string text = playlistHead() + durationTag() + "#EXT-X-KEY:METHOD=AES-128,URI=\"key\"\n";
                   for (int i = 0; i < PlayerSegmentCount; ++i) {
                       if (i == PlayerSegmentCount / 2) {
                           text += "#EXT-X-DISCONTINUITY\n";
                       }
                       text += segmentLine("encrypted/" + std::to_string(i) + ".ts");
                   }
                   replyPlaylist(response, text + "#EXT-X-ENDLIST\n");
               });
    router.add(ServiceGroup::Video, "GET", "/player/hls/live\\.m3u8",
               [media](const httplib::Request&, httplib::Response& response) {
                   const int count = std::min(PlayerSegmentCount, LiveFirstCount + media->nextLiveLoad());
                   std::string text = playlistHead() + durationTag();
                   for (int i = 0; i < count; ++i) {
                       text += segmentLine("segment/" + std::to_string(i) + ".ts");
                   }
                   replyPlaylist(response, text);
               });
    router.add(ServiceGroup::Video, "GET", "/player/hls/key",
               [media](const httplib::Request& request, httplib::Response& response) {
                   replyBytes(request, response, media->key(), "application/octet-stream");
               });
    router.add(ServiceGroup::Video, "GET", "/player/hls/segment/([0-9]+)\\.ts",
               [media](const httplib::Request& request, httplib::Response& response) {
                   const int index = std::stoi(request.matches[1].str());
                   if (index >= PlayerSegmentCount) {
                       replyError(response, 404, "no such segment");
                       return;
                   }
                   std::string bytes = media->segment(index);
                   if (bytes.empty()) {
                       replyError(response, 500, "the segment could not be encoded");
                       return;
                   }
                   replyBytes(request, response, std::move(bytes), "video/mp2t");
               });
    router.add(ServiceGroup::Video, "GET", "/player/hls/encrypted/([0-9]+)\\.ts",
               [media](const httplib::Request& request, httplib::Response& response) {
                   const int index = std::stoi(request.matches[1].str());
                   if (index >= PlayerSegmentCount) {
                       replyError(response, 404, "no such segment");
                       return;
                   }
                   // After the discontinuity the first segments come again, with their own timestamps.
                   const std::string plain = media->segment(index % (PlayerSegmentCount / 2));
                   if (plain.empty()) {
                       replyError(response, 500, "the segment could not be encoded");
                       return;
                   }
                   unsigned char iv[KeyBytes];
                   sequenceIv(index, iv);
                   replyBytes(request, response, encrypt(plain, media->key(), iv), "video/mp2t");
               });
    router.add(ServiceGroup::Video, "GET", "/player/clip\\.mp4",
               [media](const httplib::Request& request, httplib::Response& response) {
                   std::string bytes = media->movie();
                   if (bytes.empty()) {
                       replyError(response, 500, "the clip could not be encoded");
                       return;
                   }
                   replyBytes(request, response, std::move(bytes), "video/mp4");
               });
}

void addStatistics(Service& service)
{
    Service* owner = &service;
    service.router().add(
        ServiceGroup::Statistics, "POST", "/mediasdk/video",
        [owner](const httplib::Request& request, httplib::Response& response) {
            if (queryValue(request, "method") != "androidlog") {
                replyError(response, 400, "unknown method");
                return;
            }
            Store& store = owner->store();
            const std::string key = store.setting("player.developerKey").value_or(DefaultPlayerDeveloperKey);
            if (queryValue(request, "ak") != key) {
                replyError(response, 403, "unknown developer key");
                return;
            }
            const std::string uuid = queryValue(request, "uuid");
            if (uuid.empty() || queryValue(request, "platform").empty()) {
                replyError(response, 400, "the device id or the platform is missing");
                return;
            }
            auto document = statisticsDocument(request.body);
            if (auto* failure = std::get_if<std::string>(&document)) {
                replyError(response, 400, *failure);
                return;
            }
            ensureTable(store);
            (void)store.run("INSERT INTO player_statistics (uuid, body) VALUES (?, ?)",
                            {uuid, std::get<nlohmann::json>(document).dump()});
            replyJson(response, {{"error", 0}, {"master", 1}, {"threshold", 3}, {"timeup", 1}, {"timeout", 12}});
        });
}

void addResolver(Service& service)
{
    // Pages of the service's own site ("…/player/page/NAME") resolve to its playlists; others are not playable.
    service.router().add(
        ServiceGroup::Video, "GET", "/tc", [](const httplib::Request& request, httplib::Response& response) {
            const std::string page = queryValue(request, "src");
            if (page.empty()) {
                replyError(response, 400, "no page URL");
                return;
            }
            const std::string marker = "/player/page/";
            const auto at = page.find(marker);
            if (at == std::string::npos) {
                replyJson(response, {{"video_source_type", "flash"}});
                return;
            }
            const std::string name = page.substr(at + marker.size());
            const bool known = name == "media" || name == "encrypted" || name == "live";
            if (!known) {
                replyJson(response, {{"video_source_type", "none"}});
                return;
            }
            replyJson(response, {{"video_source_type", "iphone"},
                                 {"video_source_url", originOf(request) + "/player/hls/" + name + ".m3u8"}});
        });
}

} // namespace

void addPlayerEndpoints(Service& service)
{
    auto media = std::make_shared<PlayerMedia>(service);
    addHls(service, media);
    addStatistics(service);
    addResolver(service);
}

std::vector<nlohmann::json> playerStatistics(Service& service)
{
    ensureTable(service.store());
    std::vector<nlohmann::json> batches;
    auto rows = service.store().run("SELECT uuid, body FROM player_statistics ORDER BY id");
    if (auto* found = std::get_if<std::vector<Row>>(&rows)) {
        for (const Row& row : *found) {
            batches.push_back({{"uuid", std::get<std::string>(row.at(0))},
                               {"document", nlohmann::json::parse(std::get<std::string>(row.at(1)))}});
        }
    }
    return batches;
}

std::string playerHlsKey(Service& service)
{
    return PlayerMedia(service).key();
}

} // namespace devservice
