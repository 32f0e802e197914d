#include "core/feed/video_player_error_view.h"

#include "platform/ui/button.h"
#include "platform/ui/color.h"
#include "platform/ui/font.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"

#include <algorithm>
#include <limits>

VideoPlayerErrorView::VideoPlayerErrorView(const ui::Rect& frame) : ui::View(frame)
{
    setBackgroundColor(ui::Color::clear());
    const ui::Color tint = ui::Color::hex(QString::fromLatin1(TintHex));

    auto label = std::make_unique<ui::Label>();
    label->setBackgroundColor(tint);
    label->setTextColor(ui::Color::white());
    label->setAlignment(ui::TextAlignment::Center);
    label->setFont(ui::Font::system(12));
    label->setCornerRadius(5);
    label->setClipsToBounds(true);
    errorTipLabel_ = addSubview(std::move(label));

    auto button = std::make_unique<ui::Button>();
    button->setBackgroundColor(tint);
    button->setImage(ui::Image::named(QStringLiteral("icon_tryagain")));
    button->setTitle(QStringLiteral("重试"));
    button->setTitleColor(ui::Color::white());
    button->setFont(ui::Font::system(16));
    button->setCornerRadius(5);
    button->setClipsToBounds(true);
    button->setImageEdgeInsets({0, -3, 0, 3});
    button->setTitleEdgeInsets({0, 4, 0, -4});
    actionBtn_ = addSubview(std::move(button));
}

void VideoPlayerErrorView::setErrorText(const QString& text)
{
    errorTipLabel_->setText(text);
    layoutSubviews();
}

void VideoPlayerErrorView::layoutSubviews()
{
    const double width = bounds().width();
    const double height = bounds().height();
    const double measured =
        errorTipLabel_->sizeThatFits({width, std::numeric_limits<double>::max()}).width + LabelPadding;
    const double labelWidth = std::min(measured, width);
    const ui::Rect button((width - ButtonWidth) / 2, (height - 93) / 2, ButtonWidth, ButtonHeight);
    actionBtn_->setFrame(button);
    errorTipLabel_->setFrame(
        {(width - labelWidth) / 2, button.y() + button.height() + LabelGap, labelWidth, LabelHeight});
}
