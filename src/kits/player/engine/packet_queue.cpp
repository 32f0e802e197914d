#include "kits/player/engine/packet_queue.h"

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/avutil.h>
}

namespace player::engine {

bool QueuedPacket::empty() const
{
    return !flush && packet && packet->size == 0 && !packet->data;
}

PacketQueue::~PacketQueue()
{
    flush();
}

void PacketQueue::release(QueuedPacket& entry)
{
    av_packet_free(&entry.packet);
    entry.flush = false;
}

void PacketQueue::init()
{
    flush();
    {
        std::lock_guard lock(mutex_);
        abort_ = false;
    }
    putFlush();
}

void PacketQueue::append(QueuedPacket entry, int dataSize)
{
    std::lock_guard lock(mutex_);
    entries_.push_back(entry);
    size_ += dataSize + EntryOverhead;
    changed_.notify_all();
}

void PacketQueue::put(AVPacket* packet)
{
    AVPacket* owned = av_packet_alloc();
    if (!owned) {
        av_packet_unref(packet);
        return;
    }
    av_packet_move_ref(owned, packet);
    if (owned->data && !owned->buf && av_packet_make_refcounted(owned) < 0) {
        av_packet_free(&owned);
        return;
    }
    append(QueuedPacket{owned, false}, owned->size);
}

void PacketQueue::putFlush()
{
    append(QueuedPacket{nullptr, true}, 0);
}

void PacketQueue::putEmpty()
{
    AVPacket* blank = av_packet_alloc();
    if (blank) {
        append(QueuedPacket{blank, false}, 0);
    }
}

uint64_t RoomSignal::seen() const
{
    std::lock_guard lock(mutex_);
    return signals_;
}

void RoomSignal::notify()
{
    std::lock_guard lock(mutex_);
    ++signals_;
    changed_.notify_all();
}

void RoomSignal::waitAfter(uint64_t seen, std::chrono::milliseconds limit)
{
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, limit, [&] { return signals_ != seen; });
}

void PacketQueue::signalRoom()
{
    if (room_) {
        room_->notify();
    }
}

bool PacketQueue::get(QueuedPacket& out)
{
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return abort_ || !entries_.empty(); });
        if (abort_) {
            return false;
        }
        out = entries_.front();
        entries_.pop_front();
        size_ -= (out.packet ? out.packet->size : 0) + EntryOverhead;
    }
    signalRoom();
    return true;
}

bool PacketQueue::tryGet(QueuedPacket& out)
{
    {
        std::lock_guard lock(mutex_);
        if (abort_ || entries_.empty()) {
            return false;
        }
        out = entries_.front();
        entries_.pop_front();
        size_ -= (out.packet ? out.packet->size : 0) + EntryOverhead;
    }
    signalRoom();
    return true;
}

void PacketQueue::flush()
{
    {
        std::lock_guard lock(mutex_);
        for (auto& entry : entries_) {
            release(entry);
        }
        entries_.clear();
        size_ = 0;
    }
    signalRoom();
}

void PacketQueue::abort()
{
    {
        std::lock_guard lock(mutex_);
        abort_ = true;
        changed_.notify_all();
    }
    signalRoom();
}

void PacketQueue::wake()
{
    std::lock_guard lock(mutex_);
    changed_.notify_all();
}

int PacketQueue::count() const
{
    std::lock_guard lock(mutex_);
    return static_cast<int>(entries_.size());
}

int64_t PacketQueue::size() const
{
    std::lock_guard lock(mutex_);
    return size_;
}

bool PacketQueue::aborted() const
{
    std::lock_guard lock(mutex_);
    return abort_;
}

bool PacketQueue::firstHasTimestamp() const
{
    std::lock_guard lock(mutex_);
    for (const auto& entry : entries_) {
        if (entry.packet && entry.packet->data) {
            return entry.packet->pts != AV_NOPTS_VALUE;
        }
    }
    return false;
}

} // namespace player::engine
