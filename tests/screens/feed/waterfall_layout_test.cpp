#include "screens/feed/hot_view_waterfall_layout.h"

#include "platform/ui/collection_view.h"
#include "platform/ui/window.h"
#include "support/ui_driver.h"

#include <gtest/gtest.h>

namespace {

/// A grid of plain cells whose heights the test chooses; counts the height questions.
class Grid final : public ui::CollectionViewDataSource, public HotViewDelegateWaterfallLayout {
public:
    int numberOfItems(ui::CollectionView&, int) override { return static_cast<int>(heights.size()); }
    std::unique_ptr<ui::CollectionViewCell> cellForItem(ui::CollectionView&, const ui::IndexPath&) override
    {
        return std::make_unique<ui::CollectionViewCell>();
    }
    double heightForItem(ui::ListView&, HotViewWaterfallLayout&, const ui::IndexPath& indexPath) override
    {
        ++questions;
        return heights[static_cast<std::size_t>(indexPath.item)];
    }

    std::vector<double> heights;
    int questions = 0;
};

class WaterfallLayout : public ::testing::Test {
protected:
    void show(std::vector<double> heights, ui::EdgeInsets inset = {0, 6, 0, 6})
    {
        grid.heights = std::move(heights);
        auto made = std::make_unique<HotViewWaterfallLayout>();
        layout = made.get();
        layout->setDelegate(&grid);
        layout->setItemWidth((Width - 18) * 0.5);
        layout->setSectionInset(inset);
        view = driver.window().add<ui::CollectionView>(ui::Rect(0, 0, Width, 568), std::move(made));
        view->setDataSource(&grid);
        view->layoutIfNeeded();
    }
    ui::Rect frameOf(int item) const { return layout->attributesForItem({0, item}).value().frame; }

    static constexpr double Width = 320;
    testsupport::UiDriver driver{false, {Width, 568}};
    Grid grid;
    HotViewWaterfallLayout* layout = nullptr;
    ui::CollectionView* view = nullptr;
};

TEST_F(WaterfallLayout, PlacesEachItemInTheShortestColumnWithTheComputedGap)
{
    show({100, 50, 50, 10});
    EXPECT_EQ(layout->interitemSpacing(), 6);
    EXPECT_EQ(frameOf(0), ui::Rect(6, 0, 151, 100));
    EXPECT_EQ(frameOf(1), ui::Rect(163, 0, 151, 50));
    EXPECT_EQ(frameOf(2), ui::Rect(163, 56, 151, 50)); // column 1 (56) is shorter than column 0 (106)
    EXPECT_EQ(frameOf(3), ui::Rect(6, 106, 151, 10));  // 106 against 112
    // The trailing gap of the longest column is taken back, the bottom inset added.
    EXPECT_EQ(layout->contentSize(), (ui::Size{Width, 122 - 6 + 0}));
    EXPECT_EQ(grid.questions, 4);
    EXPECT_EQ(view->visibleCells().size(), 4u);
}

TEST_F(WaterfallLayout, EqualColumnsSendTheNextItemToTheFirst)
{
    show({50, 50, 20}, {10, 6, 30, 6});
    EXPECT_EQ(frameOf(2).origin, (ui::Point{6, 66}));
    EXPECT_EQ(layout->shortestColumnIndex(), 1u);
    EXPECT_EQ(layout->longestColumnIndex(), 0u);
    EXPECT_EQ(layout->contentSize().height, 10 + 50 + 6 + 20 + 30);
}

TEST_F(WaterfallLayout, NoItemsHaveNoContentWhateverTheInsets)
{
    show({}, {100, 6, 100, 6});
    EXPECT_EQ(layout->contentSize(), ui::Size{});
    EXPECT_FALSE(layout->attributesForItem({0, 0}).has_value());
    EXPECT_TRUE(layout->attributesInRect(ui::Rect(0, 0, Width, 1000)).empty());
}

TEST_F(WaterfallLayout, RectQueriesFilterTheStoredFramesWithoutAskingAgain)
{
    show({100, 300, 100, 100});
    const int asked = grid.questions;
    const auto found = layout->attributesInRect(ui::Rect(0, 250, Width, 10));
    ASSERT_EQ(found.size(), 2u); // item 1 (0..300 in column 1) and item 3 (212..312 in column 0)
    EXPECT_EQ(found[0].indexPath.item, 1);
    EXPECT_EQ(found[1].indexPath.item, 3);
    EXPECT_EQ(grid.questions, asked);
}

TEST_F(WaterfallLayout, OnlyChangedValuesLayOutAgain)
{
    show({100, 50});
    const int asked = grid.questions;
    layout->setSectionInset({0, 6, 0, 6});
    layout->setItemWidth(151);
    layout->setColumnCount(2);
    view->layoutIfNeeded();
    EXPECT_EQ(grid.questions, asked);

    layout->setSectionInset({166, 6, 0, 6});
    view->layoutIfNeeded();
    EXPECT_EQ(grid.questions, asked + 2);
    EXPECT_EQ(frameOf(0).origin, (ui::Point{6, 166}));
}

} // namespace
