#pragma once
/// The hot grid's layout: equally wide columns, each item of its own height placed in the column that is shortest.

#include "platform/ui/list_view.h"

#include <vector>

class HotViewWaterfallLayout;

/// Answers the height of each item of the grid.
class HotViewDelegateWaterfallLayout : public virtual ui::Referable {
public:
    virtual ~HotViewDelegateWaterfallLayout() = default;
    virtual double heightForItem(ui::ListView& collectionView, HotViewWaterfallLayout& layout,
                                 const ui::IndexPath& indexPath) = 0;
};

class HotViewWaterfallLayout final : public ui::CollectionViewLayout {
public:
    static constexpr unsigned DefaultColumnCount = 2;
    static constexpr double DefaultItemWidth = 100;

    HotViewWaterfallLayout() = default;

    HotViewDelegateWaterfallLayout* delegate() const { return delegate_.get(); }
    void setDelegate(HotViewDelegateWaterfallLayout* delegate) { delegate_ = delegate; }

    /// At least 2 (smaller counts become 2): the spacing divides by one less than the columns.
    unsigned columnCount() const { return columnCount_; }
    void setColumnCount(unsigned count);
    double itemWidth() const { return itemWidth_; }
    void setItemWidth(double width);
    ui::EdgeInsets sectionInset() const { return sectionInset_; }
    void setSectionInset(const ui::EdgeInsets& inset);

    int itemCount() const { return itemCount_; }
    /// The gap between columns, also the gap between the items of one column; set by the layout pass.
    double interitemSpacing() const { return interitemSpacing_; }
    const std::vector<double>& columnHeights() const { return columnHeights_; }
    /// Among equal columns the first wins.
    unsigned shortestColumnIndex() const;
    unsigned longestColumnIndex() const;

    void prepare() override;
    ui::Size contentSize() const override;
    std::vector<ui::LayoutAttributes> attributesInRect(const ui::Rect& rect) const override;
    std::optional<ui::LayoutAttributes> attributesForItem(const ui::IndexPath& indexPath) const override;

private:
    ui::Weak<HotViewDelegateWaterfallLayout> delegate_;
    unsigned columnCount_ = DefaultColumnCount;
    double itemWidth_ = DefaultItemWidth;
    ui::EdgeInsets sectionInset_;
    int itemCount_ = 0;
    double interitemSpacing_ = 0;
    std::vector<double> columnHeights_;
    std::vector<ui::LayoutAttributes> itemAttributes_;
};
