#pragma once
/// What the cloud endpoints share: the store and its tables, the caller's identity from the login
/// cookie, the replies' common parts, and the renders and the seeding running in the background.

#include "devservice/cloud/cloud.h"
#include "devservice/core/store.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
struct Request;
struct Response;
} // namespace httplib

namespace devservice {
class Service;
class Router;
} // namespace devservice

namespace devservice::cloud {

using json = nlohmann::json;

struct Caller {
    std::int64_t uk = 0;
    std::string token;
};

struct FileRecord {
    std::int64_t fsId = 0;
    std::int64_t uk = 0;
    std::string path;
    std::int64_t size = 0;
    std::string md5;
    json blockList = json::array();
    std::int64_t ctime = 0;
    std::int64_t mtime = 0;
    double dateTaken = 0;
};

class Cloud {
public:
    explicit Cloud(Service& service);
    ~Cloud();

    Store& store();
    /// Whether new users get a dated album of generated photos.
    bool makesStarterContent() const { return starter_; }

    /// Runs a statement; a failure is a programming fault of this service and is logged.
    std::vector<Row> run(const std::string& sql, const std::vector<Value>& values = {});

    /// The caller of an API request from its cookie DOVEZ; answers errno -6 itself when there is none. With
    /// `anonymous`, a request without the cookie is a caller who is not signed in (uk 0); an unknown token still fails.
    std::optional<Caller> apiCaller(const httplib::Request& request, httplib::Response& response,
                                    bool anonymous = false);
    /// The same for storage requests, which also need the app id; answers the storage error itself.
    std::optional<Caller> storageCaller(const httplib::Request& request, httplib::Response& response);
    /// An API reply: JSON with the web cookie of the caller's token set.
    void replyApi(httplib::Response& response, const Caller& caller, const json& body);

    std::int64_t userForUid(const std::string& uid, const std::string& name);
    std::string issueToken(std::int64_t uk);
    json userJson(std::int64_t uk);

    // Blocks and files.
    std::string putBlock(const std::string& bytes); // returns its MD5
    bool hasBlock(const std::string& md5);
    std::optional<std::string> fileBytes(const FileRecord& file);
    std::optional<FileRecord> fileById(std::int64_t fsId);
    /// A file by id also after its owner deleted it: a video keeps the photos it was made of.
    std::optional<FileRecord> keptFileById(std::int64_t fsId);
    std::optional<FileRecord> fileByPath(std::int64_t uk, const std::string& path);
    /// Stores a file from blocks that are all present; a path taken by other content gets a new name unless
    /// `replace`. Bumps the photo-list sequence.
    FileRecord commitFile(std::int64_t uk, const std::string& path, const json& blockList, bool replace,
                          double dateTaken = 0);
    void markForVideo(const std::vector<std::int64_t>& fsIds);
    /// Takes `count` photo-list sequence numbers in a row and returns the first.
    std::int64_t nextSequence(std::int64_t count = 1);
    /// The upload servers (host[:port]) that "locateupload" names; empty names the service itself.
    void setUploadServers(const std::vector<std::string>& servers);
    std::vector<std::string> uploadServers();

    // Assets served without a cookie.
    void putAsset(const std::string& name, const std::string& type, const std::string& bytes);
    std::optional<std::pair<std::string, std::string>> asset(const std::string& name); // type, bytes

    /// The base URL that replies point media at, from the request's Host.
    static std::string baseUrlOf(const httplib::Request& request);
    std::string signingKey() const { return signingKey_; }

    // Videos.
    json videoJson(const Row& row, std::int64_t viewer, const std::string& base);
    static std::string videoColumns();
    void startRender(const std::string& videoId);
    void waitForRenders();
    void startSeed();
    void waitForSeed();
    /// Renders a video now from pictures of the given files; stores media and state.
    void render(const std::string& videoId);

private:
    Service& service_;
    std::string signingKey_;
    std::string storageAppId_;
    std::once_flag schemaOnce_;
    std::atomic_bool starter_{false};
    void renderLoop();

    std::mutex commitMutex_;
    std::mutex renderMutex_;
    std::condition_variable renderWork_;
    std::condition_variable renderIdle_;
    std::deque<std::string> renderQueue_;
    int rendering_ = 0; // queued or running
    bool stopping_ = false;
    std::thread renderer_;
    std::thread seeder_;
    std::mutex seedMutex_;
    std::condition_variable seedDone_;
    bool seeding_ = false;
};

void registerApi(Router& router, const std::shared_ptr<Cloud>& cloud);
void registerVideo(Router& router, const std::shared_ptr<Cloud>& cloud);
void registerStorage(Router& router, const std::shared_ptr<Cloud>& cloud);
/// Fills the catalogues, banners, users and videos of a first start.
void seedStarterContent(Cloud& cloud);
/// A dated album of generated photos for a new user.
void seedAlbum(Cloud& cloud, std::int64_t uk);
/// The catalogue contents the configuration calls hand out.
json catalogue(Cloud& cloud, const std::string& name);

// Small helpers.
std::string md5Hex(const std::string& bytes);
std::string hmacSha1Hex(const std::string& key, const std::string& text);
std::string param(const httplib::Request& request, const char* name);
std::int64_t intParam(const httplib::Request& request, const char* name, std::int64_t fallback = 0);
json parseJsonText(const std::string& text);
std::int64_t nowSeconds();
std::string text(const Value& value);
std::int64_t integer(const Value& value);

/// An endpoint's handler once its caller is known.
using CloudHandler = std::function<void(Cloud&, const Caller&, const httplib::Request&, httplib::Response&)>;
/// A handler for signed-in callers only.
std::function<void(const httplib::Request&, httplib::Response&)> authenticated(const std::shared_ptr<Cloud>& cloud,
                                                                               CloudHandler handler);
/// A handler that also serves callers who are not signed in (feeds, public videos, configuration), as uk 0.
std::function<void(const httplib::Request&, httplib::Response&)> openToAll(const std::shared_ptr<Cloud>& cloud,
                                                                           CloudHandler handler);

} // namespace devservice::cloud
