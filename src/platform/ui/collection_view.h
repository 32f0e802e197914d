#pragma once
/// A grid or strip of reusable cells placed by a layout: a flow of rows (or columns) or one of the screen's own.

#include "platform/ui/list_view.h"

#include <functional>
#include <memory>

namespace ui {

class CollectionView;

class CollectionViewCell : public ReusableView {
public:
    explicit CollectionViewCell(const QString& reuseIdentifier = {});

    View* contentView() const { return content_; }
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted);
    void layoutSubviews() override;

private:
    View* content_ = nullptr;
    bool selected_ = false;
    bool highlighted_ = false;
};

class CollectionViewDataSource : public virtual Referable {
public:
    virtual ~CollectionViewDataSource() = default;
    virtual int numberOfSections(CollectionView& view) { return (void)view, 1; }
    virtual int numberOfItems(CollectionView& view, int section) = 0;
    virtual std::unique_ptr<CollectionViewCell> cellForItem(CollectionView& view, const IndexPath& indexPath) = 0;
    /// A header or footer of a section, when the layout asks for one.
    virtual std::unique_ptr<View> supplementaryView(CollectionView& view, ElementKind kind, int section)
    {
        return (void)view, (void)kind, (void)section, nullptr;
    }
};

class CollectionViewDelegate : public virtual Referable {
public:
    virtual ~CollectionViewDelegate() = default;
    virtual void didSelectItem(CollectionView& view, const IndexPath& indexPath) { (void)view, (void)indexPath; }
    virtual void willDisplayCell(CollectionView& view, CollectionViewCell& cell, const IndexPath& indexPath)
    {
        (void)view, (void)cell, (void)indexPath;
    }
};

enum class ScrollDirection : int { Vertical = 0, Horizontal = 1 };

/// Items in lines across the scrolling direction, each line as long as the view allows, sections one after another.
class FlowLayout final : public CollectionViewLayout {
public:
    Size itemSize{50, 50};
    double minimumLineSpacing = 10;
    double minimumInteritemSpacing = 10;
    EdgeInsets sectionInset;
    ScrollDirection scrollDirection = ScrollDirection::Vertical;
    double headerHeight = 0; // along the scrolling direction
    double footerHeight = 0;
    /// Per-item sizes; without it every item has itemSize.
    std::function<Size(const IndexPath&)> sizeForItem;

    void prepare() override;
    Size contentSize() const override { return size_; }
    std::vector<LayoutAttributes> attributesInRect(const Rect& rect) const override;
    std::optional<LayoutAttributes> attributesForItem(const IndexPath& indexPath) const override;

private:
    std::vector<LayoutAttributes> all_;
    std::vector<std::vector<std::size_t>> items_; // per section, index into all_
    Size size_;
};

class CollectionView final : public ListView {
public:
    explicit CollectionView(const Rect& frame = {}, std::unique_ptr<CollectionViewLayout> layout = nullptr);

    void setDataSource(CollectionViewDataSource* dataSource);
    void setDelegate(CollectionViewDelegate* delegate);
    CollectionViewCell* cellForItem(const IndexPath& indexPath) const;
    std::unique_ptr<CollectionViewCell> dequeueReusableCell(const QString& identifier);

protected:
    int sectionCount() const override;
    int itemCount(int section) const override;
    std::unique_ptr<View> makeElement(ElementKind kind, const IndexPath& indexPath) override;
    void willDisplay(View* element, ElementKind kind, const IndexPath& indexPath) override;
    void didSelect(const IndexPath& indexPath) override;
    void setElementHighlighted(View* element, bool highlighted) override;
    void setElementSelected(View* element, bool selected) override;

private:
    Weak<CollectionViewDataSource> dataSource_;
    Weak<CollectionViewDelegate> delegate_;
};

} // namespace ui
