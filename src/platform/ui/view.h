#pragma once
/// The rectangle every screen element is made of: geometry, look, a tree of owned subviews, touches and animations.

#include "platform/ui/color.h"
#include "platform/ui/geometry.h"
#include "platform/ui/touch.h"
#include "platform/ui/weak.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class QPainter;
class QQuickItem;

namespace ui {

class Animation;
class GestureRecognizer;
class Image;
class Window;
class ViewItem;
struct ViewPresentation;
struct ViewAnimationState;

/// Which edges and sizes follow a change of the superview's size.
enum Autoresizing : unsigned {
    AutoresizingNone = 0,
    FlexibleLeftMargin = 1,
    FlexibleWidth = 2,
    FlexibleRightMargin = 4,
    FlexibleTopMargin = 8,
    FlexibleHeight = 16,
    FlexibleBottomMargin = 32,
    FlexibleSize = FlexibleWidth | FlexibleHeight,
};

enum class ContentMode : int {
    ScaleToFill = 0,
    ScaleAspectFit = 1,
    ScaleAspectFill = 2,
    Center = 4,
    Top = 5,
    Bottom = 6,
    Left = 7,
    Right = 8,
    TopLeft = 9,
    TopRight = 10,
    BottomLeft = 11,
    BottomRight = 12,
};

struct Shadow {
    Color color = Color::black();
    Size offset{0, -3};
    double radius = 3;
    double opacity = 0;
};

class View : public virtual Referable {
public:
    View();
    explicit View(const Rect& frame);
    virtual ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // Geometry. The frame is derived from centre, bounds size, anchor point and transform.
    Rect frame() const;
    void setFrame(const Rect& frame);
    Rect bounds() const { return bounds_; }
    void setBounds(const Rect& bounds);
    Point center() const { return center_; }
    void setCenter(Point center);
    Transform transform() const { return transform_; }
    void setTransform(const Transform& transform);
    Point anchorPoint() const { return anchor_; }
    void setAnchorPoint(Point anchor);
    double alpha() const { return alpha_; }
    void setAlpha(double alpha);
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);
    unsigned autoresizingMask() const { return autoresizing_; }
    void setAutoresizingMask(unsigned mask) { autoresizing_ = mask; }
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool on) { autoresizesSubviews_ = on; }

    // Look.
    Color backgroundColor() const { return background_; }
    void setBackgroundColor(const Color& color);
    bool clipsToBounds() const { return clips_; }
    void setClipsToBounds(bool clips);
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);
    Color borderColor() const { return borderColor_; }
    double borderWidth() const { return borderWidth_; }
    void setBorder(double width, const Color& color);
    /// Alpha mask over the view's own drawing (an avatar in a circle), stretched to the bounds.
    void setMask(std::optional<Image> mask);
    std::optional<Shadow> shadow() const { return shadow_; }
    void setShadow(std::optional<Shadow> shadow);
    ContentMode contentMode() const { return contentMode_; }
    void setContentMode(ContentMode mode);

    int tag() const { return tag_; }
    virtual void setTag(int tag) { tag_ = tag; }
    /// This view or the first descendant, depth first, with the tag.
    View* viewWithTag(int tag);

    bool isUserInteractionEnabled() const { return interactive_; }
    void setUserInteractionEnabled(bool on) { interactive_ = on; }

    // The tree. A view owns the subviews handed to it as unique_ptr; a borrowed subview (a controller's view)
    // is only shown here and leaves its superview when it is destroyed.
    View* superview() const { return superview_; }
    const std::vector<View*>& subviews() const { return subviews_; }
    Window* window() const;
    View* addSubview(std::unique_ptr<View> view);
    template <class T> T* addSubview(std::unique_ptr<T> view)
    {
        return static_cast<T*>(addSubview(std::unique_ptr<View>(std::move(view))));
    }
    template <class T, class... Args> T* add(Args&&... args)
    {
        return addSubview(std::make_unique<T>(std::forward<Args>(args)...));
    }
    void addSubview(View& borrowed);
    View* insertSubview(std::unique_ptr<View> view, std::size_t index);
    void insertSubview(View& borrowed, std::size_t index);
    View* insertSubviewAbove(std::unique_ptr<View> view, const View* sibling);
    View* insertSubviewBelow(std::unique_ptr<View> view, const View* sibling);
    void insertSubviewBelow(View& borrowed, const View* sibling);
    /// Detaches the view; gives it back when its superview owned it.
    std::unique_ptr<View> removeFromSuperview();
    void bringSubviewToFront(View* view);
    void sendSubviewToBack(View* view);
    bool isDescendantOf(const View* ancestor) const;

    // Layout.
    void setNeedsLayout();
    void layoutIfNeeded();
    virtual void layoutSubviews() {}
    virtual Size sizeThatFits(Size limit) const;
    void sizeToFit();

    // Drawing.
    void setNeedsDisplay();
    /// Custom content, in points with the bounds' origin at the top left; the background is drawn before.
    virtual void draw(QPainter& painter, const Rect& rect);

    // Coordinates.
    Point convertPoint(Point point, const View* to) const; // to == null: the screen
    Point convertPointFrom(Point point, const View* from) const;
    Rect convertRect(const Rect& rect, const View* to) const;

    // Touches: on a press only, never on hover.
    virtual View* hitTest(Point point);
    virtual bool pointInside(Point point) const;
    virtual void touchesBegan(const Touch& touch);
    virtual void touchesMoved(const Touch& touch);
    virtual void touchesEnded(const Touch& touch);
    virtual void touchesCancelled(const Touch& touch);
    /// Returns whether the wheel was used; by default the superview is asked.
    virtual bool wheel(const WheelEvent& event);

    GestureRecognizer* addGestureRecognizer(std::unique_ptr<GestureRecognizer> recognizer);
    void removeGestureRecognizer(GestureRecognizer* recognizer);
    const std::vector<std::unique_ptr<GestureRecognizer>>& gestureRecognizers() const { return recognizers_; }

    /// The text the view shows, for finding it by text; empty for views without one.
    virtual QString text() const { return {}; }

    // Keyed layer animations: they change what is shown, never the model values above.
    void addAnimation(const Animation& animation, const QString& key);
    void removeAnimation(const QString& key);
    void removeAllAnimations();
    QStringList animationKeys() const;
    const Animation* animationForKey(const QString& key) const;
    double layerSpeed() const { return layerSpeed_; }
    void setLayerSpeed(double speed);
    double layerTimeOffset() const { return layerTimeOffset_; }
    void setLayerTimeOffset(double seconds);
    /// What is shown now: the model values changed by running animations.
    Point presentationCenter() const;
    double presentationAlpha() const;
    Transform presentationTransform() const;

    /// The scene item behind the view, for the platform's own views (web, GL, text).
    QQuickItem* item() const;
    /// Where subviews' items go; native items that must scroll with the content go there too.
    QQuickItem* contentItem() const;

protected:
    virtual void willMoveToWindow(Window* window) { (void)window; }
    virtual void didMoveToWindow() {}
    virtual void didMoveToSuperview() {}
    virtual void boundsDidChange(const Rect& old) { (void)old; }
    /// Whether the view draws anything of its own besides its background and border.
    virtual bool hasCustomDrawing() const { return false; }
    /// For subclasses that draw: ask for drawing to be (re)considered.
    void contentDidChange();

private:
    friend class ViewItem;
    friend class Animator;
    friend class Window;

    void attach(View* child, std::size_t index, bool owned);
    void detachChild(View* child);
    void notifyWindow(Window* oldWindow, Window* newWindow);
    void resizeSubviews(Size oldSize);
    void applyGeometry();
    void applyLook();
    void updateRoundedClip();
    void scheduleLayout();
    void paint(QPainter& painter);
    /// The colour the view is drawn with when it draws nothing but an unrounded background; none otherwise.
    std::optional<QColor> plainFill() const;
    void animationTick(double now);
    bool isAnimating() const;
    /// Whether the scene can show the view now: it and every view above it shown, in a window.
    bool isOnShow() const;
    void presented(Point& center, Size& size, double& alpha, Transform& transform) const;

    ViewItem* item_ = nullptr;
    QQuickItem* content_ = nullptr;
    QQuickItem* shadowItem_ = nullptr;
    QQuickItem* borderItem_ = nullptr; // the border, above the subviews
    class RoundedClip* roundedClip_ = nullptr;
    std::shared_ptr<Image> mask_;
    View* superview_ = nullptr;
    std::vector<View*> subviews_;
    std::vector<std::unique_ptr<View>> owned_;
    std::vector<std::unique_ptr<GestureRecognizer>> recognizers_;
    Rect bounds_;
    Point center_;
    Point anchor_{0.5, 0.5};
    Transform transform_;
    double alpha_ = 1.0;
    bool hidden_ = false;
    unsigned autoresizing_ = AutoresizingNone;
    bool autoresizesSubviews_ = true;
    Color background_;
    bool clips_ = false;
    double cornerRadius_ = 0;
    Color borderColor_ = Color::black();
    double borderWidth_ = 0;
    std::optional<Shadow> shadow_;
    ContentMode contentMode_ = ContentMode::ScaleToFill;
    int tag_ = 0;
    bool interactive_ = true;
    bool needsLayout_ = false;
    bool layoutScheduled_ = false;
    double layerSpeed_ = 1.0;
    double layerTimeOffset_ = 0;
    std::unique_ptr<ViewAnimationState> animations_;
    std::shared_ptr<bool> layoutGuard_;
};

} // namespace ui
