#include "devservice/core/faults.h"

#include <algorithm>

namespace devservice {

void Faults::add(Fault fault)
{
    std::lock_guard lock(mutex_);
    faults_.push_back(std::move(fault));
}

std::optional<Fault> Faults::take(const std::string& path)
{
    std::lock_guard lock(mutex_);
    return takeLocked(path, false);
}

std::optional<Fault> Faults::takeRequestCut(const std::string& path)
{
    std::lock_guard lock(mutex_);
    return takeLocked(path, true);
}

std::optional<Fault> Faults::takeLocked(const std::string& path, bool onlyRequestCut)
{
    auto found = std::find_if(faults_.begin(), faults_.end(), [&](const Fault& fault) { return fault.path == path; });
    if (found == faults_.end() || (onlyRequestCut && !found->cutRequestAt)) {
        return std::nullopt;
    }
    Fault taken = *found;
    if (found->times != Fault::Always && --found->times <= 0) {
        faults_.erase(found);
    }
    return taken;
}

void Faults::clear()
{
    std::lock_guard lock(mutex_);
    faults_.clear();
}

void Faults::resumeStalled(int count)
{
    {
        std::lock_guard lock(mutex_);
        if (count == All) {
            permits_ += stalled_;
        } else {
            permits_ += count;
        }
    }
    changed_.notify_all();
}

int Faults::stalledCount() const
{
    std::lock_guard lock(mutex_);
    return stalled_;
}

bool Faults::waitForResume()
{
    std::unique_lock lock(mutex_);
    ++stalled_;
    changed_.wait(lock, [&] { return released_ || permits_ > 0; });
    --stalled_;
    if (released_) {
        return false;
    }
    --permits_;
    return true;
}

bool Faults::running() const
{
    std::lock_guard lock(mutex_);
    return !released_;
}

void Faults::sleep(std::chrono::steady_clock::duration slice)
{
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, slice, [&] { return released_; });
}

void Faults::release()
{
    {
        std::lock_guard lock(mutex_);
        released_ = true;
    }
    changed_.notify_all();
}

void Faults::reset()
{
    std::lock_guard lock(mutex_);
    released_ = false;
    permits_ = 0;
}

} // namespace devservice
