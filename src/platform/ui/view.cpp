#include "platform/ui/view.h"

#include "platform/runtime/dispatch.h"
#include "platform/ui/animation.h"
#include "platform/ui/animator.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/image.h"
#include "platform/ui/rounded_clip.h"
#include "platform/ui/view_item.h"
#include "platform/ui/window.h"

#include <QPainter>
#include <QPainterPath>
#include <QQuickPaintedItem>
#include <QQuickWindow>
#include <QSGRectangleNode>

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace ui {

namespace {

constexpr double HiddenAlpha = 0.01; // views this transparent take no touches

/// Paints a soft shadow under a view; it sits below the view's own content.
class ShadowItem final : public QQuickPaintedItem {
public:
    explicit ShadowItem(QQuickItem* parent) : QQuickPaintedItem(parent) { setZ(-1); }
    void paint(QPainter* painter) override
    {
        painter->setRenderHint(QPainter::Antialiasing);
        const int steps = std::max(1, int(std::ceil(shadow.radius)));
        const QRectF core = boundingRect().adjusted(shadow.radius, shadow.radius, -shadow.radius, -shadow.radius);
        QColor color = shadow.color.toQColor();
        for (int i = steps; i >= 0; --i) {
            const double grow = shadow.radius * i / steps;
            color.setAlphaF(float(shadow.color.alpha * shadow.opacity / (steps + 1)));
            painter->setPen(Qt::NoPen);
            painter->setBrush(color);
            painter->drawRoundedRect(core.adjusted(-grow, -grow, grow, grow), corner + grow, corner + grow);
        }
    }
    Shadow shadow;
    double corner = 0;
};

/// Paints a view's border above its subviews, as a layer's border is drawn over its sublayers.
class BorderItem final : public QQuickPaintedItem {
public:
    explicit BorderItem(QQuickItem* parent) : QQuickPaintedItem(parent) { setZ(1); }
    void paint(QPainter* painter) override
    {
        painter->setRenderHint(QPainter::Antialiasing);
        const double half = width / 2;
        painter->setPen(QPen(color.toQColor(), width));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(boundingRect().adjusted(half, half, -half, -half), std::max(0.0, corner - half),
                                 std::max(0.0, corner - half));
    }
    double width = 0;
    Color color;
    double corner = 0;
};

} // namespace

// ---- ViewItem ---------------------------------------------------------------------------------------------------

namespace {

/// The scene items that are views. Native items (a web page's) are told apart by membership, never by a cast
/// on a foreign object, which may be half torn down while the scene still holds it.
std::unordered_set<const QQuickItem*>& liveViewItems()
{
    static std::unordered_set<const QQuickItem*> items; // main thread only, like the scene
    return items;
}

} // namespace

ViewItem::ViewItem(View* view) : view_(view)
{
    liveViewItems().insert(this);
    setFlag(ItemHasContents, false);
    setAntialiasing(true);
    setTransformOrigin(TopLeft);
}

ViewItem::~ViewItem()
{
    liveViewItems().erase(this);
    delete transform_;
}

void ViewItem::paint(QPainter* painter)
{
    if (view_) {
        view_->paint(*painter);
    }
}

// A view that shows only its background colour is one rectangle: painting it would hold its size in pixels twice,
// as an image and as that image's texture, and a full-screen container would cost megabytes for one colour.
QSGNode* ViewItem::updatePaintNode(QSGNode* old, UpdatePaintNodeData* data)
{
    const auto fill = view_ && !painted_ ? view_->plainFill() : std::nullopt;
    if (!fill || width() <= 0 || height() <= 0) {
        if (fillNode_) {
            delete old;
            old = nullptr;
            fillNode_ = false;
        }
        if (!fill && view_) {
            painted_ = true;
            return QQuickPaintedItem::updatePaintNode(old, data);
        }
        return old;
    }
    auto* node = static_cast<QSGRectangleNode*>(old);
    if (!node) {
        node = window()->createRectangleNode();
        fillNode_ = true;
    }
    node->setRect(boundingRect());
    node->setColor(*fill);
    return node;
}

void ViewItem::setMatrix(const QMatrix4x4& matrix)
{
    if (!transform_) {
        transform_ = new Matrix;
    }
    transform_->matrix_ = matrix;
    if (!transform_->installed) {
        transform_->appendToItem(this);
        transform_->installed = true;
    }
    transform_->changed();
}

// The web engine's own items come from code built without type information, which the sanitizer's type check of
// a member call cannot follow; the walk only reads parents.
#if defined(__clang__) || defined(__GNUC__)
__attribute__((no_sanitize("vptr")))
#endif
View* viewForItem(QQuickItem* item)
{
    for (; item; item = item->parentItem()) {
        if (liveViewItems().count(item) != 0) {
            if (View* view = static_cast<ViewItem*>(item)->view()) {
                return view;
            }
        }
    }
    return nullptr;
}

// ---- View -------------------------------------------------------------------------------------------------------

View::View() : View(Rect{}) {}

View::View(const Rect& frame)
    : item_(new ViewItem(this)), content_(new QQuickItem(item_)), layoutGuard_(std::make_shared<bool>(true))
{
    bounds_ = Rect{0, 0, frame.width(), frame.height()};
    center_ = frame.center();
    applyGeometry();
}

View::~View()
{
    *layoutGuard_ = false;
    if (animations_) {
        // Layer animations die with their view: their stop callbacks would reach a view that is gone.
        animations_->layer.clear();
        for (auto& property : animations_->properties) {
            Animator::finishOne(property.group, false);
        }
    }
    if (superview_) {
        superview_->detachChild(this);
    }
    for (View* child : std::vector<View*>(subviews_)) {
        const bool owned = std::any_of(owned_.begin(), owned_.end(), [&](const auto& o) { return o.get() == child; });
        if (!owned) {
            detachChild(child);
        }
    }
    // Owned children die before the items they hang on.
    for (auto it = owned_.rbegin(); it != owned_.rend(); ++it) {
        it->reset();
    }
    recognizers_.clear();
    delete roundedClip_;
    roundedClip_ = nullptr;
    item_->forget();
    item_->setParentItem(nullptr);
    delete item_;
}

Rect View::frame() const
{
    const Rect local{-anchor_.x * bounds_.width(), -anchor_.y * bounds_.height(), bounds_.width(), bounds_.height()};
    return transform_.apply(local).offsetBy(center_.x, center_.y);
}

void View::setFrame(const Rect& frame)
{
    if (!transform_.isIdentity()) {
        // As on the phone: with a transform, the frame only moves the centre.
        setCenter({frame.x() + anchor_.x * frame.width(), frame.y() + anchor_.y * frame.height()});
        return;
    }
    const Point center{frame.x() + anchor_.x * frame.width(), frame.y() + anchor_.y * frame.height()};
    setBounds(Rect{bounds_.origin, frame.size});
    setCenter(center);
}

void View::setBounds(const Rect& bounds)
{
    if (bounds == bounds_) {
        return;
    }
    const Rect old = bounds_;
    Animator::shared().record(this, AnimatedProperty::Size, Point{old.width(), old.height()},
                              Point{bounds.width(), bounds.height()});
    bounds_ = bounds;
    applyGeometry();
    if (old.size != bounds.size) {
        if (autoresizesSubviews_) {
            resizeSubviews(old.size);
        }
        setNeedsLayout();
        setNeedsDisplay();
    }
    boundsDidChange(old);
}

void View::setCenter(Point center)
{
    if (center == center_) {
        return;
    }
    Animator::shared().record(this, AnimatedProperty::Center, center_, center);
    center_ = center;
    applyGeometry();
}

void View::setTransform(const Transform& transform)
{
    if (transform == transform_) {
        return;
    }
    Animator::shared().record(this, AnimatedProperty::Transform, transform_, transform);
    transform_ = transform;
    applyGeometry();
}

void View::setAnchorPoint(Point anchor)
{
    anchor_ = anchor;
    applyGeometry();
}

void View::setAlpha(double alpha)
{
    alpha = std::clamp(alpha, 0.0, 1.0);
    if (alpha == alpha_) {
        return;
    }
    Animator::shared().record(this, AnimatedProperty::Alpha, alpha_, alpha);
    alpha_ = alpha;
    applyGeometry();
}

bool View::isOnShow() const
{
    return item_->isVisible() && item_->window() != nullptr; // visible counts the views above it too
}

void View::setHidden(bool hidden)
{
    hidden_ = hidden;
    item_->setVisible(!hidden);
    if (!hidden && animations_) {
        applyGeometry(); // running animations moved nothing while it was hidden
    }
}

void View::setBackgroundColor(const Color& color)
{
    background_ = color;
    applyLook();
}

void View::setClipsToBounds(bool clips)
{
    clips_ = clips;
    item_->setClip(clips);
    applyLook();
}

void View::setCornerRadius(double radius)
{
    cornerRadius_ = radius;
    applyLook();
    if (borderItem_) {
        applyGeometry();
    }
}

void View::setMask(std::optional<Image> mask)
{
    mask_ = mask ? std::make_shared<Image>(*mask) : nullptr;
    applyLook();
}

void View::updateRoundedClip()
{
    // Subviews are cut to rounded corners only when there are corners to cut and subviews to cut.
    const bool wanted = clips_ && cornerRadius_ > 0 && !subviews_.empty();
    if (!wanted) {
        if (roundedClip_) {
            delete roundedClip_;
            roundedClip_ = nullptr;
        }
        return;
    }
    if (!roundedClip_) {
        roundedClip_ = new RoundedClip(item_, content_);
    }
    roundedClip_->setPosition(QPointF(0, 0));
    roundedClip_->setSize(QSizeF(bounds_.width(), bounds_.height()));
    roundedClip_->setShape(QRectF(bounds_.x(), bounds_.y(), bounds_.width(), bounds_.height()), cornerRadius_);
}

void View::setBorder(double width, const Color& color)
{
    borderWidth_ = width;
    borderColor_ = color;
    const bool shown = borderWidth_ > 0 && !borderColor_.isClear();
    if (shown && !borderItem_) {
        borderItem_ = new BorderItem(item_);
    } else if (!shown && borderItem_) {
        delete borderItem_;
        borderItem_ = nullptr;
    }
    applyLook();
    applyGeometry();
}

void View::setShadow(std::optional<Shadow> shadow)
{
    shadow_ = shadow;
    if (shadow_ && shadow_->opacity > 0) {
        if (!shadowItem_) {
            shadowItem_ = new ShadowItem(item_);
        }
    } else if (shadowItem_) {
        delete shadowItem_;
        shadowItem_ = nullptr;
    }
    applyGeometry();
}

void View::setContentMode(ContentMode mode)
{
    contentMode_ = mode;
    setNeedsDisplay();
}

View* View::viewWithTag(int tag)
{
    if (tag_ == tag) {
        return this;
    }
    for (View* child : subviews_) {
        if (View* found = child->viewWithTag(tag)) {
            return found;
        }
    }
    return nullptr;
}

Window* View::window() const
{
    const View* top = this;
    while (top->superview_) {
        top = top->superview_;
    }
    return dynamic_cast<Window*>(const_cast<View*>(top));
}

View* View::addSubview(std::unique_ptr<View> view)
{
    return insertSubview(std::move(view), subviews_.size());
}

void View::addSubview(View& borrowed)
{
    insertSubview(borrowed, subviews_.size());
}

View* View::insertSubview(std::unique_ptr<View> view, std::size_t index)
{
    View* raw = view.get();
    if (!raw || raw == this) {
        return nullptr;
    }
    if (raw->superview_) {
        (void)raw->removeFromSuperview().release(); // a view handed over with a superview keeps one owner: us
    }
    owned_.push_back(std::move(view));
    attach(raw, index, true);
    return raw;
}

void View::insertSubview(View& borrowed, std::size_t index)
{
    if (&borrowed == this) {
        return;
    }
    if (borrowed.superview_ == this) {
        // Re-ordering within the same superview keeps ownership as it was.
        auto it = std::find(subviews_.begin(), subviews_.end(), &borrowed);
        const std::size_t current = std::size_t(it - subviews_.begin());
        subviews_.erase(it);
        if (index > current) {
            --index;
        }
        index = std::min(index, subviews_.size());
        subviews_.insert(subviews_.begin() + std::ptrdiff_t(index), &borrowed);
        for (std::size_t i = 0; i < subviews_.size(); ++i) {
            subviews_[i]->item_->setZ(double(i));
        }
        return;
    }
    if (borrowed.superview_) {
        auto owned = borrowed.removeFromSuperview();
        if (owned) {
            owned_.push_back(std::move(owned));
            attach(&borrowed, index, true);
            return;
        }
    }
    attach(&borrowed, index, false);
}

View* View::insertSubviewAbove(std::unique_ptr<View> view, const View* sibling)
{
    auto it = std::find(subviews_.begin(), subviews_.end(), sibling);
    return insertSubview(std::move(view),
                         it == subviews_.end() ? subviews_.size() : std::size_t(it - subviews_.begin()) + 1);
}

View* View::insertSubviewBelow(std::unique_ptr<View> view, const View* sibling)
{
    auto it = std::find(subviews_.begin(), subviews_.end(), sibling);
    return insertSubview(std::move(view),
                         it == subviews_.end() ? subviews_.size() : std::size_t(it - subviews_.begin()));
}

void View::insertSubviewBelow(View& borrowed, const View* sibling)
{
    auto it = std::find(subviews_.begin(), subviews_.end(), sibling);
    insertSubview(borrowed, it == subviews_.end() ? subviews_.size() : std::size_t(it - subviews_.begin()));
}

void View::attach(View* child, std::size_t index, bool owned)
{
    (void)owned;
    Window* oldWindow = child->window();
    index = std::min(index, subviews_.size());
    subviews_.insert(subviews_.begin() + std::ptrdiff_t(index), child);
    child->superview_ = this;
    child->item_->setParentItem(content_);
    for (std::size_t i = 0; i < subviews_.size(); ++i) {
        subviews_[i]->item_->setZ(double(i));
    }
    child->applyGeometry();
    if (clips_ && cornerRadius_ > 0 && !roundedClip_) {
        updateRoundedClip();
    }
    Window* newWindow = window();
    child->notifyWindow(oldWindow, newWindow);
    child->didMoveToSuperview();
}

void View::detachChild(View* child)
{
    auto it = std::find(subviews_.begin(), subviews_.end(), child);
    if (it == subviews_.end()) {
        return;
    }
    Window* oldWindow = child->window();
    subviews_.erase(it);
    child->superview_ = nullptr;
    child->item_->setParentItem(nullptr);
    child->notifyWindow(oldWindow, child->window());
}

std::unique_ptr<View> View::removeFromSuperview()
{
    View* parent = superview_;
    if (!parent) {
        return nullptr;
    }
    std::unique_ptr<View> mine;
    auto owned =
        std::find_if(parent->owned_.begin(), parent->owned_.end(), [&](const auto& o) { return o.get() == this; });
    if (owned != parent->owned_.end()) {
        mine = std::move(*owned);
        parent->owned_.erase(owned);
    }
    parent->detachChild(this);
    didMoveToSuperview();
    return mine;
}

void View::bringSubviewToFront(View* view)
{
    if (view && view->superview_ == this) {
        insertSubview(*view, subviews_.size());
    }
}

void View::sendSubviewToBack(View* view)
{
    if (view && view->superview_ == this) {
        insertSubview(*view, 0);
    }
}

bool View::isDescendantOf(const View* ancestor) const
{
    for (const View* v = this; v; v = v->superview_) {
        if (v == ancestor) {
            return true;
        }
    }
    return false;
}

void View::notifyWindow(Window* oldWindow, Window* newWindow)
{
    if (oldWindow == newWindow) {
        return;
    }
    willMoveToWindow(newWindow);
    for (View* child : std::vector<View*>(subviews_)) {
        child->notifyWindow(oldWindow, newWindow);
    }
    didMoveToWindow();
}

void View::resizeSubviews(Size oldSize)
{
    const double dw = bounds_.width() - oldSize.width, dh = bounds_.height() - oldSize.height;
    for (View* child : subviews_) {
        const unsigned mask = child->autoresizing_;
        if (mask == AutoresizingNone) {
            continue;
        }
        Rect f = child->frame();
        auto share = [](double delta, bool a, bool b, bool c, double va, double vb, double vc, double& outA,
                        double& outB) {
            const int flexible = int(a) + int(b) + int(c);
            if (flexible == 0) {
                return;
            }
            // Spread the change over the flexible parts in proportion to their size, evenly when all are zero.
            const double total = (a ? va : 0) + (b ? vb : 0) + (c ? vc : 0);
            auto part = [&](bool on, double v) {
                return on ? (total > 0 ? delta * v / total : delta / flexible) : 0.0;
            };
            outA += part(a, va);
            outB += part(b, vb);
        };
        double x = f.x(), w = f.width(), y = f.y(), h = f.height();
        const double right = oldSize.width - f.maxX(), bottom = oldSize.height - f.maxY();
        share(dw, mask & FlexibleLeftMargin, mask & FlexibleWidth, mask & FlexibleRightMargin, f.x(), f.width(), right,
              x, w);
        share(dh, mask & FlexibleTopMargin, mask & FlexibleHeight, mask & FlexibleBottomMargin, f.y(), f.height(),
              bottom, y, h);
        child->setFrame({x, y, w, h});
    }
}

void View::setNeedsLayout()
{
    needsLayout_ = true;
    scheduleLayout();
}

void View::scheduleLayout()
{
    if (layoutScheduled_) {
        return;
    }
    layoutScheduled_ = true;
    std::weak_ptr<bool> guard = layoutGuard_;
    platform::mainQueue().async([this, guard] {
        if (auto alive = guard.lock(); alive && *alive) {
            layoutScheduled_ = false;
            layoutIfNeeded();
        }
    });
}

void View::layoutIfNeeded()
{
    if (needsLayout_) {
        needsLayout_ = false;
        layoutSubviews();
    }
    for (View* child : std::vector<View*>(subviews_)) {
        child->layoutIfNeeded();
    }
}

Size View::sizeThatFits(Size) const
{
    return bounds_.size;
}

void View::sizeToFit()
{
    const Size fit = sizeThatFits({0, 0});
    const Rect f = frame();
    setFrame({f.x(), f.y(), fit.width, fit.height});
}

void View::setNeedsDisplay()
{
    item_->update();
}

void View::contentDidChange()
{
    applyLook();
}

void View::draw(QPainter&, const Rect&) {}

void View::applyLook()
{
    updateRoundedClip();
    const bool paints = !background_.isClear() || hasCustomDrawing() || mask_;
    // Once the item has painted, it keeps its contents flag: without it the scene graph would never ask for the
    // empty drawing and would go on showing the last one (an emptied label's old text).
    const bool painted = item_->flags().testFlag(QQuickItem::ItemHasContents);
    item_->setFlag(QQuickItem::ItemHasContents, paints || painted);
    item_->update();
}

std::optional<QColor> View::plainFill() const
{
    if (hasCustomDrawing() || mask_ || (cornerRadius_ > 0 && !background_.isClear())) {
        return std::nullopt;
    }
    return background_.toQColor();
}

void View::paint(QPainter& painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, bounds_.width(), bounds_.height());
    QPainterPath outline;
    outline.addRoundedRect(box, cornerRadius_, cornerRadius_);
    if (!background_.isClear()) {
        painter.fillPath(outline, background_.toQColor());
    }
    if (hasCustomDrawing()) {
        painter.save();
        if (cornerRadius_ > 0 && clips_) {
            painter.setClipPath(outline);
        }
        painter.translate(-bounds_.x(), -bounds_.y());
        draw(painter, bounds_);
        painter.restore();
    }
    if (mask_ && !mask_->isNull()) {
        painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        mask_->draw(painter, Rect{0, 0, bounds_.width(), bounds_.height()});
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
}

void View::presented(Point& center, Size& size, double& alpha, Transform& transform) const
{
    center = center_;
    size = bounds_.size;
    alpha = alpha_;
    transform = transform_;
    if (!animations_) {
        return;
    }
    const double now = Animator::now();
    LayerValues values{center_, alpha_, transform_};
    for (const auto& p : animations_->properties) {
        const double t = p.duration > 0 ? std::clamp((now - p.start) / p.duration, 0.0, 1.0) : 1.0;
        const double k = timingValue(p.curve, t);
        auto mix = [k](double a, double b) { return a + (b - a) * k; };
        switch (p.property) {
        case AnimatedProperty::Center: {
            const Point a = std::get<Point>(p.from), b = std::get<Point>(p.to);
            values.position = {mix(a.x, b.x), mix(a.y, b.y)};
            break;
        }
        case AnimatedProperty::Size: {
            const Point a = std::get<Point>(p.from), b = std::get<Point>(p.to);
            size = {mix(a.x, b.x), mix(a.y, b.y)};
            break;
        }
        case AnimatedProperty::Alpha:
            values.opacity = mix(std::get<double>(p.from), std::get<double>(p.to));
            break;
        case AnimatedProperty::Transform: {
            const Transform a = std::get<Transform>(p.from), b = std::get<Transform>(p.to);
            values.transform = {mix(a.a, b.a), mix(a.b, b.b),   mix(a.c, b.c),
                                mix(a.d, b.d), mix(a.tx, b.tx), mix(a.ty, b.ty)};
            break;
        }
        }
    }
    for (const auto& entry : animations_->layer) {
        const Animation& anim = *entry.animation;
        const double local = (now - entry.addedAt) * layerSpeed_ + layerTimeOffset_ - anim.beginTime;
        const double total = anim.totalDuration();
        const bool fillsBackwards = anim.fillMode == FillMode::Backwards || anim.fillMode == FillMode::Both;
        const bool fillsForwards = anim.fillMode == FillMode::Forwards || anim.fillMode == FillMode::Both;
        if ((local < 0 && !fillsBackwards) || (local >= total && !fillsForwards)) {
            continue;
        }
        anim.applyAt(std::max(0.0, local), values);
    }
    center = values.position;
    alpha = values.opacity;
    transform = values.shownTransform();
}

void View::applyGeometry()
{
    // What is shown: the model, changed by running animations.
    Point center;
    Size size;
    double alpha;
    Transform transform;
    presented(center, size, alpha, transform);
    const double w = size.width, h = size.height;
    item_->setSize(QSizeF(w, h));
    item_->setPosition(QPointF(center.x - anchor_.x * w, center.y - anchor_.y * h));
    item_->setOpacity(alpha);
    content_->setPosition(QPointF(-bounds_.x(), -bounds_.y()));
    content_->setSize(QSizeF(w + bounds_.x(), h + bounds_.y())); // a texture of the content needs a size
    if (roundedClip_) {
        roundedClip_->setSize(QSizeF(w, h));
        roundedClip_->setShape(QRectF(bounds_.x(), bounds_.y(), w, h), cornerRadius_);
    }
    if (!transform.isIdentity() || item_->hasMatrix()) {
        QMatrix4x4 m;
        m.translate(float(anchor_.x * w), float(anchor_.y * h));
        m *= QMatrix4x4(QTransform(transform.a, transform.b, transform.c, transform.d, transform.tx, transform.ty));
        m.translate(float(-anchor_.x * w), float(-anchor_.y * h));
        item_->setMatrix(m);
    }
    if (borderItem_) {
        auto* border = static_cast<BorderItem*>(borderItem_);
        border->width = borderWidth_;
        border->color = borderColor_;
        border->corner = cornerRadius_;
        border->setSize(QSizeF(w, h));
        border->update();
    }
    if (shadowItem_ && shadow_) {
        auto* shadow = static_cast<ShadowItem*>(shadowItem_);
        shadow->shadow = *shadow_;
        shadow->corner = cornerRadius_;
        const double r = shadow_->radius;
        shadow->setPosition(QPointF(shadow_->offset.width - r, shadow_->offset.height - r));
        shadow->setSize(QSizeF(w + 2 * r, h + 2 * r));
        shadow->update();
    }
}

Point View::convertPoint(Point point, const View* to) const
{
    // Up to the screen, then down to `to`.
    Point p = point;
    for (const View* v = this; v; v = v->superview_) {
        const Point q{p.x - v->bounds_.x() - v->anchor_.x * v->bounds_.width(),
                      p.y - v->bounds_.y() - v->anchor_.y * v->bounds_.height()};
        p = v->transform_.apply(q) + v->center_;
    }
    return to ? to->convertPointFrom(p, nullptr) : p;
}

Point View::convertPointFrom(Point point, const View* from) const
{
    Point p = from ? from->convertPoint(point, nullptr) : point;
    std::vector<const View*> chain;
    for (const View* v = this; v; v = v->superview_) {
        chain.push_back(v);
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const View* v = *it;
        const Point q = v->transform_.inverted().apply(p - v->center_);
        p = {q.x + v->bounds_.x() + v->anchor_.x * v->bounds_.width(),
             q.y + v->bounds_.y() + v->anchor_.y * v->bounds_.height()};
    }
    return p;
}

Rect View::convertRect(const Rect& rect, const View* to) const
{
    const Point a = convertPoint(rect.origin, to);
    const Point b = convertPoint({rect.maxX(), rect.maxY()}, to);
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

View* View::hitTest(Point point)
{
    if (hidden_ || !interactive_ || alpha_ < HiddenAlpha || (animations_ && animations_->blocksTouches)) {
        return nullptr;
    }
    if (!pointInside(point)) {
        return nullptr;
    }
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
        View* child = *it;
        const Point q = child->transform_.inverted().apply(point - child->center_);
        const Point inChild{q.x + child->bounds_.x() + child->anchor_.x * child->bounds_.width(),
                            q.y + child->bounds_.y() + child->anchor_.y * child->bounds_.height()};
        if (View* hit = child->hitTest(inChild)) {
            return hit;
        }
    }
    return this;
}

bool View::pointInside(Point point) const
{
    return bounds_.contains(point);
}

void View::touchesBegan(const Touch& touch)
{
    if (superview_) {
        superview_->touchesBegan(touch);
    }
}

void View::touchesMoved(const Touch& touch)
{
    if (superview_) {
        superview_->touchesMoved(touch);
    }
}

void View::touchesEnded(const Touch& touch)
{
    if (superview_) {
        superview_->touchesEnded(touch);
    }
}

void View::touchesCancelled(const Touch& touch)
{
    if (superview_) {
        superview_->touchesCancelled(touch);
    }
}

bool View::wheel(const WheelEvent& event)
{
    return superview_ ? superview_->wheel(event) : false;
}

GestureRecognizer* View::addGestureRecognizer(std::unique_ptr<GestureRecognizer> recognizer)
{
    GestureRecognizer* raw = recognizer.get();
    raw->view_ = this;
    recognizers_.push_back(std::move(recognizer));
    return raw;
}

void View::removeGestureRecognizer(GestureRecognizer* recognizer)
{
    std::erase_if(recognizers_, [&](const auto& r) { return r.get() == recognizer; });
}

QQuickItem* View::item() const
{
    return item_;
}

QQuickItem* View::contentItem() const
{
    return content_;
}

} // namespace ui
