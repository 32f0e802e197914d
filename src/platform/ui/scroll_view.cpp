#include "platform/ui/scroll_view.h"

#include "platform/ui/animation.h"
#include "platform/ui/animator.h"
#include "platform/ui/gesture_recognizer.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

constexpr auto StepInterval = std::chrono::microseconds(16667);
constexpr double Friction = 0.998;                         // velocity kept per millisecond of deceleration
constexpr double StopVelocity = 15;                        // points per second below which the content rests
constexpr double FlingVelocity = 60;                       // a release slower than this does not decelerate
constexpr double SpringRate = 12;                          // how fast an overshoot returns, per second
constexpr double OvershootFriction = 0.9;                  // velocity kept per millisecond past an edge
constexpr double RubberBand = 0.5;                         // share of a drag past an edge that moves the content
constexpr double ScrollAnimation = 0.3;                    // seconds of an animated offset change
constexpr auto WheelIdle = std::chrono::milliseconds(150); // wheel quiet this long ends its "drag"
constexpr auto IndicatorHold = std::chrono::milliseconds(500);
constexpr double IndicatorThickness = 2.5;

double rubber(double excess)
{
    return excess * RubberBand;
}

} // namespace

ScrollView::ScrollView() : ScrollView(Rect{}) {}

ScrollView::ScrollView(const Rect& frame) : View(frame)
{
    setClipsToBounds(true);
    auto pan = std::make_unique<PanGestureRecognizer>(
        [this](GestureRecognizer& g) { this->pan(static_cast<PanGestureRecognizer&>(g)); });
    pan->shouldBegin = [this](GestureRecognizer& g) {
        if (!scrollEnabled_) {
            return false;
        }
        // A list that scrolls one way leaves the other way to its superview (a strip inside a list).
        const Point t = static_cast<PanGestureRecognizer&>(g).translation(nullptr);
        const bool horizontal = std::abs(t.x) > std::abs(t.y);
        return horizontal ? canScrollHorizontally() : canScrollVertically();
    };
    pan_ = static_cast<PanGestureRecognizer*>(addGestureRecognizer(std::move(pan)));
    auto pinch = std::make_unique<PinchGestureRecognizer>(
        [this](GestureRecognizer& g) { this->pinch(static_cast<PinchGestureRecognizer&>(g)); });
    pinch->shouldBegin = [this](GestureRecognizer&) {
        return viewForZooming && viewForZooming() && maxZoom_ > minZoom_;
    };
    pinch_ = static_cast<PinchGestureRecognizer*>(addGestureRecognizer(std::move(pinch)));

    auto makeIndicator = [this] {
        auto bar = std::make_unique<View>();
        bar->setBackgroundColor(Color::black(0.35));
        bar->setCornerRadius(IndicatorThickness / 2);
        bar->setUserInteractionEnabled(false);
        bar->setAlpha(0);
        return addSubview(std::move(bar));
    };
    vIndicator_ = makeIndicator();
    hIndicator_ = makeIndicator();
}

ScrollView::~ScrollView() = default;

bool ScrollView::canScrollHorizontally() const
{
    return alwaysBounceHorizontal_ || contentSize_.width + inset_.left + inset_.right > bounds().width() + 0.5;
}

bool ScrollView::canScrollVertically() const
{
    return alwaysBounceVertical_ || contentSize_.height + inset_.top + inset_.bottom > bounds().height() + 0.5 ||
           (!canScrollHorizontally() && !alwaysBounceHorizontal_ && contentSize_.height > 0 && bounces_);
}

Point ScrollView::minimumOffset() const
{
    return {-inset_.left, -inset_.top};
}

Point ScrollView::maximumOffset() const
{
    const Point min = minimumOffset();
    return {std::max(min.x, contentSize_.width + inset_.right - bounds().width()),
            std::max(min.y, contentSize_.height + inset_.bottom - bounds().height())};
}

Point ScrollView::clamp(Point offset) const
{
    const Point lo = minimumOffset(), hi = maximumOffset();
    return {std::clamp(offset.x, lo.x, hi.x), std::clamp(offset.y, lo.y, hi.y)};
}

void ScrollView::setContentSize(Size size)
{
    contentSize_ = size;
    if (!dragging_ && !decelerating_ && !animating_) {
        const Point clamped = clamp(contentOffset());
        if (clamped != contentOffset()) {
            setOffsetInternal(clamped);
        }
    }
    layoutIndicators();
}

void ScrollView::setContentInset(const EdgeInsets& inset)
{
    const bool atTop = std::abs(contentOffset().y + inset_.top) < 0.5;
    inset_ = inset;
    if (!dragging_) {
        Point target = clamp(contentOffset());
        if (atTop && !decelerating_) {
            target.y = -inset_.top;
        }
        if (target != contentOffset()) {
            stopScrolling();
            setOffsetInternal(target);
        }
    }
}

void ScrollView::setContentOffset(Point offset, bool animated)
{
    stopScrolling();
    if (animated) {
        animateTo(offset, false);
    } else {
        setOffsetInternal(offset);
    }
}

void ScrollView::setOffsetInternal(Point offset)
{
    if (offset == contentOffset()) {
        return;
    }
    Rect b = bounds();
    b.origin = offset;
    setBounds(b);
}

void ScrollView::boundsDidChange(const Rect& old)
{
    layoutIndicators();
    if (old.origin != bounds().origin) {
        didScroll();
        if (onScroll) {
            onScroll();
        }
    } else {
        didScroll();
    }
}

void ScrollView::scrollRectToVisible(const Rect& rect, bool animated)
{
    Point offset = contentOffset();
    const Rect b = bounds();
    if (rect.maxY() > b.maxY()) {
        offset.y = rect.maxY() - b.height();
    }
    if (rect.minY() < offset.y) {
        offset.y = rect.minY();
    }
    if (rect.maxX() > b.maxX()) {
        offset.x = rect.maxX() - b.width();
    }
    if (rect.minX() < offset.x) {
        offset.x = rect.minX();
    }
    setContentOffset(clamp(offset), animated);
}

void ScrollView::scrollToTop(bool animated)
{
    if (!scrollsToTop_) {
        return;
    }
    Point offset = contentOffset();
    offset.y = -inset_.top;
    setContentOffset(offset, animated);
    if (animated) {
        // The report comes when the animation gets there, in place of the end of a scrolling animation.
        animatingToTop_ = true;
    } else if (onDidScrollToTop) {
        onDidScrollToTop();
    }
}

void ScrollView::stopScrolling()
{
    stepTimer_.cancel();
    const bool wasDecelerating = decelerating_;
    decelerating_ = false;
    animating_ = false;
    animatingPage_ = false;
    animatingToTop_ = false;
    if (wasDecelerating && onDidEndDecelerating) {
        onDidEndDecelerating();
    }
}

void ScrollView::touchesBegan(const Touch& touch)
{
    // A finger on moving content stops it, as on the phone.
    if (decelerating_) {
        stopScrolling();
    }
    tracking_ = true;
    (void)touch; // a scroll view keeps its touches
}

void ScrollView::pan(PanGestureRecognizer& pan)
{
    switch (pan.state()) {
    case GestureState::Began:
        stepTimer_.cancel();
        decelerating_ = false;
        animating_ = false;
        tracking_ = true;
        dragging_ = true;
        dragStart_ = contentOffset();
        if (onWillBeginDragging) {
            onWillBeginDragging();
        }
        showIndicators();
        break;
    case GestureState::Changed: {
        const Point t = pan.translation(nullptr);
        Point target{dragStart_.x - (canScrollHorizontally() ? t.x : 0),
                     dragStart_.y - (canScrollVertically() ? t.y : 0)};
        const Point lo = minimumOffset(), hi = maximumOffset();
        auto band = [this](double v, double low, double high) {
            if (v < low) {
                return bounces_ ? low - rubber(low - v) : low;
            }
            if (v > high) {
                return bounces_ ? high + rubber(v - high) : high;
            }
            return v;
        };
        setOffsetInternal({band(target.x, lo.x, hi.x), band(target.y, lo.y, hi.y)});
        showIndicators();
        break;
    }
    case GestureState::Ended:
    case GestureState::Cancelled: {
        tracking_ = false;
        dragging_ = false;
        Point velocity{canScrollHorizontally() ? -pan.velocity().x : 0, canScrollVertically() ? -pan.velocity().y : 0};
        if (pan.state() == GestureState::Cancelled) {
            velocity = {};
        }
        const Point offset = contentOffset();
        const bool outside = clamp(offset) != offset;
        if (paging_) {
            const Point target = pageTarget(offset, velocity);
            const bool moves = target != offset;
            if (onDidEndDragging) {
                onDidEndDragging(moves);
            }
            if (moves) {
                if (onWillBeginDecelerating) {
                    onWillBeginDecelerating();
                }
                decelerating_ = true;
                animateTo(target, true);
            }
            break;
        }
        const bool decelerate = outside || std::hypot(velocity.x, velocity.y) > FlingVelocity;
        if (onDidEndDragging) {
            onDidEndDragging(decelerate);
        }
        if (decelerate) {
            if (onWillBeginDecelerating) {
                onWillBeginDecelerating();
            }
            startDeceleration(velocity);
        }
        break;
    }
    default:
        break;
    }
}

Point ScrollView::pageTarget(Point offset, Point velocity) const
{
    const Size page = bounds().size;
    auto snap = [](double value, double v, double size, double start, double lo, double hi) {
        if (size <= 0) {
            return value;
        }
        double index = std::round((value - lo) / size);
        const double startIndex = std::round((start - lo) / size);
        if (v > FlingVelocity) {
            index = startIndex + 1;
        } else if (v < -FlingVelocity) {
            index = startIndex - 1;
        }
        return std::clamp(lo + index * size, lo, hi);
    };
    const Point lo = minimumOffset(), hi = maximumOffset();
    return {snap(offset.x, velocity.x, page.width, dragStart_.x, lo.x, hi.x),
            snap(offset.y, velocity.y, page.height, dragStart_.y, lo.y, hi.y)};
}

void ScrollView::startDeceleration(Point velocity)
{
    velocity_ = velocity;
    decelerating_ = true;
    lastStep_ = Animator::now();
    stepTimer_ = platform::Timer::every(StepInterval, [this] { step(); });
}

void ScrollView::step()
{
    const double now = Animator::now();
    const double dt = std::max(0.0, now - lastStep_);
    lastStep_ = now;
    if (animating_) {
        const double t = std::clamp((now - animationStart_) / ScrollAnimation, 0.0, 1.0);
        const double k = timingValue(Timing::EaseInEaseOut, t);
        setOffsetInternal({animationFrom_.x + (animationTo_.x - animationFrom_.x) * k,
                           animationFrom_.y + (animationTo_.y - animationFrom_.y) * k});
        if (t >= 1) {
            stepTimer_.cancel();
            animating_ = false;
            const bool page = animatingPage_;
            const bool toTop = animatingToTop_;
            animatingPage_ = false;
            animatingToTop_ = false;
            if (page) {
                endDeceleration();
            } else if (toTop) {
                if (onDidScrollToTop) {
                    onDidScrollToTop();
                }
            } else if (onDidEndScrollingAnimation) {
                onDidEndScrollingAnimation();
            }
        }
        return;
    }
    Point offset = contentOffset();
    const Point target = clamp(offset);
    const double ms = dt * 1000;
    auto axis = [&](double& value, double& v, double rest) {
        if (value != rest) {
            // Past an edge: brake hard, then spring back.
            v *= std::pow(OvershootFriction, ms);
            value += v * dt;
            value += (rest - value) * std::min(1.0, SpringRate * dt);
            if (std::abs(rest - value) < 0.5 && std::abs(v) < StopVelocity * 4) {
                value = rest;
                v = 0;
            }
        } else {
            v *= std::pow(Friction, ms);
            value += v * dt;
            if (std::abs(v) < StopVelocity) {
                v = 0;
            }
        }
    };
    double x = offset.x, y = offset.y;
    axis(x, velocity_.x, target.x);
    axis(y, velocity_.y, target.y);
    if (!bounces_) {
        const Point c = clamp({x, y});
        x = c.x;
        y = c.y;
    }
    setOffsetInternal({x, y});
    showIndicators();
    const Point now2 = contentOffset();
    if (velocity_.x == 0 && velocity_.y == 0 && clamp(now2) == now2) {
        endDeceleration();
    }
}

void ScrollView::endDeceleration()
{
    stepTimer_.cancel();
    if (decelerating_) {
        decelerating_ = false;
        if (onDidEndDecelerating) {
            onDidEndDecelerating();
        }
    }
}

void ScrollView::animateTo(Point target, bool isPaging)
{
    animationFrom_ = contentOffset();
    animationTo_ = target;
    animationStart_ = Animator::now();
    lastStep_ = animationStart_;
    animating_ = true;
    animatingPage_ = isPaging;
    stepTimer_ = platform::Timer::every(StepInterval, [this] { step(); });
}

bool ScrollView::wheel(const WheelEvent& event)
{
    const bool vertical = std::abs(event.delta.y) >= std::abs(event.delta.x);
    const bool canMove = scrollEnabled_ && (vertical ? canScrollVertically() : canScrollHorizontally());
    if (!canMove) {
        return View::wheel(event);
    }
    // The wheel raises the same events as a drag: begin, scroll, end without deceleration.
    if (!wheeling_) {
        stopScrolling();
        wheeling_ = true;
        dragging_ = true;
        dragStart_ = contentOffset();
        if (onWillBeginDragging) {
            onWillBeginDragging();
        }
    }
    Point offset = contentOffset();
    if (vertical) {
        offset.y += event.delta.y;
    } else {
        offset.x += event.delta.x;
    }
    setOffsetInternal(clamp(offset));
    showIndicators();
    wheelEnd_ = platform::Timer::after(WheelIdle, [this] {
        wheeling_ = false;
        dragging_ = false;
        if (paging_) {
            const Point target = pageTarget(contentOffset(), {});
            const bool moves = target != contentOffset();
            if (onDidEndDragging) {
                onDidEndDragging(moves);
            }
            if (moves) {
                if (onWillBeginDecelerating) {
                    onWillBeginDecelerating();
                }
                decelerating_ = true;
                animateTo(target, true);
            }
            return;
        }
        if (onDidEndDragging) {
            onDidEndDragging(false);
        }
    });
    return true;
}

void ScrollView::setZoomLimits(double minimum, double maximum)
{
    minZoom_ = minimum;
    maxZoom_ = std::max(minimum, maximum);
}

void ScrollView::setZoomScale(double scale, bool animated)
{
    View* target = viewForZooming ? viewForZooming() : nullptr;
    if (!target) {
        return;
    }
    scale = std::clamp(scale, minZoom_, maxZoom_);
    if (zoom_ == 1 || zoomBaseSize_.isEmpty()) {
        zoomBaseSize_ = target->bounds().size;
    }
    zoom_ = scale;
    const Size shown{zoomBaseSize_.width * scale, zoomBaseSize_.height * scale};
    auto apply = [&] {
        target->setTransform(Transform::scale(scale, scale));
        target->setCenter({shown.width / 2, shown.height / 2});
    };
    if (animated) {
        animate(ScrollAnimation, apply);
    } else {
        apply();
    }
    setContentSize(shown);
    if (onZoom) {
        onZoom();
    }
}

void ScrollView::pinch(PinchGestureRecognizer& pinch)
{
    if (pinch.state() == GestureState::Began) {
        pinchStartZoom_ = zoom_;
    }
    if (pinch.isActive() || pinch.state() == GestureState::Ended) {
        setZoomScale(pinchStartZoom_ * pinch.scale());
    }
}

void ScrollView::showIndicators()
{
    layoutIndicators();
    const bool v = verticalIndicator_ && canScrollVertically() && contentSize_.height > bounds().height();
    const bool h = horizontalIndicator_ && canScrollHorizontally() && contentSize_.width > bounds().width();
    vIndicator_->setAlpha(v ? 1 : 0);
    hIndicator_->setAlpha(h ? 1 : 0);
    if (v || h) {
        indicatorFade_ = platform::Timer::after(IndicatorHold, [this] {
            if (!dragging_ && !decelerating_) {
                vIndicator_->setAlpha(0);
                hIndicator_->setAlpha(0);
            }
        });
    }
}

void ScrollView::setScrollIndicatorInsets(const EdgeInsets& insets)
{
    indicatorInset_ = insets;
    layoutIndicators();
}

Rect ScrollView::verticalIndicatorFrame() const
{
    return vIndicator_ ? vIndicator_->frame() : Rect();
}

void ScrollView::layoutIndicators()
{
    if (!vIndicator_) {
        return;
    }
    const Rect b = bounds();
    const EdgeInsets in = indicatorInset_;
    // The tracks the indicators run along: the bounds less the indicator insets.
    const double trackHeight = b.height() - in.top - in.bottom;
    const double trackWidth = b.width() - in.left - in.right;
    if (contentSize_.height > 0 && trackHeight > 0) {
        const double share = std::min(1.0, b.height() / std::max(1.0, contentSize_.height));
        const double length = std::min(trackHeight, std::max(20.0, trackHeight * share));
        const double range = std::max(1.0, maximumOffset().y - minimumOffset().y);
        const double t = std::clamp((b.y() - minimumOffset().y) / range, 0.0, 1.0);
        vIndicator_->setFrame({b.maxX() - in.right - IndicatorThickness - 2,
                               b.y() + in.top + (trackHeight - length) * t, IndicatorThickness, length});
    }
    if (contentSize_.width > 0 && trackWidth > 0) {
        const double share = std::min(1.0, b.width() / std::max(1.0, contentSize_.width));
        const double length = std::min(trackWidth, std::max(20.0, trackWidth * share));
        const double range = std::max(1.0, maximumOffset().x - minimumOffset().x);
        const double t = std::clamp((b.x() - minimumOffset().x) / range, 0.0, 1.0);
        hIndicator_->setFrame({b.x() + in.left + (trackWidth - length) * t,
                               b.maxY() - in.bottom - IndicatorThickness - 2, length, IndicatorThickness});
    }
    bringSubviewToFront(vIndicator_);
    bringSubviewToFront(hIndicator_);
}

} // namespace ui
