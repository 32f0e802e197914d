#include "screens/common/guide_bubble_view.h"

#include "screens/common/jx_alert_tips_view.h"
#include "screens/common/view_additions.h"

#include "platform/runtime/notification_center.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/screen.h"

namespace {

constexpr double SidePadding = 9;
constexpr double ArrowWidth = 11;
constexpr double ArrowHeight = 6;
constexpr double VerticalRoom = 24;
constexpr double CornerRadius = 10;

bool popupTipIsUp()
{
    auto* screen = ui::Screen::main();
    if (screen == nullptr) {
        return false;
    }
    for (auto* window : screen->windows()) {
        if (window->tag() == JXAlertTipsView::WindowTag && !window->isHidden()) {
            return true;
        }
    }
    return false;
}

} // namespace

GuideBubbleWindow::GuideBubbleWindow(const ui::Rect& frame) : ui::Window(frame)
{
    setAutoresizingMask(ui::FlexibleSize);
    setBackgroundColor(ui::Color::clear());
    setLevel(ui::WindowLevel::Normal + 1);
}

ui::View* GuideBubbleWindow::hitTest(ui::Point point)
{
    (void)point;
    if (popupTipIsUp()) {
        return this; // the press is swallowed and the bubble stays
    }
    setHidden(true);
    removeAllSubviews(this);
    platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(GuideBubbleViewDismissNotification));
    return nullptr;
}

GuideBubbleView::GuideBubbleView(const QString& text, ui::Point arrowPoint)
{
    setBackgroundColor(ui::Color::clear());
    auto bubble = std::make_unique<ui::View>();
    bubble->setBackgroundColor(colorWithHexString(QStringLiteral("#cc726bff")).value_or(ui::Color{}));
    bubble->setCornerRadius(CornerRadius);
    bubble->setClipsToBounds(true);
    ui::View* bubbleView = addSubview(std::move(bubble));

    auto label = std::make_unique<ui::Label>();
    label->setBackgroundColor(ui::Color::clear());
    label->setAlignment(ui::TextAlignment::Center);
    label->setTextColor(ui::Color::white());
    label->setFont(ui::Font::system(12));
    label->setText(text);
    const LabelSize measured = sizeWidth(text, MaxTextWidth, label->font());
    label->setNumberOfLines(measured.lines);
    textLabel_ = addSubview(std::move(label));

    const double w = measured.width + 2 * SidePadding;
    const double h = measured.height + VerticalRoom;
    setFrame(ui::Rect(arrowPoint.x - w / 2, arrowPoint.y - h, w, h));
    bubbleView->setFrame(ui::Rect(0, 0, w, h - ArrowHeight));
    textLabel_->setFrame(ui::Rect(SidePadding, 0, w - 2 * SidePadding, h - ArrowHeight));
    auto arrow =
        std::make_unique<ui::ImageView>(ui::Rect((w - ArrowWidth) / 2, bottom(textLabel_), ArrowWidth, ArrowHeight));
    arrow->setImage(ui::Image::named(QStringLiteral("popup")));
    addSubview(std::move(arrow));
}

GuideBubbleView::~GuideBubbleView()
{
    if (window_ && superview() == window_.get()) {
        (void)removeFromSuperview();
    }
}

void GuideBubbleView::show()
{
    if (!window_) {
        auto* screen = ui::Screen::main();
        window_ = std::make_unique<GuideBubbleWindow>(screen ? screen->bounds() : ui::Rect());
    }
    window_->setHidden(false);
    if (superview() != window_.get()) {
        window_->addSubview(*this);
    }
}

bool GuideBubbleView::isShowing() const
{
    return window_ && !window_->isHidden() && superview() == window_.get();
}
