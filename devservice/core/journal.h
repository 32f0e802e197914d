#pragma once
/// The record of every request the service has received, for tests to read.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace devservice {

struct JournalEntry {
    std::string method;
    std::string path;   // decoded path, without the query
    std::string target; // the request line's target exactly as sent
    std::string query;  // the raw text after "?"
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    bool tls = false;
    std::chrono::system_clock::time_point time;
    int status = 0;    // the reply's status; 0 while the request is being served
    std::string reply; // the start of the reply's body (ReplyKept bytes), so that a failure can say what was answered

    /// The first header of that name, compared without regard to case; empty when absent.
    std::string header(const std::string& name) const;
    bool hasHeader(const std::string& name) const;
};

class Journal {
public:
    using Listener = std::function<void(const JournalEntry&)>;
    static constexpr std::size_t ReplyKept = 4096;

    /// Records a request; the number it returns names the entry for answered().
    std::uint64_t add(JournalEntry entry);
    /// Records the reply to entry `number` before it is sent; nothing once the journal was cleared of it.
    void answered(std::uint64_t number, int status, const std::string& body);
    /// Hears of each request on the thread that serves it, once it is recorded and before it is answered, so that a
    /// test can act at one request (end the client that sent it, or install a fault for it). Empty to stop; a call
    /// that has begun still ends, so whatever the listener uses must outlive the requests it may hear of.
    void setListener(Listener listener);
    std::vector<JournalEntry> entries() const;
    /// Entries whose path equals `path`, in order of arrival.
    std::vector<JournalEntry> entries(const std::string& path) const;
    std::size_t count(const std::string& path) const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<JournalEntry> entries_;
    std::uint64_t cleared_ = 0; // entries removed by clear(), so that numbers stay valid across it
    std::shared_ptr<const Listener> listener_;
};

} // namespace devservice
