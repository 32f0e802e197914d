#pragma once
/// A vertical list of rows in sections: cells reused, variable heights, sticky headers, swipe to delete.

#include "platform/ui/list_view.h"

#include <QString>

#include <memory>

namespace ui {

class ImageView;
class Label;
class TableView;
class Button;

enum class TableStyle : int { Plain = 0, Grouped = 1 };
enum class CellStyle : int { Default = 0, Value1 = 1, Value2 = 2, Subtitle = 3 };
enum class CellAccessory : int { None = 0, DisclosureIndicator = 1, DetailDisclosureButton = 2, Checkmark = 3 };
enum class CellSelectionStyle : int { None = 0, Default = 1 };
enum class SeparatorStyle : int { None = 0, SingleLine = 1 };

class TableViewCell : public ReusableView {
public:
    explicit TableViewCell(CellStyle style = CellStyle::Default, const QString& reuseIdentifier = {});

    /// Where the cell's own views go; it moves aside for the delete button.
    View* contentView() const { return content_; }
    Label* textLabel();
    Label* detailTextLabel();
    ImageView* imageView();

    CellAccessory accessory() const { return accessory_; }
    void setAccessory(CellAccessory accessory);
    void setAccessoryView(std::unique_ptr<View> view);
    View* accessoryView() const { return accessoryView_; }
    CellSelectionStyle selectionStyle() const { return selectionStyle_; }
    void setSelectionStyle(CellSelectionStyle style) { selectionStyle_ = style; }
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted);
    Color selectedBackgroundColor() const { return selectedBackground_; }
    void setSelectedBackgroundColor(const Color& color);

    QString text() const override;
    void layoutSubviews() override;
    void prepareForReuse() override;

protected:
    bool hasCustomDrawing() const override { return true; }
    void draw(QPainter& painter, const Rect& rect) override;

private:
    friend class TableView;
    void showDeleteButton(const QString& title, std::function<void()> commit);
    void hideDeleteButton();

    CellStyle style_;
    View* content_ = nullptr;
    Label* text_ = nullptr;
    Label* detail_ = nullptr;
    ImageView* image_ = nullptr;
    View* accessoryView_ = nullptr;
    Button* deleteButton_ = nullptr;
    CellAccessory accessory_ = CellAccessory::None;
    CellSelectionStyle selectionStyle_ = CellSelectionStyle::Default;
    bool selected_ = false;
    bool highlighted_ = false;
    Color selectedBackground_ = Color::hex(QStringLiteral("#d9d9d9"));
    SeparatorStyle separator_ = SeparatorStyle::SingleLine;
    Color separatorColor_ = Color::hex(QStringLiteral("#c8c7cc"));
    EdgeInsets separatorInset_{0, 15, 0, 0};
};

class TableViewDataSource : public virtual Referable {
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfSections(TableView& table) { return (void)table, 1; }
    virtual int numberOfRows(TableView& table, int section) = 0;
    virtual std::unique_ptr<TableViewCell> cellForRow(TableView& table, const IndexPath& indexPath) = 0;
    virtual QString titleForHeader(TableView& table, int section) { return (void)table, (void)section, QString(); }
    virtual bool canEditRow(TableView& table, const IndexPath& indexPath)
    {
        return (void)table, (void)indexPath, false;
    }
    /// The row's data is to be deleted; delete it, then call deleteRows.
    virtual void commitDelete(TableView& table, const IndexPath& indexPath) { (void)table, (void)indexPath; }
};

class TableViewDelegate : public virtual Referable {
public:
    virtual ~TableViewDelegate() = default;
    /// Negative: the table's row height.
    virtual double heightForRow(TableView& table, const IndexPath& indexPath)
    {
        return (void)table, (void)indexPath, -1;
    }
    virtual double heightForHeader(TableView& table, int section) { return (void)table, (void)section, -1; }
    virtual double heightForFooter(TableView& table, int section) { return (void)table, (void)section, -1; }
    virtual std::unique_ptr<View> viewForHeader(TableView& table, int section)
    {
        return (void)table, (void)section, nullptr;
    }
    virtual std::unique_ptr<View> viewForFooter(TableView& table, int section)
    {
        return (void)table, (void)section, nullptr;
    }
    virtual void willDisplayCell(TableView& table, TableViewCell& cell, const IndexPath& indexPath)
    {
        (void)table, (void)cell, (void)indexPath;
    }
    /// A section's header comes on screen, and goes off it (scrolled away, or the table reloads).
    virtual void willDisplayHeaderView(TableView& table, View& header, int section)
    {
        (void)table, (void)header, (void)section;
    }
    virtual void didEndDisplayingHeaderView(TableView& table, View& header, int section)
    {
        (void)table, (void)header, (void)section;
    }
    virtual void didSelectRow(TableView& table, const IndexPath& indexPath) { (void)table, (void)indexPath; }
    virtual QString titleForDeleteConfirmation(TableView& table, const IndexPath& indexPath)
    {
        return (void)table, (void)indexPath, QStringLiteral("删除");
    }
};

class TableView final : public ListView {
public:
    explicit TableView(const Rect& frame = {}, TableStyle style = TableStyle::Plain);
    ~TableView() override;

    TableStyle style() const { return style_; }
    void setDataSource(TableViewDataSource* dataSource);
    void setDelegate(TableViewDelegate* delegate);
    TableViewDataSource* dataSource() const { return dataSource_.get(); }
    TableViewDelegate* delegate() const { return delegate_.get(); }

    double rowHeight() const { return rowHeight_; }
    void setRowHeight(double height);
    void setSectionHeaderHeight(double height);
    void setSectionFooterHeight(double height);
    void setSeparatorStyle(SeparatorStyle style);
    void setSeparatorColor(const Color& color);
    void setSeparatorInset(const EdgeInsets& inset);

    void setTableHeaderView(std::unique_ptr<View> view) { setHeaderView(std::move(view)); }
    View* tableHeaderView() const { return headerView(); }
    void setTableFooterView(std::unique_ptr<View> view) { setFooterView(std::move(view)); }
    View* tableFooterView() const { return footerView(); }

    int numberOfRows(int section) const { return numberOfItems(section); }
    TableViewCell* cellForRow(const IndexPath& indexPath) const;
    /// The section's header view while it is on screen, or null.
    View* headerViewForSection(int section) const;
    std::vector<TableViewCell*> visibleTableCells() const;
    std::vector<IndexPath> indexPathsForVisibleRows() const { return indexPathsForVisibleItems(); }
    std::optional<IndexPath> indexPathForRowAt(Point point) const { return indexPathAt(point); }
    std::optional<Rect> rectForRow(const IndexPath& indexPath) const { return rectForItem(indexPath); }
    void scrollToRow(const IndexPath& indexPath, ScrollPosition position, bool animated)
    {
        scrollToItem(indexPath, position, animated);
    }
    void insertRows(const std::vector<IndexPath>& indexPaths) { insertItems(indexPaths); }
    void deleteRows(const std::vector<IndexPath>& indexPaths) { deleteItems(indexPaths); }
    void reloadRows(const std::vector<IndexPath>& indexPaths) { reloadItems(indexPaths); }
    void deselectRow(const IndexPath& indexPath) { deselectItem(indexPath); }
    std::unique_ptr<TableViewCell> dequeueReusableCell(const QString& identifier);

    /// The row that shows its delete button, if any.
    std::optional<IndexPath> editingRow() const { return editingRow_; }

    // Row heights and header heights, as the table sees them.
    double heightFor(const IndexPath& indexPath);
    double headerHeightFor(int section);
    double footerHeightFor(int section);

protected:
    int sectionCount() const override;
    int itemCount(int section) const override;
    std::unique_ptr<View> makeElement(ElementKind kind, const IndexPath& indexPath) override;
    void willDisplay(View* element, ElementKind kind, const IndexPath& indexPath) override;
    void didEndDisplaying(View* element, ElementKind kind, const IndexPath& indexPath) override;
    void didSelect(const IndexPath& indexPath) override;
    void setElementHighlighted(View* element, bool highlighted) override;
    void setElementSelected(View* element, bool selected) override;
    void touchesBegan(const Touch& touch) override;

private:
    void swipe(class PanGestureRecognizer& pan);
    void endEditing();

    TableStyle style_;
    Weak<TableViewDataSource> dataSource_;
    Weak<TableViewDelegate> delegate_;
    double rowHeight_ = 44;
    double headerHeight_;
    double footerHeight_;
    SeparatorStyle separatorStyle_ = SeparatorStyle::SingleLine;
    Color separatorColor_ = Color::hex(QStringLiteral("#c8c7cc"));
    EdgeInsets separatorInset_{0, 15, 0, 0};
    std::optional<IndexPath> editingRow_;
    std::optional<IndexPath> swipingRow_;
};

} // namespace ui
