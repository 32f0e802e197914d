#include "platform/ui/geometry.h"

#include <algorithm>

namespace ui {

Rect Rect::intersected(const Rect& o) const
{
    const double x0 = std::max(minX(), o.minX()), y0 = std::max(minY(), o.minY());
    const double x1 = std::min(maxX(), o.maxX()), y1 = std::min(maxY(), o.maxY());
    if (x1 <= x0 || y1 <= y0) {
        return {};
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

Rect Rect::united(const Rect& o) const
{
    if (isEmpty()) {
        return o;
    }
    if (o.isEmpty()) {
        return *this;
    }
    const double x0 = std::min(minX(), o.minX()), y0 = std::min(minY(), o.minY());
    return {x0, y0, std::max(maxX(), o.maxX()) - x0, std::max(maxY(), o.maxY()) - y0};
}

Transform Transform::inverted() const
{
    const double det = a * d - b * c;
    if (det == 0) {
        return *this;
    }
    Transform inv{d / det, -b / det, -c / det, a / det, 0, 0};
    inv.tx = -(tx * inv.a + ty * inv.c);
    inv.ty = -(tx * inv.b + ty * inv.d);
    return inv;
}

Rect Transform::apply(const Rect& r) const
{
    const Point p[4] = {apply(r.origin), apply(Point{r.maxX(), r.minY()}), apply(Point{r.minX(), r.maxY()}),
                        apply(Point{r.maxX(), r.maxY()})};
    double x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (const auto& q : p) {
        x0 = std::min(x0, q.x);
        x1 = std::max(x1, q.x);
        y0 = std::min(y0, q.y);
        y1 = std::max(y1, q.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

} // namespace ui
