#pragma once
/// A loopback peer that answers the photo list and the block upload from memory, so that the transfer figures
/// measure the client rather than the service. What it answers is prepared before the timing starts: the pages of
/// the photo list are built whole, and the blocks it expects are read, hashed and fingerprinted, so that each block
/// that comes is checked by taking its fingerprint while its bytes are fresh in the cache and comparing that with
/// the fingerprint of the block it should be (a block it does not know is hashed). It checks the login
/// cookie (and the storage app id) on every request, as the service does, and keeps only the MD5s of the blocks it
/// took. Other requests are refused and remembered, so a figure can tell that the app asked for more.

#include "figures.h"
#include "loopback_server.h"

#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace bench {

/// A fingerprint of a run of bytes: three CRC-32C sums, taken over its 8-byte words in turn, and its length.
struct Fingerprint {
    std::array<std::uint32_t, 3> sums{};
    std::uint64_t size = 0;
    bool operator==(const Fingerprint&) const = default;
};

/// A block the peer expects: the bytes it begins with, its fingerprint and its MD5.
struct KnownBlock {
    std::string head;
    Fingerprint fingerprint;
    std::string md5;
};

class MemoryPeer {
public:
    /// Serves the storage API to requests that name `storageAppId`.
    explicit MemoryPeer(std::string storageAppId);
    ~MemoryPeer();
    MemoryPeer(const MemoryPeer&) = delete;
    MemoryPeer& operator=(const MemoryPeer&) = delete;

    /// Listens on 127.0.0.1; an empty text means success.
    std::string start();
    /// "http://127.0.0.1:PORT"
    std::string baseUrl() const;
    /// Points the cloud API and the storage hosts of the current deployment at this peer, through an override
    /// file at `file`, so that the local service (set up after) leaves them here; false when it was refused.
    bool takeCloudHosts(const QString& file) const;

    /// Accepts requests that carry `token` in the DOVEZ cookie, as the login service handed it out.
    void acceptLogin(const std::string& token);

    /// Builds the photo list of `count` photos, 50 to a page, as the service lists them. Called before `start`,
    /// since the requests read it without a lock.
    void holdPhotoList(int count);
    /// Reads the files block by block as the upload sends them, so that each block is checked by its fingerprint.
    /// Called before `start`, like the photo list.
    bool expectFiles(const QStringList& files, std::uint64_t blockSize);
    /// Forgets the blocks and files taken, so that a second upload finds none stored.
    void forgetUploads();

    /// The CPU seconds spent on requests so far: reading them, the body's bytes with them, answering them and
    /// writing the replies back.
    double busySeconds() const;
    /// The seconds its clients have waited for its answers so far (see `LoopbackServer::waitedSeconds`).
    double waitedSeconds() const;
    /// The peer's own share of the baseline's `seconds`, for the figure's line: the time the baseline waited for
    /// it, `waited`, and the CPU time it spent, `busy`, most of which goes by while the client is still sending.
    static QString shareNote(double waited, double busy, double seconds);
    /// Names the requests it refused because it does not serve them, for a figure that must not count such a run;
    /// empty when it served every one.
    QString unservedNote() const;
    /// Blocks checked against the fingerprint of the one expected, and blocks it had to hash, since the start.
    int comparedBlocks() const { return compared_; }
    int hashedBlocks() const { return hashed_; }
    /// Videos it was asked to make from files it had taken, since the start.
    int videosMade() const { return videos_; }

private:
    bool signedIn(const HttpRequest& request) const;
    void install();
    void answerDiff(const HttpRequest& request, HttpReply& response);
    void answerPrecreate(const HttpRequest& request, HttpReply& response);
    void answerCreate(const HttpRequest& request, HttpReply& response);
    void answerVideoCreate(const HttpRequest& request, HttpReply& response);
    void answerStorage(const HttpRequest& request, HttpReply& response, const BodyReader* reader);
    void answerUpload(const HttpRequest& request, HttpReply& response, const BodyReader& reader);
    void replyApi(HttpReply& response, const std::string& body) const;
    void refuse(const HttpRequest& request, HttpReply& response);

    std::string storageAppId_;

    std::unordered_map<std::int64_t, std::string> pages_; // by the sequence number the page follows
    std::unordered_map<std::string, std::vector<const KnownBlock*>> blocksByHead_;
    std::vector<std::unique_ptr<KnownBlock>> knownBlocks_;

    mutable std::mutex mutex_; // guards the login and what requests change, below
    std::string token_;
    std::set<std::string> storedBlocks_;
    std::set<std::int64_t> files_;
    std::int64_t nextFile_ = 1;
    std::int64_t nextVideo_ = 100001;
    std::vector<std::string> unserved_;

    std::atomic<int> compared_{0};
    std::atomic<int> hashed_{0};
    std::atomic<int> videos_{0};
    // Last, so that it ends first: its threads answer from everything above.
    LoopbackServer server_;
};

/// One timed round of a side of a transfer figure: its seconds, or what went wrong.
using Round = std::function<std::variant<double, QString>()>;

/// Runs `rounds` rounds of the app and of the bare baseline against `peer`, taking turns (the app first in every
/// other round), so that both see the same machine. Gives each side's median, the spread of both, and the peer's
/// shares of a mean bare round; a round that fails, or a request the peer refused, leaves the figure missing.
Measurement alternateRounds(MemoryPeer& peer, int rounds, const Round& app, const Round& bare);

} // namespace bench
