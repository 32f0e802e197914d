#pragma once
/// Faults that tests install per path: the next matching requests get a status, a delay, a broken body and so on.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace devservice {

struct Fault {
    static constexpr int Always = -1;

    std::string path;                         // the decoded request path it matches, exactly
    int times = 1;                            // how many requests it applies to; Always for every one
    std::optional<int> status;                // answer this status instead of the endpoint
    std::optional<int> errnoValue;            // answer {"errno": N} with status 200 (or `status`)
    std::chrono::milliseconds delay{0};       // wait before answering
    std::optional<std::size_t> stallAt;       // send this many body bytes, then nothing until resumed or stopped
    std::optional<std::size_t> cutAt;         // send this many body bytes, then close the connection
    std::optional<std::size_t> cutRequestAt;  // read this many request body bytes, then close with no reply
    bool ignoreRange = false;                 // answer the whole body with 200 whatever Range asks
    bool gzip = false;                        // send bytes gzip-encoded whatever is accepted; Range counts encoded ones
    std::optional<std::size_t> gzipDamagedAt; // with gzip: the encoded bytes from here on no longer decode
    std::optional<std::size_t> rangeFrom;     // answer a range with 206 from this byte whatever Range asks
    std::string redirectTo;                   // answer 302 to this location
    bool portal = false;                      // answer a captive portal's HTML page with 200
    std::optional<std::string> text;          // answer this plain text (not JSON, may be empty) with `status`, else 200
};

class Faults {
public:
    void add(Fault fault);
    /// Takes one use of the first fault installed for `path`, if any.
    std::optional<Fault> take(const std::string& path);
    /// As take(), but only when that first fault cuts the request's body: the others wait until it is read.
    std::optional<Fault> takeRequestCut(const std::string& path);
    void clear();

    static constexpr int All = -1;
    /// Lets `count` stalled replies (in order of stalling, and later ones while permits remain) send the rest.
    void resumeStalled(int count = All);
    /// Number of replies waiting in a stall now.
    int stalledCount() const;

    // For the service: a stalled reply waits here; false when the service stops first.
    bool waitForResume();
    bool running() const;
    void sleep(std::chrono::steady_clock::duration slice);
    void release(); // the service is stopping: stalled and delayed replies end
    void reset();   // running again after a stop

private:
    std::optional<Fault> takeLocked(const std::string& path, bool onlyRequestCut);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Fault> faults_;
    int permits_ = 0;
    int stalled_ = 0;
    bool released_ = false;
};

} // namespace devservice
