#include "kits/player/engine/frame_pool.h"

#include <algorithm>

namespace player::engine {

std::shared_ptr<FrameBuffer> FramePool::take(std::size_t bytes)
{
    std::unique_ptr<FrameBuffer> buffer;
    {
        std::lock_guard lock(shelf_->mutex);
        auto& idle = shelf_->idle;
        const auto fits =
            std::find_if(idle.begin(), idle.end(), [&](const auto& kept) { return kept->size() == bytes; });
        if (fits != idle.end()) {
            buffer = std::move(*fits);
            idle.erase(fits);
        }
    }
    if (!buffer) {
        buffer = std::make_unique<FrameBuffer>(bytes);
    }
    return std::shared_ptr<FrameBuffer>(buffer.release(), [shelf = shelf_](FrameBuffer* returned) {
        std::unique_ptr<FrameBuffer> owned(returned);
        std::lock_guard lock(shelf->mutex);
        if (shelf->idle.size() < Kept) {
            shelf->idle.push_back(std::move(owned));
        }
    });
}

std::size_t FramePool::idle() const
{
    std::lock_guard lock(shelf_->mutex);
    return shelf_->idle.size();
}

} // namespace player::engine
