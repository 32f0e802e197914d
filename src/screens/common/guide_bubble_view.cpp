#include "screens/common/guide_bubble_view.h"

#include "platform/runtime/dispatch.h"
#include "platform/ui/label.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr double ArrowHeight = 8;
constexpr double ArrowHalfWidth = 8;
constexpr double Padding = 12;
constexpr double BubbleHeight = 40;
constexpr double Margin = 10;
const char* const BubbleColor = "#ac83ed";

} // namespace

GuideBubbleView::GuideBubbleView(const QString& text, ui::Point arrowTip, ui::Size hostSize)
    : ui::View(ui::Rect(ui::Point{0, 0}, hostSize)), arrow_(arrowTip)
{
    const double hostWidth = hostSize.width;
    auto label = std::make_unique<ui::Label>();
    label->setText(text);
    label->setFont(ui::Font::system(14));
    label->setTextColor(ui::Color::white());
    label->setAlignment(ui::TextAlignment::Center);
    const double textWidth = std::min(label->sizeThatFits({hostWidth - 2 * (Margin + Padding), BubbleHeight}).width,
                                      hostWidth - 2 * (Margin + Padding));
    const double width = textWidth + 2 * Padding;
    const double x = std::clamp(arrowTip.x - width / 2, Margin, hostWidth - Margin - width);
    bubble_ = ui::Rect(x, arrowTip.y - ArrowHeight - BubbleHeight, width, BubbleHeight);
    label->setFrame(ui::Rect(bubble_.origin.x + Padding, bubble_.origin.y, textWidth, BubbleHeight));
    label->setUserInteractionEnabled(false);
    label_ = addSubview(std::move(label));
    setBackgroundColor(ui::Color::clear());
}

void GuideBubbleView::dismiss()
{
    if (dismissed_) {
        return;
    }
    dismissed_ = true;
    setHidden(true);
    setUserInteractionEnabled(false);
    // A press may be on its way through the scene: the view leaves the tree on a later turn.
    ui::Weak<GuideBubbleView> self(this);
    platform::mainQueue().async([self] {
        if (auto* bubble = self.get(); bubble && bubble->superview()) {
            auto detached = bubble->removeFromSuperview();
            platform::mainQueue().async([kept = std::shared_ptr<ui::View>(detached.release())] {});
        }
    });
}

ui::View* GuideBubbleView::hitTest(ui::Point point)
{
    // Called on a press only: the press closes the bubble and goes on to the view below.
    (void)point;
    if (!dismissed_ && !isHidden()) {
        dismiss();
    }
    return nullptr;
}

void GuideBubbleView::draw(QPainter& painter, const ui::Rect& rect)
{
    (void)rect;
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(bubble_.origin.x, bubble_.origin.y, bubble_.size.width, bubble_.size.height), 8, 8);
    QPainterPath arrow;
    const double base = bubble_.origin.y + bubble_.size.height;
    arrow.moveTo(arrow_.x - ArrowHalfWidth, base - 1);
    arrow.lineTo(arrow_.x, arrow_.y);
    arrow.lineTo(arrow_.x + ArrowHalfWidth, base - 1);
    arrow.closeSubpath();
    painter.fillPath(path.united(arrow), QColor(QString::fromLatin1(BubbleColor)));
}
