#pragma once
/// An error state, a picture over two lines of text, that can be put into any view and found there again.

#include "platform/ui/view.h"

#include <QString>

namespace ui {
class ImageView;
class Label;
} // namespace ui

class JXErrorView final : public ui::View {
public:
    static constexpr int Tag = 12348765;

    JXErrorView(const ui::Rect& frame, const QString& imageName, const QString& text);

    void setIcon(const QString& imageName, const QString& text);
    /// Takes the super view's size (keeping its x) and lays out again; nothing without a super view.
    void updateFrameWithSuperView();
    void updateFrameWithFrame(const ui::Rect& frame);

    /// Replaces the view's error view by a new one over its bounds.
    static JXErrorView* showForView(ui::View* view, const QString& imageName, const QString& text);
    /// Removes the first error view found in the view or below it.
    static void dismissForView(ui::View* view);

    ui::ImageView* imageView() const { return imageView_; }
    ui::Label* label() const { return label_; }

private:
    void layout();

    ui::ImageView* imageView_ = nullptr;
    ui::Label* label_ = nullptr;
};
