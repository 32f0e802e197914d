#include "screens/settings/avatar_cropper_view_controller.h"

#include "platform/runtime/dispatch.h"
#include "platform/ui/animation.h"
#include "platform/ui/button.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/image_view.h"
#include "platform/ui/navigation_controller.h"

#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

/// The dimming outside the crop frame: four strips around it.
class CropOverlay final : public ui::View {
public:
    CropOverlay(const ui::Rect& frame, const ui::Rect& crop) : ui::View(frame), crop_(crop)
    {
        setUserInteractionEnabled(false);
        setAutoresizingMask(ui::FlexibleSize);
    }

protected:
    bool hasCustomDrawing() const override { return true; }
    void draw(QPainter& painter, const ui::Rect& rect) override
    {
        (void)rect;
        const ui::Rect all = bounds();
        QPainterPath strips;
        strips.addRect(QRectF(0, 0, crop_.minX(), all.height()));
        strips.addRect(QRectF(crop_.maxX(), 0, all.width() - crop_.maxX(), all.height()));
        strips.addRect(QRectF(crop_.minX(), 0, crop_.width(), crop_.minY()));
        strips.addRect(QRectF(crop_.minX(), crop_.maxY(), crop_.width(), all.height() - crop_.maxY()));
        painter.fillPath(strips, QColor(0, 0, 0, 128));
    }

private:
    ui::Rect crop_;
};

std::unique_ptr<ui::Button> cropButton(const ui::Rect& frame, const QString& title)
{
    auto button = std::make_unique<ui::Button>(frame);
    button->setBackgroundColor(ui::Color::clear());
    button->setTitle(title, ui::StateNormal);
    button->setTitleColor(ui::Color::white(), ui::StateNormal);
    button->setFont(ui::Font::boldSystem(18));
    button->setTitleEdgeInsets({5, 5, 5, 5});
    return button;
}

} // namespace

AvatarCropperViewController::AvatarCropperViewController(const ui::Image& shown, QString originalPath,
                                                         const ui::Rect& cropFrame, int limitScaleRatio)
    : shown_(shown), originalPath_(std::move(originalPath)), cropFrame_(cropFrame), limitRatio_(limitScaleRatio)
{}

AvatarCropperViewController::~AvatarCropperViewController() = default;

ui::Rect AvatarCropperViewController::fittedFrame(const ui::Rect& crop, ui::Size image)
{
    if (image.width <= 0) {
        return crop;
    }
    const double height = image.height * crop.width() / image.width;
    return {crop.x(), crop.y() + (crop.height() - height) * 0.5, crop.width(), height};
}

ui::Rect AvatarCropperViewController::handleScaleOverflow(const ui::Rect& frame, const ui::Rect& oldFrame,
                                                          const ui::Rect& largeFrame)
{
    ui::Size size = frame.width() < oldFrame.width() ? oldFrame.size : frame.size;
    if (size.width > largeFrame.width()) {
        size = largeFrame.size;
    }
    const ui::Point centre = frame.center();
    return {centre.x - size.width / 2, centre.y - size.height / 2, size.width, size.height};
}

ui::Rect AvatarCropperViewController::handleBorderOverflow(const ui::Rect& frame, const ui::Rect& crop, bool wide)
{
    ui::Rect result = frame;
    if (result.minX() > crop.minX()) {
        result.origin.x = crop.minX();
    }
    if (result.maxX() < crop.maxX()) {
        result.origin.x = crop.maxX() - result.width();
    }
    if (result.minY() > crop.minY()) {
        result.origin.y = crop.minY();
    }
    if (result.maxY() < crop.maxY()) {
        result.origin.y = crop.maxY() - result.height();
    }
    if (wide && result.height() <= crop.height()) {
        result.origin.y = crop.minY() + (crop.height() - result.height()) / 2;
    }
    return result;
}

QRect AvatarCropperViewController::subImageRect(const ui::Rect& latest, const ui::Rect& crop, QSize pixels)
{
    if (latest.width() <= 0 || pixels.isEmpty()) {
        return {};
    }
    const double r = latest.width() / pixels.width();
    double x = (crop.x() - latest.x()) / r;
    double y = (crop.y() - latest.y()) / r;
    double w = crop.width() / r;
    double h = crop.height() / r;
    if (latest.width() < crop.width()) {
        const double centreY = y + h / 2;
        w = h = pixels.width();
        x = 0;
        y = centreY - h / 2;
    }
    if (latest.height() < crop.height()) {
        const double centreX = x + w / 2;
        w = h = pixels.height();
        y = 0;
        x = centreX - w / 2;
    }
    // Within the pixels: the square keeps its size where it fits and moves inside.
    w = std::min(w, double(pixels.width()));
    h = std::min(h, double(pixels.height()));
    x = std::clamp(x, 0.0, pixels.width() - w);
    y = std::clamp(y, 0.0, pixels.height() - h);
    return QRect(int(std::lround(x)), int(std::lround(y)), int(std::lround(w)), int(std::lround(h)))
        .intersected(QRect(QPoint(0, 0), pixels));
}

void AvatarCropperViewController::viewDidLoad()
{
    auto* root = view();
    root->setBackgroundColor(ui::Color::black());
    root->setClipsToBounds(true);

    oldFrame_ = fittedFrame(cropFrame_, shown_.size());
    latestFrame_ = oldFrame_;
    largeFrame_ = {0, 0, limitRatio_ * oldFrame_.width(), limitRatio_ * oldFrame_.height()};

    auto image = std::make_unique<ui::ImageView>(oldFrame_);
    image->setImage(shown_);
    image->setUserInteractionEnabled(true);
    showImgView_ = root->addSubview(std::move(image));
    root->addGestureRecognizer(
        std::make_unique<ui::PinchGestureRecognizer>([this](ui::GestureRecognizer& gesture) { handlePinch(gesture); }));
    root->addGestureRecognizer(
        std::make_unique<ui::PanGestureRecognizer>([this](ui::GestureRecognizer& gesture) { handlePan(gesture); }));

    root->add<CropOverlay>(root->bounds(), cropFrame_);
    auto* outline = root->add<ui::View>(cropFrame_);
    outline->setBackgroundColor(ui::Color::clear());
    outline->setBorder(1, ui::Color::white());
    outline->setUserInteractionEnabled(false);

    const ui::Rect bounds = root->bounds();
    auto* cancelButton = root->addSubview(
        cropButton({0, bounds.height() - ButtonHeight, ButtonWidth, ButtonHeight}, QStringLiteral("取消")));
    cancelButton->addAction(
        ui::ControlEvent::TouchUpInside, [this](ui::Control&) { cancel(); }, this);
    auto* chooseButton = root->addSubview(
        cropButton({bounds.width() - ButtonWidth, bounds.height() - ButtonHeight, ButtonWidth, ButtonHeight},
                   QStringLiteral("选择")));
    chooseButton->addAction(
        ui::ControlEvent::TouchUpInside, [this](ui::Control&) { confirm(); }, this);

    if (auto* navigation = navigationController()) {
        navigation->setNavigationBarHidden(true);
    }

    // The reader turns the photo upright by its orientation tag, off the main thread.
    std::weak_ptr<char> alive = alive_;
    const QString path = originalPath_;
    const QImage fallback = shown_.pixels();
    platform::globalQueue(platform::QueuePriority::Background).async([this, alive, path, fallback] {
        QImageReader reader(path);
        reader.setAutoTransform(true);
        QImage upright = reader.read();
        if (upright.isNull()) {
            upright = fallback;
        }
        platform::mainQueue().async([this, alive, upright] {
            if (alive.expired()) {
                return;
            }
            original_ = upright;
            originalReady_ = true;
            if (cutWhenReady_) {
                cut();
            }
        });
    });
}

void AvatarCropperViewController::handlePinch(ui::GestureRecognizer& gesture)
{
    auto& pinch = static_cast<ui::PinchGestureRecognizer&>(gesture);
    if (pinch.state() == ui::GestureState::Began || pinch.state() == ui::GestureState::Changed) {
        showImgView_->setTransform(showImgView_->transform().scaled(pinch.scale(), pinch.scale()));
        pinch.setScale(1);
    } else if (pinch.state() == ui::GestureState::Ended) {
        settleAt(handleScaleOverflow(showImgView_->frame(), oldFrame_, largeFrame_));
    }
}

void AvatarCropperViewController::handlePan(ui::GestureRecognizer& gesture)
{
    auto& pan = static_cast<ui::PanGestureRecognizer&>(gesture);
    if (pan.state() == ui::GestureState::Began || pan.state() == ui::GestureState::Changed) {
        // The further from the crop centre, the less the photo follows the finger.
        const double cx = cropFrame_.midX();
        const double cy = cropFrame_.midY();
        const double k = showImgView_->frame().width() / cropFrame_.width();
        const ui::Point centre = showImgView_->center();
        const double fx = 1 - std::abs(cx - centre.x) / (cx * k);
        const double fy = 1 - std::abs(cy - centre.y) / (cy * k);
        const ui::Point moved = pan.translation(showImgView_->superview());
        showImgView_->setCenter({centre.x + fx * moved.x, centre.y + fy * moved.y});
        pan.setTranslation({0, 0}, showImgView_->superview());
    } else if (pan.state() == ui::GestureState::Ended) {
        settleAt(showImgView_->frame());
    }
}

void AvatarCropperViewController::settleAt(const ui::Rect& frame)
{
    const ui::Rect current = showImgView_->frame();
    const bool wide = current.width() > current.height();
    latestFrame_ = handleBorderOverflow(frame, cropFrame_, wide);
    const ui::Rect target = latestFrame_;
    ui::animate(SettleSeconds, [this, target] {
        showImgView_->setTransform(ui::Transform::identity());
        showImgView_->setFrame(target);
    });
}

void AvatarCropperViewController::confirm()
{
    if (!delegate_) {
        return;
    }
    // The cut needs the upright pixels; a tap before they are read waits for them.
    if (!originalReady_) {
        cutWhenReady_ = true;
        return;
    }
    cut();
}

void AvatarCropperViewController::cut()
{
    cutWhenReady_ = false;
    auto* delegate = delegate_.get();
    if (!delegate) {
        return;
    }
    const QRect rect = subImageRect(latestFrame_, cropFrame_, original_.size());
    delegate->imageCropperDidFinished(*this, original_.copy(rect));
}

void AvatarCropperViewController::cancel()
{
    if (auto* navigation = navigationController()) {
        navigation->setNavigationBarHidden(false);
    }
    if (auto* delegate = delegate_.get()) {
        delegate->imageCropperDidCancel(*this);
    }
}
