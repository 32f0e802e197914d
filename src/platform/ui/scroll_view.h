#pragma once
/// A view whose bounds move over a larger content: dragging with overshoot, deceleration, paging, the wheel, zoom.

#include "platform/runtime/timer.h"
#include "platform/ui/view.h"

#include <functional>

namespace ui {

class PanGestureRecognizer;
class PinchGestureRecognizer;

class ScrollView : public View {
public:
    ScrollView();
    explicit ScrollView(const Rect& frame);
    ~ScrollView() override;

    Size contentSize() const { return contentSize_; }
    void setContentSize(Size size);
    /// The content's top-left corner seen at the view's top-left; at rest it is minus the inset at most.
    Point contentOffset() const { return bounds().origin; }
    void setContentOffset(Point offset, bool animated = false);
    EdgeInsets contentInset() const { return inset_; }
    /// Changing the inset keeps a list at rest at its edge: the offset follows when it lay outside the new range.
    void setContentInset(const EdgeInsets& inset);
    void scrollRectToVisible(const Rect& rect, bool animated);
    /// What a tap on the status bar does; onDidScrollToTop reports the top once reached (after the animation).
    void scrollToTop(bool animated = true);

    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool on) { scrollEnabled_ = on; }
    bool bounces() const { return bounces_; }
    void setBounces(bool on) { bounces_ = on; }
    void setAlwaysBounceVertical(bool on) { alwaysBounceVertical_ = on; }
    void setAlwaysBounceHorizontal(bool on) { alwaysBounceHorizontal_ = on; }
    bool isPagingEnabled() const { return paging_; }
    void setPagingEnabled(bool on) { paging_ = on; }
    bool scrollsToTop() const { return scrollsToTop_; }
    void setScrollsToTop(bool on) { scrollsToTop_ = on; }
    void setShowsVerticalScrollIndicator(bool on) { verticalIndicator_ = on; }
    void setShowsHorizontalScrollIndicator(bool on) { horizontalIndicator_ = on; }
    /// Keeps the indicators this far inside the edges, as a content inset keeps the content.
    EdgeInsets scrollIndicatorInsets() const { return indicatorInset_; }
    void setScrollIndicatorInsets(const EdgeInsets& insets);
    /// Where the vertical indicator stands, in content coordinates (for tests and screenshots).
    Rect verticalIndicatorFrame() const;

    bool isTracking() const { return tracking_; }
    bool isDragging() const { return dragging_; }
    bool isDecelerating() const { return decelerating_; }
    /// Stops a deceleration or a scrolling animation where it is.
    void stopScrolling();

    // Zoom: the view returned by viewForZooming scales between the limits; Ctrl and the wheel pinch.
    std::function<View*()> viewForZooming;
    double zoomScale() const { return zoom_; }
    void setZoomScale(double scale, bool animated = false);
    void setZoomLimits(double minimum, double maximum);
    double minimumZoomScale() const { return minZoom_; }
    double maximumZoomScale() const { return maxZoom_; }

    // The delegate's events, in the order the phone sends them.
    std::function<void()> onScroll;
    std::function<void()> onWillBeginDragging;
    std::function<void(bool decelerate)> onDidEndDragging;
    std::function<void()> onWillBeginDecelerating;
    std::function<void()> onDidEndDecelerating;
    std::function<void()> onDidEndScrollingAnimation;
    std::function<void()> onDidScrollToTop;
    std::function<void()> onZoom;

    bool wheel(const WheelEvent& event) override;
    void touchesBegan(const Touch& touch) override;

    /// The smallest and largest offsets the content rests at.
    Point minimumOffset() const;
    Point maximumOffset() const;

protected:
    void boundsDidChange(const Rect& old) override;
    /// Subclasses lay out what became visible.
    virtual void didScroll() {}

private:
    void pan(PanGestureRecognizer& pan);
    void pinch(PinchGestureRecognizer& pinch);
    void setOffsetInternal(Point offset);
    void startDeceleration(Point velocity);
    void step();
    void endDeceleration();
    Point clamp(Point offset) const;
    Point pageTarget(Point offset, Point velocity) const;
    bool canScrollHorizontally() const;
    bool canScrollVertically() const;
    void animateTo(Point target, bool isPaging);
    void showIndicators();
    void layoutIndicators();

    Size contentSize_;
    EdgeInsets inset_;
    bool scrollEnabled_ = true;
    bool bounces_ = true;
    bool alwaysBounceVertical_ = false;
    bool alwaysBounceHorizontal_ = false;
    bool paging_ = false;
    bool scrollsToTop_ = true;
    bool verticalIndicator_ = true;
    bool horizontalIndicator_ = true;
    EdgeInsets indicatorInset_;
    bool tracking_ = false;
    bool dragging_ = false;
    bool decelerating_ = false;
    bool animating_ = false;
    bool animatingPage_ = false;
    bool animatingToTop_ = false;
    bool wheeling_ = false;
    Point dragStart_;
    Point velocity_;
    Point animationFrom_;
    Point animationTo_;
    double animationStart_ = 0;
    double lastStep_ = 0;
    platform::Timer stepTimer_;
    platform::Timer wheelEnd_;
    platform::Timer indicatorFade_;
    PanGestureRecognizer* pan_ = nullptr;
    PinchGestureRecognizer* pinch_ = nullptr;
    View* vIndicator_ = nullptr;
    View* hIndicator_ = nullptr;
    double zoom_ = 1;
    double minZoom_ = 1;
    double maxZoom_ = 1;
    double pinchStartZoom_ = 1;
    Size zoomBaseSize_;
};

} // namespace ui
