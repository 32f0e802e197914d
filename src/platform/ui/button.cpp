#include "platform/ui/button.h"

#include <QFontMetricsF>
#include <QPainter>

namespace ui {

namespace {
constexpr double HighlightDim = 0.5; // a pressed image without its own artwork is drawn this dark
}

Button::Button() : Button(Rect{}) {}

Button::Button(const Rect& frame) : Control(frame)
{
    titleColors_[StateNormal] = Color::white();
    contentDidChange();
}

template <class T> T Button::pick(const std::map<unsigned, T>& values, unsigned state)
{
    // The exact state, then selected or highlighted alone, then normal.
    for (unsigned s :
         {state, state & StateSelected, state & StateHighlighted, state & StateDisabled, unsigned(StateNormal)}) {
        if (auto it = values.find(s); it != values.end()) {
            return it->second;
        }
    }
    return T{};
}

void Button::setTitle(const QString& title, unsigned state)
{
    titles_[state] = title;
    setNeedsDisplay();
}

void Button::setTitleColor(const Color& color, unsigned state)
{
    titleColors_[state] = color;
    setNeedsDisplay();
}

void Button::setImage(const Image& image, unsigned state)
{
    images_[state] = image;
    setNeedsDisplay();
}

void Button::setBackgroundImage(const Image& image, unsigned state)
{
    if (image.isNull()) {
        backgrounds_.erase(state);
    } else {
        backgrounds_[state] = image;
    }
    setNeedsDisplay();
}

QString Button::title(unsigned state) const
{
    return pick(titles_, state);
}

Color Button::titleColor(unsigned state) const
{
    return pick(titleColors_, state);
}

Image Button::image(unsigned state) const
{
    return pick(images_, state);
}

Image Button::backgroundImage(unsigned state) const
{
    return pick(backgrounds_, state);
}

void Button::setFont(const Font& font)
{
    font_ = font;
    setNeedsDisplay();
}

void Button::setTitleLineBreak(LineBreak mode)
{
    lineBreak_ = mode;
    setNeedsDisplay();
}

void Button::setContentEdgeInsets(const EdgeInsets& insets)
{
    contentInsets_ = insets;
    setNeedsDisplay();
}

void Button::setImageEdgeInsets(const EdgeInsets& insets)
{
    imageInsets_ = insets;
    setNeedsDisplay();
}

void Button::setTitleEdgeInsets(const EdgeInsets& insets)
{
    titleInsets_ = insets;
    setNeedsDisplay();
}

void Button::setAdjustsImageWhenHighlighted(bool on)
{
    dimsImage_ = on;
}

Size Button::sizeThatFits(Size) const
{
    const Image img = image(state());
    const QString t = currentTitle();
    const Size titleSize = t.isEmpty() ? Size{} : font_.measure(t, {}, LineBreak::Clip);
    const Size imageSize = img.size();
    return {contentInsets_.left + contentInsets_.right + imageSize.width + titleSize.width,
            contentInsets_.top + contentInsets_.bottom + std::max(imageSize.height, titleSize.height)};
}

void Button::layoutParts(Rect& imageRect, Rect& titleRect) const
{
    // Image and title side by side, as one block placed by the alignment; each then moved by its insets.
    const Rect content = bounds().inset(contentInsets_);
    const Image img = image(state());
    const QString t = currentTitle();
    const Size imageSize = img.size();
    Size titleSize = t.isEmpty() ? Size{} : font_.measure(t, {}, LineBreak::Clip);
    titleSize.width = std::min(titleSize.width, std::max(0.0, content.width() - imageSize.width));
    const double blockWidth = imageSize.width + titleSize.width;
    double x = content.x();
    switch (contentHorizontalAlignment()) {
    case HorizontalAlignment::Left:
        break;
    case HorizontalAlignment::Right:
        x = content.maxX() - blockWidth;
        break;
    case HorizontalAlignment::Center:
    case HorizontalAlignment::Fill:
        x = content.x() + (content.width() - blockWidth) / 2;
        break;
    }
    imageRect =
        Rect{x, content.y() + (content.height() - imageSize.height) / 2, imageSize.width, imageSize.height}.offsetBy(
            imageInsets_.left - imageInsets_.right, imageInsets_.top - imageInsets_.bottom);
    const double titleX = x + imageSize.width;
    titleRect = Rect{titleX, content.y() + (content.height() - titleSize.height) / 2, titleSize.width, titleSize.height}
                    .offsetBy(titleInsets_.left - titleInsets_.right, titleInsets_.top - titleInsets_.bottom);
}

Rect Button::imageRect() const
{
    Rect i, t;
    layoutParts(i, t);
    return i;
}

Rect Button::titleRect() const
{
    Rect i, t;
    layoutParts(i, t);
    return t;
}

void Button::draw(QPainter& painter, const Rect& rect)
{
    const unsigned s = state();
    const Image background = backgroundImage(s);
    if (!background.isNull()) {
        background.draw(painter, rect);
    }
    Rect imageBox, titleBox;
    layoutParts(imageBox, titleBox);
    const Image img = image(s);
    if (!img.isNull()) {
        const bool ownHighlight = images_.count(s) > 0 && s != StateNormal;
        if (isHighlighted() && dimsImage_ && !ownHighlight) {
            painter.save();
            painter.setOpacity(HighlightDim);
            img.draw(painter, imageBox);
            painter.restore();
        } else {
            img.draw(painter, imageBox);
        }
    }
    const QString t = title(s);
    if (!t.isEmpty()) {
        const QFont qfont = font_.toQFont();
        const QFontMetricsF metrics(qfont);
        const Qt::TextElideMode mode = lineBreak_ == LineBreak::TruncateHead     ? Qt::ElideLeft
                                       : lineBreak_ == LineBreak::TruncateTail   ? Qt::ElideRight
                                       : lineBreak_ == LineBreak::TruncateMiddle ? Qt::ElideMiddle
                                                                                 : Qt::ElideNone;
        const QString shown = metrics.elidedText(t, mode, titleBox.width() + 0.5);
        painter.setFont(qfont);
        Color color = titleColor(s);
        if (!isEnabled() && titleColors_.count(StateDisabled) == 0) {
            color = color.withAlpha(color.alpha * 0.5);
        }
        painter.setPen(color.toQColor());
        painter.drawText(QRectF(titleBox.x() - 1, titleBox.y(), titleBox.width() + 2, titleBox.height()),
                         Qt::AlignCenter, shown);
    }
}

} // namespace ui
