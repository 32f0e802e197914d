#include "platform/media/library_log.h"

#include <atomic>
#include <climits>
#include <cstdio>

extern "C" {
#include <libavutil/log.h>
}

namespace platform::media {

namespace {

constexpr int LongestMessage = 1024; // longer ones are counted by their beginning

std::atomic<LibraryLogSink> gSink{av_log_default_callback};
RepeatLimiter gRepeats;

void toSink(void* context, int level, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    gSink.load()(context, level, format, arguments);
    va_end(arguments);
}

void limitedLogCallback(void* context, int level, const char* format, va_list arguments)
{
    if (level > av_log_get_level()) {
        return;
    }
    char text[LongestMessage];
    va_list copy;
    va_copy(copy, arguments);
    std::vsnprintf(text, sizeof text, format, copy);
    va_end(copy);
    const auto verdict = gRepeats.note(text);
    if (verdict.pass) {
        gSink.load()(context, level, format, arguments);
    } else if (verdict.repeated) {
        const std::string message = text;
        const bool ended = !message.empty() && message.back() == '\n';
        toSink(context, level, "message repeated %ld times: %s%s", *verdict.repeated, message.c_str(),
               ended ? "" : "\n");
    }
}

} // namespace

RepeatLimiter::Verdict RepeatLimiter::note(const std::string& message)
{
    std::lock_guard lock(mutex_);
    auto found = counts_.find(message);
    if (found != counts_.end()) {
        recency_.splice(recency_.begin(), recency_, found->second.recency);
    } else {
        if (counts_.size() >= MostMessages) {
            counts_.erase(recency_.back());
            recency_.pop_back();
        }
        recency_.push_front(message);
        found = counts_.emplace(message, Count{0, recency_.begin()}).first;
    }
    const long count = ++found->second.times;
    if (count <= Shown) {
        return {true, std::nullopt};
    }
    long power = 10;
    while (power < count && power <= LONG_MAX / 10) {
        power *= 10;
    }
    return {false, power == count ? std::optional<long>(count) : std::nullopt};
}

void RepeatLimiter::reset()
{
    std::lock_guard lock(mutex_);
    counts_.clear();
    recency_.clear();
}

void installLimitedLibraryLog(LibraryLogSink sink)
{
    gSink = sink;
    av_log_set_callback(limitedLogCallback);
}

void limitLibraryLog()
{
    av_log_set_callback(limitedLogCallback);
}

void resetLibraryLogRepeats()
{
    gRepeats.reset();
}

} // namespace platform::media
