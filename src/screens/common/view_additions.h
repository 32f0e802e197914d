#pragma once
/// Small helpers on views, colours, fonts, images, texts, buttons and navigation stacks that every screen uses.

#include "platform/ui/color.h"
#include "platform/ui/font.h"
#include "platform/ui/geometry.h"
#include "platform/ui/image.h"
#include "platform/ui/view.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

namespace ui {
class Button;
class NavigationController;
} // namespace ui

// ---- Frame shortcuts (a null view reads 0) -------------------------------------------------------------------

double left(const ui::View* view);
double top(const ui::View* view);
double width(const ui::View* view);
double height(const ui::View* view);
double right(const ui::View* view);
double bottom(const ui::View* view);
double centerX(const ui::View* view);
double centerY(const ui::View* view);
ui::Point origin(const ui::View* view);
ui::Size size(const ui::View* view);
void setLeft(ui::View* view, double x);
void setTop(ui::View* view, double y);
void setWidth(ui::View* view, double width);
void setHeight(ui::View* view, double height);
/// Moves the view so that its right (bottom) edge lies at the value; the size stays.
void setRight(ui::View* view, double right);
void setBottom(ui::View* view, double bottom);
void setCenterX(ui::View* view, double x);
void setCenterY(ui::View* view, double y);
void setOrigin(ui::View* view, ui::Point origin);
void setSize(ui::View* view, ui::Size size);

/// The sums of `left` (`top`) over the view and all its superviews.
double absoluteX(const ui::View* view);
double absoluteY(const ui::View* view);
/// The same sums less the content offset of every scroll view on the way, the view itself included.
double screenViewX(const ui::View* view);
double screenViewY(const ui::View* view);
ui::Rect screenFrame(const ui::View* view);
/// The sums of `left` and `top` from the view up to, not including, `ancestor` (up to the root when it is none).
ui::Point offsetFromView(const ui::View* view, const ui::View* ancestor);

template <class T> T* descendantOrSelfWithClass(ui::View* view)
{
    if (view == nullptr) {
        return nullptr;
    }
    if (auto* match = dynamic_cast<T*>(view)) {
        return match;
    }
    for (auto* child : view->subviews()) {
        if (auto* match = descendantOrSelfWithClass<T>(child)) {
            return match;
        }
    }
    return nullptr;
}

template <class T> T* ancestorOrSelfWithClass(ui::View* view)
{
    for (auto* v = view; v != nullptr; v = v->superview()) {
        if (auto* match = dynamic_cast<T*>(v)) {
            return match;
        }
    }
    return nullptr;
}

/// The nearest superview of the class, the view itself not included.
template <class T> T* firstSuperViewMatchingClass(ui::View* view)
{
    return view ? ancestorOrSelfWithClass<T>(view->superview()) : nullptr;
}

/// Removes the last subview again and again until none is left.
void removeAllSubviews(ui::View* view);

/// The root view of a screen that lays itself out: every layout pass goes to `onLayout`.
class LaidOutView final : public ui::View {
public:
    using ui::View::View;
    std::function<void()> onLayout;
    void layoutSubviews() override
    {
        if (onLayout) {
            onLayout();
        }
    }
};

/// Starts (true) or stops (false) the endless little rotation that says "this is wrong".
void shakeStatus(ui::View* view, bool shake);

// ---- Colours ------------------------------------------------------------------------------------------------

/// "#" is ignored; 3 (rgb), 4 (argb), 6 (rrggbb) or 8 (aarrggbb) hex digits; none for any other length.
std::optional<ui::Color> colorWithHexString(const QString& text);
/// The hex value of the part at `start`, `length` long (one digit counts twice: "F" is "FF"), over 255.
double colorComponentFrom(const QString& text, int start, int length);

/// Hue in degrees (0 to 360), saturation and value from 0 to 1.
ui::Color colorWithHue(double hue, double saturation, double value, double alpha);
ui::Color multiplyHue(const ui::Color& color, double hue, double saturation, double value);
ui::Color addHue(const ui::Color& color, double hue, double saturation, double value);
ui::Color copyWithAlpha(const ui::Color& color, double alpha);
ui::Color highlight(const ui::Color& color);
ui::Color shadow(const ui::Color& color);
/// -1 for black, whose hue is undefined.
double hue(const ui::Color& color);
double saturation(const ui::Color& color);
double value(const ui::Color& color);
/// A 1 × 1 image at scale 1.
ui::Image createImageWithColor(const ui::Color& color);

// ---- Fonts, images, texts, buttons -----------------------------------------------------------------------------

/// Ascender less descender plus 1.
double fullLineHeight(const ui::Font& font);
/// The named font, or the system font when no font has the name.
ui::Font fontWithNameAdaptive(const QString& name, double size);
ui::Font fontWithSize(double size);

/// An image of `size` points at the screen's scale, filled with the colour.
ui::Image imageFromColor(const ui::Color& color, ui::Size size);

/// How a label of `width` lays a text out, estimated from its one-line width.
struct LabelSize {
    float width = 0;
    float height = 0;
    int lines = 0;
};
LabelSize sizeWidth(const QString& text, double width, const ui::Font& font);

/// A button of the image's size showing it (and the highlighted one, when given); a null image sets neither.
std::unique_ptr<ui::Button> buttonWithImage(const ui::Image& image, const ui::Image& highlightedImage = {});

// ---- Orientation answers of a navigation stack -------------------------------------------------------------------

/// The orientation masks and values as the phone numbers them.
enum InterfaceOrientationMask : unsigned {
    OrientationMaskPortrait = 1u << 1,
    OrientationMaskPortraitUpsideDown = 1u << 2,
    OrientationMaskLandscapeLeft = 1u << 4,
    OrientationMaskLandscapeRight = 1u << 3,
    OrientationMaskAllButUpsideDown = (1u << 1) | (1u << 3) | (1u << 4),
};
constexpr int InterfaceOrientationPortrait = 1;

/// What a screen answers about rotation; screens that are no such answerer take the phone's defaults.
class InterfaceOrientationAnswers {
public:
    virtual ~InterfaceOrientationAnswers() = default;
    virtual bool shouldAutorotate() const { return true; }
    virtual unsigned supportedInterfaceOrientations() const { return OrientationMaskAllButUpsideDown; }
    /// 0: no preference.
    virtual int preferredInterfaceOrientationForPresentation() const { return 0; }
};

/// The answers of the stack's top screen: false and no orientations for an empty stack.
bool shouldAutorotate(const ui::NavigationController& navigation);
unsigned supportedInterfaceOrientations(const ui::NavigationController& navigation);
/// The top screen's preference, or portrait when it has none.
int preferredInterfaceOrientationForPresentation(const ui::NavigationController& navigation);

// ---- Share callbacks ---------------------------------------------------------------------------------------------

/// The callbacks of one share, each optional.
struct ShareCompletionBlock {
    using Callback = std::function<void(const QVariant& info)>;
    Callback startBlock;
    Callback hubBlock;
    Callback failBlock;
    Callback successBlock;
    Callback finishBlock;
    Callback pauseBlock;
    Callback resumeBlock;
    Callback cancelBlock;
};
