#pragma once
/// The media library's log, which is one for the whole process, behind a repeat limit: a message said again and
/// again (a read that fails the same way each time) is passed a few times, then only counted.

#include <cstdarg>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace platform::media {

/// Counts each message: it is passed `Shown` times, then its count is passed instead at 10, 100, 1000 and so on.
/// It keeps the counts of the `MostMessages` texts seen most recently: a message that carries changing numbers
/// pushes out only texts that have not come again since, never one that keeps repeating among them.
class RepeatLimiter {
public:
    static constexpr long Shown = 3;
    static constexpr size_t MostMessages = 64;

    struct Verdict {
        bool pass = false;
        std::optional<long> repeated; // a count to report in place of the message
    };
    Verdict note(const std::string& message);
    void reset();

private:
    struct Count {
        long times = 0;
        std::list<std::string>::iterator recency;
    };
    std::mutex mutex_;
    std::list<std::string> recency_; // most recently seen first
    std::unordered_map<std::string, Count> counts_;
};

/// A receiver of the library's log lines, with the library's own callback's arguments.
using LibraryLogSink = void (*)(void* context, int level, const char* format, va_list arguments);

/// Makes `sink` the receiver of the library's log, behind the repeat limit.
void installLimitedLibraryLog(LibraryLogSink sink);
/// Puts the repeat limit in front of the library's log, keeping its receiver (at first the library's own).
void limitLibraryLog();
/// Starts every count again.
void resetLibraryLogRepeats();

} // namespace platform::media
