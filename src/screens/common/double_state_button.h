#pragma once
/// A button with two looks, pressed and not pressed, each with its own images, title and title colours.

#include "platform/ui/button.h"

#include <optional>

class DoubleStateButton final : public ui::Button {
public:
    using ui::Button::Button;

    bool pressed() const { return pressed_; }
    /// Stores the flag and applies that look.
    void setPressed(bool pressed);
    /// Stores the title and makes it the normal state's title at once.
    void setNormalTitle(const QString& title);
    void setPressedTitle(const QString& title);

    void setNormalImage(const ui::Image& image) { normalImage_ = image; }
    void setNormalHighlightedImage(const ui::Image& image) { normalHighlightedImage_ = image; }
    void setPressedImage(const ui::Image& image) { pressedImage_ = image; }
    void setPressedHighlightedImage(const ui::Image& image) { pressedHighlightedImage_ = image; }
    void setNormalTitleColor(const ui::Color& color) { normalTitleColor_ = color; }
    void setNormalHighlightedTitleColor(const ui::Color& color) { normalHighlightedTitleColor_ = color; }
    void setPressedTitleColor(const ui::Color& color) { pressedTitleColor_ = color; }
    void setPressedHighlightedTitleColor(const ui::Color& color) { pressedHighlightedTitleColor_ = color; }

private:
    bool pressed_ = false;
    ui::Image normalImage_;
    ui::Image normalHighlightedImage_;
    ui::Image pressedImage_;
    ui::Image pressedHighlightedImage_;
    std::optional<QString> normalTitle_;
    std::optional<QString> pressedTitle_;
    std::optional<ui::Color> normalTitleColor_;
    std::optional<ui::Color> normalHighlightedTitleColor_;
    std::optional<ui::Color> pressedTitleColor_;
    std::optional<ui::Color> pressedHighlightedTitleColor_;
};
