#include "memory_peer.h"

#include "platform/crypto/digest.h"
#include "platform/storage/deployment.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <chrono>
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
using Clock = std::chrono::steady_clock;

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
constexpr std::size_t KeptRequestsPerConnection = 1000000;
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
httplib::Params fieldsOf(const httplib::Request& request)
{
    httplib::Params fields = request.params;
    if (request.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0) {
        httplib::detail::parse_query_text(request.body, fields);
    }
    return fields;
}

std::string field(const httplib::Params& fields, const char* name)
{
    const auto found = fields.find(name);
    return found == fields.end() ? std::string() : found->second;
}

std::string md5Hex(std::string_view bytes)
{
    return platform::md5(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size()))).toHex().toStdString();
}

/// The block list a precreate or create names: 32-digit MD5s, or null when it is no such list.
json blockListOf(const httplib::Params& fields)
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

/// Splits a multipart/form-data body that arrives in pieces. The bytes of the part named "file" go to `onFile` as
/// they come, with no copy but of the few that might begin a delimiter; the other parts are small and are skipped.
class MultipartStream {
public:
    using Receiver = std::function<void(const char*, std::size_t)>;

    MultipartStream(const std::string& boundary, Receiver onFile)
        : first_("--" + boundary), delimiter_("\r\n--" + boundary), onFile_(std::move(onFile))
    {}

    /// False once the body is malformed.
    bool add(const char* data, std::size_t length)
    {
        if (phase_ == Phase::File) {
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

    /// Hands on the part's bytes up to its delimiter; what follows the delimiter is buffered.
    void fileBytes(const char* data, std::size_t length)
    {
        const std::size_t mark = delimiter_.size();
        if (carry_.size() + length < 2 * mark) {
            carry_.append(data, length);
            const std::string small = std::move(carry_);
            carry_.clear();
            scan(small.data(), small.size());
            return;
        }
        if (!carry_.empty()) {
            // A delimiter that begins among the held bytes ends within the first bytes of this piece. The joint is
            // kept between pieces, so that it is not made anew for each.
            joint_.assign(carry_).append(data, mark - 1);
            const auto at = joint_.find(delimiter_);
            if (at != std::string::npos && at < carry_.size()) {
                onFile_(joint_.data(), at);
                const std::size_t used = at + mark - carry_.size();
                carry_.clear();
                endOfFile(data + used, length - used);
                return;
            }
            onFile_(carry_.data(), carry_.size());
            carry_.clear();
        }
        scan(data, length);
    }

    /// Finds the delimiter in one run of bytes; without one, holds back the few that could begin it.
    void scan(const char* data, std::size_t length)
    {
        const auto* found = static_cast<const char*>(memmem(data, length, delimiter_.data(), delimiter_.size()));
        if (found) {
            onFile_(data, static_cast<std::size_t>(found - data));
            const std::size_t used = static_cast<std::size_t>(found - data) + delimiter_.size();
            endOfFile(data + used, length - used);
            return;
        }
        const std::size_t keep = std::min(length, delimiter_.size() - 1);
        onFile_(data, length - keep);
        carry_.assign(data + length - keep, keep);
    }

    void endOfFile(const char* rest, std::size_t length)
    {
        phase_ = Phase::AfterDelimiter;
        buffer_.assign(rest, length);
    }

    const std::string first_;
    const std::string delimiter_;
    Receiver onFile_;
    Phase phase_ = Phase::Preamble;
    std::string buffer_;
    std::string carry_;
    std::string joint_;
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

/// The time one request spends with the peer, less what it spends waiting for its body.
struct MemoryPeer::Timing {
    Clock::time_point started = Clock::now();
    Clock::duration waited{0};
};

MemoryPeer::MemoryPeer(std::string storageAppId)
    : storageAppId_(std::move(storageAppId)), server_(std::make_unique<httplib::Server>())
{
    install();
}

MemoryPeer::~MemoryPeer()
{
    server_->stop();
    if (thread_.joinable()) {
        thread_.join();
    }
}

std::string MemoryPeer::start()
{
    port_ = server_->bind_to_any_port(Loopback);
    if (port_ <= 0) {
        return "the peer cannot listen on " + std::string(Loopback);
    }
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return {};
}

std::string MemoryPeer::baseUrl() const
{
    return "http://" + std::string(Loopback) + ":" + std::to_string(port_);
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
    server_->set_tcp_nodelay(true);
    // A connection serves as many requests as a client sends on it, as a service's does: closing one every few
    // requests would charge each side a reconnection per few requests, which is no part of the work measured.
    server_->set_keep_alive_max_count(KeptRequestsPerConnection);
    // Replies go out as built: compressing them would be work of the peer's that its clock does not see, and
    // the client takes an uncompressed reply as well.
    server_->set_pre_routing_handler([](const httplib::Request& request, httplib::Response&) {
        const_cast<httplib::Request&>(request).headers.erase("Accept-Encoding");
        return httplib::Server::HandlerResponse::Unhandled;
    });
    const auto timed = [this](void (MemoryPeer::*answer)(const httplib::Request&, httplib::Response&)) {
        return [this, answer](const httplib::Request& request, httplib::Response& response) {
            const Timing timing;
            if (signedIn(request)) {
                (this->*answer)(request, response);
            } else {
                replyApi(response, json{{"errno", ErrnoBadToken}, {"error_msg", "invalid login token"}}.dump());
            }
            busyNanoseconds_ += std::chrono::nanoseconds(Clock::now() - timing.started).count();
        };
    };
    for (const auto& [path, answer] : {std::pair{"/api/image/diff", &MemoryPeer::answerDiff},
                                       std::pair{"/api/precreate", &MemoryPeer::answerPrecreate},
                                       std::pair{"/api/create", &MemoryPeer::answerCreate},
                                       std::pair{"/reelix/create", &MemoryPeer::answerVideoCreate}}) {
        server_->Get(path, timed(answer));
        server_->Post(path, timed(answer));
    }
    server_->Get("/rest/2.0/qbs/file", [this](const httplib::Request& request, httplib::Response& response) {
        answerStorage(request, response, nullptr);
    });
    server_->Post("/rest/2.0/qbs/file",
                  [this](const httplib::Request& request, httplib::Response& response,
                         const httplib::ContentReader& reader) { answerStorage(request, response, &reader); });
    server_->set_error_handler([this](const httplib::Request& request, httplib::Response& response) {
        if (response.status == 404) {
            refuse(request, response);
        }
    });
}

void MemoryPeer::acceptLogin(const std::string& token)
{
    std::lock_guard lock(mutex_);
    token_ = token;
}

bool MemoryPeer::signedIn(const httplib::Request& request) const
{
    const std::string sent = cookieValue(request.get_header_value("Cookie"), "DOVEZ");
    std::lock_guard lock(mutex_);
    return !token_.empty() && sent == token_;
}

void MemoryPeer::replyApi(httplib::Response& response, const std::string& body) const
{
    response.set_header("Set-Cookie", ApiCookie);
    response.set_content(body, "application/json; charset=utf-8");
}

void MemoryPeer::refuse(const httplib::Request& request, httplib::Response& response)
{
    {
        std::lock_guard lock(mutex_);
        unserved_.push_back(request.method + " " + request.path);
    }
    response.set_content(json{{"error", "not served by this peer"}}.dump(), "application/json; charset=utf-8");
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

void MemoryPeer::answerDiff(const httplib::Request& request, httplib::Response& response)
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

void MemoryPeer::answerPrecreate(const httplib::Request& request, httplib::Response& response)
{
    const httplib::Params fields = fieldsOf(request);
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

void MemoryPeer::answerCreate(const httplib::Request& request, httplib::Response& response)
{
    const httplib::Params fields = fieldsOf(request);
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

void MemoryPeer::answerVideoCreate(const httplib::Request& request, httplib::Response& response)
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

void MemoryPeer::answerStorage(const httplib::Request& request, httplib::Response& response,
                               const httplib::ContentReader* reader)
{
    Timing timing;
    const auto fail = [&response](int status, int code, const char* message) {
        response.status = status;
        response.set_content(json{{"error_code", code}, {"error_msg", message}}.dump(), "application/json");
    };
    const std::string method = request.get_param_value("method");
    if (request.get_param_value("app_id") != storageAppId_) {
        fail(400, StorageBadApp, "app id invalid");
    } else if (!signedIn(request)) {
        fail(403, StorageNoUser, "user not exists");
    } else if (method == "locateupload" && !reader) {
        const std::string host = request.get_header_value("Host");
        response.set_content(json{{"errno", 0},
                                  {"host", host},
                                  {"server", json::array({host})},
                                  {"client_ip", request.remote_addr},
                                  {"path", "/rest/2.0/qbs/file"},
                                  {"urls", json::array()}}
                                 .dump(),
                             "application/json");
    } else if (method == "upload" && reader && request.get_param_value("type") == "tmpfile") {
        answerUpload(request, response, *reader, timing);
    } else {
        fail(400, StorageBadParameter, "unknown method");
    }
    busyNanoseconds_ += std::chrono::nanoseconds(Clock::now() - timing.started - timing.waited).count();
}

void MemoryPeer::answerUpload(const httplib::Request& request, httplib::Response& response,
                              const httplib::ContentReader& reader, Timing& timing)
{
    // The body is read raw, as it arrives, and split here; with its type hidden the library hands it on whole.
    auto& raw = const_cast<httplib::Request&>(request);
    const std::string boundary = boundaryOf(raw.get_header_value("Content-Type"));
    raw.headers.erase("Content-Type");
    BlockCheck block(blocksByHead_);
    MultipartStream parts(boundary, [&block](const char* data, std::size_t length) { block.add(data, length); });
    // The time between pieces is the transfer, not the answer.
    Clock::time_point resumed = Clock::now();
    const bool read = !boundary.empty() && reader([&](const char* data, std::size_t length) {
        timing.waited += Clock::now() - resumed;
        const bool sound = parts.add(data, length);
        resumed = Clock::now();
        return sound;
    });
    timing.waited += Clock::now() - resumed;
    if (!read || !parts.complete()) {
        response.status = 400;
        response.set_content(json{{"error_code", StorageBadParameter}, {"error_msg", "no block"}}.dump(),
                             "application/json");
        return;
    }
    bool compared = false;
    const std::string md5 = block.md5(compared);
    if (md5.empty()) {
        response.status = 400;
        response.set_content(
            json{{"error_code", StorageBadParameter}, {"error_msg", "the block is not the one expected"}}.dump(),
            "application/json");
        return;
    }
    ++(compared ? compared_ : hashed_);
    {
        std::lock_guard lock(mutex_);
        storedBlocks_.insert(md5);
    }
    response.set_header("x-qbs-request-id", "memory-peer");
    response.set_content(json{{"md5", md5}, {"size", block.size()}}.dump(), "application/json");
}

double MemoryPeer::busySeconds() const
{
    return busyNanoseconds_.load() / 1e9;
}

QString MemoryPeer::shareNote(double busy, double seconds)
{
    return QStringLiteral("the peer's own share of the baseline %1% (%2 s answering)")
        .arg(seconds > 0 ? 100 * busy / seconds : 0, 0, 'f', 1)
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
    for (int round = 0; round < rounds; ++round) {
        for (const bool appTurn : {round % 2 == 0, round % 2 == 1}) {
            const double busyBefore = peer.busySeconds();
            const auto taken = appTurn ? app() : bare();
            if (const auto* failed = std::get_if<QString>(&taken)) {
                m.missing = *failed;
                return m;
            }
            (appTurn ? appSeconds : bareSeconds).push_back(std::get<double>(taken));
            if (!appTurn) {
                peerBusy += peer.busySeconds() - busyBefore;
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
    // The peer's time and the baseline's, each the mean of a bare round.
    m.note =
        QStringLiteral("medians of %1 alternated rounds; app %2, bare %3 s; %4")
            .arg(rounds)
            .arg(spread(appSeconds), spread(bareSeconds), MemoryPeer::shareNote(peerBusy / rounds, bareTotal / rounds));
    return m;
}

} // namespace bench
