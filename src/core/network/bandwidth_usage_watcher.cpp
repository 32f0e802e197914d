#include "core/network/bandwidth_usage_watcher.h"

#include "core/util/object_helper.h"

#include <numeric>

namespace {

std::int64_t meanOf(const std::deque<std::int64_t>& samples)
{
    if (samples.empty()) {
        return 0;
    }
    return std::accumulate(samples.begin(), samples.end(), std::int64_t{0}) / static_cast<std::int64_t>(samples.size());
}

} // namespace

std::int64_t BandwidthBuffAdapter::bufferBandwithIncrease(std::int64_t sample)
{
    if (bufferArray_.size() >= Capacity) {
        bufferArray_.pop_front();
    }
    bufferArray_.push_back(sample);
    return bufferBandwidth();
}

std::int64_t BandwidthBuffAdapter::bufferBandwidth() const
{
    return meanOf(bufferArray_);
}

void BandwidthUsageWatcher::addBandwidthUsageItemWithIdentifyKey(const QString& key, std::int64_t)
{
    if (key.isEmpty()) {
        return;
    }
    speedWatchDict_.try_emplace(key);
    startBandwidthUsageIfNotRunning();
}

void BandwidthUsageWatcher::updateFilesize(const QVariant& bytes, const QString& key)
{
    if (key.isEmpty()) {
        return;
    }
    startBandwidthUsageIfNotRunning();
    speedWatchDict_[key].bandwidthUsedInLastSecond += longLongValueWithDefault(bytes);
}

void BandwidthUsageWatcher::updateFilesize(const QVariant& bytes, std::int64_t key)
{
    updateFilesize(bytes, QString::number(key));
}

void BandwidthUsageWatcher::incrementBandwidthUsedInLastSecond(std::int64_t bytes, const QString& key)
{
    if (const auto found = speedWatchDict_.find(key); found != speedWatchDict_.end()) {
        found->second.bandwidthUsedInLastSecond += bytes;
    }
}

std::int64_t BandwidthUsageWatcher::averageBandwidthUsedPerSecondWithIdentifyKey(const QString& key) const
{
    const auto found = speedWatchDict_.find(key);
    if (found == speedWatchDict_.end()) {
        return 0;
    }
    const Record& record = found->second;
    return record.averageBandwidthUsedPerSecond != 0 ? record.averageBandwidthUsedPerSecond
                                                     : record.bandwidthUsedInLastSecond;
}

void BandwidthUsageWatcher::removeBandwidthUsageItemWithIndetifyKey(const QString& key)
{
    speedWatchDict_.erase(key);
    if (speedWatchDict_.empty()) {
        stopBandwidthUsageWatch();
    }
}

void BandwidthUsageWatcher::removeBandwidthUsageItemWithIndetifyKey(std::int64_t key)
{
    removeBandwidthUsageItemWithIndetifyKey(QString::number(key));
}

bool BandwidthUsageWatcher::isExistKey(const QString& key) const
{
    return speedWatchDict_.count(key) > 0;
}

void BandwidthUsageWatcher::startBandwidthUsageIfNotRunning()
{
    if (!statusTimer_.isActive()) {
        statusTimer_ = platform::Timer::every(TimerInterval, [this] { measureDue(); });
    }
}

void BandwidthUsageWatcher::stopBandwidthUsageWatch()
{
    statusTimer_.cancel();
    speedWatchDict_.clear();
}

void BandwidthUsageWatcher::measureDue()
{
    const auto now = platform::clock().now();
    std::vector<QString> due;
    for (const auto& [key, record] : speedWatchDict_) {
        if (!record.bandwidthMeasurementDate || *record.bandwidthMeasurementDate <= now) {
            due.push_back(key);
        }
    }
    for (const QString& key : due) {
        recordBandwidthUsageWithIdentifyKey(key);
    }
}

void BandwidthUsageWatcher::recordBandwidthUsageWithIdentifyKey(const QString& key)
{
    using namespace std::chrono;
    const auto now = platform::clock().now();
    Record& record = speedWatchDict_[key];
    const auto dueAt = record.bandwidthMeasurementDate.value_or(now);
    if (record.bandwidthUsedInLastSecond == 0) {
        record.bandwidthUsageTracker.clear();
    } else {
        // Seconds until the measurement was due, negative when overdue: each whole second overdue is a second
        // in which nothing was measured, so its oldest entry goes.
        double until = duration<double>(dueAt - now).count();
        while (!record.bandwidthUsageTracker.empty() &&
               (until <= -1.0 || record.bandwidthUsageTracker.size() >= TrackerLimit)) {
            record.bandwidthUsageTracker.pop_front();
            until += 1.0;
        }
    }
    record.bandwidthUsageTracker.push_back(record.bandwidthUsedInLastSecond);
    record.bandwidthMeasurementDate = now + seconds(1);
    record.bandwidthUsedInLastSecond = 0;
    record.averageBandwidthUsedPerSecond = meanOf(record.bandwidthUsageTracker);
}
