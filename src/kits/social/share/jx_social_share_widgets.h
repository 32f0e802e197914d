#pragma once
/// The small views and look helpers the share screens have in common: the menu style, images of the kit's
/// bundle, an image-skinned switch, a popup tip and a pop-up bubble that points at a view.

#include "platform/ui/control.h"
#include "platform/ui/font.h"
#include "platform/ui/image.h"

#include <QString>

#include <functional>

namespace social {

/// The menus' look, from theme key "jxs_style_menu" (0 when unset).
int shareMenuStyle();
/// "_night" for style 2, else nothing.
QString iconSuffix(int style);
/// An image of the kit's bundle; a null image when the file is missing.
ui::Image bundleImage(const QString& path);
/// The platform's display name; empty when the names have none.
QString platformDisplayName(const QString& key);
/// Whether the screen is held sideways (orientation 3 or 4).
bool isLandscape();
bool isPadIdiom();
/// Grey n/255 with an alpha.
ui::Color grey(int level, double alpha = 1.0);
/// A theme value that is a colour, else the fallback.
ui::Color themeColor(const char* key, const ui::Color& fallback);
bool themeFlag(const char* key);

/// A platform's button in the menus' grids: the icon above the name, both centred, each moved by an offset.
class JXSocialPlatformButton final : public ui::Control {
public:
    JXSocialPlatformButton(const ui::Image& icon, const QString& title, const ui::Font& font, const ui::Color& color);

    QString text() const override;
    /// How far the icon's and the title's centres lie from the button's centre.
    void setOffsets(ui::Point icon, ui::Point title);
    void layoutSubviews() override;
    ui::Rect iconFrame() const;
    ui::Rect titleFrame() const;

protected:
    void stateDidChange() override;

private:
    ui::View* icon_;
    ui::View* title_;
    ui::Point iconOffset_;
    ui::Point titleOffset_;
};

/// An on/off switch drawn from three images: the track, the knob and a frame laid over both.
class JXSocialSkinSwitch : public ui::Control {
public:
    JXSocialSkinSwitch(const ui::Image& track, const ui::Image& knob, const ui::Image& frame, double knobOffset);

    bool isOn() const { return on_; }
    /// From code: reports nothing.
    void setOn(bool on);
    void touchesEnded(const ui::Touch& touch) override;

protected:
    bool hasCustomDrawing() const override { return true; }
    void draw(QPainter& painter, const ui::Rect& rect) override;

private:
    ui::Image track_;
    ui::Image knob_;
    ui::Image frame_;
    double knobOffset_;
    bool on_ = false;
};

/// A rounded bubble with an arrow that points at a view, holding one content view.
class JXSocialPopoverView final : public ui::View {
public:
    static constexpr double kArrowHeight = 10;

    explicit JXSocialPopoverView(std::unique_ptr<ui::View> content);

    ui::View* contentView() const { return content_; }
    void setFillColor(const ui::Color& color) { fill_ = color, setNeedsDisplay(); }
    void setStrokeColor(const ui::Color& color) { stroke_ = color, setNeedsDisplay(); }
    void setBubbleCornerRadius(double radius) { radius_ = radius, setNeedsDisplay(); }
    /// When off, a tap on the bubble stays there and never reaches the view behind it.
    void setDismissesOnTap(bool on) { dismissesOnTap_ = on; }
    /// Borrowed into `container`, below the target when there is room, else above, pointing at it.
    void presentPointingAt(ui::View& target, ui::View& container, bool animated);
    void dismiss(bool animated);
    bool isPresented() const { return superview() != nullptr; }
    /// Presented and done fading in: until then taps pass it by, as they pass every view that is moving.
    bool hasFadedIn() const { return isPresented() && !fading_; }
    bool pointsDown() const { return pointsDown_; }

    void touchesBegan(const ui::Touch& touch) override;
    void touchesEnded(const ui::Touch& touch) override;

protected:
    bool hasCustomDrawing() const override { return true; }
    void draw(QPainter& painter, const ui::Rect& rect) override;

private:
    ui::View* content_;
    ui::Color fill_ = ui::Color::white();
    ui::Color stroke_ = ui::Color::white();
    double radius_ = 0;
    double arrowX_ = 0;
    bool pointsDown_ = false;
    bool dismissesOnTap_ = true;
    bool fading_ = false;
};

/// A dark rounded note with a short message that points at a view.
class JXSocialPopTipView final : public ui::View {
public:
    explicit JXSocialPopTipView(const QString& message);
    QString text() const override { return message_; }
    void presentPointingAt(ui::View& target, ui::View& container, bool animated);
    /// Fades out and leaves its superview (which owns it).
    void dismiss(bool animated);

protected:
    bool hasCustomDrawing() const override { return true; }
    void draw(QPainter& painter, const ui::Rect& rect) override;

private:
    QString message_;
    double arrowX_ = 0;
};

} // namespace social
