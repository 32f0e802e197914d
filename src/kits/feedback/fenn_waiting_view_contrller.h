#pragma once
/// The small waiting toast of the feedback screens: a turning wheel and one line of text over a mask that takes
/// the touches beneath, removing itself after 30 seconds unless its host takes it away first.

#include "kits/feedback/fenn_base_view_controller.h"
#include "platform/runtime/timer.h"
#include "platform/ui/image.h"
#include "platform/ui/weak.h"

namespace ui {
class ImageView;
class View;
} // namespace ui

namespace feedback {

class WaitingViewDelegate : public virtual ui::Referable {
public:
    virtual ~WaitingViewDelegate() = default;
    virtual void loadTimeOutTip() = 0;
};

class FennWaitingViewContrller final : public FennBaseViewController {
public:
    static constexpr std::chrono::seconds TimeOut{30};
    static constexpr double BoxWidth = 125;
    static constexpr double BoxHeight = 85;
    static constexpr double BoxTop = 148;

    /// Held weakly: a host that is gone hears nothing.
    void setDelegate(WaitingViewDelegate* delegate) { delegate_ = delegate; }
    /// Shows the toast (a toast already shown keeps its text) and restarts the 30 seconds.
    void loadViewWithTip(const QString& text);
    /// Takes the toast away without telling the delegate.
    void stopWating();
    bool isWaiting() const { return maskView_ != nullptr; }
    /// The box while it is shown, else null.
    ui::View* waitingView() const { return waitingView_; }
    ui::ImageView* loadingView() const { return loadingView_; }

    static ui::Size getApplicationSize();
    /// The named image stretched only at the one-point column and row after the caps.
    static ui::Image getResizableImage(const QString& name, double leftCap, double topCap);

protected:
    void loadView() override;

private:
    void timeOut();
    void stopTimer();
    void removeToastTip();
    void activeLoadingViewAnimation();

    ui::Weak<WaitingViewDelegate> delegate_;
    platform::Timer timer_;
    ui::View* maskView_ = nullptr;
    ui::View* waitingView_ = nullptr;
    ui::ImageView* loadingView_ = nullptr;
};

} // namespace feedback
