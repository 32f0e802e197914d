#pragma once
/// A picture with a close button over the dimmed screen, in a window of its own above the app.

#include "platform/ui/image.h"
#include "platform/ui/view.h"
#include "platform/ui/weak.h"

#include <QString>

#include <memory>

namespace ui {
class Button;
class ImageView;
class Label;
class Window;
} // namespace ui

class JXAlertTipsView;

/// Both optional.
class JXAlertTipsViewDelegate : public virtual ui::Referable {
public:
    virtual void alertTipsViewSubmitButtonClick(JXAlertTipsView& tips, ui::View* sender) { (void)tips, (void)sender; }
    virtual void alertTipsViewCancelButtonClick(JXAlertTipsView& tips, ui::View* sender) { (void)tips, (void)sender; }
};

class JXAlertTipsView final : public ui::View {
public:
    /// The tag by which a guide bubble sees that a popup is up.
    static constexpr int WindowTag = 1001;
    static constexpr double AnimationSeconds = 0.3;

    JXAlertTipsView(const ui::Image& backgroundImage, const QString& title, int style,
                    JXAlertTipsViewDelegate* delegate);
    ~JXAlertTipsView() override;

    /// Brings up the popup in its window; the window keeps it until it has faded out.
    static JXAlertTipsView* show(std::unique_ptr<JXAlertTipsView> tips);
    void show();
    /// Fades out, then the window and the popup go.
    void dismiss();
    void submitClick(ui::View* sender);
    void cancelClick(ui::View* sender);

    int style() const { return style_; }
    ui::Window* alertWindow();
    ui::View* hudView();
    ui::Label* stringLabel();
    ui::ImageView* imageView();
    ui::Button* cancelButton();

protected:
    bool hasCustomDrawing() const override { return true; }
    void draw(QPainter& painter, const ui::Rect& rect) override;

private:
    ui::Weak<JXAlertTipsViewDelegate> delegate_;
    int style_ = 0;
    std::shared_ptr<ui::Window> unshownWindow_; // made before the show, which hands it to the list of popups
    std::weak_ptr<ui::Window> alertWindow_;     // the window owns this popup: no strong link back
    ui::View* hudView_ = nullptr;
    ui::Label* stringLabel_ = nullptr;
    ui::ImageView* imageView_ = nullptr;
    ui::Button* cancelButton_ = nullptr;
    bool dismissing_ = false;
};
