#include "screens/feed/personal_header_view.h"

#include "core/util/localized_string.h"

#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"

#include <algorithm>

namespace {
const char* const QuietColor = "#646478";
constexpr double Margin = 15;
constexpr double TextX = Margin + PersonalHeaderView::AvatarSide + 12;
constexpr double NameHeight = 24;
constexpr double EditSide = 14;
} // namespace

PersonalHeaderView::PersonalHeaderView(const ui::Rect& frame) : ui::View(frame)
{
    // A round holder cuts the button's picture to the circle: corners clip subviews, not a view's own drawing.
    auto holder = std::make_unique<ui::View>(ui::Rect(0, 0, AvatarSide, AvatarSide));
    holder->setCornerRadius(AvatarSide / 2);
    holder->setClipsToBounds(true);
    auto avatar = std::make_unique<ui::Button>(ui::Rect(0, 0, AvatarSide, AvatarSide));
    avatar->setContentHorizontalAlignment(ui::HorizontalAlignment::Fill);
    avatar_ = holder->addSubview(std::move(avatar));
    avatarHolder_ = addSubview(std::move(holder));

    auto name = std::make_unique<ui::Button>();
    name->setFont(ui::Font::boldSystem(17));
    name->setTitleColor(ui::Color::white());
    name->setContentHorizontalAlignment(ui::HorizontalAlignment::Left);
    name->setTitleLineBreak(ui::LineBreak::TruncateTail);
    name_ = addSubview(std::move(name));

    auto edit = std::make_unique<ui::ImageView>(ui::Image::named(QStringLiteral("personal_edit_icon")));
    edit_ = addSubview(std::move(edit));

    auto count = std::make_unique<ui::Label>();
    count->setFont(ui::Font::system(13));
    count->setTextColor(ui::Color::hex(QString::fromLatin1(QuietColor)));
    count->setBackgroundColor(ui::Color::clear());
    count_ = addSubview(std::move(count));
    setVideoCount(0);
}

void PersonalHeaderView::setUserName(const QString& name)
{
    name_->setTitle(name);
    setNeedsLayout();
}

void PersonalHeaderView::setVideoCount(long long count)
{
    count_->setText(localizedString(QStringLiteral("PersonalPage_Video_Count")).arg(count));
}

void PersonalHeaderView::layoutSubviews()
{
    const double width = bounds().width();
    const double top = (bounds().height() - AvatarSide) / 2;
    avatarHolder_->setFrame(ui::Rect(Margin, top, AvatarSide, AvatarSide));
    avatar_->setFrame(ui::Rect(0, 0, AvatarSide, AvatarSide));
    const double room = width - TextX - Margin - EditSide - 6;
    const double nameWidth = std::min(name_->font().measure(name_->currentTitle()).width + 2, std::max(room, 0.0));
    name_->setFrame(ui::Rect(TextX, top + 6, nameWidth, NameHeight));
    edit_->setFrame(ui::Rect(name_->frame().maxX() + 6, top + 6 + (NameHeight - EditSide) / 2, EditSide, EditSide));
    count_->setFrame(ui::Rect(TextX, top + 6 + NameHeight + 6, width - TextX - Margin, 18));
}
