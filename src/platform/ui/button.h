#pragma once
/// A pressable control with a title, an image and a background for each state, placed by edge insets.

#include "platform/ui/control.h"
#include "platform/ui/font.h"
#include "platform/ui/image.h"

#include <map>

namespace ui {

class Button : public Control {
public:
    Button();
    explicit Button(const Rect& frame);

    void setTitle(const QString& title, unsigned state = StateNormal);
    void setTitleColor(const Color& color, unsigned state = StateNormal);
    void setImage(const Image& image, unsigned state = StateNormal);
    void setBackgroundImage(const Image& image, unsigned state = StateNormal);
    /// What each state shows: its own value, else the normal state's.
    QString title(unsigned state) const;
    Color titleColor(unsigned state) const;
    Image image(unsigned state) const;
    Image backgroundImage(unsigned state) const;
    QString currentTitle() const { return title(state()); }
    QString text() const override { return currentTitle(); }

    Font font() const { return font_; }
    void setFont(const Font& font);
    LineBreak titleLineBreak() const { return lineBreak_; }
    void setTitleLineBreak(LineBreak mode);
    EdgeInsets contentEdgeInsets() const { return contentInsets_; }
    void setContentEdgeInsets(const EdgeInsets& insets);
    EdgeInsets imageEdgeInsets() const { return imageInsets_; }
    void setImageEdgeInsets(const EdgeInsets& insets);
    EdgeInsets titleEdgeInsets() const { return titleInsets_; }
    void setTitleEdgeInsets(const EdgeInsets& insets);
    /// Pressing dims the image when there is no highlighted image of its own.
    void setAdjustsImageWhenHighlighted(bool on);

    Size sizeThatFits(Size limit) const override;
    /// Where the image and the title are drawn, in the button's bounds.
    Rect imageRect() const;
    Rect titleRect() const;

protected:
    bool hasCustomDrawing() const override { return true; }
    void draw(QPainter& painter, const Rect& rect) override;

private:
    template <class T> static T pick(const std::map<unsigned, T>& values, unsigned state);
    void layoutParts(Rect& imageRect, Rect& titleRect) const;

    std::map<unsigned, QString> titles_;
    std::map<unsigned, Color> titleColors_;
    std::map<unsigned, Image> images_;
    std::map<unsigned, Image> backgrounds_;
    Font font_ = Font::system(15);
    LineBreak lineBreak_ = LineBreak::TruncateMiddle;
    EdgeInsets contentInsets_;
    EdgeInsets imageInsets_;
    EdgeInsets titleInsets_;
    bool dimsImage_ = true;
};

} // namespace ui
