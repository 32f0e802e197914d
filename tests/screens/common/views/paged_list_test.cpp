#include "common_fixture.h"

#include "screens/common/base_table_view_controller.h"
#include "screens/common/plume_refresh_table_header_view.h"
#include "screens/common/rotation_view.h"

#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"

#include <cmath>

namespace {

/// A data store that records what it is asked.
struct Store {
    bool hasMore() const { return more; }
    void refreshDataIsFirstPage(bool first) { requests.push_back(first); }
    bool more = true;
    std::vector<bool> requests;
};

class Rows final : public BaseDataSource {
public:
    std::unique_ptr<ui::TableViewCell> cellForRow(ui::TableView&, const ui::IndexPath& indexPath) override
    {
        if (indexPath.row() >= dataArray.size()) {
            rowsAskedBeyondTheList.push_back(indexPath.row());
        }
        auto cell = std::make_unique<ui::TableViewCell>();
        cell->textLabel()->setText(QStringLiteral("第 %1 条").arg(indexPath.row() + 1));
        return cell;
    }
    std::vector<int> rowsAskedBeyondTheList;
};

class Drags final : public BaseTableViewProtocol {
public:
    void tableViewWillBeginDragging(ui::ScrollView&) override { ++began; }
    void tableViewDidEndDragging(ui::ScrollView&) override { ++ended; }
    int began = 0;
    int ended = 0;
};

class ListScreen final : public BaseTableViewController {
public:
    ListScreen(int rows, double insetTop) : rows_(rows), insetTop_(insetTop) {}
    ui::TableView* table = nullptr;
    std::shared_ptr<Store> store = std::make_shared<Store>();
    Rows source;

protected:
    void viewDidLoad() override
    {
        BaseTableViewController::viewDidLoad();
        auto list = std::make_unique<ui::TableView>(view()->bounds());
        list->setRowHeight(60);
        for (int i = 0; i < rows_; ++i) {
            source.dataArray << i;
        }
        list->setDataSource(&source);
        list->setContentInset({insetTop_, 0, 0, 0});
        table = view()->addSubview(std::move(list));
        addRefreshHeaderViewWith(table);
        refreshHeaderView()->setScrollViewInsetTop(insetTop_);
        setDataStore(store);
    }

private:
    int rows_;
    double insetTop_;
};

class PagedList : public CommonViews {
protected:
    ListScreen& show(int rows, double insetTop = 64)
    {
        screen = std::make_unique<ListScreen>(rows, insetTop);
        driver.window().setRootViewController(screen.get());
        driver.settle();
        screen->table->setContentOffset({0, -insetTop});
        driver.settle();
        return *screen;
    }
    ~PagedList() override { driver.window().setRootViewController(nullptr); }

    /// Pulls the list down until its offset is `y` and holds it there; returns the finger's position.
    ui::Point pullTo(ui::ScrollView& list, double y)
    {
        ui::Point finger{187, 200};
        driver.press(finger);
        auto moveTo = [&](double fingerY) {
            for (double at = finger.y; std::abs(at - fingerY) > 0.01;) {
                at += std::clamp(fingerY - at, -4.0, 4.0);
                driver.move({finger.x, at});
                pass(0.016);
            }
            finger.y = fingerY;
        };
        moveTo(230);
        const double y1 = list.contentOffset().y;
        moveTo(260);
        const double y2 = list.contentOffset().y;
        const double perPoint = (y2 - y1) / 30;
        moveTo(260 + (y - y2) / perPoint);
        EXPECT_NEAR(list.contentOffset().y, y, 0.01);
        return finger;
    }

    void release(ui::Point finger)
    {
        driver.release(finger);
        pass(0.05);
    }

    std::unique_ptr<ListScreen> screen;
};

TEST_F(PagedList, AReleaseRefreshesOnlyPastTheThreshold)
{
    auto& list = show(20);
    ui::Point finger = pullTo(*list.table, -113);
    EXPECT_EQ(list.refreshHeaderView()->state(), PlumeRefreshTableHeaderView::Normal);
    release(finger);
    EXPECT_TRUE(list.store->requests.empty());
    pass(2);

    finger = pullTo(*list.table, -114);
    release(finger);
    EXPECT_EQ(list.store->requests, std::vector<bool>{true});
    EXPECT_TRUE(list.refreshReloading());
    EXPECT_EQ(list.refreshHeaderView()->statusLabel()->text(), QStringLiteral("加载中..."));
    EXPECT_TRUE(list.refreshHeaderView()->arrowImage()->isHidden());
    pass(1);
    EXPECT_EQ(list.table->contentInset().top, 114);
    driver.screenshot(QStringLiteral("refreshing"));

    list.finishRefreshData();
    pass(1);
    EXPECT_FALSE(list.refreshReloading());
    EXPECT_EQ(list.refreshHeaderView()->state(), PlumeRefreshTableHeaderView::Normal);
    EXPECT_EQ(list.table->contentInset().top, 64);
    EXPECT_TRUE(list.refreshHeaderView()->activityView()->eyelidView()->animationKeys().isEmpty());
}

TEST_F(PagedList, AFirstPageShorterThanTheListIsLaidOutBeforeTheHeaderLetsTheListBack)
{
    auto& list = show(20);
    release(pullTo(*list.table, -114));
    ASSERT_TRUE(list.refreshReloading());
    pass(1); // the list rests under the loading header; the rows at its foot are out of sight
    list.source.dataArray = {0, 1};
    list.finishRefreshData();
    pass(1);
    EXPECT_TRUE(list.source.rowsAskedBeyondTheList.empty())
        << list.source.rowsAskedBeyondTheList.size() << " rows, from " << list.source.rowsAskedBeyondTheList.front();
    EXPECT_EQ(list.table->numberOfRows(0), 2);
    EXPECT_EQ(list.table->contentInset().top, 64);
}

TEST_F(PagedList, ThePlateTiltsWithThePull)
{
    auto& list = show(20);
    auto angle = [&] {
        const ui::Transform t = list.refreshHeaderView()->activityView()->plateView()->presentationTransform();
        return std::atan2(t.b, t.a) * 180 / M_PI;
    };
    ui::Point finger = pullTo(*list.table, -129);
    pass(0.01);
    EXPECT_NEAR(angle(), -18, 0.5);
    driver.screenshot(QStringLiteral("pulling"));
    driver.release(finger);
    pass(0.05);
    pass(2);
    list.finishRefreshData();
    pass(1);
    finger = pullTo(*list.table, -144);
    pass(0.01);
    EXPECT_NEAR(angle(), -36, 0.5);
    release(finger);
}

TEST_F(PagedList, TheLoadMoreFooterLoadsTheNextPageOnce)
{
    auto& list = show(20);
    Drags drags;
    list.setDelegate(&drags);
    driver.drag({187, 400}, {187, 380}, 5, std::chrono::milliseconds(100));
    pass(2);
    ASSERT_NE(list.moreFootView(), nullptr);
    EXPECT_EQ(list.moreFootView()->frame().size, (ui::Size{375, 50}));
    EXPECT_EQ(drags.began, 1);
    EXPECT_EQ(drags.ended, 1) << "heard once, when the list comes to rest";

    list.table->scrollRectToVisible(list.table->footerView()->frame(), false);
    driver.settle();
    driver.tap(list.moreFootView()->moreBtn());
    driver.settle();
    EXPECT_EQ(list.store->requests, std::vector<bool>{false});
    EXPECT_EQ(list.moreFootView()->moreBtn()->currentTitle(), QStringLiteral("正在加载..."));
    EXPECT_TRUE(list.moreFootView()->rotationView()->isAnimating());
    pass(0.3);
    driver.screenshot(QStringLiteral("load-more"));
    driver.tap(list.moreFootView()->moreBtn());
    driver.settle();
    EXPECT_EQ(list.store->requests.size(), 1u) << "a second tap while loading does nothing";

    list.finishLoadMoreData();
    EXPECT_EQ(list.table->footerView(), nullptr);
    EXPECT_FALSE(list.moreReloading());
}

TEST_F(PagedList, TheNoMoreFooterShowsOnlyWhenWanted)
{
    auto& list = show(20);
    list.store->more = false;
    driver.drag({187, 400}, {187, 380}, 5, std::chrono::milliseconds(100));
    pass(2);
    EXPECT_EQ(list.table->footerView(), nullptr);

    list.setNeedsNoMoreFootView(true);
    driver.drag({187, 400}, {187, 380}, 5, std::chrono::milliseconds(100));
    pass(2);
    ASSERT_NE(list.noMoreFootView(), nullptr);
    EXPECT_EQ(list.noMoreFootView()->frame().height(), 30);
    EXPECT_NE(driver.findByText(QStringLiteral("没有更多了")), nullptr);
}

TEST_F(PagedList, AShortListNeverLoadsMoreFromTheEnd)
{
    auto& list = show(3, 0);
    driver.drag({187, 500}, {187, 200}, 10, std::chrono::milliseconds(200));
    pass(2);
    EXPECT_TRUE(list.store->requests.empty());

    auto& tall = show(30, 0);
    const double end = tall.table->contentSize().height - tall.table->frame().height();
    tall.table->setContentOffset({0, end});
    driver.settle();
    driver.drag({187, 500}, {187, 300}, 10, std::chrono::milliseconds(200));
    EXPECT_EQ(tall.store->requests, std::vector<bool>{false}) << "pulled past its end";
    pass(2);
}

TEST_F(PagedList, APullDuringANextPageLoadSpringsBack)
{
    auto& list = show(20);
    list.loadMoreData();
    ui::Point finger = pullTo(*list.table, -130);
    release(finger);
    EXPECT_EQ(list.store->requests, std::vector<bool>{false}) << "no first page while the next one loads";
    EXPECT_FALSE(list.refreshHeaderView()->isLoading());
    EXPECT_EQ(list.refreshHeaderView()->state(), PlumeRefreshTableHeaderView::Normal);
    pass(2);
    EXPECT_NEAR(list.table->contentOffset().y, -64, 0.5);
    list.finishLoadMoreData();
    finger = pullTo(*list.table, -130);
    release(finger);
    EXPECT_EQ(list.store->requests, (std::vector<bool>{false, true}));
}

TEST_F(PagedList, LastUpdateTexts)
{
    struct Case {
        double seconds;
        const char* key;
        long n;
    };
    for (const Case& c : {Case{3600, "Updated %ld hour ago", 1}, Case{59 * 60, "Updated %ld minutes ago", 59},
                          Case{60, "Updated %ld minute ago", 1}, Case{2 * 86400 + 5, "Updated %ld days ago", 2},
                          Case{7200, "Updated %ld hours ago", 2}}) {
        const auto [key, n] = PlumeRefreshTableHeaderView::lastUpdatedKey(c.seconds);
        EXPECT_EQ(key, QString::fromLatin1(c.key)) << c.seconds;
        EXPECT_EQ(n, c.n) << c.seconds;
    }
}

} // namespace
