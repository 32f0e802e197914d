#include "devservice/core/journal.h"

#include <algorithm>
#include <cctype>

namespace devservice {

namespace {

bool sameName(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

std::string JournalEntry::header(const std::string& name) const
{
    for (const auto& [key, value] : headers) {
        if (sameName(key, name)) {
            return value;
        }
    }
    return {};
}

bool JournalEntry::hasHeader(const std::string& name) const
{
    return std::any_of(headers.begin(), headers.end(), [&](const auto& pair) { return sameName(pair.first, name); });
}

std::uint64_t Journal::add(JournalEntry entry)
{
    std::shared_ptr<const Listener> listener;
    std::uint64_t number = 0;
    {
        std::lock_guard lock(mutex_);
        number = cleared_ + entries_.size();
        entries_.push_back(entry);
        listener = listener_;
    }
    if (listener) {
        (*listener)(entry);
    }
    return number;
}

void Journal::answered(std::uint64_t number, int status, const std::string& body)
{
    std::lock_guard lock(mutex_);
    if (number < cleared_ || number - cleared_ >= entries_.size()) {
        return;
    }
    auto& entry = entries_[number - cleared_];
    entry.status = status;
    entry.reply = body.substr(0, ReplyKept);
}

void Journal::setListener(Listener listener)
{
    std::lock_guard lock(mutex_);
    listener_ = listener ? std::make_shared<const Listener>(std::move(listener)) : nullptr;
}

std::vector<JournalEntry> Journal::entries() const
{
    std::lock_guard lock(mutex_);
    return entries_;
}

std::vector<JournalEntry> Journal::entries(const std::string& path) const
{
    std::lock_guard lock(mutex_);
    std::vector<JournalEntry> found;
    std::copy_if(entries_.begin(), entries_.end(), std::back_inserter(found),
                 [&](const JournalEntry& entry) { return entry.path == path; });
    return found;
}

std::size_t Journal::count(const std::string& path) const
{
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(
        std::count_if(entries_.begin(), entries_.end(), [&](const JournalEntry& entry) { return entry.path == path; }));
}

void Journal::clear()
{
    std::lock_guard lock(mutex_);
    cleared_ += entries_.size();
    entries_.clear();
}

} // namespace devservice
