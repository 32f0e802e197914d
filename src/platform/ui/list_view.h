#pragma once
/// What tables and collections share: elements placed by a layout, only the visible ones alive, reuse, updates.

#include "platform/ui/scroll_view.h"

#include <QString>

#include <compare>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace ui {

class ListView;

struct IndexPath {
    int section = 0;
    int item = 0;

    int row() const { return item; }
    friend auto operator<=>(const IndexPath&, const IndexPath&) = default;
};

enum class ElementKind : int { Cell = 0, Header = 1, Footer = 2 };

struct LayoutAttributes {
    ElementKind kind = ElementKind::Cell;
    IndexPath indexPath; // headers and footers use the section only
    Rect frame;
    double alpha = 1;
    double zIndex = 0;
};

enum class ScrollPosition : int { None = 0, Top = 1, Middle = 2, Bottom = 3 };

/// Places the elements of a list. Subclasses compute frames in prepare() and answer from what they stored.
class CollectionViewLayout : public Referable {
public:
    virtual ~CollectionViewLayout() = default;

    virtual void prepare() {}
    virtual Size contentSize() const = 0;
    virtual std::vector<LayoutAttributes> attributesInRect(const Rect& rect) const = 0;
    virtual std::optional<LayoutAttributes> attributesForItem(const IndexPath& indexPath) const = 0;
    /// Whether a scroll or resize to `newBounds` needs a new prepare().
    virtual bool shouldInvalidateForBoundsChange(const Rect& newBounds) const
    {
        (void)newBounds;
        return false;
    }
    /// Asks for prepare() before the next layout pass.
    void invalidate();

    ListView* collectionView() const { return view_; }
    int numberOfSections() const;
    int numberOfItems(int section) const;

private:
    friend class ListView;
    ListView* view_ = nullptr;
};

/// A view that a list keeps for reuse under an identifier.
class ReusableView : public View {
public:
    explicit ReusableView(QString reuseIdentifier = {}, const Rect& frame = {})
        : View(frame), reuseIdentifier_(std::move(reuseIdentifier))
    {}
    QString reuseIdentifier() const { return reuseIdentifier_; }
    /// Called before the view is handed out again.
    virtual void prepareForReuse() {}

private:
    QString reuseIdentifier_;
};

class ListView : public ScrollView {
public:
    explicit ListView(const Rect& frame);
    ~ListView() override;

    /// Asks the data source again at the next layout pass (layoutIfNeeded forces it).
    void reloadData();
    int numberOfSections() const;
    int numberOfItems(int section) const;

    std::vector<View*> visibleCells() const;
    std::vector<IndexPath> indexPathsForVisibleItems() const;
    /// The visible cell at the index path, or null.
    View* cellAt(const IndexPath& indexPath) const { return visibleElement(ElementKind::Cell, indexPath); }
    /// The visible element of the kind at the index path (headers and footers: section, 0), or null.
    View* visibleElement(ElementKind kind, const IndexPath& indexPath) const;
    std::optional<IndexPath> indexPathForCell(const View* cell) const;
    std::optional<IndexPath> indexPathAt(Point point) const;
    std::optional<Rect> rectForItem(const IndexPath& indexPath) const;
    void scrollToItem(const IndexPath& indexPath, ScrollPosition position, bool animated);

    /// A view above the elements and one below them, as wide as the list (tables and the hot grid use them).
    View* headerView() const { return header_; }
    void setHeaderView(std::unique_ptr<View> view);
    View* footerView() const { return footer_; }
    void setFooterView(std::unique_ptr<View> view);

    // Updates: the data source has already changed; cells move to their new places.
    void performBatchUpdates(const std::function<void()>& updates, std::function<void(bool)> completion = {});
    /// The changes between the two calls move together.
    void beginUpdates() { batching_ = true; }
    void endUpdates();
    void insertItems(const std::vector<IndexPath>& indexPaths);
    void deleteItems(const std::vector<IndexPath>& indexPaths);
    void reloadItems(const std::vector<IndexPath>& indexPaths);

    // Selection by a tap.
    bool allowsSelection() const { return allowsSelection_; }
    void setAllowsSelection(bool on) { allowsSelection_ = on; }
    std::vector<IndexPath> selectedItems() const { return selected_; }
    void selectItem(const IndexPath& indexPath);
    void deselectItem(const IndexPath& indexPath);

    /// A view kept for reuse under the identifier, or null.
    std::unique_ptr<ReusableView> dequeueReusable(const QString& identifier);

    CollectionViewLayout* layout() const { return layout_.get(); }
    void setLayout(std::unique_ptr<CollectionViewLayout> layout);
    /// The layout prepares again before the next layout pass.
    void invalidateLayout();
    /// How many views are alive in the list now (visible ones and the reuse pools).
    std::size_t aliveElementCount() const;

    void layoutSubviews() override;
    void touchesBegan(const Touch& touch) override;
    void touchesEnded(const Touch& touch) override;
    void touchesCancelled(const Touch& touch) override;

protected:
    virtual int sectionCount() const = 0;
    virtual int itemCount(int section) const = 0;
    virtual std::unique_ptr<View> makeElement(ElementKind kind, const IndexPath& indexPath) = 0;
    virtual void willDisplay(View* element, ElementKind kind, const IndexPath& indexPath)
    {
        (void)element, (void)kind, (void)indexPath;
    }
    virtual void didEndDisplaying(View* element, ElementKind kind, const IndexPath& indexPath)
    {
        (void)element, (void)kind, (void)indexPath;
    }
    virtual void didSelect(const IndexPath& indexPath) { (void)indexPath; }
    virtual void setElementHighlighted(View* element, bool highlighted) { (void)element, (void)highlighted; }
    virtual void setElementSelected(View* element, bool selected) { (void)element, (void)selected; }
    /// Height above the layout's elements (the header view).
    double elementsTop() const;
    void didScroll() override;
    void layoutElements();
    void ensureLoaded();

private:
    struct Key {
        ElementKind kind;
        IndexPath indexPath;
        friend auto operator<=>(const Key&, const Key&) = default;
    };
    struct PendingUpdate {
        enum class Type { Insert, Delete, Reload } type;
        std::vector<IndexPath> indexPaths;
    };

    void applyUpdates(std::vector<PendingUpdate> updates, std::function<void(bool)> completion);
    void recycle(Key key, View* element);
    void placeFixedViews();

    std::unique_ptr<CollectionViewLayout> layout_;
    std::map<Key, View*> visible_;
    std::map<QString, std::vector<std::unique_ptr<ReusableView>>> pool_;
    std::vector<int> counts_;
    bool dirty_ = true;
    bool layoutDirty_ = true;
    bool batching_ = false;
    std::vector<PendingUpdate> pending_;
    View* header_ = nullptr;
    View* footer_ = nullptr;
    bool allowsSelection_ = true;
    std::vector<IndexPath> selected_;
    std::optional<IndexPath> pressed_;
    bool inLayout_ = false;
};

} // namespace ui
