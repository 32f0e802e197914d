#include "platform/runtime/clock.h"
#include "platform/ui/animation.h"
#include "platform/ui/label.h"

#include "platform/ui/screen.h"
#include "platform/ui/table_view.h"
#include "platform/ui/window.h"
#include "support/ui_driver.h"
#include <QEvent>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <optional>

namespace {

using namespace ui;

/// Rows numbered "Row s.r", `rows` of them in each of `sections` sections.
class Rows final : public TableViewDataSource, public TableViewDelegate {
public:
    Rows(int rows, int sections = 1) : counts(std::size_t(sections), rows) {}

    int numberOfSections(TableView&) override { return int(counts.size()); }
    int numberOfRows(TableView&, int section) override { return counts[std::size_t(section)]; }
    std::unique_ptr<TableViewCell> cellForRow(TableView& table, const IndexPath& p) override
    {
        auto cell = table.dequeueReusableCell(QStringLiteral("row"));
        if (!cell) {
            cell = std::make_unique<TableViewCell>(CellStyle::Default, QStringLiteral("row"));
            ++made;
        }
        cell->textLabel()->setText(
            QStringLiteral("Row %1.%2").arg(p.section).arg(names.empty() ? p.row() : names[std::size_t(p.row())]));
        return cell;
    }
    QString titleForHeader(TableView&, int section) override
    {
        return headers ? QStringLiteral("Section %1").arg(section) : QString();
    }
    bool canEditRow(TableView&, const IndexPath&) override { return true; }
    void commitDelete(TableView& table, const IndexPath& p) override
    {
        --counts[std::size_t(p.section)];
        if (!names.empty()) {
            names.erase(names.begin() + p.row());
        }
        table.deleteRows({p});
    }
    double heightForRow(TableView&, const IndexPath& p) override { return varied && p.row() % 2 ? 88 : 44; }
    void didSelectRow(TableView&, const IndexPath& p) override { selected.push_back(p); }
    void willDisplayHeaderView(TableView& table, View& header, int section) override
    {
        EXPECT_EQ(table.headerViewForSection(section), &header);
        headerLog << QStringLiteral("show %1").arg(section);
    }
    void didEndDisplayingHeaderView(TableView& table, View& header, int section) override
    {
        EXPECT_NE(table.headerViewForSection(section), &header);
        headerLog << QStringLiteral("hide %1").arg(section);
    }

    std::vector<int> counts;
    std::vector<int> names; // when set, the row's shown number
    std::vector<IndexPath> selected;
    QStringList headerLog; // headers coming on and going off screen
    bool headers = false;
    bool varied = false;
    int made = 0;
};

struct ScrollEvents {
    explicit ScrollEvents(ScrollView& view)
    {
        view.onWillBeginDragging = [this] { log << "begin"; };
        view.onDidEndDragging = [this](bool decelerate) { log << (decelerate ? "end+decelerate" : "end"); };
        view.onWillBeginDecelerating = [this] { log << "decelerate"; };
        view.onDidEndDecelerating = [this] { log << "rest"; };
    }
    QStringList log;
};

TEST(TableView, HoldsOnlyAScreenfulOfCellsForAHundredThousandRows)
{
    testsupport::UiDriver driver;
    Rows rows(100000);
    auto* table = driver.window().add<TableView>(driver.window().bounds());
    table->setDataSource(&rows);
    table->setDelegate(&rows);
    driver.settle();
    const std::size_t screenful = std::size_t(std::ceil(667.0 / 44)) + 1;
    EXPECT_LE(table->visibleCells().size(), screenful);
    EXPECT_EQ(table->contentSize().height, 100000 * 44.0);
    ASSERT_NE(driver.findByText(QStringLiteral("Row 0.0")), nullptr);

    table->scrollToRow({0, 99999}, ScrollPosition::Bottom, false);
    driver.settle();
    EXPECT_NE(driver.findByText(QStringLiteral("Row 0.99999")), nullptr);
    EXPECT_EQ(driver.findByText(QStringLiteral("Row 0.0")), nullptr);
    EXPECT_LE(table->aliveElementCount(), screenful + 32);
    EXPECT_LE(rows.made, int(screenful) + 2); // cells came back from reuse, not new ones
    driver.screenshot(QStringLiteral("table"));
}

TEST(TableView, SectionsWithStickyHeadersVariableHeightsAndSelection)
{
    testsupport::UiDriver driver;
    Rows rows(20, 3);
    rows.headers = true;
    rows.varied = true;
    auto* table = driver.window().add<TableView>(driver.window().bounds());
    table->setDataSource(&rows);
    table->setDelegate(&rows);
    driver.settle();
    EXPECT_EQ(table->rectForRow({0, 1})->height(), 88);
    EXPECT_EQ(table->rectForRow({0, 2})->y(), 22 + 44 + 88);

    // Scrolled into section 0, its header stays at the top.
    table->setContentOffset({0, 300});
    driver.settle();
    View* header = driver.findByText(QStringLiteral("Section 0"));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->convertPoint({0, 0}, nullptr).y, 0);
    driver.screenshot(QStringLiteral("table-sections"));

    View* cell = table->cellForRow({0, 5});
    ASSERT_NE(cell, nullptr);
    driver.tap(driver.centerOf(cell));
    ASSERT_EQ(rows.selected.size(), 1u);
    EXPECT_EQ(rows.selected.front(), (IndexPath{0, 5}));

    // Headers say when they come on and go off screen, and are found by section while there.
    EXPECT_EQ(rows.headerLog, QStringList{"show 0"});
    EXPECT_EQ(table->headerViewForSection(0), header->superview()); // the label's holder
    rows.headerLog.clear();
    table->setContentOffset({0, 1400}); // section 0 ends at 1342
    driver.settle();
    EXPECT_EQ(rows.headerLog, (QStringList{"hide 0", "show 1"}));
    EXPECT_EQ(table->headerViewForSection(0), nullptr);
    View* second = driver.findByText(QStringLiteral("Section 1"));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(table->headerViewForSection(1), second->superview());
    rows.headerLog.clear();
    table->reloadData();
    driver.settle();
    EXPECT_EQ(rows.headerLog, (QStringList{"hide 1", "show 1"}));
}

TEST(TableView, SwipeToDeleteRemovesTheRowAndTheRestMoveUp)
{
    platform::ManualClock clock;
    testsupport::UiDriver driver;
    driver.useClock(&clock);
    Rows rows(5);
    rows.names = {0, 1, 2, 3, 4};
    auto* table = driver.window().add<TableView>(driver.window().bounds());
    table->setDataSource(&rows);
    table->setDelegate(&rows);
    driver.settle();
    const Point row1 = driver.centerOf(table->cellForRow({0, 1}));
    driver.drag(row1, {row1.x - 150, row1.y}, 10, std::chrono::milliseconds(200), std::chrono::milliseconds(200));
    ASSERT_EQ(table->editingRow(), (IndexPath{0, 1}));
    driver.screenshot(QStringLiteral("table-delete"));
    driver.tap(driver.findByText(QStringLiteral("删除")));
    clock.advance(std::chrono::seconds(1));
    driver.settle();
    EXPECT_EQ(rows.counts[0], 4);
    EXPECT_EQ(driver.findByText(QStringLiteral("Row 0.1")), nullptr);
    View* moved = driver.findByText(QStringLiteral("Row 0.2"));
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(table->indexPathForCell(moved->superview()->superview()), (IndexPath{0, 1}));
    EXPECT_EQ(table->visibleCells().size(), 4u);
}

TEST(TableView, UpdatesThatDoNotMatchTheDataSourceReloadInsteadOfCorrupting)
{
    testsupport::UiDriver driver;
    Rows rows(3);
    auto* table = driver.window().add<TableView>(driver.window().bounds());
    table->setDataSource(&rows);
    driver.settle();
    rows.counts[0] = 10;
    table->insertRows({{0, 0}}); // says one, the source has seven more
    driver.settle();
    EXPECT_EQ(table->visibleCells().size(), 10u);
}

TEST(ScrollView, DragOvershootsAndSpringsBackWithDragAndDecelerationEvents)
{
    platform::ManualClock clock;
    testsupport::UiDriver driver;
    driver.useClock(&clock);
    Rows rows(50);
    auto* table = driver.window().add<TableView>(driver.window().bounds());
    table->setContentInset({64, 0, 0, 0});
    table->setDataSource(&rows);
    driver.settle();
    EXPECT_EQ(table->contentOffset().y, -64); // at rest the offset is minus the inset
    ScrollEvents events(*table);

    // Pulled down past the top and held: it overshoots by half the pull, then springs back.
    driver.press({187, 200});
    for (int i = 1; i <= 10; ++i) {
        clock.advance(std::chrono::milliseconds(20));
        driver.move({187, 200.0 + i * 20});
    }
    EXPECT_TRUE(table->isDragging());
    EXPECT_LT(table->contentOffset().y, -64 - 80);
    clock.advance(std::chrono::milliseconds(300));
    driver.release({187, 400});
    EXPECT_FALSE(table->isDragging());
    EXPECT_TRUE(table->isDecelerating());
    clock.advance(std::chrono::seconds(2));
    driver.settle();
    EXPECT_EQ(table->contentOffset().y, -64);
    EXPECT_FALSE(table->isDecelerating());
    EXPECT_EQ(events.log, (QStringList{"begin", "end+decelerate", "decelerate", "rest"}));

    // A quick flick keeps going after the release.
    events.log.clear();
    driver.drag({187, 500}, {187, 300}, 5, std::chrono::milliseconds(50));
    const double released = table->contentOffset().y;
    clock.advance(std::chrono::seconds(3));
    driver.settle();
    EXPECT_GT(table->contentOffset().y, released + 100);
    EXPECT_EQ(events.log, (QStringList{"begin", "end+decelerate", "decelerate", "rest"}));
}

TEST(ScrollView, TheIndicatorRunsBetweenItsInsets)
{
    platform::ManualClock clock;
    testsupport::UiDriver driver;
    driver.useClock(&clock);
    Rows rows(50);
    auto* table = driver.window().add<TableView>(driver.window().bounds());
    table->setContentInset({64, 0, 0, 0});
    table->setScrollIndicatorInsets({64, 0, 10, 0});
    table->setDataSource(&rows);
    driver.settle();
    const double height = table->bounds().height();

    // At the top the indicator starts under the inset, at the end it stops above the bottom inset.
    table->setContentOffset({0, -64});
    driver.settle();
    EXPECT_NEAR(table->verticalIndicatorFrame().y() - table->contentOffset().y, 64, 0.01);
    table->setContentOffset({0, table->contentSize().height - height});
    driver.settle();
    EXPECT_NEAR(table->verticalIndicatorFrame().maxY() - table->contentOffset().y, height - 10, 0.01);
}

TEST(ScrollView, TheWheelRaisesTheSameEventsAsADrag)
{
    platform::ManualClock clock;
    testsupport::UiDriver driver;
    driver.useClock(&clock);
    Rows rows(50);
    auto* table = driver.window().add<TableView>(driver.window().bounds());
    table->setDataSource(&rows);
    driver.settle();
    ScrollEvents events(*table);
    driver.wheel({187, 300}, 3);
    EXPECT_EQ(table->contentOffset().y, 120);
    EXPECT_TRUE(table->isDragging());
    clock.advance(std::chrono::milliseconds(300));
    EXPECT_FALSE(table->isDragging());
    EXPECT_EQ(events.log, (QStringList{"begin", "end"}));
    driver.wheel({187, 300}, -10); // never past the top with the wheel
    EXPECT_EQ(table->contentOffset().y, 0);

    // A tap on the status bar takes the one list that scrolls to the top there, and it says so once it is there.
    table->setContentOffset({0, 500});
    int atTop = 0;
    int scrollingAnimationsEnded = 0;
    table->onDidScrollToTop = [&] {
        EXPECT_EQ(table->contentOffset().y, 0);
        ++atTop;
    };
    table->onDidEndScrollingAnimation = [&] { ++scrollingAnimationsEnded; };
    driver.tap(Point{187, 10});
    EXPECT_EQ(atTop, 0);
    clock.advance(std::chrono::seconds(1));
    driver.settle();
    EXPECT_EQ(table->contentOffset().y, 0);
    EXPECT_EQ(atTop, 1);
    EXPECT_EQ(scrollingAnimationsEnded, 0);

    // An offset set on the way up supersedes it: no report.
    table->setContentOffset({0, 500});
    driver.tap(Point{187, 10});
    table->setContentOffset({0, 300});
    clock.advance(std::chrono::seconds(1));
    driver.settle();
    EXPECT_EQ(table->contentOffset().y, 300);
    EXPECT_EQ(atTop, 1);
}

TEST(ScrollView, PagesSidewaysInsideAVerticalList)
{
    platform::ManualClock clock;
    testsupport::UiDriver driver;
    driver.useClock(&clock);
    auto* outer = driver.window().add<ScrollView>(driver.window().bounds());
    outer->setContentSize({375, 2000});
    auto* pager = outer->add<ScrollView>(Rect{0, 100, 375, 200});
    pager->setPagingEnabled(true);
    pager->setContentSize({375 * 3, 200});
    pager->setBackgroundColor(Color::hex(QStringLiteral("#2b2b38")));
    driver.settle();

    driver.drag({350, 200}, {50, 200}, 10, std::chrono::milliseconds(300), std::chrono::milliseconds(200));
    clock.advance(std::chrono::seconds(1));
    driver.settle();
    EXPECT_EQ(pager->contentOffset().x, 375);
    EXPECT_EQ(outer->contentOffset().y, 0);

    // A vertical drag on the pager scrolls the list around it.
    driver.drag({187, 250}, {187, 100}, 10, std::chrono::milliseconds(300), std::chrono::milliseconds(200));
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(pager->contentOffset().x, 375);
    EXPECT_GT(outer->contentOffset().y, 100);
}

TEST(Screen, AnIdleWindowDrawsNoFrames)
{
    testsupport::UiDriver driver;
    driver.window().add<Label>(Rect{20, 100, 300, 40}, QStringLiteral("Still"));
    driver.screenshot();
    const auto drawn = driver.framesDrawnWhileQuiet();
    ASSERT_TRUE(drawn) << "the desktop never left the window alone";
    EXPECT_EQ(*drawn, 0u);
}

TEST(Screen, ASpinnerOutOfSightDrawsNoFramesAndTurnsOnOnceShown)
{
    testsupport::UiDriver driver;
    auto* holder = driver.window().add<View>(Rect{100, 100, 100, 100});
    auto* spinner = holder->add<View>(Rect{20, 20, 60, 60});
    spinner->setBackgroundColor(Color::hex(QStringLiteral("#ac83ed")));
    BasicAnimation turn(QStringLiteral("transform.rotation.z"));
    turn.to = 6.28;
    turn.duration = 1.0;
    turn.repeatCount = Animation::RepeatForever;
    spinner->addAnimation(turn, QStringLiteral("spin"));
    // Hidden itself or below a hidden view, it still turns, out of sight.
    const std::function<void(bool)> hides[] = {
        [&](bool hidden) { spinner->setHidden(hidden); },
        [&](bool hidden) { holder->setHidden(hidden); },
    };
    for (size_t n = 0; n < std::size(hides); ++n) {
        SCOPED_TRACE(n == 0 ? "hidden" : "below a hidden view");
        hides[n](true);
        driver.screenshot();
        const auto hidden = driver.framesDrawnWhileQuiet();
        ASSERT_TRUE(hidden) << "the desktop never left the window alone";
        EXPECT_EQ(*hidden, 0u);
        hides[n](false);
        const auto shown = driver.framesDrawnWhileQuiet();
        ASSERT_TRUE(shown);
        EXPECT_GT(*shown, 5u) << "the spinner does not turn once shown";
    }
}

} // namespace

namespace {

TEST(TableView, GroupedStyleWithTableHeaderAndFooterViewsAndAccessories)
{
    testsupport::UiDriver driver;
    Rows rows(3, 2);
    rows.headers = true;
    auto* table = driver.window().add<TableView>(driver.window().bounds(), TableStyle::Grouped);
    auto header = std::make_unique<Label>(Rect{0, 0, 375, 80}, QStringLiteral("Table header"));
    header->setAlignment(TextAlignment::Center);
    table->setTableHeaderView(std::move(header));
    table->setTableFooterView(std::make_unique<Label>(Rect{0, 0, 375, 40}, QStringLiteral("Table footer")));
    table->setDataSource(&rows);
    table->setDelegate(&rows);
    driver.settle();
    for (TableViewCell* cell : table->visibleTableCells()) {
        cell->setAccessory(CellAccessory::DisclosureIndicator);
    }
    table->cellForRow({1, 0})->setAccessory(CellAccessory::Checkmark);
    // Rows start below the table header and the first section header.
    EXPECT_EQ(table->rectForRow({0, 0})->y(), 80 + 30);
    View* footer = driver.findByText(QStringLiteral("Table footer"));
    ASSERT_NE(footer, nullptr);
    EXPECT_EQ(footer->frame().y(), table->contentSize().height - 40);
    driver.screenshot(QStringLiteral("table-grouped"));
}

} // namespace
