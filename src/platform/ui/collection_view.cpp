#include "platform/ui/collection_view.h"

#include <algorithm>

namespace ui {

CollectionViewCell::CollectionViewCell(const QString& reuseIdentifier)
    : ReusableView(reuseIdentifier, Rect{0, 0, 50, 50})
{
    content_ = add<View>(bounds());
    content_->setAutoresizingMask(FlexibleSize);
}

void CollectionViewCell::setSelected(bool selected)
{
    selected_ = selected;
}

void CollectionViewCell::setHighlighted(bool highlighted)
{
    highlighted_ = highlighted;
}

void CollectionViewCell::layoutSubviews()
{
    content_->setFrame(bounds());
}

// ---- FlowLayout ---------------------------------------------------------------------------------------------------

void FlowLayout::prepare()
{
    all_.clear();
    items_.clear();
    ListView* view = collectionView();
    if (!view) {
        return;
    }
    const bool vertical = scrollDirection == ScrollDirection::Vertical;
    const Size box = view->bounds().size;
    // Work in (along, across) coordinates: along is the scrolling direction.
    const double across = vertical ? box.width : box.height;
    double along = 0;
    double extent = 0;
    for (int s = 0; s < numberOfSections(); ++s) {
        if (headerHeight > 0) {
            const Rect f =
                vertical ? Rect{0, along, box.width, headerHeight} : Rect{along, 0, headerHeight, box.height};
            all_.push_back({ElementKind::Header, {s, 0}, f});
            along += headerHeight;
        }
        const double startAcross = vertical ? sectionInset.left : sectionInset.top;
        const double endAcross = across - (vertical ? sectionInset.right : sectionInset.bottom);
        along += vertical ? sectionInset.top : sectionInset.left;
        double lineAcross = startAcross;
        double lineDepth = 0;
        std::vector<std::size_t> indices;
        const int count = numberOfItems(s);
        for (int i = 0; i < count; ++i) {
            const Size size = sizeForItem ? sizeForItem({s, i}) : itemSize;
            const double a = vertical ? size.width : size.height;
            const double d = vertical ? size.height : size.width;
            if (lineAcross > startAcross && lineAcross + a > endAcross + 0.001) {
                along += lineDepth + minimumLineSpacing;
                lineAcross = startAcross;
                lineDepth = 0;
            }
            const Rect f = vertical ? Rect{lineAcross, along, size.width, size.height}
                                    : Rect{along, lineAcross, size.width, size.height};
            indices.push_back(all_.size());
            all_.push_back({ElementKind::Cell, {s, i}, f});
            lineAcross += a + minimumInteritemSpacing;
            lineDepth = std::max(lineDepth, d);
        }
        along += lineDepth + (vertical ? sectionInset.bottom : sectionInset.right);
        items_.push_back(std::move(indices));
        if (footerHeight > 0) {
            const Rect f =
                vertical ? Rect{0, along, box.width, footerHeight} : Rect{along, 0, footerHeight, box.height};
            all_.push_back({ElementKind::Footer, {s, 0}, f});
            along += footerHeight;
        }
        extent = along;
    }
    size_ = vertical ? Size{box.width, extent} : Size{extent, box.height};
}

std::vector<LayoutAttributes> FlowLayout::attributesInRect(const Rect& rect) const
{
    std::vector<LayoutAttributes> found;
    for (const auto& a : all_) {
        if (a.frame.intersects(rect)) {
            found.push_back(a);
        }
    }
    return found;
}

std::optional<LayoutAttributes> FlowLayout::attributesForItem(const IndexPath& p) const
{
    if (p.section < 0 || p.section >= int(items_.size())) {
        return std::nullopt;
    }
    const auto& section = items_[std::size_t(p.section)];
    if (p.item < 0 || p.item >= int(section.size())) {
        return std::nullopt;
    }
    return all_[section[std::size_t(p.item)]];
}

// ---- CollectionView -----------------------------------------------------------------------------------------------

CollectionView::CollectionView(const Rect& frame, std::unique_ptr<CollectionViewLayout> layout) : ListView(frame)
{
    setLayout(layout ? std::move(layout) : std::make_unique<FlowLayout>());
}

void CollectionView::setDataSource(CollectionViewDataSource* dataSource)
{
    dataSource_ = dataSource;
    reloadData();
}

void CollectionView::setDelegate(CollectionViewDelegate* delegate)
{
    delegate_ = delegate;
}

int CollectionView::sectionCount() const
{
    auto* s = dataSource_.get();
    return s ? s->numberOfSections(const_cast<CollectionView&>(*this)) : 0;
}

int CollectionView::itemCount(int section) const
{
    auto* s = dataSource_.get();
    return s ? s->numberOfItems(const_cast<CollectionView&>(*this), section) : 0;
}

std::unique_ptr<View> CollectionView::makeElement(ElementKind kind, const IndexPath& indexPath)
{
    auto* s = dataSource_.get();
    if (!s) {
        return nullptr;
    }
    if (kind == ElementKind::Cell) {
        return s->cellForItem(*this, indexPath);
    }
    return s->supplementaryView(*this, kind, indexPath.section);
}

void CollectionView::willDisplay(View* element, ElementKind kind, const IndexPath& indexPath)
{
    auto* cell = dynamic_cast<CollectionViewCell*>(element);
    if (kind == ElementKind::Cell && cell) {
        cell->layoutIfNeeded();
        if (auto* d = delegate_.get()) {
            d->willDisplayCell(*this, *cell, indexPath);
        }
    }
}

void CollectionView::didSelect(const IndexPath& indexPath)
{
    if (auto* d = delegate_.get()) {
        d->didSelectItem(*this, indexPath);
    }
}

void CollectionView::setElementHighlighted(View* element, bool highlighted)
{
    if (auto* cell = dynamic_cast<CollectionViewCell*>(element)) {
        cell->setHighlighted(highlighted);
    }
}

void CollectionView::setElementSelected(View* element, bool selected)
{
    if (auto* cell = dynamic_cast<CollectionViewCell*>(element)) {
        cell->setSelected(selected);
    }
}

CollectionViewCell* CollectionView::cellForItem(const IndexPath& indexPath) const
{
    return dynamic_cast<CollectionViewCell*>(cellAt(indexPath));
}

std::unique_ptr<CollectionViewCell> CollectionView::dequeueReusableCell(const QString& identifier)
{
    auto view = dequeueReusable(identifier);
    if (auto* cell = dynamic_cast<CollectionViewCell*>(view.get())) {
        (void)view.release();
        return std::unique_ptr<CollectionViewCell>(cell);
    }
    return nullptr;
}

} // namespace ui
