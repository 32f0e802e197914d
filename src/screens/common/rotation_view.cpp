#include "screens/common/rotation_view.h"

#include "platform/ui/animation.h"
#include "platform/ui/image_view.h"

#include <cfloat>
#include <numbers>

RotationView::RotationView(const ui::Rect& frame) : ui::View(frame)
{
    setBackgroundColor(ui::Color::clear());
    setClipsToBounds(true);
    auto image = std::make_unique<ui::ImageView>(bounds());
    image->setAutoresizingMask(ui::FlexibleSize);
    imageView_ = addSubview(std::move(image));
}

void RotationView::startAnimating()
{
    if (animating_) {
        return;
    }
    animating_ = true;
    addSpin();
}

void RotationView::stopAnimating()
{
    animating_ = false;
    imageView_->removeAllAnimations();
}

void RotationView::setHidden(bool hidden)
{
    ui::View::setHidden(hidden);
    if (hidden) {
        stopAnimating();
    } else {
        startAnimating();
    }
}

void RotationView::addSpin()
{
    if (!imageView_->animationKeys().isEmpty()) {
        return;
    }
    ui::BasicAnimation spin(QStringLiteral("transform.rotation.z"));
    spin.to = 2 * std::numbers::pi;
    spin.duration = SecondsPerTurn;
    spin.repeatCount = FLT_MAX;
    ui::Weak<RotationView> self(this);
    spin.onStart = [self] {
        if (auto* view = self.get()) {
            view->animationDidStart();
        }
    };
    spin.onStop = [self](bool finished) {
        if (auto* view = self.get()) {
            view->animationDidStop(finished);
        }
    };
    imageView_->addAnimation(spin, QString::fromLatin1(SpinKey));
}

void RotationView::animationDidStop(bool finished)
{
    (void)finished;
    if (animating_) {
        addSpin();
    }
}
