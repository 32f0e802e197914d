#pragma once
/// The record of every request the service has received, for tests to read.

#include <chrono>
#include <cstddef>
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

    /// The first header of that name, compared without regard to case; empty when absent.
    std::string header(const std::string& name) const;
    bool hasHeader(const std::string& name) const;
};

class Journal {
public:
    void add(JournalEntry entry);
    std::vector<JournalEntry> entries() const;
    /// Entries whose path equals `path`, in order of arrival.
    std::vector<JournalEntry> entries(const std::string& path) const;
    std::size_t count(const std::string& path) const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<JournalEntry> entries_;
};

} // namespace devservice
