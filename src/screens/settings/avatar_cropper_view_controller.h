#pragma once
/// The crop screen of a new avatar: the photo under a fixed square frame, moved by dragging and zoomed by
/// pinching, and the square cut from the photo's upright pixels.

#include "platform/runtime/connection.h"
#include "platform/ui/image.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/weak.h"

#include <QImage>
#include <QString>

#include <memory>

namespace ui {
class ImageView;
class GestureRecognizer;
} // namespace ui

class AvatarCropperViewController;

class AvatarCropperDelegate : public virtual ui::Referable {
public:
    virtual ~AvatarCropperDelegate() = default;
    virtual void imageCropperDidFinished(AvatarCropperViewController& cropper, const QImage& image) = 0;
    virtual void imageCropperDidCancel(AvatarCropperViewController& cropper) = 0;
};

class AvatarCropperViewController final : public ui::ViewController {
public:
    static constexpr double ButtonWidth = 100;
    static constexpr double ButtonHeight = 50;
    static constexpr double SettleSeconds = 0.3;

    /// `shown` is the picked photo as the picker shows it; `originalPath` its file, read upright for the cut.
    AvatarCropperViewController(const ui::Image& shown, QString originalPath, const ui::Rect& cropFrame,
                                int limitScaleRatio);
    ~AvatarCropperViewController() override;

    void setDelegate(AvatarCropperDelegate* delegate) { delegate_ = delegate; }
    int tag = 0;

    // The frames, in the screen's points.
    ui::Rect cropFrame() const { return cropFrame_; }
    ui::Rect oldFrame() const { return oldFrame_; }
    ui::Rect largeFrame() const { return largeFrame_; }
    ui::Rect latestFrame() const { return latestFrame_; }
    ui::ImageView* showImgView() const { return showImgView_; }
    /// The upright photo, once it has been read.
    const QImage& originalImage() const { return original_; }

    /// The starting frame: as wide as the crop frame, centred on it vertically.
    static ui::Rect fittedFrame(const ui::Rect& crop, ui::Size image);
    /// No smaller than `oldFrame`, no larger than `largeFrame`, about the same centre.
    static ui::Rect handleScaleOverflow(const ui::Rect& frame, const ui::Rect& oldFrame, const ui::Rect& largeFrame);
    /// Moved to cover the crop frame; a photo no higher than the frame stays centred on it when `wide`.
    static ui::Rect handleBorderOverflow(const ui::Rect& frame, const ui::Rect& crop, bool wide);
    /// The crop frame in the photo's pixels for its frame `latest`, squared when the photo falls short, and kept
    /// inside the pixels.
    static QRect subImageRect(const ui::Rect& latest, const ui::Rect& crop, QSize pixels);

    /// "选择": the cut goes to the delegate, once the upright photo is there.
    void confirm();
    void cancel();
    /// Ends a pinch or a drag at this frame, as the gestures do.
    void settleAt(const ui::Rect& frame);

protected:
    void viewDidLoad() override;
    bool prefersStatusBarHidden() const override { return true; }

private:
    void handlePinch(ui::GestureRecognizer& gesture);
    void handlePan(ui::GestureRecognizer& gesture);
    void cut();

    ui::Image shown_;
    QString originalPath_;
    QImage original_;
    bool originalReady_ = false;
    bool cutWhenReady_ = false;
    ui::Rect cropFrame_;
    int limitRatio_;
    ui::Rect oldFrame_;
    ui::Rect largeFrame_;
    ui::Rect latestFrame_;
    ui::ImageView* showImgView_ = nullptr;
    ui::Weak<AvatarCropperDelegate> delegate_;
    std::shared_ptr<char> alive_ = std::make_shared<char>(0);
};
