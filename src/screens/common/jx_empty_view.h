#pragma once
/// The empty state of a list or page: a picture, a line of text and an optional button, stacked in the middle.

#include "platform/ui/view.h"

#include <QString>

#include <memory>

namespace ui {
class Button;
class ImageView;
class Label;
} // namespace ui

class JXEmptyView final : public ui::View {
public:
    static constexpr double IconTextGap = 8;
    static constexpr double TextButtonGap = 23;

    /// Text only, centred.
    JXEmptyView(const ui::Rect& frame, const QString& text);
    /// Picture over text.
    JXEmptyView(const ui::Rect& frame, const QString& imageName, const QString& text);
    /// Picture, text and the caller's button (title and action set by the caller).
    JXEmptyView(const ui::Rect& frame, const QString& imageName, const QString& text,
                std::unique_ptr<ui::Button> button);

    /// Builds the parts that are given; an empty name or text leaves that part out.
    void setupWithIcon(const QString& imageName, const QString& text, std::unique_ptr<ui::Button> button);

    ui::ImageView* iconView() const { return iconView_; }
    ui::Label* textLabel() const { return textLabel_; }
    ui::Button* button() const { return button_; }

private:
    ui::ImageView* iconView_ = nullptr;
    ui::Label* textLabel_ = nullptr;
    ui::Button* button_ = nullptr;
};
