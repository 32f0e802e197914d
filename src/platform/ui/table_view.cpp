#include "platform/ui/table_view.h"

#include "platform/ui/animation.h"
#include "platform/ui/button.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace ui {

namespace {

constexpr double DeleteWidth = 74;   // the delete button's width
constexpr double TitleHeader = 22;   // a plain section header that shows a title
constexpr double GroupedHeader = 30; // grouped sections keep this much room above
constexpr double GroupedFooter = 10;
constexpr double CellMargin = 15;
constexpr double AccessoryWidth = 30;

/// Places rows under their section headers; in the plain style a header sticks to the top while its rows scroll.
class TableLayout final : public CollectionViewLayout {
public:
    explicit TableLayout(TableView& table) : table_(table) {}

    void prepare() override
    {
        sections_.clear();
        double y = 0;
        for (int s = 0; s < numberOfSections(); ++s) {
            Section section;
            section.top = y;
            section.header = table_.headerHeightFor(s);
            section.footer = table_.footerHeightFor(s);
            const int rows = numberOfItems(s);
            section.rowTops.reserve(std::size_t(rows) + 1);
            double r = 0;
            for (int i = 0; i < rows; ++i) {
                section.rowTops.push_back(r);
                r += table_.heightFor({s, i});
            }
            section.rowTops.push_back(r);
            y += section.header + r + section.footer;
            section.bottom = y;
            sections_.push_back(std::move(section));
        }
        height_ = y;
    }

    Size contentSize() const override { return {table_.bounds().width(), height_}; }

    std::vector<LayoutAttributes> attributesInRect(const Rect& rect) const override
    {
        std::vector<LayoutAttributes> result;
        const double width = table_.bounds().width();
        auto first = std::partition_point(sections_.begin(), sections_.end(),
                                          [&](const Section& s) { return s.bottom <= rect.minY(); });
        for (auto it = first; it != sections_.end() && it->top < rect.maxY(); ++it) {
            const int s = int(it - sections_.begin());
            const double rowsTop = it->top + it->header;
            const double from = rect.minY() - rowsTop, to = rect.maxY() - rowsTop;
            auto begin = std::upper_bound(it->rowTops.begin(), it->rowTops.end() - 1, from);
            std::size_t row = begin == it->rowTops.begin() ? 0 : std::size_t(begin - it->rowTops.begin()) - 1;
            for (; row + 1 < it->rowTops.size() && it->rowTops[row] < to; ++row) {
                const double h = it->rowTops[row + 1] - it->rowTops[row];
                if (h <= 0) {
                    continue;
                }
                result.push_back({ElementKind::Cell, {s, int(row)}, {0, rowsTop + it->rowTops[row], width, h}});
            }
            if (it->header > 0) {
                double y = it->top;
                if (table_.style() == TableStyle::Plain) {
                    // Stuck under the top inset until the section's end pushes it away.
                    const double stick = table_.contentOffset().y + table_.contentInset().top -
                                         (table_.headerView() ? table_.headerView()->frame().height() : 0);
                    y = std::min(std::max(y, stick), it->bottom - it->footer - it->header);
                    y = std::max(y, it->top);
                }
                result.push_back({ElementKind::Header, {s, 0}, {0, y, width, it->header}, 1, 1});
            }
            if (it->footer > 0) {
                result.push_back({ElementKind::Footer, {s, 0}, {0, it->bottom - it->footer, width, it->footer}});
            }
        }
        return result;
    }

    std::optional<LayoutAttributes> attributesForItem(const IndexPath& p) const override
    {
        if (p.section < 0 || p.section >= int(sections_.size())) {
            return std::nullopt;
        }
        const Section& s = sections_[std::size_t(p.section)];
        if (p.item < 0 || p.item + 1 >= int(s.rowTops.size())) {
            return std::nullopt;
        }
        const double top = s.top + s.header + s.rowTops[std::size_t(p.item)];
        return LayoutAttributes{
            ElementKind::Cell,
            p,
            {0, top, table_.bounds().width(), s.rowTops[std::size_t(p.item) + 1] - s.rowTops[std::size_t(p.item)]}};
    }

private:
    struct Section {
        double top = 0;
        double header = 0;
        double footer = 0;
        double bottom = 0;
        std::vector<double> rowTops; // one more than rows: the last is the rows' total height
    };
    TableView& table_;
    std::vector<Section> sections_;
    double height_ = 0;
};

} // namespace

// ---- TableViewCell ------------------------------------------------------------------------------------------------

TableViewCell::TableViewCell(CellStyle style, const QString& reuseIdentifier)
    : ReusableView(reuseIdentifier, Rect{0, 0, 320, 44}), style_(style)
{
    setBackgroundColor(Color::white());
    setClipsToBounds(true);
    content_ = add<View>(bounds());
    contentDidChange();
}

Label* TableViewCell::textLabel()
{
    if (!text_) {
        text_ = content_->add<Label>();
        text_->setFont(Font::system(17));
        setNeedsLayout();
    }
    return text_;
}

Label* TableViewCell::detailTextLabel()
{
    if (!detail_) {
        detail_ = content_->add<Label>();
        detail_->setFont(Font::system(style_ == CellStyle::Subtitle ? 12 : 17));
        detail_->setTextColor(Color::hex(QStringLiteral("#8e8e93")));
        if (style_ == CellStyle::Value1) {
            detail_->setAlignment(TextAlignment::Right);
        }
        setNeedsLayout();
    }
    return detail_;
}

ImageView* TableViewCell::imageView()
{
    if (!image_) {
        image_ = content_->add<ImageView>();
        image_->setContentMode(ContentMode::Center);
        setNeedsLayout();
    }
    return image_;
}

void TableViewCell::setAccessory(CellAccessory accessory)
{
    accessory_ = accessory;
    setNeedsLayout();
    setNeedsDisplay();
}

void TableViewCell::setAccessoryView(std::unique_ptr<View> view)
{
    if (accessoryView_) {
        (void)accessoryView_->removeFromSuperview();
    }
    accessoryView_ = view ? addSubview(std::move(view)) : nullptr;
    setNeedsLayout();
}

void TableViewCell::setSelected(bool selected)
{
    selected_ = selected;
    setNeedsDisplay();
}

void TableViewCell::setHighlighted(bool highlighted)
{
    highlighted_ = highlighted;
    setNeedsDisplay();
}

void TableViewCell::setSelectedBackgroundColor(const Color& color)
{
    selectedBackground_ = color;
    setNeedsDisplay();
}

QString TableViewCell::text() const
{
    return text_ ? text_->text() : QString();
}

void TableViewCell::layoutSubviews()
{
    const Rect b = bounds();
    const double accessory = accessoryView_                      ? accessoryView_->frame().width() + CellMargin
                             : accessory_ != CellAccessory::None ? AccessoryWidth
                                                                 : 0;
    const double shift = content_->frame().x();
    content_->setFrame({shift, 0, b.width() - accessory, b.height()});
    if (accessoryView_) {
        const Rect f = accessoryView_->frame();
        accessoryView_->setFrame(
            {b.width() - CellMargin - f.width() + shift, (b.height() - f.height()) / 2, f.width(), f.height()});
    }
    const Rect c = content_->bounds();
    double x = CellMargin;
    if (image_ && !image_->image().isNull()) {
        const Size s = image_->image().size();
        image_->setFrame({CellMargin, (c.height() - s.height) / 2, s.width, s.height});
        x = image_->frame().maxX() + CellMargin;
    }
    const double width = std::max(0.0, c.width() - x - CellMargin);
    if (style_ == CellStyle::Subtitle && detail_ && !detail_->text().isEmpty()) {
        if (text_) {
            text_->setFrame({x, c.height() / 2 - 20, width, 22});
        }
        detail_->setFrame({x, c.height() / 2 + 2, width, 18});
    } else if (style_ == CellStyle::Value1 && detail_) {
        if (text_) {
            text_->setFrame({x, 0, width * 0.6, c.height()});
        }
        detail_->setFrame({x + width * 0.4, 0, width * 0.6, c.height()});
    } else if (text_) {
        text_->setFrame({x, 0, width, c.height()});
    }
    if (deleteButton_) {
        deleteButton_->setFrame({b.width() - DeleteWidth, 0, DeleteWidth, b.height()});
    }
}

void TableViewCell::prepareForReuse()
{
    hideDeleteButton();
    selected_ = false;
    highlighted_ = false;
}

void TableViewCell::draw(QPainter& painter, const Rect& rect)
{
    if ((selected_ || highlighted_) && selectionStyle_ != CellSelectionStyle::None) {
        painter.fillRect(QRectF(rect.x(), rect.y(), rect.width(), rect.height()), selectedBackground_.toQColor());
    }
    painter.setRenderHint(QPainter::Antialiasing);
    const double cy = rect.midY();
    const double right = rect.maxX() - CellMargin + content_->frame().x();
    if (accessory_ == CellAccessory::DisclosureIndicator || accessory_ == CellAccessory::DetailDisclosureButton) {
        QPainterPath chevron;
        chevron.moveTo(right - 7, cy - 6.5);
        chevron.lineTo(right, cy);
        chevron.lineTo(right - 7, cy + 6.5);
        painter.setPen(QPen(QColor(0xc7, 0xc7, 0xcc), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(chevron);
    } else if (accessory_ == CellAccessory::Checkmark) {
        QPainterPath check;
        check.moveTo(right - 14, cy);
        check.lineTo(right - 9, cy + 5);
        check.lineTo(right, cy - 6);
        painter.setPen(QPen(QColor(0xac, 0x83, 0xed), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(check);
    }
    if (separator_ == SeparatorStyle::SingleLine) {
        painter.fillRect(QRectF(rect.x() + separatorInset_.left, rect.maxY() - 0.5,
                                rect.width() - separatorInset_.left - separatorInset_.right, 0.5),
                         separatorColor_.toQColor());
    }
}

void TableViewCell::showDeleteButton(const QString& title, std::function<void()> commit)
{
    if (!deleteButton_) {
        auto button = std::make_unique<Button>();
        button->setBackgroundColor(Color::hex(QStringLiteral("#ff3b30")));
        button->setTitleColor(Color::white());
        button->setFont(Font::system(15));
        deleteButton_ = static_cast<Button*>(insertSubview(std::move(button), 0));
    }
    deleteButton_->setTitle(title);
    deleteButton_->removeActions(this);
    deleteButton_->addAction(
        ControlEvent::TouchUpInside, [commit](Control&) { commit(); }, this);
    deleteButton_->setFrame({bounds().width() - DeleteWidth, 0, DeleteWidth, bounds().height()});
    content_->setFrame(content_->frame().offsetBy(-DeleteWidth - content_->frame().x(), 0));
    setNeedsLayout();
    setNeedsDisplay();
}

void TableViewCell::hideDeleteButton()
{
    if (deleteButton_) {
        (void)deleteButton_->removeFromSuperview();
        deleteButton_ = nullptr;
    }
    content_->setFrame({0, 0, content_->frame().width(), content_->frame().height()});
    setNeedsLayout();
    setNeedsDisplay();
}

// ---- TableView ----------------------------------------------------------------------------------------------------

TableView::TableView(const Rect& frame, TableStyle style)
    : ListView(frame), style_(style), headerHeight_(style == TableStyle::Grouped ? GroupedHeader : 0),
      footerHeight_(style == TableStyle::Grouped ? GroupedFooter : 0)
{
    setBackgroundColor(style == TableStyle::Grouped ? Color::hex(QStringLiteral("#efeff4")) : Color::white());
    setAlwaysBounceVertical(true);
    setLayout(std::make_unique<TableLayout>(*this));
    auto swipe = std::make_unique<PanGestureRecognizer>(
        [this](GestureRecognizer& g) { this->swipe(static_cast<PanGestureRecognizer&>(g)); });
    swipe->shouldBegin = [this](GestureRecognizer& g) {
        auto& pan = static_cast<PanGestureRecognizer&>(g);
        const Point t = pan.translation(nullptr);
        if (t.x >= 0 || std::abs(t.x) < std::abs(t.y) || !dataSource_) {
            return false;
        }
        const Point start = convertPointFrom(pan.location(nullptr) - t, nullptr);
        auto row = indexPathAt(start);
        if (!row || !dataSource_->canEditRow(*this, *row)) {
            return false;
        }
        swipingRow_ = row;
        return true;
    };
    addGestureRecognizer(std::move(swipe));
}

TableView::~TableView() = default;

void TableView::setDataSource(TableViewDataSource* dataSource)
{
    dataSource_ = dataSource;
    reloadData();
}

void TableView::setDelegate(TableViewDelegate* delegate)
{
    delegate_ = delegate;
    reloadData();
}

void TableView::setRowHeight(double height)
{
    rowHeight_ = height;
    reloadData();
}

void TableView::setSectionHeaderHeight(double height)
{
    headerHeight_ = height;
    reloadData();
}

void TableView::setSectionFooterHeight(double height)
{
    footerHeight_ = height;
    reloadData();
}

void TableView::setSeparatorStyle(SeparatorStyle style)
{
    separatorStyle_ = style;
    reloadData();
}

void TableView::setSeparatorColor(const Color& color)
{
    separatorColor_ = color;
    reloadData();
}

void TableView::setSeparatorInset(const EdgeInsets& inset)
{
    separatorInset_ = inset;
    reloadData();
}

double TableView::heightFor(const IndexPath& indexPath)
{
    if (auto* d = delegate_.get()) {
        const double h = d->heightForRow(*this, indexPath);
        if (h >= 0) {
            return h;
        }
    }
    return rowHeight_;
}

double TableView::headerHeightFor(int section)
{
    if (auto* d = delegate_.get()) {
        const double h = d->heightForHeader(*this, section);
        if (h >= 0) {
            return h;
        }
    }
    if (auto* s = dataSource_.get(); s && !s->titleForHeader(*this, section).isEmpty()) {
        return std::max(headerHeight_, TitleHeader);
    }
    return headerHeight_;
}

double TableView::footerHeightFor(int section)
{
    if (auto* d = delegate_.get()) {
        const double h = d->heightForFooter(*this, section);
        if (h >= 0) {
            return h;
        }
    }
    return footerHeight_;
}

int TableView::sectionCount() const
{
    auto* s = dataSource_.get();
    return s ? s->numberOfSections(const_cast<TableView&>(*this)) : 0;
}

int TableView::itemCount(int section) const
{
    auto* s = dataSource_.get();
    return s ? s->numberOfRows(const_cast<TableView&>(*this), section) : 0;
}

std::unique_ptr<View> TableView::makeElement(ElementKind kind, const IndexPath& indexPath)
{
    switch (kind) {
    case ElementKind::Cell:
        if (auto* s = dataSource_.get()) {
            return s->cellForRow(*this, indexPath);
        }
        return nullptr;
    case ElementKind::Header: {
        if (auto* d = delegate_.get()) {
            if (auto view = d->viewForHeader(*this, indexPath.section)) {
                return view;
            }
        }
        const QString title = dataSource_ ? dataSource_->titleForHeader(*this, indexPath.section) : QString();
        auto label = std::make_unique<Label>(Rect{}, title);
        label->setFont(Font::boldSystem(style_ == TableStyle::Grouped ? 13 : 15));
        label->setTextColor(Color::hex(QStringLiteral("#6d6d72")));
        label->setBackgroundColor(style_ == TableStyle::Plain ? Color::hex(QStringLiteral("#f7f7f7")) : Color::clear());
        auto holder = std::make_unique<View>();
        holder->setBackgroundColor(label->backgroundColor());
        label->setFrame({CellMargin, 0, bounds().width() - 2 * CellMargin, headerHeightFor(indexPath.section)});
        label->setAutoresizingMask(FlexibleSize);
        holder->setFrame({0, 0, bounds().width(), headerHeightFor(indexPath.section)});
        holder->addSubview(std::move(label));
        return holder;
    }
    case ElementKind::Footer:
        if (auto* d = delegate_.get()) {
            return d->viewForFooter(*this, indexPath.section);
        }
        return nullptr;
    }
    return nullptr;
}

void TableView::willDisplay(View* element, ElementKind kind, const IndexPath& indexPath)
{
    if (kind == ElementKind::Header) {
        if (auto* d = delegate_.get()) {
            d->willDisplayHeaderView(*this, *element, indexPath.section);
        }
        return;
    }
    if (kind != ElementKind::Cell) {
        return;
    }
    auto* cell = dynamic_cast<TableViewCell*>(element);
    if (!cell) {
        return;
    }
    cell->separator_ = separatorStyle_;
    cell->separatorColor_ = separatorColor_;
    cell->separatorInset_ = separatorInset_;
    if (editingRow_ != indexPath) {
        cell->hideDeleteButton();
    }
    cell->layoutIfNeeded();
    if (auto* d = delegate_.get()) {
        d->willDisplayCell(*this, *cell, indexPath);
    }
}

void TableView::didEndDisplaying(View* element, ElementKind kind, const IndexPath& indexPath)
{
    if (kind != ElementKind::Header) {
        return;
    }
    if (auto* d = delegate_.get()) {
        d->didEndDisplayingHeaderView(*this, *element, indexPath.section);
    }
}

View* TableView::headerViewForSection(int section) const
{
    return visibleElement(ElementKind::Header, {section, 0});
}

void TableView::didSelect(const IndexPath& indexPath)
{
    if (auto* d = delegate_.get()) {
        d->didSelectRow(*this, indexPath);
    }
}

void TableView::setElementHighlighted(View* element, bool highlighted)
{
    if (auto* cell = dynamic_cast<TableViewCell*>(element)) {
        cell->setHighlighted(highlighted);
    }
}

void TableView::setElementSelected(View* element, bool selected)
{
    if (auto* cell = dynamic_cast<TableViewCell*>(element)) {
        cell->setSelected(selected);
    }
}

TableViewCell* TableView::cellForRow(const IndexPath& indexPath) const
{
    return dynamic_cast<TableViewCell*>(cellAt(indexPath));
}

std::vector<TableViewCell*> TableView::visibleTableCells() const
{
    std::vector<TableViewCell*> cells;
    for (View* v : visibleCells()) {
        if (auto* c = dynamic_cast<TableViewCell*>(v)) {
            cells.push_back(c);
        }
    }
    return cells;
}

std::unique_ptr<TableViewCell> TableView::dequeueReusableCell(const QString& identifier)
{
    auto view = dequeueReusable(identifier);
    if (auto* cell = dynamic_cast<TableViewCell*>(view.get())) {
        (void)view.release();
        return std::unique_ptr<TableViewCell>(cell);
    }
    return nullptr;
}

void TableView::touchesBegan(const Touch& touch)
{
    // A tap anywhere but the delete button puts the row back.
    if (editingRow_) {
        endEditing();
        return;
    }
    ListView::touchesBegan(touch);
}

void TableView::endEditing()
{
    if (auto row = std::exchange(editingRow_, std::nullopt)) {
        if (TableViewCell* cell = cellForRow(*row)) {
            cell->hideDeleteButton();
        }
    }
}

void TableView::swipe(PanGestureRecognizer& pan)
{
    if (!swipingRow_) {
        return;
    }
    TableViewCell* cell = cellForRow(*swipingRow_);
    if (!cell) {
        return;
    }
    const double dx = std::clamp(pan.translation(nullptr).x, -DeleteWidth * 1.5, 0.0);
    switch (pan.state()) {
    case GestureState::Began:
    case GestureState::Changed:
        if (editingRow_ && editingRow_ != swipingRow_) {
            endEditing();
        }
        cell->contentView()->setFrame(
            {dx, 0, cell->contentView()->frame().width(), cell->contentView()->frame().height()});
        break;
    case GestureState::Ended:
    case GestureState::Cancelled: {
        const IndexPath row = *swipingRow_;
        swipingRow_.reset();
        if (pan.state() == GestureState::Ended && dx < -DeleteWidth / 2) {
            editingRow_ = row;
            const QString title =
                delegate_ ? delegate_->titleForDeleteConfirmation(*this, row) : QStringLiteral("删除");
            Weak<View> self(this);
            cell->showDeleteButton(title, [self, row] {
                auto* table = static_cast<TableView*>(self.get());
                if (!table) {
                    return;
                }
                table->endEditing();
                if (auto* source = table->dataSource_.get()) {
                    source->commitDelete(*table, row);
                }
            });
        } else {
            cell->hideDeleteButton();
        }
        break;
    }
    default:
        break;
    }
}

} // namespace ui
