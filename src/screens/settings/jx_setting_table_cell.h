#pragma once
/// The row of the settings lists: a white title on the dark cell and, by its type, an arrow, a right-hand text,
/// a switch or a centred title.

#include "platform/ui/image.h"
#include "platform/ui/table_view.h"

#include <QString>

#include <functional>

namespace ui {
class Label;
class Switch;
} // namespace ui

class JXSettingTableCell final : public ui::TableViewCell {
public:
    static constexpr const char* ReuseIdentifier = "SettingCell";

    enum class CellType : int {
        Plain = 0,
        Arrow = 1,
        Label = 2,
        Switch = 3,
        LabelAndArrow = 4,
        CenteredTitle = 5,
    };

    JXSettingTableCell();

    void setCellType(CellType type);
    void configGroupCellStyle(CellType type, const QString& title);
    /// As configGroupCellStyle; the switch's earlier value-change action is replaced by `action` when one is given.
    void configGroupActionCellStyle(CellType type, const QString& title, std::function<void(bool on)> action);

    ui::Label* accessoryLabel();
    ui::Switch* accessorySwitch();
    CellType cellType() const { return type_; }
    /// The picture behind a pressed or selected row, in place of the plain selection colour.
    void setSelectBackgroundImage(const ui::Image& image);
    /// Whether the row shows that picture now: pressed or selected, with a selection style.
    bool showsSelectBackgroundImage() const;

    void layoutSubviews() override;

protected:
    void draw(QPainter& painter, const ui::Rect& rect) override;

private:
    CellType type_ = CellType::Plain;
    // Both live in the content view, made on first need and shown by the type.
    ui::Label* accessoryLabel_ = nullptr;
    ui::Switch* accessorySwitch_ = nullptr;
    // Drawn under the arrow and the content while the row shows a selection.
    ui::Image selectBackgroundImage_;
    std::function<void(bool)> switchAction_;
};

/// Starts a list of the settings screens below the status and navigation bars, which lie over the screen's view.
void insetBelowBar(ui::TableView& table);
