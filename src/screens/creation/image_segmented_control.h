#pragma once
/// The two-button switch above the photo tabs: the phone album and the cloud photos.

#include "platform/ui/view.h"

#include <functional>
#include <vector>

namespace ui {
class Button;
}

class ImageSegmentedControl final : public ui::View {
public:
    explicit ImageSegmentedControl(const ui::Rect& frame);

    /// Called after a touch selected the other button.
    void setActionCallBack(std::function<void()> callBack) { actionCallBack_ = std::move(callBack); }
    const std::vector<ui::Button*>& buttons() const { return buttons_; }
    ui::Button* selectedButton() const { return selected_; }
    int selectedIndex() const;
    /// Selects a button without calling the action (the owner undoing a refused switch).
    void select(int index);

    void layoutSubviews() override;

private:
    void touched(ui::Button* button);

    std::vector<ui::Button*> buttons_;
    ui::Button* selected_ = nullptr;
    std::function<void()> actionCallBack_;
};
