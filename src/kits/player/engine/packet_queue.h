#pragma once
/// A locked FIFO of compressed packets between the read thread and one decoder; the flush entry tells the decoder to
/// reset.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

struct AVPacket;

namespace player::engine {

/// One queued entry: a packet that owns its data, or the flush marker (which carries no packet).
struct QueuedPacket {
    AVPacket* packet = nullptr;
    bool flush = false;
    bool empty() const;
};

/// Wakes a thread that waits for any of several queues to give out an entry, or to be told to look again: the read
/// thread sleeps on it while the queues are full.
class RoomSignal {
public:
    /// The number of signals so far; read it before looking at the queues.
    uint64_t seen() const;
    void notify();
    /// Sleeps until a signal after `seen`, or for `limit` at most.
    void waitAfter(uint64_t seen, std::chrono::milliseconds limit);

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    uint64_t signals_ = 0;
};

class PacketQueue {
public:
    /// Every entry is accounted as its data size plus this many bytes, whatever it really costs.
    static constexpr int EntryOverhead = 88;

    PacketQueue() = default;
    ~PacketQueue();
    PacketQueue(const PacketQueue&) = delete;
    PacketQueue& operator=(const PacketQueue&) = delete;

    /// Empties the queue, clears the abort request and puts one flush entry.
    void init();
    /// Takes over the packet's reference (the caller's packet is left blank). Never blocks.
    void put(AVPacket* packet);
    void putFlush();
    /// Puts an empty packet that asks the decoder to give out its delayed frames.
    void putEmpty();
    /// Blocks until an entry arrives; false once the queue is aborted (entries are left in place).
    bool get(QueuedPacket& out);
    /// Like get, but without waiting: false when empty or aborted.
    bool tryGet(QueuedPacket& out);
    void flush();
    void abort();
    /// Wakes a waiting getter without aborting, so it can look at the session's state again.
    void wake();
    /// Signalled whenever an entry leaves the queue (taken, flushed or the queue aborted).
    void setRoomSignal(RoomSignal* signal) { room_ = signal; }

    int count() const;
    int64_t size() const;
    bool aborted() const;
    /// Timestamp of the first queued real packet, if any (for the end-of-file wait).
    bool firstHasTimestamp() const;

    /// The queue's lock, for decisions that must see a consistent count.
    std::mutex& mutex() const { return mutex_; }
    int countLocked() const { return static_cast<int>(entries_.size()); }

    static void release(QueuedPacket& entry);

private:
    void append(QueuedPacket entry, int dataSize);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<QueuedPacket> entries_;
    int64_t size_ = 0;
    bool abort_ = false;
    RoomSignal* room_ = nullptr;

    void signalRoom();
};

} // namespace player::engine
