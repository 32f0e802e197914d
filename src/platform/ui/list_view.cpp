#include "platform/ui/list_view.h"

#include "platform/runtime/log.h"
#include "platform/ui/animation.h"

#include <algorithm>
#include <set>
#include <utility>

namespace ui {

namespace {
constexpr std::size_t PoolLimit = 32;   // reusable views kept per identifier
constexpr double UpdateDuration = 0.25; // seconds for cells to move to their new places
} // namespace

void CollectionViewLayout::invalidate()
{
    if (view_) {
        view_->invalidateLayout();
    }
}

int CollectionViewLayout::numberOfSections() const
{
    return view_ ? view_->numberOfSections() : 0;
}

int CollectionViewLayout::numberOfItems(int section) const
{
    return view_ ? view_->numberOfItems(section) : 0;
}

ListView::ListView(const Rect& frame) : ScrollView(frame) {}

ListView::~ListView()
{
    visible_.clear();
}

void ListView::setLayout(std::unique_ptr<CollectionViewLayout> layout)
{
    if (layout_) {
        layout_->view_ = nullptr;
    }
    layout_ = std::move(layout);
    if (layout_) {
        layout_->view_ = this;
    }
    layoutDirty_ = true;
    setNeedsLayout();
}

void ListView::invalidateLayout()
{
    layoutDirty_ = true;
    setNeedsLayout();
}

void ListView::reloadData()
{
    dirty_ = true;
    setNeedsLayout();
}

int ListView::numberOfSections() const
{
    return int(counts_.size());
}

int ListView::numberOfItems(int section) const
{
    return section >= 0 && section < int(counts_.size()) ? counts_[std::size_t(section)] : 0;
}

double ListView::elementsTop() const
{
    return header_ ? header_->frame().height() : 0;
}

void ListView::setHeaderView(std::unique_ptr<View> view)
{
    if (header_) {
        (void)header_->removeFromSuperview();
    }
    header_ = view ? addSubview(std::move(view)) : nullptr;
    layoutDirty_ = true;
    setNeedsLayout();
}

void ListView::setFooterView(std::unique_ptr<View> view)
{
    if (footer_) {
        (void)footer_->removeFromSuperview();
    }
    footer_ = view ? addSubview(std::move(view)) : nullptr;
    layoutDirty_ = true;
    setNeedsLayout();
}

void ListView::ensureLoaded()
{
    if (dirty_) {
        dirty_ = false;
        counts_.clear();
        const int sections = std::max(0, sectionCount());
        for (int s = 0; s < sections; ++s) {
            counts_.push_back(std::max(0, itemCount(s)));
        }
        // Everything on screen is asked for again.
        for (auto& [key, element] : std::exchange(visible_, {})) {
            recycle(key, element);
        }
        std::erase_if(selected_, [&](const IndexPath& p) { return p.item >= numberOfItems(p.section); });
        layoutDirty_ = true;
    }
    if (layoutDirty_ && layout_) {
        layoutDirty_ = false;
        layout_->prepare();
        placeFixedViews();
    }
}

void ListView::placeFixedViews()
{
    const double width = bounds().width();
    const double top = elementsTop();
    const Size content = layout_ ? layout_->contentSize() : Size{};
    if (header_) {
        header_->setFrame({0, 0, width, header_->frame().height()});
    }
    double height = top + content.height;
    if (footer_) {
        footer_->setFrame({0, height, width, footer_->frame().height()});
        height += footer_->frame().height();
    }
    setContentSize({std::max(content.width, 0.0), height});
}

void ListView::layoutSubviews()
{
    ScrollView::layoutSubviews();
    layoutElements();
}

void ListView::didScroll()
{
    if (layout_ && layout_->shouldInvalidateForBoundsChange(bounds())) {
        layoutDirty_ = true;
    }
    if (!inLayout_ && (!visible_.empty() || !dirty_)) {
        layoutElements();
    }
}

void ListView::recycle(Key key, View* element)
{
    didEndDisplaying(element, key.kind, key.indexPath);
    std::unique_ptr<View> owned = element->removeFromSuperview();
    auto* reusable = dynamic_cast<ReusableView*>(owned.get());
    if (reusable && !reusable->reuseIdentifier().isEmpty()) {
        auto& pool = pool_[reusable->reuseIdentifier()];
        if (pool.size() < PoolLimit) {
            reusable->setAlpha(1);
            reusable->setTransform({});
            reusable->prepareForReuse();
            (void)owned.release();
            pool.push_back(std::unique_ptr<ReusableView>(reusable));
        }
    }
}

std::unique_ptr<ReusableView> ListView::dequeueReusable(const QString& identifier)
{
    auto it = pool_.find(identifier);
    if (it == pool_.end() || it->second.empty()) {
        return nullptr;
    }
    auto view = std::move(it->second.back());
    it->second.pop_back();
    return view;
}

void ListView::layoutElements()
{
    if (!layout_ || inLayout_) {
        return;
    }
    inLayout_ = true;
    ensureLoaded();
    const double top = elementsTop();
    const Rect visibleRect = bounds().offsetBy(0, -top);
    std::vector<LayoutAttributes> wanted = layout_->attributesInRect(visibleRect);
    std::set<Key> keep;
    for (const auto& a : wanted) {
        keep.insert(Key{a.kind, a.indexPath});
    }
    for (auto it = visible_.begin(); it != visible_.end();) {
        if (!keep.count(it->first)) {
            const Key key = it->first;
            View* element = it->second;
            it = visible_.erase(it);
            recycle(key, element);
        } else {
            ++it;
        }
    }
    for (const auto& a : wanted) {
        const Key key{a.kind, a.indexPath};
        View* element = nullptr;
        if (auto found = visible_.find(key); found != visible_.end()) {
            element = found->second;
            element->setFrame(a.frame.offsetBy(0, top));
        } else {
            std::unique_ptr<View> made = makeElement(a.kind, a.indexPath);
            if (!made) {
                continue;
            }
            element = insertSubview(std::move(made), 0);
            element->setFrame(a.frame.offsetBy(0, top));
            visible_[key] = element;
            if (a.kind == ElementKind::Cell) {
                setElementSelected(element,
                                   std::find(selected_.begin(), selected_.end(), a.indexPath) != selected_.end());
            }
            willDisplay(element, a.kind, a.indexPath);
        }
        if (a.kind != ElementKind::Cell) {
            bringSubviewToFront(element); // headers float over the cells
        }
    }
    inLayout_ = false;
}

std::vector<View*> ListView::visibleCells() const
{
    std::vector<View*> cells;
    for (const auto& [key, element] : visible_) {
        if (key.kind == ElementKind::Cell) {
            cells.push_back(element);
        }
    }
    return cells;
}

std::vector<IndexPath> ListView::indexPathsForVisibleItems() const
{
    std::vector<IndexPath> paths;
    for (const auto& [key, element] : visible_) {
        if (key.kind == ElementKind::Cell) {
            paths.push_back(key.indexPath);
        }
    }
    return paths;
}

View* ListView::visibleElement(ElementKind kind, const IndexPath& indexPath) const
{
    auto it = visible_.find(Key{kind, indexPath});
    return it == visible_.end() ? nullptr : it->second;
}

std::optional<IndexPath> ListView::indexPathForCell(const View* cell) const
{
    for (const auto& [key, element] : visible_) {
        if (element == cell && key.kind == ElementKind::Cell) {
            return key.indexPath;
        }
    }
    return std::nullopt;
}

std::optional<IndexPath> ListView::indexPathAt(Point point) const
{
    if (!layout_) {
        return std::nullopt;
    }
    const double top = elementsTop();
    for (const auto& a : layout_->attributesInRect(Rect{point.x, point.y - top, 1, 1})) {
        if (a.kind == ElementKind::Cell && a.frame.contains({point.x, point.y - top})) {
            return a.indexPath;
        }
    }
    return std::nullopt;
}

std::optional<Rect> ListView::rectForItem(const IndexPath& indexPath) const
{
    const_cast<ListView*>(this)->ensureLoaded();
    if (!layout_) {
        return std::nullopt;
    }
    auto a = layout_->attributesForItem(indexPath);
    if (!a) {
        return std::nullopt;
    }
    return a->frame.offsetBy(0, elementsTop());
}

void ListView::scrollToItem(const IndexPath& indexPath, ScrollPosition position, bool animated)
{
    auto rect = rectForItem(indexPath);
    if (!rect) {
        return;
    }
    const Rect b = bounds();
    const bool horizontal = contentSize().width > b.width() + 0.5 && contentSize().height <= b.height() + 0.5;
    Point offset = contentOffset();
    const EdgeInsets inset = contentInset();
    if (horizontal) {
        switch (position) {
        case ScrollPosition::Top:
            offset.x = rect->x() - inset.left;
            break;
        case ScrollPosition::Middle:
            offset.x = rect->midX() - b.width() / 2;
            break;
        case ScrollPosition::Bottom:
            offset.x = rect->maxX() - b.width() + inset.right;
            break;
        case ScrollPosition::None:
            scrollRectToVisible(*rect, animated);
            return;
        }
    } else {
        switch (position) {
        case ScrollPosition::Top:
            offset.y = rect->y() - inset.top;
            break;
        case ScrollPosition::Middle:
            offset.y = rect->midY() - b.height() / 2;
            break;
        case ScrollPosition::Bottom:
            offset.y = rect->maxY() - b.height() + inset.bottom;
            break;
        case ScrollPosition::None:
            scrollRectToVisible(*rect, animated);
            return;
        }
    }
    const Point lo = minimumOffset(), hi = maximumOffset();
    offset = {std::clamp(offset.x, lo.x, hi.x), std::clamp(offset.y, lo.y, hi.y)};
    setContentOffset(offset, animated);
}

void ListView::performBatchUpdates(const std::function<void()>& updates, std::function<void(bool)> completion)
{
    batching_ = true;
    if (updates) {
        updates();
    }
    batching_ = false;
    applyUpdates(std::exchange(pending_, {}), std::move(completion));
}

void ListView::endUpdates()
{
    batching_ = false;
    applyUpdates(std::exchange(pending_, {}), {});
}

void ListView::insertItems(const std::vector<IndexPath>& indexPaths)
{
    pending_.push_back({PendingUpdate::Type::Insert, indexPaths});
    if (!batching_) {
        applyUpdates(std::exchange(pending_, {}), {});
    }
}

void ListView::deleteItems(const std::vector<IndexPath>& indexPaths)
{
    pending_.push_back({PendingUpdate::Type::Delete, indexPaths});
    if (!batching_) {
        applyUpdates(std::exchange(pending_, {}), {});
    }
}

void ListView::reloadItems(const std::vector<IndexPath>& indexPaths)
{
    pending_.push_back({PendingUpdate::Type::Reload, indexPaths});
    if (!batching_) {
        applyUpdates(std::exchange(pending_, {}), {});
    }
}

void ListView::applyUpdates(std::vector<PendingUpdate> updates, std::function<void(bool)> completion)
{
    if (dirty_) {
        // Nothing was shown yet: a reload covers every change.
        setNeedsLayout();
        animate(0, {}, std::move(completion));
        return;
    }
    std::map<int, std::set<int>> deleted, inserted;
    std::set<IndexPath> reloaded;
    for (const auto& u : updates) {
        for (const auto& p : u.indexPaths) {
            if (u.type == PendingUpdate::Type::Insert) {
                inserted[p.section].insert(p.item);
            } else if (u.type == PendingUpdate::Type::Delete) {
                deleted[p.section].insert(p.item);
            } else {
                reloaded.insert(p);
            }
        }
    }
    const std::vector<int> oldCounts = counts_;
    std::vector<int> newCounts;
    const int sections = std::max(0, sectionCount());
    for (int s = 0; s < sections; ++s) {
        newCounts.push_back(std::max(0, itemCount(s)));
    }
    bool consistent = newCounts.size() == oldCounts.size();
    for (std::size_t s = 0; consistent && s < newCounts.size(); ++s) {
        const int expected = oldCounts[s] - int(deleted[int(s)].size()) + int(inserted[int(s)].size());
        consistent = expected == newCounts[s];
    }
    if (!consistent) {
        // A data source whose counts do not match its updates would corrupt the list: show it afresh instead.
        platform::logWarning("ui", QStringLiteral("list updates do not match the data source; reloading"));
        reloadData();
        animate(0, {}, std::move(completion));
        return;
    }
    // Old positions to new: skip the deleted rows, make room for the inserted ones.
    auto remap = [&](const IndexPath& old) -> std::optional<IndexPath> {
        const auto& d = deleted[old.section];
        if (d.count(old.item)) {
            return std::nullopt;
        }
        int index = old.item - int(std::distance(d.begin(), d.lower_bound(old.item)));
        for (int i : inserted[old.section]) {
            if (i <= index) {
                ++index;
            }
        }
        return IndexPath{old.section, index};
    };
    std::map<Key, View*> moved;
    std::vector<View*> leaving;
    for (auto& [key, element] : visible_) {
        if (key.kind != ElementKind::Cell) {
            moved[key] = element;
            continue;
        }
        auto target = remap(key.indexPath);
        if (!target) {
            leaving.push_back(element);
            continue;
        }
        if (reloaded.count(*target)) {
            recycle(key, element);
            continue;
        }
        moved[Key{key.kind, *target}] = element;
    }
    for (auto& p : selected_) {
        if (auto t = remap(p)) {
            p = *t;
        } else {
            p.item = -1;
        }
    }
    std::erase_if(selected_, [](const IndexPath& p) { return p.item < 0; });
    visible_ = std::move(moved);
    counts_ = newCounts;
    layoutDirty_ = true;
    ensureLoaded();

    const bool animated = window() != nullptr;
    const double top = elementsTop();
    AnimationOptions options;
    options.duration = animated ? UpdateDuration : 0;
    options.allowUserInteraction = true;
    std::vector<Weak<View>> gone;
    for (View* v : leaving) {
        gone.emplace_back(v);
    }
    animate(
        options,
        [&] {
            for (auto& [key, element] : visible_) {
                if (key.kind != ElementKind::Cell) {
                    continue;
                }
                if (auto a = layout_->attributesForItem(key.indexPath)) {
                    element->setFrame(a->frame.offsetBy(0, top));
                }
            }
            for (View* v : leaving) {
                v->setAlpha(0);
            }
        },
        [this, gone, completion](bool finished) {
            for (const auto& w : gone) {
                if (View* v = w.get()) {
                    (void)v->removeFromSuperview();
                }
            }
            if (completion) {
                completion(finished);
            }
        });
    const auto known = visible_;
    layoutElements();
    if (animated) {
        for (auto& [key, element] : visible_) {
            if (key.kind == ElementKind::Cell && !known.count(key)) {
                element->setAlpha(0);
                AnimationOptions fade;
                fade.duration = UpdateDuration;
                fade.allowUserInteraction = true;
                animate(fade, [element] { element->setAlpha(1); });
            }
        }
    }
}

void ListView::selectItem(const IndexPath& indexPath)
{
    if (std::find(selected_.begin(), selected_.end(), indexPath) == selected_.end()) {
        selected_.push_back(indexPath);
    }
    if (View* cell = cellAt(indexPath)) {
        setElementSelected(cell, true);
    }
}

void ListView::deselectItem(const IndexPath& indexPath)
{
    std::erase(selected_, indexPath);
    if (View* cell = cellAt(indexPath)) {
        setElementSelected(cell, false);
    }
}

std::size_t ListView::aliveElementCount() const
{
    std::size_t count = visible_.size();
    for (const auto& [id, pool] : pool_) {
        count += pool.size();
    }
    return count;
}

void ListView::touchesBegan(const Touch& touch)
{
    ScrollView::touchesBegan(touch);
    pressed_ = indexPathAt(touch.location(this));
    if (pressed_ && allowsSelection_) {
        if (View* cell = cellAt(*pressed_)) {
            setElementHighlighted(cell, true);
        }
    }
}

void ListView::touchesEnded(const Touch& touch)
{
    const auto pressed = std::exchange(pressed_, std::nullopt);
    if (!pressed) {
        return;
    }
    if (View* cell = cellAt(*pressed)) {
        setElementHighlighted(cell, false);
    }
    if (allowsSelection_ && indexPathAt(touch.location(this)) == pressed) {
        selectItem(*pressed);
        didSelect(*pressed);
    }
}

void ListView::touchesCancelled(const Touch&)
{
    if (const auto pressed = std::exchange(pressed_, std::nullopt)) {
        if (View* cell = cellAt(*pressed)) {
            setElementHighlighted(cell, false);
        }
    }
}

} // namespace ui
