#pragma once
/// A small spinner over the text "加载中..." that list screens show while they load.

#include "platform/ui/view.h"

namespace ui {
class Label;
}
class RotationView;

class LoadingView final : public ui::View {
public:
    /// 65 × 89 points, spinning.
    LoadingView();
    ~LoadingView() override;

    void stopAnimating();
    /// Hiding stops the spinner, showing starts it again.
    void setHidden(bool hidden);

    RotationView* rotationView() const { return rotationView_; }
    ui::Label* tipLabel() const { return tipLabel_; }

private:
    RotationView* rotationView_ = nullptr;
    ui::Label* tipLabel_ = nullptr;
};
