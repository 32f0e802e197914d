#pragma once
/// Transfer speeds: per-second byte counts of several transfers averaged over the last seconds, and a running
/// mean of the last five samples of one value.

#include "platform/runtime/clock.h"
#include "platform/runtime/timer.h"

#include <QString>
#include <QVariant>

#include <cstdint>
#include <deque>
#include <map>
#include <optional>

/// The mean of the five newest samples.
class BandwidthBuffAdapter {
public:
    static constexpr size_t Capacity = 5;

    std::int64_t bufferBandwithIncrease(std::int64_t sample);
    std::int64_t bufferBandwidth() const;
    void resetBuffer() { bufferArray_.clear(); }

private:
    std::deque<std::int64_t> bufferArray_;
};

/// Counts bytes per transfer key and, four times a second, turns each second's count into an average over the
/// last six seconds. Belongs to the main thread, whose queue runs its timer.
class BandwidthUsageWatcher {
public:
    static constexpr std::chrono::milliseconds TimerInterval{250};
    static constexpr size_t TrackerLimit = 6;

    struct Record {
        std::int64_t bandwidthUsedInLastSecond = 0;
        std::deque<std::int64_t> bandwidthUsageTracker;
        std::optional<platform::Clock::TimePoint> bandwidthMeasurementDate; // when the next measurement is due
        std::int64_t averageBandwidthUsedPerSecond = 0;
    };

    ~BandwidthUsageWatcher() { stopBandwidthUsageWatch(); }

    /// Makes an empty record for the key and starts the timer; the size is not used. An empty key does nothing.
    void addBandwidthUsageItemWithIdentifyKey(const QString& key, std::int64_t initialFileSize);
    /// Adds a count given as a number or a number text.
    void updateFilesize(const QVariant& bytes, const QString& key);
    void updateFilesize(const QVariant& bytes, std::int64_t key);
    void incrementBandwidthUsedInLastSecond(std::int64_t bytes, const QString& key);
    /// The average, or while that is 0 the bytes counted since the last measurement.
    std::int64_t averageBandwidthUsedPerSecondWithIdentifyKey(const QString& key) const;
    void removeBandwidthUsageItemWithIndetifyKey(const QString& key);
    void removeBandwidthUsageItemWithIndetifyKey(std::int64_t key);
    bool isExistKey(const QString& key) const;

    void startBandwidthUsageIfNotRunning();
    /// Stops the timer and drops every record.
    void stopBandwidthUsageWatch();
    bool isRunning() const { return statusTimer_.isActive(); }

    void recordBandwidthUsageWithIdentifyKey(const QString& key);

private:
    void measureDue();

    std::map<QString, Record> speedWatchDict_;
    platform::Timer statusTimer_;
};
