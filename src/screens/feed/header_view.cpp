#include "screens/feed/header_view.h"

#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/image_view.h"

HeaderView::HeaderView(const ui::Rect& frame) : ui::View(frame)
{
    // The view cuts its picture to the circle: corners clip subviews, not a view's own drawing.
    setCornerRadius(CornerRadius);
    setClipsToBounds(true);
    auto icon = std::make_unique<ui::ImageView>(bounds());
    icon->setContentMode(ui::ContentMode::ScaleAspectFill);
    icon->setClipsToBounds(true);
    icon->setCornerRadius(CornerRadius);
    icon_ = addSubview(std::move(icon));
    addGestureRecognizer(std::make_unique<ui::TapGestureRecognizer>([this](ui::GestureRecognizer&) {
        if (action_) {
            action_(*this);
        }
    }));
}

void HeaderView::layoutSubviews()
{
    icon_->setFrame(bounds());
}
