#include "screens/creation/thumbnail_memory_cache.h"

#include "platform/runtime/registry.h"

ThumbnailMemoryCache& ThumbnailMemoryCache::shared()
{
    return platform::shared<ThumbnailMemoryCache>();
}

std::optional<ui::Image> ThumbnailMemoryCache::find(const QString& key)
{
    auto it = index_.find(key);
    if (it == index_.end()) {
        return std::nullopt;
    }
    order_.splice(order_.begin(), order_, it.value());
    return it.value()->second;
}

void ThumbnailMemoryCache::insert(const QString& key, const ui::Image& image)
{
    if (image.isNull() || capacity_ == 0) {
        return;
    }
    if (auto it = index_.find(key); it != index_.end()) {
        it.value()->second = image;
        order_.splice(order_.begin(), order_, it.value());
        return;
    }
    order_.emplace_front(key, image);
    index_[key] = order_.begin();
    while (order_.size() > capacity_) {
        index_.remove(order_.back().first);
        order_.pop_back();
    }
}

void ThumbnailMemoryCache::clear()
{
    order_.clear();
    index_.clear();
}
