#pragma once
/// The photo thumbnails decoded lately, kept in memory up to a fixed number so that scrolling back shows them at once.

#include "platform/ui/image.h"

#include <QString>

#include <QHash>
#include <list>
#include <optional>

class ThumbnailMemoryCache {
public:
    /// About 100 KB each at the library's thumbnail size.
    static constexpr std::size_t DefaultCapacity = 400;

    explicit ThumbnailMemoryCache(std::size_t capacity = DefaultCapacity) : capacity_(capacity) {}

    /// The one cache of the picker screens (main thread only).
    static ThumbnailMemoryCache& shared();

    std::optional<ui::Image> find(const QString& key);
    void insert(const QString& key, const ui::Image& image);
    std::size_t size() const { return order_.size(); }
    void clear();

private:
    using Entry = std::pair<QString, ui::Image>;
    std::size_t capacity_;
    std::list<Entry> order_; // most recent first
    QHash<QString, std::list<Entry>::iterator> index_;
};
