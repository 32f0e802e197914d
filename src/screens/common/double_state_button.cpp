#include "screens/common/double_state_button.h"

void DoubleStateButton::setPressed(bool pressed)
{
    pressed_ = pressed;
    setImage(pressed ? pressedImage_ : normalImage_, ui::StateNormal);
    setImage(pressed ? pressedHighlightedImage_ : normalHighlightedImage_, ui::StateHighlighted);
    auto apply = [this](const std::optional<ui::Color>& color, bool normalToo) {
        if (!color) {
            return;
        }
        if (normalToo) {
            setTitleColor(*color, ui::StateNormal);
        }
        setTitleColor(*color, ui::StateHighlighted);
    };
    apply(normalTitleColor_, true);
    apply(normalHighlightedTitleColor_, false);
    if (pressed) {
        apply(pressedTitleColor_, true);
        apply(pressedHighlightedTitleColor_, false);
    }
    const std::optional<QString>& title = pressed ? pressedTitle_ : normalTitle_;
    if (title) {
        setTitle(*title, ui::StateNormal);
    }
}

void DoubleStateButton::setNormalTitle(const QString& title)
{
    normalTitle_ = title;
    setTitle(title, ui::StateNormal);
}

void DoubleStateButton::setPressedTitle(const QString& title)
{
    pressedTitle_ = title;
    setTitle(title, ui::StateNormal);
}
