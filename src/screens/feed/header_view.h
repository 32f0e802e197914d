#pragma once
/// A round avatar that reports taps: an aspect-filled picture clipped to a circle of radius 15.

#include "platform/ui/view.h"

#include <functional>

namespace ui {
class ImageView;
}

class HeaderView final : public ui::View {
public:
    static constexpr double CornerRadius = 15;

    explicit HeaderView(const ui::Rect& frame = {});

    ui::ImageView* iconView() const { return icon_; }
    /// Called with this view on a tap; one action at a time.
    void setAction(std::function<void(HeaderView&)> action) { action_ = std::move(action); }

    void layoutSubviews() override;

private:
    ui::ImageView* icon_ = nullptr;
    std::function<void(HeaderView&)> action_;
};
