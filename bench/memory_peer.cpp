#include "memory_peer.h"

#include "platform/crypto/digest.h"
#include "platform/storage/deployment.h"

#include <nlohmann/json.hpp>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <cstring>
#include <ctime>
#include <functional>
#include <optional>
#include <sstream>

#if defined(__x86_64__)
#include <nmmintrin.h>
#endif

namespace bench {

namespace {

using json = nlohmann::json;
using Fields = std::map<std::string, std::string>;

constexpr const char* Loopback = "127.0.0.1";
constexpr int DiffPageSize = 50;
constexpr int ImageCategory = 3;
constexpr int ErrnoBadToken = -6;
constexpr int ErrnoBadParameter = 2;
constexpr int ErrnoMissingBlock = 31363;
constexpr int StorageBadParameter = 31023;
constexpr int StorageBadApp = 31024;
constexpr int StorageNoUser = 31045;
/// The bytes of a block's start by which the peer finds the block it should be.
constexpr std::size_t HeadBytes = 4096;
constexpr const char* ApiCookie = "VLTPSC=0f1e2d3c4b5a69788796a5b4c3d2e1f0; path=/";
/// The hosts whose requests the figures measure: the cloud API and the storage API.
constexpr const char* PeerHosts[] = {"cloud.web", "cloud.storage", "cloud.upload"};

std::string cookieValue(const std::string& header, const std::string& name)
{
    std::stringstream parts(header);
    for (std::string part; std::getline(parts, part, ';');) {
        const auto start = part.find_first_not_of(' ');
        if (start != std::string::npos && part.compare(start, name.size() + 1, name + "=") == 0) {
            return part.substr(start + name.size() + 1);
        }
    }
    return {};
}

/// The request's fields, from its query and a form body alike.
Fields fieldsOf(const HttpRequest& request)
{
    Fields fields = request.query;
    if (request.header("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0) {
        fields.merge(parseQueryText(request.body));
    }
    return fields;
}

std::string field(const Fields& fields, const char* name)
{
    const auto found = fields.find(name);
    return found == fields.end() ? std::string() : found->second;
}

std::string md5Hex(std::string_view bytes)
{
    return platform::md5(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size()))).toHex().toStdString();
}

/// The block list a precreate or create names: 32-digit MD5s, or null when it is no such list.
json blockListOf(const Fields& fields)
{
    json list = json::parse(field(fields, "block_list"), nullptr, false);
    if (!list.is_array()) {
        return json();
    }
    for (const auto& md5 : list) {
        if (!md5.is_string() || md5.get<std::string>().size() != 32) {
            return json();
        }
    }
    return list;
}

std::string serverFilename(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::int64_t nowSeconds()
{
    return static_cast<std::int64_t>(std::time(nullptr));
}

/// Takes a fingerprint of bytes that come in pieces. Each 8-byte word goes into one of three CRC-32C sums in turn,
/// so that the processor works on three at once; the words' order and the bytes of a last, short word count too.
class FingerprintTaker {
public:
    void add(const char* data, std::size_t length)
    {
        print_.size += length;
        while (length > 0 && !pending_.empty()) {
            takeByte(*data++);
            --length;
        }
        const std::size_t words = length / 8;
        if (words > 0) {
            addWords(data, words);
            data += words * 8;
            length -= words * 8;
        }
        while (length > 0) {
            takeByte(*data++);
            --length;
        }
    }

    /// The fingerprint of every byte added.
    Fingerprint result() const
    {
        Fingerprint print = print_;
        if (!pending_.empty()) {
            std::uint64_t word = 0;
            std::memcpy(&word, pending_.data(), pending_.size());
            print.sums[next_] = step(print.sums[next_], word);
        }
        return print;
    }

private:
    void takeByte(char byte)
    {
        pending_.push_back(byte);
        if (pending_.size() == 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, pending_.data(), 8);
            pending_.clear();
            takeWord(word);
        }
    }

    void takeWord(std::uint64_t word)
    {
        print_.sums[next_] = step(print_.sums[next_], word);
        next_ = (next_ + 1) % 3;
    }

    void addWords(const char* data, std::size_t words)
    {
        std::size_t word = 0;
        if (hardware()) {
            for (; word < words && next_ != 0; ++word) {
                takeWord(load(data + 8 * word));
            }
            const std::size_t triples = (words - word) / 3;
            addTriplesInHardware(print_.sums, data + 8 * word, triples);
            word += 3 * triples;
        }
        for (; word < words; ++word) {
            takeWord(load(data + 8 * word));
        }
    }

    static std::uint64_t load(const char* data)
    {
        std::uint64_t word;
        std::memcpy(&word, data, 8);
        return word;
    }

#if defined(__x86_64__)
    static bool hardware()
    {
        static const bool supported = __builtin_cpu_supports("sse4.2");
        return supported;
    }

    __attribute__((target("sse4.2"))) static std::uint32_t hardwareStep(std::uint32_t sum, std::uint64_t word)
    {
        return static_cast<std::uint32_t>(_mm_crc32_u64(sum, word));
    }

    __attribute__((target("sse4.2"))) static void addTriplesInHardware(std::array<std::uint32_t, 3>& sums,
                                                                       const char* data, std::size_t triples)
    {
        std::uint64_t a = sums[0], b = sums[1], c = sums[2];
        for (std::size_t i = 0; i < triples; ++i, data += 24) {
            a = _mm_crc32_u64(a, load(data));
            b = _mm_crc32_u64(b, load(data + 8));
            c = _mm_crc32_u64(c, load(data + 16));
        }
        sums = {static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b), static_cast<std::uint32_t>(c)};
    }
#else
    static bool hardware()
    {
        return false;
    }
    static void addTriplesInHardware(std::array<std::uint32_t, 3>&, const char*, std::size_t) {}
#endif

    /// One word into a sum: the processor's CRC-32C where it has one, else the same CRC bit by bit.
    static std::uint32_t step(std::uint32_t sum, std::uint64_t word)
    {
#if defined(__x86_64__)
        if (hardware()) {
            return hardwareStep(sum, word);
        }
#endif
        for (int bit = 0; bit < 64; ++bit) {
            const bool carry = ((sum ^ static_cast<std::uint32_t>(word >> bit)) & 1u) != 0;
            sum = (sum >> 1) ^ (carry ? 0x82F63B78u : 0u);
        }
        return sum;
    }

    Fingerprint print_;
    std::string pending_;
    int next_ = 0;
};

Fingerprint fingerprintOf(std::string_view bytes)
{
    FingerprintTaker taker;
    taker.add(bytes.data(), bytes.size());
    return taker.result();
}

/// Follows the bytes of one uploaded block. Its first bytes name the blocks it may be; from then on only its
/// fingerprint is taken, while the bytes are fresh in the cache, and it is the block among those whose fingerprint it
/// has. A block whose start the peer does not know is hashed.
class BlockCheck {
public:
    explicit BlockCheck(const std::unordered_map<std::string, std::vector<const KnownBlock*>>& known) : known_(known) {}

    void add(const char* data, std::size_t length)
    {
        size_ += length;
        if (hasher_) {
            hasher_->add(QByteArrayView(data, static_cast<qsizetype>(length)));
            return;
        }
        if (!candidates_) {
            const std::size_t taken = std::min(length, HeadBytes - head_.size());
            head_.append(data, taken);
            if (head_.size() < HeadBytes) {
                return;
            }
            findCandidates();
            data += taken;
            length -= taken;
            if (hasher_) {
                hasher_->add(QByteArrayView(data, static_cast<qsizetype>(length)));
                return;
            }
        }
        fingerprint_.add(data, length);
    }

    /// The MD5 of every byte added, and whether the block was one the peer expected; empty when the block began as
    /// an expected one and went on otherwise, since its bytes are gone then and it can be neither vouched for nor
    /// hashed.
    std::string md5(bool& compared)
    {
        if (!candidates_ && !hasher_) {
            findCandidates();
        }
        compared = candidates_ != nullptr;
        if (!compared) {
            return hasher_->result().toHex().toStdString();
        }
        const Fingerprint print = fingerprint_.result();
        for (const KnownBlock* candidate : *candidates_) {
            if (candidate->fingerprint == print) {
                return candidate->md5;
            }
        }
        return {};
    }

    std::size_t size() const { return size_; }

private:
    void findCandidates()
    {
        const auto found = known_.find(head_);
        if (found == known_.end() || found->second.empty()) {
            hasher_.emplace(platform::DigestAlgorithm::Md5);
            hasher_->add(QByteArrayView(head_.data(), static_cast<qsizetype>(head_.size())));
            return;
        }
        candidates_ = &found->second;
        fingerprint_.add(head_.data(), head_.size());
    }

    const std::unordered_map<std::string, std::vector<const KnownBlock*>>& known_;
    std::string head_;
    const std::vector<const KnownBlock*>* candidates_ = nullptr;
    FingerprintTaker fingerprint_;
    std::size_t size_ = 0;
    std::optional<platform::Hasher> hasher_;
};

/// Splits a multipart/form-data body of a known length that arrives in pieces. The bytes of the part named "file"
/// go to `onFile` as they come, with no copy but of the last few; the other parts are small and are skipped. The
/// file's part is the body's last, as both clients send it: since no delimiter can occur inside a part, its bytes run
/// to the closing delimiter, which is among the body's last bytes. Only those are held back and searched for it.
class MultipartStream {
public:
    using Receiver = std::function<void(const char*, std::size_t)>;

    MultipartStream(const std::string& boundary, std::size_t bodyLength, Receiver onFile)
        : first_("--" + boundary), delimiter_("\r\n--" + boundary), bodyLength_(bodyLength), onFile_(std::move(onFile))
    {}

    /// False once the body is malformed.
    bool add(const char* data, std::size_t length)
    {
        received_ += length;
        if (received_ > bodyLength_) {
            failed_ = true;
        } else if (phase_ == Phase::File) {
            fileBytes(data, length);
        } else {
            buffer_.append(data, length);
        }
        while (!failed_ && phase_ != Phase::File && phase_ != Phase::Done && advance()) {
        }
        failed_ = failed_ || buffer_.size() > MaxBuffered;
        return !failed_;
    }

    /// Whether the body ended with its closing delimiter after a part named "file".
    bool complete() const { return !failed_ && phase_ == Phase::Done && sawFile_; }

private:
    enum class Phase { Preamble, AfterDelimiter, Headers, Field, File, Done };
    static constexpr std::size_t MaxBuffered = 64 * 1024;

    /// One step over the buffered bytes; false when it needs more of them.
    bool advance()
    {
        switch (phase_) {
        case Phase::Preamble:
            return skipTo(first_);
        case Phase::AfterDelimiter:
            if (buffer_.size() < 2) {
                return false;
            }
            if (buffer_.compare(0, 2, "--") == 0) {
                phase_ = Phase::Done;
            } else if (buffer_.compare(0, 2, "\r\n") == 0) {
                buffer_.erase(0, 2);
                phase_ = Phase::Headers;
            } else {
                failed_ = true;
            }
            return true;
        case Phase::Headers:
            return readHeaders();
        case Phase::Field:
            return skipTo(delimiter_);
        case Phase::File:
        case Phase::Done:
            return false;
        }
        return false;
    }

    /// Drops the bytes up to and with `mark`, then reads what follows a delimiter.
    bool skipTo(const std::string& mark)
    {
        const auto at = buffer_.find(mark);
        if (at == std::string::npos) {
            return false;
        }
        buffer_.erase(0, at + mark.size());
        phase_ = Phase::AfterDelimiter;
        return true;
    }

    bool readHeaders()
    {
        const auto end = buffer_.find("\r\n\r\n");
        if (end == std::string::npos) {
            return false;
        }
        const std::string headers = buffer_.substr(0, end);
        buffer_.erase(0, end + 4);
        const bool file = !sawFile_ && headers.find("name=\"file\"") != std::string::npos;
        if (!file) {
            phase_ = Phase::Field;
            return true;
        }
        sawFile_ = true;
        phase_ = Phase::File;
        const std::string start = std::move(buffer_);
        buffer_.clear();
        fileBytes(start.data(), start.size());
        return true;
    }

    /// Hands on the file's bytes but for the body's last few, which hold the closing delimiter; once the body is
    /// all there, those are searched for it.
    void fileBytes(const char* data, std::size_t length)
    {
        // The closing delimiter, its "--" and a line end.
        const std::size_t heldBack = delimiter_.size() + 4;
        const std::size_t heldFrom = bodyLength_ > heldBack ? bodyLength_ - heldBack : 0;
        const std::size_t offset = received_ - length;
        if (offset < heldFrom) {
            const std::size_t direct = std::min(length, heldFrom - offset);
            onFile_(data, direct);
            data += direct;
            length -= direct;
        }
        tail_.append(data, length);
        if (received_ == bodyLength_) {
            endOfFile();
        }
    }

    void endOfFile()
    {
        const auto at = tail_.find(delimiter_);
        if (at == std::string::npos) {
            failed_ = true;
            return;
        }
        onFile_(tail_.data(), at);
        buffer_ = tail_.substr(at + delimiter_.size());
        phase_ = Phase::AfterDelimiter;
    }

    const std::string first_;
    const std::string delimiter_;
    const std::size_t bodyLength_;
    Receiver onFile_;
    Phase phase_ = Phase::Preamble;
    std::size_t received_ = 0;
    std::string buffer_;
    std::string tail_;
    bool sawFile_ = false;
    bool failed_ = false;
};

/// The boundary a multipart/form-data content type names, or empty.
std::string boundaryOf(const std::string& type)
{
    const auto at = type.find("boundary=");
    if (type.rfind("multipart/form-data", 0) != 0 || at == std::string::npos) {
        return {};
    }
    std::string boundary = type.substr(at + 9);
    boundary = boundary.substr(0, boundary.find(';'));
    if (boundary.size() >= 2 && boundary.front() == '"' && boundary.back() == '"') {
        boundary = boundary.substr(1, boundary.size() - 2);
    }
    return boundary;
}

} // namespace

MemoryPeer::MemoryPeer(std::string storageAppId) : storageAppId_(std::move(storageAppId))
{
    install();
}

MemoryPeer::~MemoryPeer() = default;

std::string MemoryPeer::start()
{
    return server_.start();
}

std::string MemoryPeer::baseUrl() const
{
    return "http://" + std::string(Loopback) + ":" + std::to_string(server_.port());
}

bool MemoryPeer::takeCloudHosts(const QString& file) const
{
    QJsonObject hosts;
    for (const char* name : PeerHosts) {
        hosts.insert(QString::fromLatin1(name), QString::fromStdString(baseUrl()));
    }
    QFile override(file);
    if (!override.open(QIODevice::WriteOnly) ||
        override.write(QJsonDocument(QJsonObject{{QStringLiteral("hosts"), hosts}}).toJson()) < 0) {
        return false;
    }
    override.close();
    return platform::Deployment::shared().merge(file, false).ok();
}

void MemoryPeer::install()
{
    const auto signedInFirst = [this](void (MemoryPeer::*answer)(const HttpRequest&, HttpReply&)) {
        return [this, answer](const HttpRequest& request, HttpReply& response) {
            if (signedIn(request)) {
                (this->*answer)(request, response);
            } else {
                replyApi(response, json{{"errno", ErrnoBadToken}, {"error_msg", "invalid login token"}}.dump());
            }
        };
    };
    for (const auto& [path, answer] : {std::pair{"/api/image/diff", &MemoryPeer::answerDiff},
                                       std::pair{"/api/precreate", &MemoryPeer::answerPrecreate},
                                       std::pair{"/api/create", &MemoryPeer::answerCreate},
                                       std::pair{"/reelix/create", &MemoryPeer::answerVideoCreate}}) {
        server_.handle("GET", path, signedInFirst(answer));
        server_.handle("POST", path, signedInFirst(answer));
    }
    server_.handle("GET", "/rest/2.0/qbs/file", [this](const HttpRequest& request, HttpReply& response) {
        answerStorage(request, response, nullptr);
    });
    server_.handleStreaming("POST", "/rest/2.0/qbs/file",
                            [this](const HttpRequest& request, HttpReply& response, const BodyReader& reader) {
                                answerStorage(request, response, &reader);
                            });
    server_.otherwise([this](const HttpRequest& request, HttpReply& response) { refuse(request, response); });
}

void MemoryPeer::acceptLogin(const std::string& token)
{
    std::lock_guard lock(mutex_);
    token_ = token;
}

bool MemoryPeer::signedIn(const HttpRequest& request) const
{
    const std::string sent = cookieValue(request.header("Cookie"), "DOVEZ");
    std::lock_guard lock(mutex_);
    return !token_.empty() && sent == token_;
}

void MemoryPeer::replyApi(HttpReply& response, const std::string& body) const
{
    response.setHeader("Set-Cookie", ApiCookie);
    response.setContent(body, "application/json; charset=utf-8");
}

void MemoryPeer::refuse(const HttpRequest& request, HttpReply& response)
{
    {
        std::lock_guard lock(mutex_);
        unserved_.push_back(request.method + " " + request.path);
    }
    response.status = 404;
    response.setContent(json{{"error", "not served by this peer"}}.dump(), "application/json; charset=utf-8");
}

void MemoryPeer::holdPhotoList(int count)
{
    pages_.clear();
    const std::int64_t now = nowSeconds();
    json list = json::array();
    std::int64_t after = 0;
    for (int i = 0; i < count; ++i) {
        const std::int64_t sequence = i + 1;
        const std::string path = "/apps/reelix/library/IMG_" + std::to_string(sequence) + ".jpg";
        char md5[33];
        std::snprintf(md5, sizeof md5, "%032llx", static_cast<unsigned long long>(sequence));
        list.push_back({{"fs_id", sequence},
                        {"path", path},
                        {"server_filename", serverFilename(path)},
                        {"size", 100000 + i},
                        {"md5", md5},
                        {"category", ImageCategory},
                        {"isdir", 0},
                        {"_isdelete", 0},
                        {"server_ctime", std::to_string(now - i)},
                        {"server_mtime", std::to_string(now - i)},
                        {"dateTaken", static_cast<double>(now - i)}});
        const bool last = i + 1 == count;
        if (static_cast<int>(list.size()) == DiffPageSize || last) {
            pages_[after] = json{
                {"errno", 0},
                {"cursor", "c" + std::to_string(sequence)},
                {"has_more", last ? 0 : 1},
                {"list", list}}.dump();
            list = json::array();
            after = sequence;
        }
    }
}

void MemoryPeer::answerDiff(const HttpRequest& request, HttpReply& response)
{
    // The cursor names the last photo of the page before, as "c<sequence>"; anything else starts the list.
    const std::string cursor = field(fieldsOf(request), "cursor");
    std::int64_t after = 0;
    if (cursor.rfind('c', 0) == 0) {
        after = std::strtoll(cursor.c_str() + 1, nullptr, 10);
    }
    const auto page = pages_.find(after);
    if (page == pages_.end()) {
        replyApi(response, json{{"errno", ErrnoBadParameter}}.dump());
        return;
    }
    replyApi(response, page->second);
}

bool MemoryPeer::expectFiles(const QStringList& files, std::uint64_t blockSize)
{
    for (const QString& path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            return false;
        }
        for (;;) {
            const QByteArray block = file.read(static_cast<qint64>(blockSize));
            if (block.isEmpty()) {
                break;
            }
            const std::string_view bytes(block.constData(), static_cast<std::size_t>(block.size()));
            auto known = std::make_unique<KnownBlock>(
                KnownBlock{std::string(bytes.substr(0, HeadBytes)), fingerprintOf(bytes), md5Hex(bytes)});
            blocksByHead_[known->head].push_back(known.get());
            knownBlocks_.push_back(std::move(known));
        }
    }
    return true;
}

void MemoryPeer::forgetUploads()
{
    std::lock_guard lock(mutex_);
    storedBlocks_.clear();
    files_.clear();
}

void MemoryPeer::answerPrecreate(const HttpRequest& request, HttpReply& response)
{
    const Fields fields = fieldsOf(request);
    const std::string path = field(fields, "path");
    const json list = blockListOf(fields);
    if (path.empty() || path[0] != '/' || list.is_null()) {
        replyApi(response, json{{"errno", ErrnoBadParameter}}.dump());
        return;
    }
    json needed = json::array();
    {
        std::lock_guard lock(mutex_);
        for (const auto& md5 : list) {
            if (!storedBlocks_.count(md5.get<std::string>())) {
                needed.push_back(md5);
            }
        }
    }
    replyApi(response, json{{"errno", 0}, {"path", path}, {"block_list", needed}, {"return_type", 1}}.dump());
}

void MemoryPeer::answerCreate(const HttpRequest& request, HttpReply& response)
{
    const Fields fields = fieldsOf(request);
    const std::string path = field(fields, "path");
    const json list = blockListOf(fields);
    if (path.empty() || path[0] != '/' || list.is_null() || list.empty() || field(fields, "isdir") == "1") {
        replyApi(response, json{{"errno", ErrnoBadParameter}}.dump());
        return;
    }
    std::int64_t fsId = 0;
    {
        std::lock_guard lock(mutex_);
        for (const auto& md5 : list) {
            if (!storedBlocks_.count(md5.get<std::string>())) {
                replyApi(response, json{{"errno", ErrnoMissingBlock}, {"error_msg", "block missing"}}.dump());
                return;
            }
        }
        fsId = nextFile_++;
        files_.insert(fsId);
    }
    const std::int64_t now = nowSeconds();
    const std::string md5 = list.size() == 1 ? list[0].get<std::string>() : md5Hex(list.dump());
    replyApi(response, json{{"errno", 0},
                            {"fs_id", fsId},
                            {"path", path},
                            {"server_filename", serverFilename(path)},
                            {"size", std::strtoll(field(fields, "size").c_str(), nullptr, 10)},
                            {"md5", md5},
                            {"block_list", list},
                            {"ctime", now},
                            {"mtime", now},
                            {"isdir", 0},
                            {"category", ImageCategory}}
                           .dump());
}

void MemoryPeer::answerVideoCreate(const HttpRequest& request, HttpReply& response)
{
    const json ids = json::parse(field(fieldsOf(request), "img_ids"), nullptr, false);
    bool known = ids.is_array() && !ids.empty();
    std::int64_t video = 0;
    {
        std::lock_guard lock(mutex_);
        for (const auto& id : known ? ids : json::array()) {
            const std::int64_t fsId = id.is_number_integer() ? id.get<std::int64_t>()
                                      : id.is_string()       ? std::strtoll(id.get<std::string>().c_str(), nullptr, 10)
                                                             : 0;
            known = known && files_.count(fsId) != 0;
        }
        video = known ? nextVideo_++ : 0;
    }
    if (!known) {
        replyApi(response, json{{"errno", ErrnoBadParameter}, {"error_msg", "unknown photo"}}.dump());
        return;
    }
    ++videos_;
    replyApi(response, json{{"errno", 0}, {"video_id", std::to_string(video)}}.dump());
}

void MemoryPeer::answerStorage(const HttpRequest& request, HttpReply& response, const BodyReader* reader)
{
    const auto fail = [&response](int status, int code, const char* message) {
        response.status = status;
        response.setContent(json{{"error_code", code}, {"error_msg", message}}.dump(), "application/json");
    };
    const std::string method = request.param("method");
    if (request.param("app_id") != storageAppId_) {
        fail(400, StorageBadApp, "app id invalid");
    } else if (!signedIn(request)) {
        fail(403, StorageNoUser, "user not exists");
    } else if (method == "locateupload" && !reader) {
        const std::string host = request.header("Host");
        response.setContent(json{{"errno", 0},
                                 {"host", host},
                                 {"server", json::array({host})},
                                 {"client_ip", request.remoteAddress},
                                 {"path", "/rest/2.0/qbs/file"},
                                 {"urls", json::array()}}
                                .dump(),
                            "application/json");
    } else if (method == "upload" && reader && request.param("type") == "tmpfile") {
        answerUpload(request, response, *reader);
    } else {
        fail(400, StorageBadParameter, "unknown method");
    }
}

void MemoryPeer::answerUpload(const HttpRequest& request, HttpReply& response, const BodyReader& reader)
{
    const std::string boundary = boundaryOf(request.header("Content-Type"));
    BlockCheck block(blocksByHead_);
    const auto bodyLength =
        static_cast<std::size_t>(std::strtoull(request.header("Content-Length").c_str(), nullptr, 10));
    MultipartStream parts(boundary, bodyLength,
                          [&block](const char* data, std::size_t length) { block.add(data, length); });
    const bool read =
        !boundary.empty() && reader([&parts](const char* data, std::size_t length) { return parts.add(data, length); });
    const auto fail = [&response](const char* message) {
        response.status = 400;
        response.setContent(json{{"error_code", StorageBadParameter}, {"error_msg", message}}.dump(),
                            "application/json");
    };
    if (!read || !parts.complete()) {
        fail("no block");
        return;
    }
    bool compared = false;
    const std::string md5 = block.md5(compared);
    if (md5.empty()) {
        fail("the block is not the one expected");
        return;
    }
    ++(compared ? compared_ : hashed_);
    {
        std::lock_guard lock(mutex_);
        storedBlocks_.insert(md5);
    }
    response.setHeader("x-qbs-request-id", "memory-peer");
    response.setContent(json{{"md5", md5}, {"size", block.size()}}.dump(), "application/json");
}

double MemoryPeer::busySeconds() const
{
    return server_.busySeconds();
}

double MemoryPeer::waitedSeconds() const
{
    return server_.waitedSeconds();
}

QString MemoryPeer::shareNote(double waited, double busy, double seconds)
{
    const auto percent = [&](double part) { return seconds > 0 ? 100 * part / seconds : 0; };
    return QStringLiteral("the peer's own share of the baseline %1% (%2 s waited for its answers); its CPU %3% "
                          "(%4 CPU s, the kernel's receiving included)")
        .arg(percent(waited), 0, 'f', 1)
        .arg(waited, 0, 'g', 3)
        .arg(percent(busy), 0, 'f', 1)
        .arg(busy, 0, 'g', 3);
}

QString MemoryPeer::unservedNote() const
{
    std::lock_guard lock(mutex_);
    if (unserved_.empty()) {
        return {};
    }
    QStringList asked;
    for (const std::string& request : unserved_) {
        asked.append(QString::fromStdString(request));
    }
    asked.removeDuplicates();
    return QStringLiteral("the peer was asked for what it does not serve: %1").arg(asked.join(QStringLiteral(", ")));
}

Measurement alternateRounds(MemoryPeer& peer, int rounds, const Round& app, const Round& bare)
{
    Measurement m;
    m.unit = QStringLiteral("s");
    std::vector<double> appSeconds, bareSeconds;
    double peerBusy = 0;
    double peerWaited = 0;
    for (int round = 0; round < rounds; ++round) {
        for (const bool appTurn : {round % 2 == 0, round % 2 == 1}) {
            const double busyBefore = peer.busySeconds();
            const double waitedBefore = peer.waitedSeconds();
            const auto taken = appTurn ? app() : bare();
            if (const auto* failed = std::get_if<QString>(&taken)) {
                m.missing = *failed;
                return m;
            }
            (appTurn ? appSeconds : bareSeconds).push_back(std::get<double>(taken));
            if (!appTurn) {
                peerBusy += peer.busySeconds() - busyBefore;
                peerWaited += peer.waitedSeconds() - waitedBefore;
            }
        }
    }
    if (const QString asked = peer.unservedNote(); !asked.isEmpty()) {
        m.missing = asked;
        return m;
    }
    m.subject = median(appSeconds);
    m.baseline = median(bareSeconds);
    double bareTotal = 0;
    for (const double seconds : bareSeconds) {
        bareTotal += seconds;
    }
    // The peer's times and the baseline's, each the mean of a bare round.
    m.note = QStringLiteral("medians of %1 alternated rounds; app %2, bare %3 s; %4")
                 .arg(rounds)
                 .arg(spread(appSeconds), spread(bareSeconds),
                      MemoryPeer::shareNote(peerWaited / rounds, peerBusy / rounds, bareTotal / rounds));
    return m;
}

} // namespace bench
