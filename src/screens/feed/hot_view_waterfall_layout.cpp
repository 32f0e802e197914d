#include "screens/feed/hot_view_waterfall_layout.h"

#include <algorithm>
#include <cmath>
#include <limits>

void HotViewWaterfallLayout::setColumnCount(unsigned count)
{
    count = std::max(count, 2u);
    if (count != columnCount_) {
        columnCount_ = count;
        invalidate();
    }
}

void HotViewWaterfallLayout::setItemWidth(double width)
{
    if (width != itemWidth_) {
        itemWidth_ = width;
        invalidate();
    }
}

void HotViewWaterfallLayout::setSectionInset(const ui::EdgeInsets& inset)
{
    if (inset != sectionInset_) {
        sectionInset_ = inset;
        invalidate();
    }
}

unsigned HotViewWaterfallLayout::shortestColumnIndex() const
{
    unsigned index = 0;
    double shortest = std::numeric_limits<double>::max();
    for (unsigned column = 0; column < columnHeights_.size(); ++column) {
        if (columnHeights_[column] < shortest) {
            shortest = columnHeights_[column];
            index = column;
        }
    }
    return index;
}

unsigned HotViewWaterfallLayout::longestColumnIndex() const
{
    unsigned index = 0;
    double longest = 0;
    for (unsigned column = 0; column < columnHeights_.size(); ++column) {
        if (columnHeights_[column] > longest) {
            longest = columnHeights_[column];
            index = column;
        }
    }
    return index;
}

void HotViewWaterfallLayout::prepare()
{
    ui::ListView* view = collectionView();
    itemCount_ = view && numberOfSections() > 0 ? numberOfItems(0) : 0;
    const double width = view ? view->frame().width() : 0;
    interitemSpacing_ =
        std::floor((width - sectionInset_.left - sectionInset_.right - columnCount_ * itemWidth_) / (columnCount_ - 1));
    itemAttributes_.clear();
    itemAttributes_.reserve(static_cast<std::size_t>(itemCount_));
    columnHeights_.assign(columnCount_, sectionInset_.top);
    HotViewDelegateWaterfallLayout* heights = delegate_.get();
    for (int item = 0; item < itemCount_; ++item) {
        const ui::IndexPath indexPath{0, item};
        const double height = heights ? heights->heightForItem(*view, *this, indexPath) : 0;
        const unsigned column = shortestColumnIndex();
        const double x = sectionInset_.left + (itemWidth_ + interitemSpacing_) * column;
        const double y = columnHeights_[column];
        ui::LayoutAttributes attributes;
        attributes.indexPath = indexPath;
        attributes.frame = ui::Rect(x, y, itemWidth_, height);
        itemAttributes_.push_back(attributes);
        columnHeights_[column] = y + height + interitemSpacing_;
    }
}

ui::Size HotViewWaterfallLayout::contentSize() const
{
    if (itemCount_ == 0 || columnHeights_.empty()) {
        return {};
    }
    const double width = collectionView() ? collectionView()->frame().width() : 0;
    return {width, columnHeights_[longestColumnIndex()] - interitemSpacing_ + sectionInset_.bottom};
}

std::vector<ui::LayoutAttributes> HotViewWaterfallLayout::attributesInRect(const ui::Rect& rect) const
{
    std::vector<ui::LayoutAttributes> found;
    for (const auto& attributes : itemAttributes_) {
        if (attributes.frame.intersects(rect)) {
            found.push_back(attributes);
        }
    }
    return found;
}

std::optional<ui::LayoutAttributes> HotViewWaterfallLayout::attributesForItem(const ui::IndexPath& indexPath) const
{
    if (indexPath.section != 0 || indexPath.item < 0 ||
        static_cast<std::size_t>(indexPath.item) >= itemAttributes_.size()) {
        return std::nullopt;
    }
    return itemAttributes_[static_cast<std::size_t>(indexPath.item)];
}
