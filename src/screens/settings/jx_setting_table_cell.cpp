#include "screens/settings/jx_setting_table_cell.h"

#include "screens/common/zq_styles.h"

#include "platform/ui/controls.h"
#include "platform/ui/label.h"

namespace {

constexpr double LabelWidth = 100;
constexpr double RowHeight = 44;
constexpr double ArrowLabelWidth = 90;
constexpr double ArrowLabelFromRight = 100;
constexpr double AccessoryMargin = 15;

} // namespace

JXSettingTableCell::JXSettingTableCell()
    : ui::TableViewCell(ui::CellStyle::Default, QString::fromLatin1(ReuseIdentifier))
{
    setBackgroundColor(ui::Color::rgb(43, 43, 56));
    auto* title = textLabel();
    title->setTextColor(ui::Color::white());
    title->setAlignment(ui::TextAlignment::Left);
    title->setFont(ui::Font::system(15));
    title->setBackgroundColor(ui::Color::clear());
}

void JXSettingTableCell::setSelectBackgroundImage(const ui::Image& image)
{
    selectBackgroundImage_ = image;
    // The picture stands for the selection colour, which would cover it.
    setSelectedBackgroundColor(ui::Color::clear());
}

bool JXSettingTableCell::showsSelectBackgroundImage() const
{
    return (isSelected() || isHighlighted()) && selectionStyle() != ui::CellSelectionStyle::None &&
           !selectBackgroundImage_.isNull();
}

void JXSettingTableCell::draw(QPainter& painter, const ui::Rect& rect)
{
    if (showsSelectBackgroundImage()) {
        selectBackgroundImage_.draw(painter, bounds());
    }
    ui::TableViewCell::draw(painter, rect);
}

ui::Label* JXSettingTableCell::accessoryLabel()
{
    if (!accessoryLabel_) {
        accessoryLabel_ = contentView()->add<ui::Label>(ui::Rect{0, 0, LabelWidth, RowHeight});
        accessoryLabel_->setBackgroundColor(ui::Color::clear());
        accessoryLabel_->setTextColor(ui::Color::hex(QStringLiteral("#808080")));
        accessoryLabel_->setAlignment(ui::TextAlignment::Right);
        accessoryLabel_->setFont(ui::Font::system(12));
        accessoryLabel_->setHidden(true);
    }
    return accessoryLabel_;
}

ui::Switch* JXSettingTableCell::accessorySwitch()
{
    if (!accessorySwitch_) {
        accessorySwitch_ = contentView()->add<ui::Switch>();
        accessorySwitch_->setOnTintColor(ui::Color::hex(QStringLiteral("#646478")));
        accessorySwitch_->setHidden(true);
        accessorySwitch_->addAction(
            ui::ControlEvent::ValueChanged,
            [this](ui::Control&) {
                if (switchAction_) {
                    switchAction_(accessorySwitch_->isOn());
                }
            },
            this);
    }
    return accessorySwitch_;
}

void JXSettingTableCell::setCellType(CellType type)
{
    type_ = type;
    setAccessory(ui::CellAccessory::None);
    setSelectionStyle(ui::CellSelectionStyle::Default);
    if (accessoryLabel_) {
        accessoryLabel_->setHidden(true);
    }
    if (accessorySwitch_) {
        accessorySwitch_->setHidden(true);
    }
    textLabel()->setAlignment(ui::TextAlignment::Left);
    switch (type) {
    case CellType::Plain:
        break;
    case CellType::Arrow:
        setAccessory(ui::CellAccessory::DisclosureIndicator);
        break;
    case CellType::Label:
        accessoryLabel()->setHidden(false);
        break;
    case CellType::Switch:
        accessorySwitch()->setHidden(false);
        setSelectionStyle(ui::CellSelectionStyle::None);
        break;
    case CellType::LabelAndArrow:
        setAccessory(ui::CellAccessory::DisclosureIndicator);
        accessoryLabel()->setHidden(false);
        break;
    case CellType::CenteredTitle:
        textLabel()->setAlignment(ui::TextAlignment::Center);
        textLabel()->setTextColor(ui::Color::white());
        break;
    }
    setNeedsLayout();
}

void JXSettingTableCell::configGroupCellStyle(CellType type, const QString& title)
{
    setCellType(type);
    textLabel()->setText(title);
}

void JXSettingTableCell::configGroupActionCellStyle(CellType type, const QString& title,
                                                    std::function<void(bool on)> action)
{
    configGroupCellStyle(type, title);
    switchAction_ = std::move(action);
}

void JXSettingTableCell::layoutSubviews()
{
    ui::TableViewCell::layoutSubviews();
    const ui::Rect content = contentView()->bounds();
    if (accessoryLabel_ && !accessoryLabel_->isHidden()) {
        if (type_ == CellType::LabelAndArrow) {
            accessoryLabel_->setFrame({content.size.width - ArrowLabelFromRight, 0, ArrowLabelWidth, RowHeight});
        } else {
            accessoryLabel_->setFrame({content.size.width - LabelWidth - AccessoryMargin, 0, LabelWidth, RowHeight});
        }
    }
    if (accessorySwitch_ && !accessorySwitch_->isHidden()) {
        const ui::Size size = ui::Switch::DefaultSize;
        accessorySwitch_->setFrame({content.size.width - size.width - AccessoryMargin,
                                    (content.size.height - size.height) / 2, size.width, size.height});
    }
}

void insetBelowBar(ui::TableView& table)
{
    const double top = ZQStyles::topNavInsetHeight();
    table.setContentInset({top, 0, 0, 0});
    table.setContentOffset({0, -top});
}
