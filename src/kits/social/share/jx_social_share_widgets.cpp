#include "kits/social/share/jx_social_share_widgets.h"

#include "kits/social/login/jx_social_config.h"
#include "kits/social/login/jx_social_utility.h"

#include "platform/device/device_profile.h"
#include "platform/ui/animation.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/screen.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace social {

namespace {

constexpr double kBubbleMargin = 6;
constexpr double kTipPadding = 8;
constexpr double kTipFontSize = 13;

QPainterPath bubblePath(const ui::Rect& body, double radius, double arrowX, bool arrowUp)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(body.origin.x, body.origin.y, body.size.width, body.size.height), radius, radius);
    QPainterPath arrow;
    const double half = JXSocialPopoverView::kArrowHeight;
    if (arrowUp) {
        const double top = body.origin.y;
        arrow.moveTo(arrowX - half, top + 1);
        arrow.lineTo(arrowX, top - JXSocialPopoverView::kArrowHeight);
        arrow.lineTo(arrowX + half, top + 1);
    } else {
        const double bottom = body.origin.y + body.size.height;
        arrow.moveTo(arrowX - half, bottom - 1);
        arrow.lineTo(arrowX, bottom + JXSocialPopoverView::kArrowHeight);
        arrow.lineTo(arrowX + half, bottom - 1);
    }
    arrow.closeSubpath();
    return path.united(arrow);
}

} // namespace

int shareMenuStyle()
{
    const QVariant style = JXSocialConfig::currentConfig().theme.value(QString::fromLatin1(kThemeMenuStyle));
    return style.isValid() ? style.toInt() : 0;
}

QString iconSuffix(int style)
{
    return style == 2 ? QStringLiteral("_night") : QString();
}

ui::Image bundleImage(const QString& path)
{
    const QImage image = JXSocialUtility::getSourceImage(path, JXSocialConfig::currentConfig().imageBundleName);
    return image.isNull() ? ui::Image() : ui::Image(image, image.devicePixelRatio());
}

QString platformDisplayName(const QString& key)
{
    return JXSocialConfig::currentConfig().supportPlatformNames.value(key).toString();
}

bool isLandscape()
{
    const auto orientation = ui::Screen::main() ? ui::Screen::main()->orientation() : ui::Orientation::Portrait;
    return orientation == ui::Orientation::LandscapeLeft || orientation == ui::Orientation::LandscapeRight;
}

bool isPadIdiom()
{
    return platform::DeviceProfile::current().idiom() == platform::DeviceIdiom::Pad;
}

ui::Color grey(int level, double alpha)
{
    return ui::Color::rgb(level, level, level, alpha);
}

ui::Color themeColor(const char* key, const ui::Color& fallback)
{
    const QVariant value = JXSocialConfig::currentConfig().theme.value(QString::fromLatin1(key));
    if (value.typeId() != QMetaType::QColor) {
        return fallback;
    }
    const QColor color = value.value<QColor>();
    return {color.redF(), color.greenF(), color.blueF(), color.alphaF()};
}

bool themeFlag(const char* key)
{
    return JXSocialConfig::currentConfig().theme.value(QString::fromLatin1(key)).toBool();
}

JXSocialPlatformButton::JXSocialPlatformButton(const ui::Image& icon, const QString& title, const ui::Font& font,
                                               const ui::Color& color)
{
    setBackgroundColor(ui::Color::clear());
    auto image = std::make_unique<ui::ImageView>();
    image->setImage(icon);
    image->setUserInteractionEnabled(false);
    image->setBounds({{0, 0}, icon.size()});
    icon_ = addSubview(std::move(image));
    auto label = std::make_unique<ui::Label>();
    label->setText(title);
    label->setFont(font);
    label->setTextColor(color);
    label->setAlignment(ui::TextAlignment::Center);
    label->setBackgroundColor(ui::Color::clear());
    label->setUserInteractionEnabled(false);
    title_ = addSubview(std::move(label));
}

QString JXSocialPlatformButton::text() const
{
    return static_cast<ui::Label*>(title_)->text();
}

void JXSocialPlatformButton::setOffsets(ui::Point icon, ui::Point title)
{
    iconOffset_ = icon;
    titleOffset_ = title;
    setNeedsLayout();
    layoutIfNeeded();
}

void JXSocialPlatformButton::layoutSubviews()
{
    const ui::Size size = bounds().size;
    const ui::Point middle{size.width / 2, size.height / 2};
    icon_->setCenter({middle.x + iconOffset_.x, middle.y + iconOffset_.y});
    auto* label = static_cast<ui::Label*>(title_);
    const double lineHeight = label->sizeThatFits({size.width, size.height}).height;
    title_->setBounds({0, 0, size.width, lineHeight});
    title_->setCenter({middle.x + titleOffset_.x, middle.y + titleOffset_.y});
}

ui::Rect JXSocialPlatformButton::iconFrame() const
{
    return icon_->frame();
}

ui::Rect JXSocialPlatformButton::titleFrame() const
{
    return title_->frame();
}

void JXSocialPlatformButton::stateDidChange()
{
    // A pressed button dims its icon, as the phone's buttons do.
    icon_->setAlpha(isHighlighted() ? 0.5 : 1.0);
}

JXSocialSkinSwitch::JXSocialSkinSwitch(const ui::Image& track, const ui::Image& knob, const ui::Image& frame,
                                       double knobOffset)
    : track_(track), knob_(knob), frame_(frame), knobOffset_(knobOffset)
{
    setBackgroundColor(ui::Color::clear());
}

void JXSocialSkinSwitch::setOn(bool on)
{
    on_ = on;
    setNeedsDisplay();
}

void JXSocialSkinSwitch::touchesEnded(const ui::Touch& touch)
{
    const bool inside = bounds().insetBy(-TouchSlop, -TouchSlop).contains(touch.location(this));
    if (isEnabled() && inside) {
        setOn(!on_);
    }
    Control::touchesEnded(touch);
    if (isEnabled() && inside) {
        sendActions(ui::ControlEvent::ValueChanged);
    }
}

void JXSocialSkinSwitch::draw(QPainter& painter, const ui::Rect&)
{
    const ui::Rect box = bounds();
    painter.save();
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, box.size.width, box.size.height), cornerRadius(), cornerRadius());
    painter.setClipPath(clip);
    if (!track_.isNull()) {
        // The track is wider than the switch: it slides so that the on half or the off half shows.
        const double shift = on_ ? 0 : -knobOffset_;
        track_.draw(painter, {{shift, 0}, {box.size.width + knobOffset_, box.size.height}});
    } else {
        painter.fillRect(QRectF(0, 0, box.size.width, box.size.height),
                         on_ ? QColor(80, 160, 90) : QColor(200, 200, 200));
    }
    painter.restore();
    const double knobSize = box.size.height;
    const double knobX = on_ ? box.size.width - knobSize : 0;
    if (!knob_.isNull()) {
        knob_.draw(painter, {{knobX, 0}, {knobSize, knobSize}});
    }
    if (!frame_.isNull()) {
        frame_.draw(painter, {{0, 0}, box.size});
    }
    if (!isEnabled()) {
        painter.fillRect(QRectF(0, 0, box.size.width, box.size.height), QColor(255, 255, 255, 90));
    }
}

JXSocialPopoverView::JXSocialPopoverView(std::unique_ptr<ui::View> content)
{
    setBackgroundColor(ui::Color::clear());
    content_ = addSubview(std::move(content));
    const ui::Size size = content_->bounds().size;
    setBounds({{0, 0}, {size.width, size.height + kArrowHeight}});
}

void JXSocialPopoverView::presentPointingAt(ui::View& target, ui::View& container, bool animated)
{
    const ui::Size body = content_->bounds().size;
    const ui::Rect aim = target.convertRect(target.bounds(), &container);
    const ui::Rect room = container.bounds();
    const double below = room.size.height - (aim.origin.y + aim.size.height);
    pointsDown_ = below < body.height + kArrowHeight + kBubbleMargin && aim.origin.y > below;
    const double centreX = aim.origin.x + aim.size.width / 2;
    double x = centreX - body.width / 2;
    x = std::clamp(x, kBubbleMargin, std::max(kBubbleMargin, room.size.width - body.width - kBubbleMargin));
    const double y = pointsDown_ ? aim.origin.y - body.height - kArrowHeight : aim.origin.y + aim.size.height;
    setFrame({{x, y}, {body.width, body.height + kArrowHeight}});
    content_->setFrame({{0, pointsDown_ ? 0 : kArrowHeight}, body});
    arrowX_ = std::clamp(centreX - x, radius_ + kArrowHeight, body.width - radius_ - kArrowHeight);
    setNeedsDisplay();
    if (!superview()) {
        container.addSubview(*this);
    }
    if (animated) {
        setAlpha(0);
        fading_ = true;
        ui::Weak<ui::View> weak(this);
        ui::animate(
            0.2, [this] { setAlpha(1); },
            [weak](bool finished) {
                // An interrupted fade was followed by a new one, which ends it.
                if (auto* view = static_cast<JXSocialPopoverView*>(weak.get()); view && finished) {
                    view->fading_ = false;
                }
            });
    } else {
        setAlpha(1);
    }
}

void JXSocialPopoverView::dismiss(bool animated)
{
    fading_ = false;
    if (!superview()) {
        return;
    }
    if (!animated) {
        removeFromSuperview();
        return;
    }
    ui::Weak<ui::View> weak(this);
    ui::animate(
        0.2, [this] { setAlpha(0); },
        [weak](bool) {
            if (auto* view = weak.get()) {
                view->removeFromSuperview();
            }
        });
}

void JXSocialPopoverView::touchesBegan(const ui::Touch& touch)
{
    if (dismissesOnTap_) {
        ui::View::touchesBegan(touch);
    }
}

void JXSocialPopoverView::touchesEnded(const ui::Touch& touch)
{
    if (dismissesOnTap_) {
        ui::View::touchesEnded(touch);
    }
}

void JXSocialPopoverView::draw(QPainter& painter, const ui::Rect&)
{
    const ui::Size body = content_->bounds().size;
    const ui::Rect frame{{0.5, pointsDown_ ? 0.5 : kArrowHeight + 0.5}, {body.width - 1, body.height - 1}};
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(stroke_.toQColor(), 1));
    painter.setBrush(fill_.toQColor());
    painter.drawPath(bubblePath(frame, radius_, arrowX_, !pointsDown_));
}

JXSocialPopTipView::JXSocialPopTipView(const QString& message) : message_(message)
{
    setBackgroundColor(ui::Color::clear());
    setUserInteractionEnabled(false);
    QFont font;
    font.setPixelSize(kTipFontSize);
    const double width = QFontMetricsF(font).horizontalAdvance(message) + 2 * kTipPadding;
    setBounds({{0, 0}, {width, kTipFontSize + 2 * kTipPadding + JXSocialPopoverView::kArrowHeight}});
}

void JXSocialPopTipView::presentPointingAt(ui::View& target, ui::View& container, bool animated)
{
    const ui::Rect aim = target.convertRect(target.bounds(), &container);
    const ui::Size size = bounds().size;
    const double centreX = aim.origin.x + aim.size.width / 2;
    const double x = std::clamp(centreX - size.width / 2, kBubbleMargin,
                                std::max(kBubbleMargin, container.bounds().size.width - size.width - kBubbleMargin));
    setFrame({{x, aim.origin.y - size.height}, size});
    arrowX_ = std::clamp(centreX - x, 2 * kTipPadding, size.width - 2 * kTipPadding);
    if (animated) {
        setAlpha(0);
        ui::animate(0.2, [this] { setAlpha(1); });
    }
}

void JXSocialPopTipView::dismiss(bool animated)
{
    ui::Weak<ui::View> weak(this);
    auto remove = [weak](bool) {
        if (auto* view = weak.get()) {
            auto owned = view->removeFromSuperview(); // ends it here
        }
    };
    if (!animated) {
        remove(true);
        return;
    }
    ui::animate(
        0.2, [this] { setAlpha(0); }, remove);
}

void JXSocialPopTipView::draw(QPainter& painter, const ui::Rect&)
{
    const ui::Size size = bounds().size;
    const ui::Rect body{{0, 0}, {size.width, size.height - JXSocialPopoverView::kArrowHeight}};
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 128));
    painter.drawPath(bubblePath(body, 6, arrowX_, false));
    QFont font;
    font.setPixelSize(kTipFontSize);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(0, 0, body.size.width, body.size.height), Qt::AlignCenter, message_);
}

} // namespace social
